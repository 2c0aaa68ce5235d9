#include "configpaths.h"

#include <QDir>
#include <QStandardPaths>

QString ConfigFolder() {
    // Built from the generic location rather than AppConfigLocation so that the folder does not
    // depend on the organisation and application names of whichever program links this code.
    QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Quellin";
    QDir().mkpath(folder);
    return folder;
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
