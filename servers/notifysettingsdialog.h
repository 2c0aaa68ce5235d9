// "Notifications": the dialog of the server window that switches the desktop notifications on
// and tunes them. It edits the "[notify]" section of the settings file and nothing else.
#pragma once

#include <QDialog>
#include <QString>

#include "notify/notifysettings.h"

class QCheckBox;
class QComboBox;
class QSpinBox;

class NotifySettingsDialog : public QDialog {
    Q_OBJECT

public:
    // Shows the settings read from the settings file at `settingsPath`.
    explicit NotifySettingsDialog(QString settingsPath, QWidget* parent = nullptr);

    // What the dialog shows now.
    NotifySettings Settings() const;

    // Writes the settings and closes; a file that cannot be written is said in a box and the
    // dialog stays open.
    void accept() override;

private:
    void UpdateEnabled();

    const QString settingsPath_;
    QCheckBox* enabled_ = nullptr;
    QComboBox* scope_ = nullptr;
    QSpinBox* players_ = nullptr;
    QSpinBox* away_ = nullptr;
    QSpinBox* quiet_ = nullptr;
};
