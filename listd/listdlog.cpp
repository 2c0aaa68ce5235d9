/*
 * Builds the whole line before taking the lock, so that lines from several threads never mix.
 */
#include "listd/listdlog.h"

#include <cstdio>
#include <mutex>

void LogLine(const QString& text) {
    static std::mutex mutex;
    const QByteArray line = QStringLiteral("zerv-listd: %1\n").arg(text).toUtf8();
    const std::lock_guard lock(mutex);
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
    std::fflush(stderr);
}
