#include "app/alertsound.h"

#include "core/configpaths.h"
#include "core/textfile.h"
#include "resources/resourcepaths.h"

#include <QFile>
#include <QFileInfo>

namespace {

// The program's own sound ("NEWSERVER"), compiled in as a Qt resource.
QByteArray AlertSoundResourceBytes() {
    QFile resource(AlertSoundResource());
    if (!resource.open(QIODevice::ReadOnly)) {
        throw FileError(CannotOpenFileMessage(AlertSoundResource(), resource.errorString()));
    }
    return resource.readAll();
}

}  // namespace

QString AlertPlayer::CannotPlayMessage() {
    return tr("The sound cannot be played");
}

void PrepareAlertSound() {
    const QString path = AlertSoundFilePath();
    // A folder of that name is no sound file: writing then fails with the system's reason.
    const QFileInfo existing(path);
    if (existing.exists() && !existing.isDir()) {
        return;
    }
    WriteFileAtomically(path, AlertSoundResourceBytes());
}
