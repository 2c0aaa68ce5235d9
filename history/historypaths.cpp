#include "history/historypaths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "core/configpaths.h"

namespace {

QString FolderPath() {
    // The generic location rather than AppLocalDataLocation, so that the folder does not depend
    // on the application name of whichever program links this code. A test that moved the
    // configuration folder finds the history beside it.
    const QString testParent = ConfigParentForTesting();
    return testParent.isEmpty()
               ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Quellin"
               : testParent + "/data/Quellin";
}

}  // namespace

QString HistoryFolder() {
    QString folder = FolderPath();
    if (!QDir(folder).exists() && QDir().mkpath(folder)) {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    }
    return folder;
}

QString HistoryDatabasePath() {
    return HistoryFolder() + "/history.sqlite";
}

QString HistoryDatabaseLocation() {
    return FolderPath() + "/history.sqlite";
}
