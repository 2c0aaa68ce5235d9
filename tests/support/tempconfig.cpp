#include "tests/support/tempconfig.h"

#include <QDir>
#include <QtGlobal>

#include "core/configpaths.h"

TempConfigHome::TempConfigHome()
    : previous_(qgetenv("XDG_CONFIG_HOME")),
      hadPrevious_(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) {
    qputenv("XDG_CONFIG_HOME", dir_.path().toLocal8Bit());
#ifdef Q_OS_WIN
    SetConfigParentForTesting(dir_.path());
#endif
}

TempConfigHome::~TempConfigHome() {
#ifdef Q_OS_WIN
    SetConfigParentForTesting(QString());
#endif
    if (hadPrevious_) {
        qputenv("XDG_CONFIG_HOME", previous_);
    } else {
        qunsetenv("XDG_CONFIG_HOME");
    }
}

QString TempConfigHome::Path() const {
    return dir_.path();
}

QString TempConfigHome::AppFolder() const {
    return dir_.path() + QStringLiteral("/Quellin");
}
