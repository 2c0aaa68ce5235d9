// The HTTP client's cookies: kept in memory for the run only, shared by every request of it, safe
// to use from several worker threads at once.
// Private to sources/: included by its own units and their tests only.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QNetworkCookie>
#include <QUrl>

class HttpCookies {
public:
    // The value of the Cookie header for a request of `url`: the stored cookies that match it
    // (domain, path, not expired, not "secure" since every request is plain HTTP), as name=value
    // pairs joined by "; " (longer paths first). Empty when none matches: then no header is sent.
    QByteArray CookieHeaderValue(const QUrl& url) const;

    // Takes the cookies of the Set-Cookie header values of a response to a request of `url`.
    // Cookies that `url` may not set (another domain) are dropped; a cookie with an expiry date
    // in the past removes the stored one.
    void Store(const QUrl& url, const QList<QByteArray>& setCookieValues);

    // Every cookie held, in no particular order.
    QList<QNetworkCookie> All() const;

private:
    mutable QMutex mutex_;
    QList<QNetworkCookie> cookies_;
};
