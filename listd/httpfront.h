// The list server's HTTP side, on libmicrohttpd.
//
// Why libmicrohttpd: it is a hardened C library made for HTTP servers that face the internet
// (GNU's, long fuzzed, in Debian as libmicrohttpd), it parses every request itself, and it bounds
// what a stranger can hold: connections in all (MHD_OPTION_CONNECTION_LIMIT) and per address
// (MHD_OPTION_PER_IP_CONNECTION_LIMIT), idle time (MHD_OPTION_CONNECTION_TIMEOUT) and each
// connection's memory for its request (MHD_OPTION_CONNECTION_MEMORY_LIMIT), on threads of its
// own. Qt's HTTP server module is a technical preview in Qt 6.4, without such limits.
//
// What it answers:
//   GET /list.txt, /update.php, /servers.json: the published files as they were last built; a
//     GET never touches the database (each file's answer is built once per change and shared).
//     list.txt and servers.json go out gzip-compressed (Content-Encoding: gzip) to a request
//     whose Accept-Encoding takes gzip, plain otherwise; both answers say Vary: Accept-Encoding
//   POST /announce: size, form, address policy and limits checked here on the HTTP thread,
//     answered at once (202, or 400 / 413 / 429 with a one-line reason), and a host that passed
//     handed to the daemon's thread through the announcement function
//   anything else: 404 for an unknown path, 405 for a method a path does not take
// Every answer has a Content-Type and a Content-Length; nothing of the request is echoed.
#pragma once

#include <QHostAddress>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "listd/addresspolicy.h"
#include "listd/announceform.h"
#include "listd/listdconfig.h"
#include "listd/publisher.h"
#include "listd/ratelimits.h"

struct MHD_Daemon;
struct MHD_Connection;

class HttpFront {
public:
    // Called on an HTTP thread for each accepted announcement from `source`.
    using Announce = std::function<void(quint32 source, const AnnouncedHost& host)>;

    // Limits and policy from `config`; `announce` must be safe to call from any thread.
    HttpFront(const ListdConfig& config, const AddressPolicy& policy, Announce announce);
    ~HttpFront();
    HttpFront(const HttpFront&) = delete;
    HttpFront& operator=(const HttpFront&) = delete;

    // Listens on `address`:`port` (0: a port of the system's choice). False with `error` set
    // when it cannot.
    bool Start(const QHostAddress& address, quint16 port, QString& error);
    // The port listened on, once started.
    quint16 Port() const { return port_; }

    // Serves `files` from now on (thread-safe; requests under way finish with the old ones).
    void Publish(const PublishedFiles& files);

    // One announced host has left the queue of hosts waiting for their first query.
    void CheckTaken();

    // Called by libmicrohttpd's threads (public for its C callbacks only).
    int Handle(MHD_Connection* connection, const char* url, const char* method,
               const char* uploadData, std::size_t* uploadSize, void** requestState);

private:
    struct Served;
    int Announcement(MHD_Connection* connection, const QByteArray& body);
    std::shared_ptr<const Served> Current() const;

    const ListdConfig config_;
    const AddressPolicy& policy_;
    const Announce announce_;
    RateLimits limits_;
    std::atomic<int> pending_{0};
    mutable std::mutex servedMutex_;
    std::shared_ptr<const Served> served_;
    MHD_Daemon* daemon_ = nullptr;
    quint16 port_ = 0;
};
