#include "tempconfig.h"

#include <QDir>
#include <QtGlobal>

TempConfigHome::TempConfigHome()
    : previous_(qgetenv("XDG_CONFIG_HOME")),
      hadPrevious_(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) {
    qputenv("XDG_CONFIG_HOME", dir_.path().toLocal8Bit());
}

TempConfigHome::~TempConfigHome() {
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
