// One HTTP GET (and the one POST of a form) as the program sends it, through libcurl. Blocking:
// call it on a worker thread (WebClient does), never on the window's thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>

#include "core/error.h"

class HttpCookies;

// Our time-outs, so that a silent server cannot hold a request forever: establishing the
// connection, and the whole request.
struct HttpTimeouts {
    std::chrono::milliseconds connect{10000};
    std::chrono::milliseconds total{30000};
};

struct HttpGetOptions {
    HttpTimeouts timeouts;
    // A longer body is an error (BodyTooLargeMessage); reading stops there, or at the header when
    // its Content-Length already says so.
    qsizetype maxBodyBytes = 16 * 1024 * 1024;
    // When set and it becomes true, the request stops soon (within about a second) with
    // Socket Error # 10004, "Interrupted system call.".
    const std::atomic<bool>* cancel = nullptr;
};

// A GET that did not give a body. Message() is the text for the error box, one of:
//   - "Socket Error # <code>" CR LF "<reason>", for instance
//       11001 "Host not found."       (the name cannot be resolved, is no host name at all, or
//                                      lies under ".invalid", which is never looked up)
//       10061 "Connection refused."   (nothing listens there)
//       10060 "Connection timed out." (our connect or total time-out ran out)
//       10054 "Connection reset by peer."
//   - "Connection Closed Gracefully." (the server closed before a whole status line and header,
//     or before the whole body that its Content-Length or chunks announced)
//   - the status line as received, without its line end and shortened to what a message box
//     shows (for instance "HTTP/1.1 404 Not Found"), for every answer that is not a success, and
//     for a first line that is no status line;
//   - one of the refusals of httpanswer.h: an answer encoded in a way we did not ask for, or one
//     past our own limits (header size, number of cookies, body size).
class HttpError : public QuellinError {
public:
    using QuellinError::QuellinError;
};

// "Socket Error # <code>" CR LF "<reason>"
QString SocketErrorMessage(int code, const QString& reason);
inline constexpr char kConnectionClosedGracefullyText[] = "Connection Closed Gracefully.";

// GET of "http://" + host + path on a fresh TCP connection. `host` is a host name or address,
// optionally with ":port" (port 80 otherwise). The request is, each line ended by CR LF:
//   GET <path> HTTP/1.1
//   Host: <host>                          (":port" only when `host` has it)
//   Accept: text/html, */*
//   Accept-Encoding: identity
//   User-Agent: Mozilla/3.0 (compatible; Indy Library)
//   Cookie: <name=value; ...>             (only when `cookies` holds matching cookies)
//   <empty line>
// Cookies the answer sets go into `cookies`. A status 1xx is skipped. Success is a 2xx status (a
// Location header changes nothing: redirects are not followed) with no content coding besides
// identity; its body (by Content-Length, chunked coding, or the connection's end; a 204 has none)
// is returned byte for byte. Everything else throws HttpError.
QByteArray HttpGet(const QString& host, const QString& path, HttpCookies& cookies,
                   const HttpGetOptions& options = {});

// POST of `form`, an URL-encoded form body ("host="), to "http://" + host + path, as HttpGet
// sends a GET and with the same answers and errors: the same header lines in the same order,
// then
//   Content-Type: application/x-www-form-urlencoded
//   Content-Length: <bytes of form>
//   <empty line>
//   <form>
// Success is a 2xx status (202 included); its body is returned.
QByteArray HttpPostForm(const QString& host, const QString& path, const QByteArray& form,
                        HttpCookies& cookies, const HttpGetOptions& options = {});
