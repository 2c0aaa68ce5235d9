// The reading of an HTTP answer's head, fed any bytes as libcurl would hand them over: line by
// line for an answer with a status line, in pieces for one without. The first input byte sets the
// body limit, the second how often the rest is repeated (so that the size and cookie limits are
// reached). Nothing is read outside the input; a refusal stops the reading for good; a success is
// a complete 2xx head; limits hold; every message is short; a first line kept in pieces gives the
// same message as the whole line.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <cstdlib>

#include "core/displaytext.h"
#include "sources/httpanswer.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// The longest message a refusal may carry: a shortened text from outside and our own words.
constexpr qsizetype kMaxMessage = kMaxShownChars + 120;

void CheckHead(QByteArrayView stream, qint64 maxBody, int repeat) {
    HttpAnswerHead head(maxBody);
    qsizetype taken = 0;
    bool stopped = false;
    for (int round = 0; round < repeat && !stopped; ++round) {
        QByteArrayView rest = stream;
        while (!rest.isEmpty()) {
            const qsizetype end = rest.indexOf('\n');
            const QByteArrayView line = end >= 0 ? rest.first(end + 1) : rest;
            rest = rest.sliced(line.size());
            const bool more = head.TakeLine(line);
            Check(more == !head.IsRefused());
            Check(more || !head.Error().isEmpty() || head.StatusLine().isEmpty());
            if (!more) {
                stopped = true;
                Check(!head.TakeLine("X: y\r\n"));  // refused for good
                break;
            }
            taken += line.size();
            Check(line.size() <= kMaxAnswerHeaderLineBytes);
            Check(taken <= kMaxAnswerHeaderBytes);
        }
    }
    Check(head.Error().size() <= kMaxMessage);
    Check(head.SetCookies().size() <= kMaxAnswerCookies);
    Check(head.Status() >= 0 && head.Status() <= 999);
    Check(head.Status() == StatusCodeOf(head.StatusLine()));
    Check(!head.StatusLine().contains('\n'));
    if (head.IsSuccess()) {
        Check(head.IsComplete() && !head.IsRefused() && head.Error().isEmpty());
        Check(head.Status() >= 200 && head.Status() <= 299);
        Check(head.Status() == 204 || head.IsChunked() || !head.ContentLength() ||
              *head.ContentLength() <= maxBody);
    }
    if (head.IsComplete() && !head.IsRefused()) {
        Check(head.IsSuccess());
    }
}

// The first line as a whole: up to the first LF, without a CR before it.
QByteArray WholeFirstLine(QByteArrayView data) {
    const qsizetype end = data.indexOf('\n');
    if (end < 0) {
        return data.toByteArray();
    }
    QByteArray line = data.first(end).toByteArray();
    if (line.endsWith('\r')) {
        line.chop(1);
    }
    return line;
}

void CheckFirstLine(QByteArrayView data, qsizetype cut) {
    QByteArray line;
    bool complete = TakeFirstLineBytes(line, data.first(cut));
    if (!complete) {
        complete = TakeFirstLineBytes(line, data.sliced(cut));
    }
    Check(!line.contains('\n'));
    Check(line.size() <= kMaxShownChars + 2);
    if (complete || !data.contains('\n')) {
        Check(StatusLineMessage(line) == StatusLineMessage(WholeFirstLine(data)));
    }
    Check(StatusLineMessage(data).size() <= kMaxShownChars);
}

void CheckValue(QByteArrayView value) {
    const QByteArrayView trimmed = value.trimmed();
    if (const std::optional<qint64> length = ContentLengthOf(value)) {
        Check(*length >= 0 && !trimmed.isEmpty());
        if (trimmed.size() <= 18) {
            Check(*length == trimmed.toByteArray().toLongLong());
        }
    } else if (!trimmed.isEmpty() && trimmed.size() <= 18) {
        for (const char c : trimmed) {
            if (c < '0' || c > '9') {
                return;
            }
        }
        std::abort();  // digits only, short enough: must have been read
    }
    if (IsIdentityCoding(value)) {
        const QByteArray rest =
            value.toByteArray().toLower().replace("identity", "").replace(',', "");
        Check(rest.trimmed().isEmpty());
    }
    Check(UnaskedEncodingMessage(value).size() <= kMaxMessage);
    Check(WithoutLineEnd(value).size() >= value.size() - 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    const qint64 maxBody = qint64(data[0]) * 1000;
    const int repeat = 1 + data[1];
    const QByteArrayView stream(reinterpret_cast<const char*>(data) + 2,
                                static_cast<qsizetype>(size - 2));
    CheckHead(stream, maxBody, repeat);
    CheckFirstLine(stream, stream.size() * data[1] / 256);
    CheckValue(stream.first(std::min<qsizetype>(stream.size(), 64)));
    return 0;
}
