// The file dialog of the host imports, "Import IPs from a file": it starts at the file chosen
// last time.
#pragma once

#include <QString>
#include <functional>

class QWidget;

// Shows a file-open dialog and gives the chosen path, or an empty text when cancelled.
using ChooseFileFunction = std::function<QString(QWidget* parent, const QString& title,
                                                 const QString& filter, const QString& startFile)>;

class ImportChooser {
public:
    // `choose` null: the system's file-open dialog.
    explicit ImportChooser(ChooseFileFunction choose);

    // The game's User.ini, or any host file: the chosen path, empty when cancelled.
    QString ChooseGameConfig(QWidget* parent);
    QString ChooseHostFile(QWidget* parent);

private:
    QString Choose(QWidget* parent, const QString& filter);

    ChooseFileFunction choose_;
    QString lastChosen_;
};
