// Writes passes of 200 servers into the database named by its argument as fast as it can, and
// prints "committed N" once pass N is in the database, until it is killed. With --convert first,
// brings an older file over step by step instead, printing "converted N" after step N, and
// "done" at the end; given a number of steps after the database, it stops after that many and
// waits to be killed.
#include <QCoreApplication>
#include <QDateTime>
#include <QTextStream>
#include <QThread>

#include "history/historywriter.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if ((arguments.size() == 3 || arguments.size() == 4) &&
        arguments.at(1) == QStringLiteral("--convert")) {
        const qint64 steps = arguments.size() == 4 ? arguments.at(3).toLongLong() : -1;
        try {
            HistoryWriter writer(arguments.at(2));
            QTextStream out(stdout);
            for (qint64 n = 1; writer.ConvertStep(); ++n) {
                out << "converted " << n << Qt::endl;
                if (n == steps) {
                    for (;;) {
                        QThread::sleep(1);
                    }
                }
            }
            out << "done" << Qt::endl;
            return 0;
        } catch (const HistoryError& error) {
            QTextStream(stderr) << error.Message() << Qt::endl;
            return 1;
        }
    }
    if (arguments.size() != 2) {
        QTextStream(stderr) << "usage: history_writer_child [--convert] DATABASE [STEPS]"
                            << Qt::endl;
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
