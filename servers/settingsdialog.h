// "Settings": the one dialog for Quellin's own settings, on two pages. General holds the
// community list server ("updatehost", HOST[:PORT], empty for none) with whether a game server on
// this computer is announced to it ("announce"), and the history (recording on or off, days
// kept); Notifications switches the desktop notifications on and tunes them. It edits
// qulnsettings.ini and only the keys the player changed; a value of the file that cannot be used
// is shown as the value in use with the problem beside it.
#pragma once

#include <QDialog>
#include <QHash>
#include <QString>

#include "servers/settingsvalues.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTabWidget;

enum class SettingsPage { General, Notifications };

class SettingsDialog : public QDialog {
    Q_OBJECT

public:
    // Shows the settings read from the settings file at `settingsPath`; they are read again each
    // time the dialog is shown, so values set elsewhere meanwhile are the ones it starts from.
    explicit SettingsDialog(QString settingsPath, QWidget* parent = nullptr);

    // Brings `page` to the front, its first field focused.
    void ShowPage(SettingsPage page);

    // What the dialog shows now.
    SettingsValues Values() const;

    // Writes the values the player changed and closes. A file that cannot be written is said in
    // the dialog, which stays open; OK is disabled while the list server is not a valid one.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* BuildGeneralPage();
    QWidget* BuildNotificationsPage();
    // A hidden row of `form`, below the field added last, that tells of a problem with the
    // file's value of `key` in `section`.
    void AddProblemRow(QFormLayout* form, const QString& section, const QString& key);
    // Reads the file into the fields.
    void Load();
    void ShowProblems(const SettingProblems& problems);
    void CheckUpdateHost();
    void UpdateEnabled();
    // Makes the dialog as tall as its rows need at its width, after a row was shown.
    void FitHeight();

    const QString settingsPath_;
    SettingsValues loaded_;
    QTabWidget* pages_ = nullptr;
    QLineEdit* updateHost_ = nullptr;
    QLabel* updateHostError_ = nullptr;
    QCheckBox* announce_ = nullptr;
    QCheckBox* history_ = nullptr;
    QSpinBox* historyDays_ = nullptr;
    QCheckBox* enabled_ = nullptr;
    QComboBox* scope_ = nullptr;
    QSpinBox* players_ = nullptr;
    QSpinBox* away_ = nullptr;
    QSpinBox* quiet_ = nullptr;
    QHash<QString, QLabel*> problemLabels_;  // by "section/key"
    QLabel* writeError_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
};
