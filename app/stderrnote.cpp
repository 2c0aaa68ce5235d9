/*
 * Flattens a note to one line and hands it to the sink kept in a function-local static, or to
 * standard error while that is empty.
 */
#include "app/stderrnote.h"

#include <cstdio>

namespace {

StderrSink& Sink() {
    static StderrSink sink;
    return sink;
}

}  // namespace

void WriteStderrNote(const QString& line) {
    QString text = line;
    // The pair goes first, so that it becomes one space and not two.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    if (Sink()) {
        Sink()(text);
        return;
    }
    const QByteArray bytes = QStringLiteral("Quellin: %1\n").arg(text).toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

void SetStderrSink(StderrSink sink) {
    Sink() = std::move(sink);
}
