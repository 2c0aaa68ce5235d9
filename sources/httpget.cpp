#include "sources/httpget.h"

#include "core/reservednames.h"
#include "core/updatehostname.h"
#include "sources/endpoints.h"
#include "sources/httpanswer.h"
#include "sources/httpcookies.h"

#include <curl/curl.h>
#include <QCoreApplication>
#include <QUrl>
#include <cerrno>
#include <memory>
#include <mutex>

namespace {

constexpr char kAccept[] = "text/html, */*";
constexpr char kAcceptEncoding[] = "identity";
constexpr char kUserAgent[] = "Mozilla/3.0 (compatible; Indy Library)";
constexpr char kFormContentType[] = "application/x-www-form-urlencoded";

// libcurl refuses a longer header line on its own; ours must be the smaller limit, so that the
// message about it is true.
static_assert(kMaxAnswerHeaderLineBytes < CURL_MAX_HTTP_HEADER);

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

// What one transfer has seen so far; the callbacks below fill it in on libcurl's thread (the
// calling thread).
struct Transfer {
    explicit Transfer(qint64 maxBodyBytes) : head(maxBodyBytes), maxBody(maxBodyBytes) {}

    HttpAnswerHead head;

    // A first line that is no status line (libcurl hands it over as an HTTP/0.9 body).
    QByteArray firstLine;
    bool firstLineComplete = false;

    QByteArray body;
    qint64 maxBody = 0;
    bool bodyTooLarge = false;
    const std::atomic<bool>* cancel = nullptr;
};

size_t OnHeaderLine(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t total = size * count;
    // Stopping here ends the transfer: an error answer is final at its header, whatever its body.
    return t->head.TakeLine(QByteArrayView(data, static_cast<qsizetype>(total))) ? total : 0;
}

size_t OnBodyData(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t total = size * count;
    const QByteArrayView bytes(data, static_cast<qsizetype>(total));
    if (t->head.AwaitsStatusLine()) {
        // No status line at all: libcurl passes the answer on as HTTP/0.9. Its first line is the
        // message; nothing more is needed.
        t->firstLineComplete = TakeFirstLineBytes(t->firstLine, bytes);
        return t->firstLineComplete ? 0 : total;
    }
    if (t->body.size() + bytes.size() > t->maxBody) {
        t->bodyTooLarge = true;
        return 0;
    }
    t->body.append(bytes);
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

QString SocketErrorMessage(int code, const QString& reason) {
    return QCoreApplication::translate("HttpGet", "Socket Error # %1\r\n%2").arg(code).arg(reason);
}

namespace {

// One request as the program sends it: a GET, or a POST of `form` (an URL-encoded form body) when
// it is given. See HttpGet and HttpPostForm.
QByteArray Perform(const QString& host, const QString& path, const QByteArray* form,
                   HttpCookies& cookies, const HttpGetOptions& options) {
    // A name under ".invalid" has no address by definition: it is never handed to a resolver.
    if (!IsPlausibleHost(host) || IsNeverResolvedName(HostWithoutPort(host))) {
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
    if (form != nullptr) {
        // libcurl adds the Content-Length; an empty "Expect:" keeps it from waiting for a
        // "100 Continue" before the body.
        list = Append(list, QByteArray("Content-Type: ") + kFormContentType);
        list = Append(list, "Expect:");
    }
    std::unique_ptr<curl_slist, SlistDeleter> headers(list);

    Transfer t(options.maxBodyBytes);
    t.cancel = options.cancel;
    char errorText[CURL_ERROR_SIZE] = {};
    const QByteArray urlBytes = urlText.toLatin1();

    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(e, CURLOPT_PROXY, "");  // no proxy, whatever the environment says
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    if (form != nullptr) {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, static_cast<long>(form->size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, form->constData());
    } else {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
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

    if (t.head.IsComplete()) {
        cookies.Store(url, t.head.SetCookies());
    }
    if (t.cancel != nullptr && t.cancel->load()) {
        Throw(kInterrupted);
    }
    if (t.head.IsRefused()) {
        throw HttpError(t.head.Error());  // an error answer, or one past our limits
    }
    if (t.bodyTooLarge) {
        throw HttpError(BodyTooLargeMessage(t.maxBody));
    }
    if (t.firstLineComplete || (!t.firstLine.isEmpty() && result == CURLE_OK)) {
        throw HttpError(StatusLineMessage(t.firstLine));  // a status line that cannot be read
    }

    switch (result) {
        case CURLE_OK:
            if (!t.head.IsComplete()) {
                throw HttpError(QString::fromLatin1(kConnectionClosedGracefullyText));
            }
            return t.head.Status() == 204 ? QByteArray() : t.body;
        case CURLE_PARTIAL_FILE:  // the connection closed before the announced end of the body
        case CURLE_GOT_NOTHING:
            throw HttpError(QString::fromLatin1(kConnectionClosedGracefullyText));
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
            // Before the header is complete this is libcurl's own limit on one header line
            // (CURL_MAX_HTTP_HEADER, above ours), which it reports as running out of memory.
            if (!t.head.IsComplete()) {
                throw HttpError(HeaderTooLargeMessage());
            }
            Throw(kNoBuffers);
        default:
            break;
    }
    // libcurl refused a status line it could not parse ("Unsupported HTTP version in response")
    // and the like: its line is not available, libcurl's description is the best there is.
    if (!t.head.StatusLine().isEmpty()) {
        throw HttpError(StatusLineMessage(t.head.StatusLine()));
    }
    throw HttpError(errorText[0] != '\0' ? QString::fromLocal8Bit(errorText)
                                         : QString::fromLatin1(curl_easy_strerror(result)));
}

}  // namespace

QByteArray HttpGet(const QString& host, const QString& path, HttpCookies& cookies,
                   const HttpGetOptions& options) {
    return Perform(host, path, nullptr, cookies, options);
}

QByteArray HttpPostForm(const QString& host, const QString& path, const QByteArray& form,
                        HttpCookies& cookies, const HttpGetOptions& options) {
    return Perform(host, path, &form, cookies, options);
}
