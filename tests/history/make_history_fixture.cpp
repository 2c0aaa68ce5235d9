// Writes the generated history (tests/history/generatedhistory.h) into a new database and prints
// its readers' answers as JSON: how tests/history/fixtures/ was made, by the build of the layout
// the fixture keeps (the answers of a store are its readers' answers).
//
//     make_history_fixture DATABASE ANSWERS.json
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QTextStream>

#include "history/historyreader.h"
#include "history/historywriter.h"
#include "tests/history/generatedhistory.h"
#include "tests/history/historyanswers.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3 || QFile::exists(arguments.at(1))) {
        QTextStream(stderr) << "usage: make_history_fixture NEW-DATABASE ANSWERS.json" << Qt::endl;
        return 2;
    }
    qputenv("TZ", "UTC");
    try {
        {
            HistoryWriter writer(arguments.at(1));
            for (const PassRecord& pass : GeneratedHistory()) {
                writer.Record(pass);
            }
        }
        HistoryReader(arguments.at(1)).SetFavourite(GeneratedServer(2), true);
        {
            // Everything in the file itself, nothing left in its write-ahead log.
            HistoryConnection connection(arguments.at(1));
            Execute(connection, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        }
        std::vector<quint32> addresses;
        for (int i = 1; i <= kGeneratedServers; ++i) {
            addresses.push_back(GeneratedServer(i));
        }
        QFile out(arguments.at(2));
        if (!out.open(QIODevice::WriteOnly)) {
            return 1;
        }
        out.write(QJsonDocument(HistoryAnswers(arguments.at(1), kGeneratedEnd + 60, addresses))
                      .toJson(QJsonDocument::Compact));
    } catch (const HistoryError& error) {
        QTextStream(stderr) << error.Message() << Qt::endl;
        return 1;
    }
    return 0;
}
