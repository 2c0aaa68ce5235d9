// Writes passes of 200 servers into the database named by its argument as fast as it can, and
// prints "committed N" once pass N is in the database, until it is killed.
#include <QCoreApplication>
#include <QDateTime>
#include <QTextStream>

#include "history/historywriter.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (QCoreApplication::arguments().size() != 2) {
        QTextStream(stderr) << "usage: history_writer_child DATABASE" << Qt::endl;
        return 2;
    }
    try {
        HistoryWriter writer(QCoreApplication::arguments().at(1));
        QTextStream out(stdout);
        const qint64 start = QDateTime::currentSecsSinceEpoch();
        for (qint64 n = 1;; ++n) {
            PassRecord pass;
            pass.time = start + n * 60;
            pass.hostsQueried = 200;
            for (quint32 i = 0; i < 200; ++i) {
                pass.sightings.push_back(
                    Sighting{{0x0A000000 + i, QStringLiteral("Server %1 pass %2").arg(i).arg(n),
                              QStringLiteral("DM"), QStringLiteral("Canyon"), int((n + i) % 9), 8},
                             int(i)});
            }
            writer.Record(pass);
            out << "committed " << n << Qt::endl;
        }
    } catch (const HistoryError& error) {
        QTextStream(stderr) << error.Message() << Qt::endl;
        return 1;
    }
}
