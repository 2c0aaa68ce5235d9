/*
 * Builds resource paths and the desktop name from literals, without checking that a file exists.
 */
#include "resources/resourcepaths.h"

QString AlertSoundResource() {
    return QStringLiteral(":/sound/zerv.mp3");
}

QString ProgramIconResource(int size) {
    // 16 gives ":/icons/quellin-16.png".
    return QStringLiteral(":/icons/quellin-%1.png").arg(size);
}

QString DefaultHostsResource() {
    return QStringLiteral(":/hosts/default-hosts.txt");
}

QString DesktopFileName() {
    return QStringLiteral("quellin");
}
