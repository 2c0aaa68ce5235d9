/*
 * Sends the fixed form body through HttpPostForm and rethrows an HttpError from it as an
 * AnnounceError, sorted into refusal or failure by its message alone.
 */
#include "sources/announcement.h"

#include "sources/httpanswer.h"

AnnounceError::AnnounceError(const QString& message, AnnounceFailure kind)
    : HttpError(message), kind_(kind) {}

QByteArray AnnouncementForm() {
    return QByteArrayLiteral("host=");
}

void PostAnnouncement(const QString& listServer, HttpCookies& cookies, const HttpTimeouts& timeouts,
                      const std::atomic<bool>* cancel) {
    HttpGetOptions options;
    options.timeouts = timeouts;
    options.maxBodyBytes = kMaxAnnounceAnswerBytes;
    options.cancel = cancel;
    try {
        HttpPostForm(listServer, QString::fromLatin1(kAnnouncePath), AnnouncementForm(), cookies,
                     options);
    } catch (const HttpError& error) {
        // A refusal's message is its status line; every other failure's message is no status
        // line at all.
        const bool refused = StatusCodeOf(error.Message().toLatin1()) != 0;
        // The text passes on unchanged: "HTTP/1.1 429 Too Many Requests" yields 429 and so
        // Refused, while a message that yields 0 becomes Failed.
        throw AnnounceError(error.Message(),
                            refused ? AnnounceFailure::Refused : AnnounceFailure::Failed);
    }
}
