/*
 * Puts two sizes into one QIcon, from which Qt picks per use.
 */
#include "ui/programicon.h"

#include "resources/resourcepaths.h"

QIcon ProgramIcon() {
    QIcon icon;
    icon.addFile(ProgramIconResource(16), QSize(16, 16));
    icon.addFile(ProgramIconResource(32), QSize(32, 32));
    return icon;
}
