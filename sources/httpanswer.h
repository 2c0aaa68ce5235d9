// Reading the head of an HTTP answer: the status line and the header lines, one at a time as
// they arrive, with the limits Quellin puts on them, and the messages for answers it refuses.
// Pure (no network): HttpGet feeds it what libcurl receives; any bytes are accepted.
// Private to sources/: included by its own units, their tests and fuzz targets only.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>

// The most an answer's head may take: one line, and all lines together (interim answers and
// trailer lines included). Larger heads are refused.
inline constexpr qsizetype kMaxAnswerHeaderLineBytes = 64 * 1024;
inline constexpr qsizetype kMaxAnswerHeaderBytes = 256 * 1024;
// The most Set-Cookie lines one answer may carry.
inline constexpr int kMaxAnswerCookies = 100;

// The messages of answers that Quellin refuses:
//   "The answer's header is larger than Quellin accepts (64 KB a line, 256 KB in all)."
QString HeaderTooLargeMessage();
//   "The answer sets more cookies than Quellin accepts (100)."
QString TooManyCookiesMessage();
//   "The answer's body is larger than Quellin accepts (<limit>)."
QString BodyTooLargeMessage(qint64 maxBodyBytes);
//   "The server sent the answer encoded as "<coding>", which Quellin did not ask for."
//   (the coding's bytes as Latin-1, shortened)
QString UnaskedEncodingMessage(QByteArrayView coding);
// A status line (or a first line that is no status line) as the error message: its bytes as
// Latin-1, shortened to what a message box shows.
QString StatusLineMessage(QByteArrayView statusLine);

// `line` without its line end (LF, CR LF, or a lone CR at the end).
QByteArray WithoutLineEnd(QByteArrayView line);

// The status code of a status line: the three digits after the version ("HTTP/1.1 404 Not Found"
// -> 404), or 0 when there are none.
int StatusCodeOf(QByteArrayView statusLine);

// The value of a Content-Length header: decimal digits only, surrounding white space allowed;
// nothing for anything else or a number too large for 63 bits.
std::optional<qint64> ContentLengthOf(QByteArrayView value);

// Whether a Content-Encoding value names no coding besides "identity" (in any letter case; an
// empty value or empty list items count as no coding).
bool IsIdentityCoding(QByteArrayView value);

// Whether a Transfer-Encoding value contains "chunked" (in any letter case).
bool HasChunkedCoding(QByteArrayView value);

// Collects the first line of an answer that has no status line (libcurl hands such an answer on
// as a body): appends the bytes of `data` up to the first line end to `line`, keeping only as
// much as a message shows. Returns true once the line is complete (a line end came, or enough is
// kept); then `line` holds no line end.
bool TakeFirstLineBytes(QByteArray& line, QByteArrayView data);

// The head of one answer, line by line. A status 1xx is an interim answer: its header is skipped
// and the next status line read. The final answer is a success when its status is 2xx (a
// Location header does not matter: redirects are never followed, and a 3xx is an error), it
// names no content coding besides identity, and a Content-Length does not exceed the body limit.
class HttpAnswerHead {
public:
    explicit HttpAnswerHead(qint64 maxBodyBytes);

    // Takes the next line as received, with or without its line end. Returns false when reading
    // must stop here: IsRefused() is then true, Error() says why, and no further line is taken.
    // Lines after the final answer's empty line (trailer fields of a chunked body) only count for
    // the size limit.
    bool TakeLine(QByteArrayView line);

    // True while the next line is a status line (at the start, and after an interim answer).
    bool AwaitsStatusLine() const;
    // True once the empty line after the final answer's header has been taken.
    bool IsComplete() const;
    // Complete and no error: the body is wanted.
    bool IsSuccess() const;
    // Whether the answer has been refused; Error() is its message (empty only for an empty
    // status line, which libcurl never hands over).
    bool IsRefused() const;
    const QString& Error() const;

    // Of the last status line taken, without its line end.
    const QByteArray& StatusLine() const;
    int Status() const;
    // The Set-Cookie values of the final answer, in order.
    const QList<QByteArray>& SetCookies() const;
    std::optional<qint64> ContentLength() const;
    bool IsChunked() const;

private:
    enum class Stage { StatusLine, Header, Done };
    bool Refuse(const QString& message);
    bool FinishHeader();

    qint64 maxBodyBytes_;
    Stage stage_ = Stage::StatusLine;
    qsizetype headBytes_ = 0;
    QByteArray statusLine_;
    int status_ = 0;
    QList<QByteArray> setCookies_;
    std::optional<qint64> contentLength_;
    bool chunked_ = false;
    std::optional<QByteArray> unaskedCoding_;
    bool refused_ = false;
    QString error_;
};
