#include "app/startupargs.h"

bool ShowMainFormAtStart(const QStringList& arguments, bool trayAvailable) {
    const bool hide = arguments.size() > 1 && arguments.at(1) == QStringLiteral("hide");
    return !hide || !trayAvailable;
}
