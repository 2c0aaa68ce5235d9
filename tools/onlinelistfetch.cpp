/*
 * Runs the helper program as a child process and turns what it prints into a list of lines. Start
 * finds the program and launches it; after that the signals of the process carry control, to
 * Finished when it has ended or to the constructor's lambda when it never started. Both lead to
 * one of the two signals, fetched or failed.
 */
#include "tools/onlinelistfetch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("zerv-query", text);
}

#ifdef Q_OS_WIN
const QString kFetchProgramName = QStringLiteral("zerv-fetch.exe");
#else
const QString kFetchProgramName = QStringLiteral("zerv-fetch");
#endif

QStringList Candidates() {
    const QString folder = QCoreApplication::applicationDirPath();
    // cleanPath resolves any ".." in the folder and strips the trailing slash, so a slash is put
    // back before the program's name.
    return {folder + u'/' + kFetchProgramName,
            QDir::cleanPath(folder + QStringLiteral("/" QUELLIN_FETCH_DIR "/")) + u'/' +
                kFetchProgramName};
}

}  // namespace

OnlineListFetch::OnlineListFetch(QObject* parent) : QObject(parent) {
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    connect(&process_, &QProcess::finished, this, &OnlineListFetch::Finished);
    // QProcess emits no finished for a program that did not start, so that case is reported here.
    // A crash raises errorOccurred too, but finished follows it; reporting it here as well would
    // emit failed twice.
    connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            emit failed(Tr("cannot start %1: %2").arg(process_.program(), process_.errorString()));
        }
    });
}

QString OnlineListFetch::ProgramPath() {
    for (const QString& candidate : Candidates()) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable()) {
            return candidate;
        }
    }
    return {};
}

void OnlineListFetch::Start(const QString& updateHost) {
    const QString program = ProgramPath();
    if (program.isEmpty()) {
        // From the event loop, as every other ending.
        const QString message =
            Tr("--online-list needs %1, which is in none of: %2")
                .arg(kFetchProgramName,
                     QDir::toNativeSeparators(Candidates().join(QStringLiteral(", "))));
        // With `this` as its context, the queued call is dropped if the object is destroyed first.
        QMetaObject::invokeMethod(
            this, [this, message] { emit failed(message); }, Qt::QueuedConnection);
        return;
    }
    QStringList arguments;
    if (!updateHost.isEmpty()) {
        arguments << QStringLiteral("--update-host") << updateHost;
    }
    process_.start(program, arguments);
}

void OnlineListFetch::Finished(int exitCode, QProcess::ExitStatus status) {
    // After a crash or a nonzero exit code, output already printed is ignored: a partial list is
    // not handed on.
    if (status != QProcess::NormalExit || exitCode != 0) {
        QString message = QString::fromLocal8Bit(process_.readAllStandardError()).trimmed();
        if (message.isEmpty()) {
            message = Tr("%1 ended without the list").arg(process_.program());
        }
        emit failed(message);
        return;
    }
    // One line per LF, each byte one character, as zerv-fetch wrote them.
    const QByteArray out = process_.readAllStandardOutput();
    QStringList lines;
    // Text after the last LF is left out: "a\n\nb" gives "a" and an empty line. No output at all
    // still ends in fetched, with an empty list.
    qsizetype start = 0;
    for (qsizetype end = out.indexOf('\n'); end >= 0; end = out.indexOf('\n', start)) {
        lines << QString::fromLatin1(out.constData() + start, end - start);
        start = end + 1;
    }
    emit fetched(lines);
}
