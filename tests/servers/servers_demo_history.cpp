// Writes a demo history database for the server window's screen check and screenshot:
//     servers_demo_history FILE [SERVERS] [DAYS] [STEP_MINUTES]
#include <QCoreApplication>
#include <QDateTime>
#include <QTextStream>

#include "history/historydatabase.h"
#include "tests/servers/demohistory.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // "--help" and the like are not file names: they get the usage, not a database of that name.
    if (args.size() < 2 || args[1].startsWith(u'-')) {
        QTextStream(stderr) << "usage: servers_demo_history FILE [SERVERS] [DAYS] [STEP_MINUTES]"
                            << Qt::endl;
        return 2;
    }
    const int servers = args.size() > 2 ? args[2].toInt() : 8;
    const int days = args.size() > 3 ? args[3].toInt() : 30;
    const int step = args.size() > 4 ? args[4].toInt() : 15;
    try {
        WriteDemoHistory(args[1], servers, days, step, QDateTime::currentSecsSinceEpoch());
    } catch (const HistoryError& error) {
        QTextStream(stderr) << error.Message() << Qt::endl;
        return 1;
    }
    return 0;
}
