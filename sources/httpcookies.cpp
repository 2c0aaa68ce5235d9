#include "sources/httpcookies.h"

#include <QMutexLocker>
#include <QNetworkCookieJar>

namespace {

// Qt's cookie jar decides which cookies a URL may set and which it gets back. It is made for the
// moment of one call, on the calling thread, from the list that HttpCookies keeps.
class Jar : public QNetworkCookieJar {
public:
    explicit Jar(const QList<QNetworkCookie>& cookies) { setAllCookies(cookies); }
    QList<QNetworkCookie> Cookies() const { return allCookies(); }
};

}  // namespace

QByteArray HttpCookies::CookieHeaderValue(const QUrl& url) const {
    QList<QNetworkCookie> matching;
    {
        QMutexLocker lock(&mutex_);
        if (cookies_.isEmpty()) {
            return {};
        }
        matching = Jar(cookies_).cookiesForUrl(url);
    }
    QByteArray value;
    for (const QNetworkCookie& cookie : matching) {
        if (!value.isEmpty()) {
            value += "; ";
        }
        value += cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
    }
    return value;
}

void HttpCookies::Store(const QUrl& url, const QList<QByteArray>& setCookieValues) {
    QList<QNetworkCookie> received;
    for (const QByteArray& value : setCookieValues) {
        for (const QNetworkCookie& cookie : QNetworkCookie::parseCookies(value)) {
            // A name or value that would break the request's header lines is not kept.
            const QByteArray raw = cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
            if (!raw.contains('\r') && !raw.contains('\n') && !raw.contains('\0')) {
                received.append(cookie);
            }
        }
    }
    if (received.isEmpty()) {
        return;
    }
    QMutexLocker lock(&mutex_);
    Jar jar(cookies_);
    jar.setCookiesFromUrl(received, url);
    cookies_ = jar.Cookies();
}

QList<QNetworkCookie> HttpCookies::All() const {
    QMutexLocker lock(&mutex_);
    return cookies_;
}
