#include "core/configpaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

namespace {

QMutex testParentMutex;
QString testParent;  // guarded by testParentMutex

QString ConfigParent() {
    {
        const QMutexLocker lock(&testParentMutex);
        if (!testParent.isEmpty()) {
            return testParent;
        }
    }
    // The generic location rather than AppConfigLocation, so that the folder does not depend on
    // the organisation and application names of whichever program links this code.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

}  // namespace

QString ConfigFolder() {
    QString folder = ConfigParent() + "/Quellin";
    if (!QFileInfo::exists(folder)) {
        // The user's own: nobody else may read the host list or create files in it (the
        // one-instance socket may live there).
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return folder;
}

void SetConfigParentForTesting(const QString& parent) {
    const QMutexLocker lock(&testParentMutex);
    testParent = parent;
}

QString ConfigParentForTesting() {
    const QMutexLocker lock(&testParentMutex);
    return testParent;
}

QString SettingsFilePath() {
    return ConfigFolder() + "/qulnsettings.ini";
}

QString SavedHostsFilePath() {
    return ConfigFolder() + "/savedips.ini";
}

QString AlertSoundFilePath() {
    return ConfigFolder() + "/zerv.mp3";
}
