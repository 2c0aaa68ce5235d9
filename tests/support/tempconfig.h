// Test fixture: points the per-user configuration folder at a fresh temporary folder.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// While alive, the configuration folder's parent is a new empty temporary folder, so settings,
// host list and sound file of the code under test land there (and on Linux the history, in its
// "data" folder, which XDG_DATA_HOME names). On Linux XDG_CONFIG_HOME names it
// (the way a desktop session moves it); on Windows, where the folder comes from the user's
// profile, SetConfigParentForTesting does. The previous state comes back on destruction.
class TempConfigHome {
public:
    TempConfigHome();
    ~TempConfigHome();
    TempConfigHome(const TempConfigHome&) = delete;
    TempConfigHome& operator=(const TempConfigHome&) = delete;

    // The folder that holds the program's own folder (on Linux the one XDG_CONFIG_HOME names).
    QString Path() const;
    // The program's own folder inside it: Path() + "/Quellin".
    QString AppFolder() const;

private:
    QTemporaryDir dir_;
    QByteArray previous_;
    bool hadPrevious_ = false;
    QByteArray previousData_;
    bool hadPreviousData_ = false;
};
