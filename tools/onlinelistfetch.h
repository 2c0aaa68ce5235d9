// The online list for zerv-query, fetched by the helper program zerv-fetch, so that zerv-query
// itself loads no HTTP library. zerv-fetch is looked for beside zerv-query (the build tree, the
// Windows folder) and then where the package installs it (QUELLIN_FETCH_DIR, relative to the
// folder of zerv-query).
#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

class OnlineListFetch : public QObject {
    Q_OBJECT

public:
    explicit OnlineListFetch(QObject* parent = nullptr);

    // Starts the fetch from `updateHost`, or from the settings file's update host when it is
    // empty. Ends with fetched or failed, always from the event loop.
    void Start(const QString& updateHost);

    // The path of zerv-fetch, or an empty string when it is in none of the places looked in.
    static QString ProgramPath();

signals:
    // The list's lines, in order.
    void fetched(const QStringList& lines);
    // The list could not be fetched: zerv-fetch's message, or why zerv-fetch did not run.
    void failed(const QString& message);

private:
    void Finished(int exitCode, QProcess::ExitStatus status);

    QProcess process_;
};
