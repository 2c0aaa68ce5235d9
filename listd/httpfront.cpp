/*
 * Runs the embedded HTTP server that hands out the published files and takes announcements. The
 * library's threads come through AccessHandler into Handle, which answers file requests at once
 * from ready-made responses, but gathers an announcement's body over several calls before
 * Announcement judges it. Publish replaces the whole set of responses under a mutex, while a
 * request goes on with the set it took. An accepted announcement takes a place in pending_ that
 * CheckTaken must give back, or new announcements end up refused once the limit is reached.
 */
#include "listd/httpfront.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>

#include <QDateTime>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/ipv4.h"
#include "listd/acceptencoding.h"
#include "listd/listdlog.h"
#include "listd/requestrules.h"

namespace {

// Threads that answer requests; each one serves many connections (epoll).
constexpr unsigned kHttpThreads = 2;

constexpr char kTextType[] = "text/plain; charset=utf-8";
constexpr char kJsonType[] = "application/json";

// The body of a POST /announce while it arrives.
struct RequestState {
    // Stays within MaxBodyBytes, as Handle checks the sum before it appends.
    QByteArray body;
    // Once set, further chunks are dropped and the refusal is sent when the upload has ended.
    bool tooLarge = false;
};

// The library copies the body (MUST_COPY), so the caller's buffer may go as soon as this returns;
// Answer relies on that for its local text. Returns null when no response could be made.
MHD_Response* MakeResponse(QByteArrayView body, const char* type) {
    MHD_Response* response =
        MHD_create_response_from_buffer(static_cast<std::size_t>(body.size()),
                                        const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    if (response != nullptr) {
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, type);
        MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
        MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-cache");
    }
    return response;
}

// A published file's answer: the plain bytes, or with `gzip` its compressed copy. Both say that
// the answer depends on Accept-Encoding, so a cache keeps them apart.
MHD_Response* MakeFileResponse(QByteArrayView body, const char* type, bool gzip = false) {
    // A gzip stream has a header even for empty input, so no bytes means there is no compressed
    // copy. Null makes Choose fall back to the plain answer.
    if (gzip && body.isEmpty()) {
        return nullptr;
    }
    MHD_Response* response = MakeResponse(body, type);
    if (response != nullptr) {
        MHD_add_response_header(response, MHD_HTTP_HEADER_VARY, "Accept-Encoding");
        if (gzip) {
            MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_ENCODING, "gzip");
        }
    }
    return response;
}

// Collects the request's Accept-Encoding lines, joined by commas as one list.
enum MHD_Result CollectAcceptEncoding(void* joined, enum MHD_ValueKind /*kind*/, const char* key,
                                      const char* value) {
    // Called for one header after another; MHD_YES moves on to the next.
    if (key == nullptr || value == nullptr ||
        QByteArrayView(key).compare("Accept-Encoding", Qt::CaseInsensitive) != 0) {
        return MHD_YES;
    }
    auto& text = *static_cast<QByteArray*>(joined);
    if (!text.isEmpty()) {
        text += ',';
    }
    // One byte more than the limit is kept on purpose. Cut at exactly the limit, an overlong
    // header would pass for a whole one, and AcceptsGzip would read it.
    text += QByteArrayView(value).first(
        std::min<qsizetype>(static_cast<qsizetype>(qstrlen(value)), kMaxAcceptEncodingBytes + 1));
    // Past the limit AcceptsGzip reads nothing: no need to collect more.
    return text.size() > kMaxAcceptEncodingBytes ? MHD_NO : MHD_YES;
}

// Without the header `joined` stays empty, which AcceptsGzip answers with no.
bool RequestAcceptsGzip(MHD_Connection* connection) {
    QByteArray joined;
    MHD_get_connection_values(connection, MHD_HEADER_KIND, &CollectAcceptEncoding, &joined);
    return AcceptsGzip(joined);
}

int Answer(MHD_Connection* connection, unsigned status, const QString& text,
           const char* allow = nullptr) {
    const QByteArray body = text.toUtf8() + "\n";
    MHD_Response* response = MakeResponse(body, kTextType);
    if (response == nullptr) {
        return MHD_NO;
    }
    if (allow != nullptr) {
        MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, allow);
    }
    const int result = MHD_queue_response(connection, status, response);
    // Gives up this function's own hold on the response. The queued connection has its own, so the
    // response lives until it has been sent.
    MHD_destroy_response(response);
    return result;
}

// `front` is the `this` that Start gave to the daemon. This wrapper turns Handle's int into the
// library's enum, taking anything but MHD_YES as MHD_NO, which closes the connection.
enum MHD_Result AccessHandler(void* front, MHD_Connection* connection, const char* url,
                              const char* method, const char* /*version*/, const char* uploadData,
                              std::size_t* uploadSize, void** requestState) {
    return static_cast<HttpFront*>(front)->Handle(connection, url, method, uploadData, uploadSize,
                                                  requestState) == MHD_YES
               ? MHD_YES
               : MHD_NO;
}

// The state is still null for a request answered on its first call; deleting null does nothing.
void RequestCompleted(void* /*context*/, MHD_Connection* /*connection*/, void** requestState,
                      enum MHD_RequestTerminationCode /*code*/) {
    // Owned by the connection from its first call (see Handle) until here.
    std::unique_ptr<RequestState> owned(static_cast<RequestState*>(*requestState));
    *requestState = nullptr;
}

std::optional<quint32> SourceAddress(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    // Another address family has another layout and must not be read as a sockaddr_in.
    if (info == nullptr || info->client_addr == nullptr ||
        info->client_addr->sa_family != AF_INET) {
        return std::nullopt;
    }
    sockaddr_in address{};
    std::memcpy(&address, info->client_addr, sizeof address);
    // The socket address is in network byte order, while AddressPolicy and IPv4Text work on host
    // order.
    return ntohl(address.sin_addr.s_addr);
}

}  // namespace

// The responses of one publication, made once and then shared by the requests of both threads. The
// update text has no gzip copy, so it is made without the Vary header.
struct HttpFront::Served {
    explicit Served(const PublishedFiles& files)
        : list(MakeFileResponse(files.ListText, kTextType)),
          listGzip(MakeFileResponse(files.ListTextGzip, kTextType, true)),
          update(MakeResponse(files.UpdateText, kTextType)),
          servers(MakeFileResponse(files.ServersJson, kJsonType)),
          serversGzip(MakeFileResponse(files.ServersJsonGzip, kJsonType, true)) {}
    ~Served() {
        for (MHD_Response* response : {list, listGzip, update, servers, serversGzip}) {
            if (response != nullptr) {
                MHD_destroy_response(response);
            }
        }
    }
    Served(const Served&) = delete;
    Served& operator=(const Served&) = delete;

    // Each is handed to many connections: libmicrohttpd counts its users and frees it after the
    // last one, this being one of them.
    // The gzip copies are null where none was made: the plain answer serves everyone then.
    MHD_Response* const list;
    MHD_Response* const listGzip;
    MHD_Response* const update;
    MHD_Response* const servers;
    MHD_Response* const serversGzip;

    // The answer for a client that does or does not take gzip.
    MHD_Response* Choose(MHD_Response* plain, MHD_Response* gzip, bool acceptsGzip) const {
        // A missing gzip copy is no error: the client gets the plain bytes.
        return acceptsGzip && gzip != nullptr ? gzip : plain;
    }
};

// served_ starts with a set made from empty files, so a request that comes before the first
// Publish does not meet a null pointer.
HttpFront::HttpFront(const ListdConfig& config, const AddressPolicy& policy, Announce announce)
    : config_(config),
      policy_(policy),
      announce_(std::move(announce)),
      limits_(config.AnnouncementsPerHour, config.HostsPerSource),
      served_(std::make_shared<const Served>(PublishedFiles{})) {}

// Stopping the daemon waits for its threads, which use this object's members, so it has to happen
// before those are destroyed. daemon_ is null when Start was not called or failed.
HttpFront::~HttpFront() {
    if (daemon_ != nullptr) {
        MHD_stop_daemon(daemon_);
    }
}

bool HttpFront::Start(const QHostAddress& address, quint16 port, QString& error) {
    sockaddr_in bindAddress{};
    bindAddress.sin_family = AF_INET;
    bindAddress.sin_port = htons(port);
    bindAddress.sin_addr.s_addr = htonl(address.toIPv4Address());
    // The options go through a variable argument list, where nothing converts them: each cast must
    // give exactly the type the library reads, and MHD_OPTION_END must close the list. Requests
    // may arrive before this call returns, so all that Handle uses must be ready by now.
    daemon_ = MHD_start_daemon(
        MHD_USE_AUTO_INTERNAL_THREAD, port, nullptr, nullptr, &AccessHandler, this,
        MHD_OPTION_SOCK_ADDR, &bindAddress, MHD_OPTION_THREAD_POOL_SIZE, kHttpThreads,
        MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(config_.ConnectionLimit),
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, static_cast<unsigned>(config_.PerIpConnectionLimit),
        MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(config_.ConnectionTimeoutSeconds),
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<std::size_t>(config_.ConnectionMemoryBytes),
        MHD_OPTION_NOTIFY_COMPLETED, &RequestCompleted, nullptr, MHD_OPTION_END);
    if (daemon_ == nullptr) {
        // errno is read straight away, before another call can overwrite it.
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
    // With port 0 the system picks the port, so the daemon is asked for the real one.
    port_ = info != nullptr ? info->port : port;
    return true;
}

void HttpFront::Publish(const PublishedFiles& files) {
    // The responses are built before the lock is taken, so requests do not wait while the files
    // are copied. After the swap `served` holds the old set; being declared before the lock, it is
    // released after the mutex is.
    auto served = std::make_shared<const Served>(files);
    const std::lock_guard lock(servedMutex_);
    served_.swap(served);
}

// Returns a shared pointer of the caller's own, so the set stays alive even if Publish replaces it
// a moment later.
std::shared_ptr<const HttpFront::Served> HttpFront::Current() const {
    const std::lock_guard lock(servedMutex_);
    return served_;
}

// Gives back one place taken in Announcement. Call it once for each host passed to announce_: a
// call too many would let in more than MaxPendingChecks.
void HttpFront::CheckTaken() {
    pending_.fetch_sub(1);
}

int HttpFront::Handle(MHD_Connection* connection, const char* url, const char* method,
                      const char* uploadData, std::size_t* uploadSize, void** requestState) {
    const QByteArrayView path(url);
    const QByteArrayView verb(method);
    auto* state = static_cast<RequestState*>(*requestState);
    // A null state marks the first call for a request, when the headers are in but no body has
    // been handed over.
    if (state == nullptr) {
        const RouteResult route = RouteOfRequest(method, url);
        // Held until the response is queued, as a Publish in between could otherwise free it.
        const std::shared_ptr<const Served> served = Current();
        switch (route.route) {
            case Route::ListText:
                return MHD_queue_response(
                    connection, MHD_HTTP_OK,
                    served->Choose(served->list, served->listGzip, RequestAcceptsGzip(connection)));
            case Route::UpdateText:
                return MHD_queue_response(connection, MHD_HTTP_OK, served->update);
            case Route::ServersJson:
                return MHD_queue_response(connection, MHD_HTTP_OK,
                                          served->Choose(served->servers, served->serversGzip,
                                                         RequestAcceptsGzip(connection)));
            case Route::NotFound:
                return Answer(connection, MHD_HTTP_NOT_FOUND, QStringLiteral("not found"));
            case Route::NotAllowed:
                return Answer(connection, MHD_HTTP_METHOD_NOT_ALLOWED,
                              QStringLiteral("method not allowed"), route.allow);
            case Route::Announce:
                break;
        }
        const char* length =
            MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Content-Length");
        // Refuses by the declared length, before any of the body is read. A missing or unreadable
        // length gets past this test, so the bytes are counted again as they arrive.
        if (length != nullptr && QByteArrayView(length).toLongLong() > config_.MaxBodyBytes) {
            return Answer(connection, MHD_HTTP_CONTENT_TOO_LARGE,
                          QStringLiteral("announcement too large"));
        }
        // Owned by the connection: RequestCompleted frees it.
        *requestState = std::make_unique<RequestState>().release();
        // MHD_YES with no response queued asks the library to go on and deliver the body.
        return MHD_YES;
    }
    if (*uploadSize != 0) {
        if (!state->tooLarge) {
            // Checked before appending: with a limit of 1000 and 900 bytes held, a chunk of 200
            // drops the body instead of growing it to 1100.
            if (state->body.size() + static_cast<qint64>(*uploadSize) > config_.MaxBodyBytes) {
                state->tooLarge = true;
                state->body.clear();
            } else {
                state->body.append(uploadData, static_cast<qsizetype>(*uploadSize));
            }
        }
        *uploadSize = 0;
        // The zero in uploadSize reports the chunk as used up, even when it was dropped; bytes
        // left over would be offered again.
        return MHD_YES;
    }
    // A call without data means that the upload has ended, and now an answer can be queued.
    if (state->tooLarge) {
        return Answer(connection, MHD_HTTP_CONTENT_TOO_LARGE,
                      QStringLiteral("announcement too large"));
    }
    return Announcement(connection, state->body);
}

int HttpFront::Announcement(MHD_Connection* connection, const QByteArray& body) {
    const std::optional<quint32> source = SourceAddress(connection);
    if (!source) {
        return Answer(connection, MHD_HTTP_BAD_REQUEST, QStringLiteral("IPv4 only"));
    }
    // Uses `source` unchecked, so it has to stay below the test above. It captures by reference
    // and must not outlive this call.
    const auto refuse = [&](unsigned status, const QString& reason) {
        LogLine(QStringLiteral("refused announcement from %1: %2").arg(IPv4Text(*source), reason));
        return Answer(connection, status, reason);
    };
    // Judged before a place in pending_ is taken, so an announcement refused here leaves the count
    // alone.
    const AnnounceVerdict verdict =
        DecideAnnouncement(*source, body, policy_, limits_, QDateTime::currentMSecsSinceEpoch());
    if (!verdict.host) {
        return refuse(static_cast<unsigned>(verdict.status), verdict.reason);
    }
    // Adding first and testing the old value keeps two threads from both taking the last place.
    // With a limit of 5 and 4 pending, one thread gets 4 and goes on; the other gets 5 and gives
    // its place back.
    if (pending_.fetch_add(1) >= config_.MaxPendingChecks) {
        pending_.fetch_sub(1);
        return refuse(MHD_HTTP_TOO_MANY_REQUESTS,
                      QStringLiteral("too many hosts waiting for their check"));
    }
    // The place in pending_ stays taken after this call returns, until CheckTaken. The client is
    // told just that the announcement was accepted, not how the check went.
    announce_(*source, *verdict.host);
    return Answer(connection, MHD_HTTP_ACCEPTED, verdict.reason);
}
