// The announcement of a game server on this computer to the community's list server: POST
// "/announce" on the update host, the host that also serves "/list.txt" and "/update.php".
//
// What the announcement says: "host=" with nothing after it. The program cannot know by what
// address the community reaches this computer (behind a router it has only a private one), and a
// name it was given would be its word only; the list server takes the address the announcement
// comes from, asks the game's query there itself, and lists the server only after it has
// answered. Blocking: call it on a worker thread.
#pragma once

#include <QByteArray>
#include <QString>

#include "sources/httpget.h"

class HttpCookies;

// The list server's path for announcements.
inline constexpr char kAnnouncePath[] = "/announce";
// The most an answer's body may hold: one line of why, or nothing.
inline constexpr qsizetype kMaxAnnounceAnswerBytes = 4096;

// The form body of an announcement: "host=" (the list server takes the address it comes from).
QByteArray AnnouncementForm();

// Why an announcement was not taken.
enum class AnnounceFailure {
    Refused,  // the list server answered with an error status (400, 413, 429, ...)
    Failed,   // no answer: the name, the connection, a time-out, an answer past our limits
};

// An announcement that was not taken: HttpError's message (for a refusal the status line as
// received, "HTTP/1.1 429 Too Many Requests") and which kind of failure it was.
class AnnounceError : public HttpError {
public:
    AnnounceError(const QString& message, AnnounceFailure kind);
    AnnounceFailure Kind() const { return kind_; }

private:
    AnnounceFailure kind_;
};

// POST "/announce" with AnnouncementForm() to `listServer` (HOST[:PORT]) through HttpPostForm.
// Returns when the list server has taken it (a 2xx status: 202, queued for its check); throws
// AnnounceError otherwise.
void PostAnnouncement(const QString& listServer, HttpCookies& cookies, const HttpTimeouts& timeouts,
                      const std::atomic<bool>* cancel = nullptr);
