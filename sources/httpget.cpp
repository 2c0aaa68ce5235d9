#include "httpget.h"

#include "endpoints.h"
#include "httpcookies.h"

#include <curl/curl.h>
#include <QUrl>
#include <cerrno>
#include <memory>
#include <mutex>

namespace {

constexpr char kAccept[] = "text/html, */*";
constexpr char kAcceptEncoding[] = "identity";
constexpr char kUserAgent[] = "Mozilla/3.0 (compatible; Indy Library)";

// How much of a first line that is no status line is kept for the message.
constexpr qsizetype kMaxFirstLine = 16384;

// The Winsock codes and reason texts of the error messages.
struct SocketReason {
    int code;
    const char* text;
};
constexpr SocketReason kHostNotFound{11001, "Host not found."};
constexpr SocketReason kRefused{10061, "Connection refused."};
constexpr SocketReason kTimedOut{10060, "Connection timed out."};
constexpr SocketReason kReset{10054, "Connection reset by peer."};
constexpr SocketReason kAborted{10053, "Software caused connection abort."};
constexpr SocketReason kNoBuffers{10055, "No buffer space available."};
constexpr SocketReason kInterrupted{10004, "Interrupted system call."};

[[noreturn]] void Throw(const SocketReason& reason) {
    throw HttpError(SocketErrorMessage(reason.code, QString::fromLatin1(reason.text)));
}

// The reason for a failed connect, send or receive, from the system's error number (on Windows
// libcurl reports the Winsock code itself).
SocketReason ReasonOfErrno(long error, const SocketReason& fallback) {
#ifndef _WIN32
    switch (error) {
        case ECONNREFUSED:
            error = 10061;
            break;
        case ETIMEDOUT:
            error = 10060;
            break;
        case ECONNRESET:
            error = 10054;
            break;
        case ECONNABORTED:
        case EPIPE:
            error = 10053;
            break;
        case ENETUNREACH:
            error = 10051;
            break;
        case EHOSTUNREACH:
            error = 10065;
            break;
        case EHOSTDOWN:
            error = 10064;
            break;
        case ENETDOWN:
            error = 10050;
            break;
        case EADDRNOTAVAIL:
            error = 10049;
            break;
        case EACCES:
            error = 10013;
            break;
        default:
            return fallback;
    }
#endif
    switch (error) {
        case 10061:
            return kRefused;
        case 10060:
            return kTimedOut;
        case 10054:
            return kReset;
        case 10053:
            return kAborted;
        case 10051:
            return {10051, "Network is unreachable."};
        case 10065:
            return {10065, "No route to host."};
        case 10064:
            return {10064, "Host is down."};
        case 10050:
            return {10050, "Network is down."};
        case 10049:
            return {10049, "Cannot assign requested address."};
        case 10013:
            return {10013, "Permission denied."};
        default:
            return fallback;
    }
}

// Only what a host name, an IPv4 or a bracketed IPv6 address and a port are made of: anything else
// could change the URL or the request's header lines.
bool IsPlausibleHost(const QString& host) {
    if (host.isEmpty()) {
        return false;
    }
    for (const QChar c : host) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                        (u >= '0' && u <= '9') || u == '.' || u == '-' || u == '_' || u == ':' ||
                        u == '[' || u == ']';
        if (!ok) {
            return false;
        }
    }
    return true;
}

QByteArray WithoutLineEnd(const char* data, size_t size) {
    QByteArray line(data, static_cast<qsizetype>(size));
    if (line.endsWith('\n')) {
        line.chop(1);
    }
    if (line.endsWith('\r')) {
        line.chop(1);
    }
    return line;
}

// The status code of a status line: the digits after the version ("HTTP/1.1 404 Not Found" ->
// 404), or 0 when there are none.
int StatusCodeOf(const QByteArray& statusLine) {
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
    return digits == 3 ? code : 0;
}

bool HeaderNameIs(const QByteArray& line, const char* name) {
    const qsizetype colon = line.indexOf(':');
    return colon > 0 && line.first(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0;
}

QByteArray HeaderValue(const QByteArray& line) {
    return line.sliced(line.indexOf(':') + 1).trimmed();
}

// What one transfer has seen so far; the callbacks below fill it in on libcurl's thread (the
// calling thread).
struct Transfer {
    enum class Stage { StatusLine, Header, Done };
    Stage stage = Stage::StatusLine;
    QByteArray statusLine;  // of the answer being read (the last one after a skipped 100)
    int status = 0;
    bool hasLocation = false;
    QList<QByteArray> setCookies;
    bool headerComplete = false;
    bool refused = false;  // not a success: stopped after the header, the body is not wanted

    // A first line that is no status line (libcurl hands it over as an HTTP/0.9 body).
    QByteArray firstLine;
    bool firstLineComplete = false;

    QByteArray body;
    qsizetype maxBody = 0;
    bool bodyTooLarge = false;
    const std::atomic<bool>* cancel = nullptr;

    bool Succeeded() const { return status >= 200 && status <= 299 && !hasLocation; }
};

size_t OnHeaderLine(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t total = size * count;
    const QByteArray line = WithoutLineEnd(data, total);
    switch (t->stage) {
        case Transfer::Stage::StatusLine:
            t->statusLine = line;
            t->status = StatusCodeOf(line);
            t->hasLocation = false;
            t->setCookies.clear();
            t->stage = Transfer::Stage::Header;
            break;
        case Transfer::Stage::Header:
            if (line.isEmpty()) {
                if (t->status >= 100 && t->status <= 199) {
                    t->stage =
                        Transfer::Stage::StatusLine;  // 100 Continue: the real answer follows
                    break;
                }
                t->stage = Transfer::Stage::Done;
                t->headerComplete = true;
                if (!t->Succeeded()) {
                    t->refused = true;
                    return 0;  // stop here: the answer is an error whatever its body
                }
            } else if (HeaderNameIs(line, "Location")) {
                t->hasLocation = true;
            } else if (HeaderNameIs(line, "Set-Cookie")) {
                t->setCookies.append(HeaderValue(line));
            }
            break;
        case Transfer::Stage::Done:
            break;  // trailer fields of a chunked body
    }
    return total;
}

size_t OnBodyData(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t total = size * count;
    if (t->stage == Transfer::Stage::StatusLine) {
        // No status line at all: libcurl passes the answer on as HTTP/0.9. Its first line is the
        // message; nothing more is needed.
        const qsizetype lineEnd = QByteArrayView(data, static_cast<qsizetype>(total)).indexOf('\n');
        t->firstLine.append(data, lineEnd >= 0 ? lineEnd : static_cast<qsizetype>(total));
        if (lineEnd >= 0 || t->firstLine.size() >= kMaxFirstLine) {
            if (lineEnd >= 0 && t->firstLine.endsWith('\r')) {
                t->firstLine.chop(1);  // CR LF ends the line as LF does
            }
            t->firstLineComplete = true;
            return 0;
        }
        return total;
    }
    if (t->body.size() + static_cast<qsizetype>(total) > t->maxBody) {
        t->bodyTooLarge = true;
        return 0;
    }
    t->body.append(data, static_cast<qsizetype>(total));
    return total;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* t = static_cast<const Transfer*>(user);
    return (t->cancel != nullptr && t->cancel->load()) ? 1 : 0;
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

curl_slist* Append(curl_slist* list, const QByteArray& line) {
    curl_slist* longer = curl_slist_append(list, line.constData());
    if (longer == nullptr) {
        curl_slist_free_all(list);
        Throw(kNoBuffers);
    }
    return longer;
}

}  // namespace

HttpError::HttpError(const QString& message)
    : std::runtime_error(message.toStdString()), message_(message) {}

QString HttpError::Message() const {
    return message_;
}

QString SocketErrorMessage(int code, const QString& reason) {
    return QStringLiteral("Socket Error # %1\r\n%2").arg(code).arg(reason);
}

QByteArray HttpGet(const QString& host, const QString& path, HttpCookies& cookies,
                   const HttpGetOptions& options) {
    if (!IsPlausibleHost(host)) {
        Throw(kHostNotFound);
    }
    if (options.cancel != nullptr && options.cancel->load()) {
        Throw(kInterrupted);
    }
    InitCurlOnce();
    const QString urlText = EndpointUrl(host, path);
    const QUrl url(urlText);

    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) {
        Throw(kNoBuffers);
    }

    // Every header is our own, in the order the program has always sent them; libcurl adds none of
    // its own (a custom Host and Accept replace its defaults, and no User-Agent or Accept-Encoding
    // option is set).
    curl_slist* list = nullptr;
    list = Append(list, "Host: " + host.toLatin1());
    list = Append(list, QByteArray("Accept: ") + kAccept);
    list = Append(list, QByteArray("Accept-Encoding: ") + kAcceptEncoding);
    list = Append(list, QByteArray("User-Agent: ") + kUserAgent);
    const QByteArray cookie = cookies.CookieHeaderValue(url);
    if (!cookie.isEmpty()) {
        list = Append(list, "Cookie: " + cookie);
    }
    std::unique_ptr<curl_slist, SlistDeleter> headers(list);

    Transfer t;
    t.maxBody = options.maxBodyBytes;
    t.cancel = options.cancel;
    char errorText[CURL_ERROR_SIZE] = {};
    const QByteArray urlBytes = urlText.toLatin1();

    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(e, CURLOPT_PROXY, "");  // no proxy, whatever the environment says
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L);   // bytes as sent
    curl_easy_setopt(e, CURLOPT_HTTP_TRANSFER_DECODING, 1L);  // but chunks joined
    curl_easy_setopt(e, CURLOPT_HTTP09_ALLOWED, 1L);  // to read a first line that is no status line
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(options.timeouts.connect.count()));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeouts.total.count()));
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeaderLine);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnBodyData);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);

    const CURLcode result = curl_easy_perform(e);
    long osError = 0;
    curl_easy_getinfo(e, CURLINFO_OS_ERRNO, &osError);

    if (t.headerComplete) {
        cookies.Store(url, t.setCookies);
    }
    if (t.cancel != nullptr && t.cancel->load()) {
        Throw(kInterrupted);
    }
    if (t.bodyTooLarge) {
        Throw(kNoBuffers);
    }
    if (t.refused) {
        throw HttpError(QString::fromLatin1(t.statusLine));
    }
    if (t.firstLineComplete || (!t.firstLine.isEmpty() && result == CURLE_OK)) {
        throw HttpError(QString::fromLatin1(t.firstLine));  // a status line that cannot be read
    }

    switch (result) {
        case CURLE_OK:
        case CURLE_PARTIAL_FILE:  // the connection closed before the announced end of the body
            if (!t.headerComplete) {
                throw HttpError(QString::fromLatin1(ConnectionClosedGracefullyText));
            }
            if (!t.Succeeded()) {
                throw HttpError(QString::fromLatin1(t.statusLine));
            }
            return t.status == 204 ? QByteArray() : t.body;
        case CURLE_GOT_NOTHING:
            throw HttpError(QString::fromLatin1(ConnectionClosedGracefullyText));
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_URL_MALFORMAT:
            Throw(kHostNotFound);
        case CURLE_COULDNT_CONNECT:
            Throw(ReasonOfErrno(osError, kRefused));
        case CURLE_OPERATION_TIMEDOUT:
            Throw(kTimedOut);
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
            Throw(ReasonOfErrno(osError, kReset));
        case CURLE_OUT_OF_MEMORY:
            Throw(kNoBuffers);
        default:
            break;
    }
    // libcurl refused a status line it could not parse ("Unsupported HTTP version in response")
    // and the like: its line is not available, libcurl's description is the best there is.
    if (!t.statusLine.isEmpty()) {
        throw HttpError(QString::fromLatin1(t.statusLine));
    }
    throw HttpError(errorText[0] != '\0' ? QString::fromLocal8Bit(errorText)
                                         : QString::fromLatin1(curl_easy_strerror(result)));
}
