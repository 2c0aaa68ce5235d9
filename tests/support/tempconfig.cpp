/*
 * Moves the process's configuration and data folders to a temporary one and puts the old state
 * back at the end. The environment belongs to the whole process, so objects whose lifetimes
 * overlap must be destroyed in reverse order of creation.
 */
#include "tests/support/tempconfig.h"

#include <QDir>
#include <QtGlobal>

#include "core/configpaths.h"

TempConfigHome::TempConfigHome()
    : previous_(qgetenv("XDG_CONFIG_HOME")),
      hadPrevious_(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")),
      previousData_(qgetenv("XDG_DATA_HOME")),
      hadPreviousData_(qEnvironmentVariableIsSet("XDG_DATA_HOME")) {
    qputenv("XDG_CONFIG_HOME", dir_.path().toLocal8Bit());
    // The history the window keeps lands beside the settings, not in the user's data folder.
    qputenv("XDG_DATA_HOME", (dir_.path() + QStringLiteral("/data")).toLocal8Bit());
#ifdef Q_OS_WIN
    SetConfigParentForTesting(dir_.path());
#endif
}

TempConfigHome::~TempConfigHome() {
#ifdef Q_OS_WIN
    SetConfigParentForTesting(QString());
#endif
    // qgetenv returns the same empty bytes for an unset and an empty variable; the flag tells
    // which to restore.
    if (hadPrevious_) {
        qputenv("XDG_CONFIG_HOME", previous_);
    } else {
        qunsetenv("XDG_CONFIG_HOME");
    }
    if (hadPreviousData_) {
        qputenv("XDG_DATA_HOME", previousData_);
    } else {
        qunsetenv("XDG_DATA_HOME");
    }
}

QString TempConfigHome::Path() const {
    return dir_.path();
}

QString TempConfigHome::AppFolder() const {
    return dir_.path() + QStringLiteral("/Quellin");
}
