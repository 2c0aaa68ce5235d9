/*
 * Judges an HTTP answer from its header lines and words the messages for refused ones. TakeLine
 * drives a small state machine: a status line, then header fields up to an empty line, then either
 * the next status line after an interim answer or the end. Fields are only noted as they pass,
 * apart from the size and cookie limits, which refuse at once; FinishHeader weighs the rest when
 * the empty line comes. A refusal is final and its message is kept for the caller. The free
 * functions hold no state and parse single values.
 */
#include "sources/httpanswer.h"

#include "core/displaytext.h"
#include "core/textfile.h"

#include <QCoreApplication>
#include <algorithm>
#include <limits>

namespace {

// How much of a first line that is no status line is kept: one character more than a message
// shows (so that a longer line is known to be longer), plus room for a CR before the line end.
constexpr qsizetype kFirstLineKeep = kMaxShownChars + 2;

// The bytes of `text` as Latin-1, shortened to what a message shows. Only the first bytes are
// converted, so a huge text costs no more than a short one.
QString ShownLatin1(QByteArrayView text) {
    // The smaller of the two sizes keeps first() within a text shorter than the limit.
    const QByteArrayView head = text.first(std::min(text.size(), kMaxShownChars + 1));
    return ShortenText(QString::fromLatin1(head));
}

// The name of a header line, when it is `name` (in any letter case).
bool HeaderNameIs(QByteArrayView line, QByteArrayView name) {
    const qsizetype colon = line.indexOf(':');
    // A colon at 0 (no name) or -1 (no colon) matches no header.
    return colon > 0 && line.first(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0;
}

// Meant for a line that HeaderNameIs has matched, so a colon is there. The result is a view into
// `line`: copy it to keep it longer than the line.
QByteArrayView HeaderValue(QByteArrayView line) {
    return line.sliced(line.indexOf(':') + 1).trimmed();
}

}  // namespace

QString HeaderTooLargeMessage() {
    return QCoreApplication::translate(
               "HttpAnswer",
               "The answer's header is larger than Quellin accepts (%1 a line, %2 in all).")
        .arg(ByteSizeText(kMaxAnswerHeaderLineBytes), ByteSizeText(kMaxAnswerHeaderBytes));
}

QString TooManyCookiesMessage() {
    return QCoreApplication::translate("HttpAnswer",
                                       "The answer sets more cookies than Quellin accepts (%1).")
        .arg(kMaxAnswerCookies);
}

QString BodyTooLargeMessage(qint64 maxBodyBytes) {
    return QCoreApplication::translate("HttpAnswer",
                                       "The answer's body is larger than Quellin accepts (%1).")
        .arg(ByteSizeText(maxBodyBytes));
}

QString UnaskedEncodingMessage(QByteArrayView coding) {
    return QCoreApplication::translate(
               "HttpAnswer",
               "The server sent the answer encoded as \"%1\", which Quellin did not ask for.")
        .arg(ShownLatin1(coding));
}

QString StatusLineMessage(QByteArrayView statusLine) {
    return ShownLatin1(statusLine);
}

// The LF must go first, or the CR before it would not be at the end: "a\r\n" becomes "a\r", then
// "a". At most one of each is removed.
QByteArray WithoutLineEnd(QByteArrayView line) {
    if (line.endsWith('\n')) {
        line.chop(1);
    }
    if (line.endsWith('\r')) {
        line.chop(1);
    }
    return line.toByteArray();
}

int StatusCodeOf(QByteArrayView statusLine) {
    qsizetype pos = statusLine.indexOf(' ');
    if (pos < 0) {
        return 0;
    }
    while (pos < statusLine.size() && statusLine[pos] == ' ') {
        ++pos;
    }
    int code = 0;
    int digits = 0;
    while (pos < statusLine.size() && digits < 3 && statusLine[pos] >= '0' &&
           statusLine[pos] <= '9') {
        code = code * 10 + (statusLine[pos] - '0');
        ++pos;
        ++digits;
    }
    // "HTTP/1.1 404 Not Found" builds 4, 40, 404; "HTTP/1.1 40" stops at two digits and gives 0,
    // which FinishHeader refuses as not 2xx.
    return digits == 3 ? code : 0;
}

std::optional<qint64> ContentLengthOf(QByteArrayView value) {
    const QByteArrayView digits = value.trimmed();
    if (digits.isEmpty()) {
        return std::nullopt;
    }
    qint64 length = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const int digit = c - '0';
        // Tested before multiplying, since signed overflow is undefined. With length
        // 922337203685477580, a digit 7 just fits the maximum 9223372036854775807, while 8 lowers
        // the bound to 922337203685477579 and is rejected.
        if (length > (std::numeric_limits<qint64>::max() - digit) / 10) {
            return std::nullopt;
        }
        length = length * 10 + digit;
    }
    return length;
}

bool IsIdentityCoding(QByteArrayView value) {
    while (!value.isEmpty()) {
        const qsizetype comma = value.indexOf(',');
        const QByteArrayView item = (comma >= 0 ? value.first(comma) : value).trimmed();
        if (!item.isEmpty() && item.compare("identity", Qt::CaseInsensitive) != 0) {
            return false;
        }
        // Moves past the comma, or empties the view to end the loop. "identity, gzip" passes its
        // first item and fails on the second.
        value = comma >= 0 ? value.sliced(comma + 1) : QByteArrayView();
    }
    return true;
}

bool HasChunkedCoding(QByteArrayView value) {
    return value.toByteArray().toLower().contains("chunked");
}

bool TakeFirstLineBytes(QByteArray& line, QByteArrayView data) {
    const qsizetype end = data.indexOf('\n');
    const QByteArrayView part = end >= 0 ? data.first(end) : data;
    // `line` may already hold bytes from earlier calls, so only the remaining room is filled.
    const qsizetype room = std::max<qsizetype>(0, kFirstLineKeep - line.size());
    line.append(part.first(std::min(room, part.size())));
    if (end >= 0) {
        // CR LF ends the line as LF does; a CR that was cut off with the rest is no line end.
        if (part.size() <= room && line.endsWith('\r')) {
            line.chop(1);
        }
        return true;
    }
    // Without a line end, a full buffer also counts as complete, so an endless first line cannot
    // keep the caller collecting.
    return line.size() >= kFirstLineKeep;
}

HttpAnswerHead::HttpAnswerHead(qint64 maxBodyBytes) : maxBodyBytes_(maxBodyBytes) {}

bool HttpAnswerHead::TakeLine(QByteArrayView raw) {
    // Keeps the first refusal's message from being replaced by a later one.
    if (refused_) {
        return false;
    }
    // Counts raw bytes, line ends included, in every stage and is not reset between answers, so a
    // long run of interim answers or trailers also meets the total limit.
    headBytes_ += raw.size();
    if (raw.size() > kMaxAnswerHeaderLineBytes || headBytes_ > kMaxAnswerHeaderBytes) {
        return Refuse(HeaderTooLargeMessage());
    }
    const QByteArray line = WithoutLineEnd(raw);
    switch (stage_) {
        case Stage::StatusLine:
            statusLine_ = line;
            status_ = StatusCodeOf(line);
            // Each status line starts afresh, so that cookies or a length from an interim answer
            // do not count for the final one.
            setCookies_.clear();
            contentLength_.reset();
            chunked_ = false;
            unaskedCoding_.reset();
            stage_ = Stage::Header;
            return true;
        case Stage::Header:
            if (line.isEmpty()) {
                if (status_ >= 100 && status_ <= 199) {
                    stage_ = Stage::StatusLine;  // an interim answer: the real one follows
                    return true;
                }
                // Set before the verdict, so IsComplete() is true for a refused final answer as
                // well; Perform relies on this to store the cookies of an error answer.
                stage_ = Stage::Done;
                return FinishHeader();
            }
            if (HeaderNameIs(line, "Set-Cookie")) {
                // Checked before appending: the 100th cookie is kept and the 101st refuses the
                // answer.
                if (setCookies_.size() >= kMaxAnswerCookies) {
                    return Refuse(TooManyCookiesMessage());
                }
                setCookies_.append(HeaderValue(line).toByteArray());
            } else if (HeaderNameIs(line, "Content-Length")) {
                // An unreadable value leaves no length, so FinishHeader has nothing to compare and
                // the limit rests on the count of body bytes in OnBodyData.
                contentLength_ = ContentLengthOf(HeaderValue(line));
            } else if (HeaderNameIs(line, "Transfer-Encoding")) {
                chunked_ = chunked_ || HasChunkedCoding(HeaderValue(line));
            } else if (HeaderNameIs(line, "Content-Encoding")) {
                const QByteArrayView coding = HeaderValue(line);
                // The first coding that is not identity is kept for the message. Refusing waits
                // for the end of the header, so an error status is reported in preference to it.
                if (!unaskedCoding_ && !IsIdentityCoding(coding)) {
                    unaskedCoding_ = coding.toByteArray();
                }
            }
            return true;
        case Stage::Done:
            return true;  // a trailer field of a chunked body
    }
    return true;
}

bool HttpAnswerHead::FinishHeader() {
    // The status comes first: a 404 with an encoded or oversized body is reported by its status
    // line.
    if (status_ < 200 || status_ > 299) {
        return Refuse(StatusLineMessage(statusLine_));
    }
    if (unaskedCoding_) {
        return Refuse(UnaskedEncodingMessage(*unaskedCoding_));
    }
    // A 204 has no body, and a chunked body's length is known only as it arrives.
    if (status_ != 204 && !chunked_ && contentLength_ && *contentLength_ > maxBodyBytes_) {
        return Refuse(BodyTooLargeMessage(maxBodyBytes_));
    }
    return true;
}

// Returns false so that TakeLine can pass the result straight on as its signal to stop.
bool HttpAnswerHead::Refuse(const QString& message) {
    refused_ = true;
    error_ = message;
    return false;
}

bool HttpAnswerHead::AwaitsStatusLine() const {
    return stage_ == Stage::StatusLine;
}

bool HttpAnswerHead::IsComplete() const {
    return stage_ == Stage::Done;
}

bool HttpAnswerHead::IsSuccess() const {
    // Both tests are needed: an error status is complete yet refused, and trailer lines past the
    // size limit can still refuse an answer that had succeeded.
    return stage_ == Stage::Done && !refused_;
}

bool HttpAnswerHead::IsRefused() const {
    return refused_;
}

const QString& HttpAnswerHead::Error() const {
    return error_;
}

const QByteArray& HttpAnswerHead::StatusLine() const {
    return statusLine_;
}

int HttpAnswerHead::Status() const {
    return status_;
}

const QList<QByteArray>& HttpAnswerHead::SetCookies() const {
    return setCookies_;
}

std::optional<qint64> HttpAnswerHead::ContentLength() const {
    return contentLength_;
}

bool HttpAnswerHead::IsChunked() const {
    return chunked_;
}
