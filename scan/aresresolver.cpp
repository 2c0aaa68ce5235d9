#include "scan/aresresolver.h"

#include <ares.h>
#include <sys/socket.h>

#include <QHostAddress>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <optional>

#include "core/reservednames.h"

namespace {

constexpr int kReceiveBufferBytes = 1024 * 1024;

// c-ares sets up its library once per process, before the first channel.
bool AresLibraryReady() {
    static const bool ready = ares_library_init(ARES_LIB_INIT_ALL) == ARES_SUCCESS;
    return ready;
}

std::optional<QHostAddress> FirstIpv4(int status, const ares_addrinfo* result) {
    if (status != ARES_SUCCESS || result == nullptr) {
        return std::nullopt;
    }
    for (const ares_addrinfo_node* node = result->nodes; node != nullptr; node = node->ai_next) {
        if (node->ai_family == AF_INET && node->ai_addr != nullptr) {
            return QHostAddress(node->ai_addr);
        }
    }
    return std::nullopt;
}

// A failed look-up, answered later on the event loop as every look-up is.
void FailLater(QObject* context, HostResolver::Done done) {
    QMetaObject::invokeMethod(
        context, [done = std::move(done)] { done(std::nullopt); }, Qt::QueuedConnection);
}

}  // namespace

// One c-ares channel and the look-ups running on it.
//
// c-ares calls back from inside its own processing; an answer is only noted there, and handed to
// the caller from the event loop. So the caller's code never runs inside c-ares, and may destroy
// its context (and with it this channel) from its callback.
class AresResolver::Channel : public QObject {
public:
    explicit Channel(const AresResolverSettings& settings);
    ~Channel() override;
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // Looks up `name` (ASCII, as sent to a name server).
    void Lookup(const QByteArray& name, Done done);

private:
    // What c-ares keeps for one query until its callback, which always comes (with an answer, a
    // failure, or the channel's end) and frees it.
    struct Ticket {
        Channel* channel;
        quint64 id;
    };
    struct Pending {
        Done done;
        std::optional<QHostAddress> address;  // the answer, once there is one
    };
    struct SocketWatch {
        QSocketNotifier* read = nullptr;  // children of the channel
        QSocketNotifier* write = nullptr;
    };

    static void OnSocketState(void* data, ares_socket_t fd, int readable, int writable);
    static void OnAnswer(void* arg, int status, int timeouts, ares_addrinfo* result);

    void WatchSocket(ares_socket_t fd, bool readable, bool writable);
    void Watch(QSocketNotifier*& notifier, ares_socket_t fd, QSocketNotifier::Type type, bool on);
    static void Retire(QSocketNotifier* notifier);
    void Process(ares_socket_t readable, ares_socket_t writable);
    void ArmTimer();
    void Answered(quint64 id, const std::optional<QHostAddress>& address);
    void Deliver(quint64 id);

    ares_channel channel_ = nullptr;  // null: c-ares could not be set up; look-ups fail
    bool closing_ = false;
    std::chrono::milliseconds deadline_;
    quint64 nextId_ = 0;
    std::unordered_map<quint64, Pending> pending_;
    std::unordered_map<ares_socket_t, SocketWatch> watches_;
    QTimer timeouts_;  // c-ares's next time-out
};

AresResolver::Channel::Channel(const AresResolverSettings& settings)
    : deadline_(std::max(settings.deadline, std::chrono::milliseconds(1))) {
    timeouts_.setSingleShot(true);
    // c-ares only acts on a time-out that has passed: a timer that fired early would spin.
    timeouts_.setTimerType(Qt::PreciseTimer);
    connect(&timeouts_, &QTimer::timeout, this,
            [this] { Process(ARES_SOCKET_BAD, ARES_SOCKET_BAD); });
    if (!AresLibraryReady()) {
        return;
    }
    ares_options options{};
    options.sock_state_cb = &Channel::OnSocketState;
    options.sock_state_cb_data = this;
    // Two tries per name server, the second twice as long: with one server c-ares gives up at
    // nine tenths of the deadline. More servers or search domains take longer; the deadline
    // still ends the look-up.
    options.timeout = std::max(1, int(deadline_.count() * 3 / 10));
    options.tries = 2;
    // The answers to a whole pass arrive together: room for them in the socket.
    options.socket_receive_buffer_size = kReceiveBufferBytes;
    if (ares_init_options(&channel_, &options,
                          ARES_OPT_SOCK_STATE_CB | ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES |
                              ARES_OPT_SOCK_RCVBUF) != ARES_SUCCESS) {
        channel_ = nullptr;
        return;
    }
    if (!settings.servers.isEmpty() &&
        ares_set_servers_ports_csv(channel_, settings.servers.toUtf8().constData()) !=
            ARES_SUCCESS) {
        ares_destroy(channel_);
        channel_ = nullptr;
    }
}

AresResolver::Channel::~Channel() {
    // From here on c-ares's calls change nothing: each query's callback only frees its ticket.
    closing_ = true;
    timeouts_.stop();
    if (channel_ != nullptr) {
        ares_destroy(channel_);
    }
}

void AresResolver::Channel::Lookup(const QByteArray& name, Done done) {
    if (channel_ == nullptr) {
        FailLater(this, std::move(done));
        return;
    }
    const quint64 id = nextId_++;
    pending_.emplace(id, Pending{std::move(done), std::nullopt});
    QTimer::singleShot(deadline_, this, [this, id] { Deliver(id); });

    ares_addrinfo_hints hints{};
    hints.ai_family = AF_INET;
    // The name server's order; c-ares would otherwise sort by connecting a socket to each.
    hints.ai_flags = ARES_AI_NOSORT;
    auto ticket = std::make_unique<Ticket>(Ticket{this, id});
    ares_getaddrinfo(channel_, name.constData(), nullptr, &hints, &Channel::OnAnswer,
                     ticket.release());
    ArmTimer();
}

void AresResolver::Channel::OnSocketState(void* data, ares_socket_t fd, int readable,
                                          int writable) {
    auto* self = static_cast<Channel*>(data);
    if (!self->closing_) {
        self->WatchSocket(fd, readable != 0, writable != 0);
    }
}

void AresResolver::Channel::OnAnswer(void* arg, int status, int /*timeouts*/,
                                     ares_addrinfo* result) {
    const std::unique_ptr<Ticket> ticket(static_cast<Ticket*>(arg));
    const std::optional<QHostAddress> address = FirstIpv4(status, result);
    if (result != nullptr) {
        ares_freeaddrinfo(result);
    }
    if (!ticket->channel->closing_) {
        ticket->channel->Answered(ticket->id, address);
    }
}

void AresResolver::Channel::WatchSocket(ares_socket_t fd, bool readable, bool writable) {
    if (!readable && !writable) {
        // c-ares closes the socket.
        const auto found = watches_.find(fd);
        if (found != watches_.end()) {
            Retire(found->second.read);
            Retire(found->second.write);
            watches_.erase(found);
        }
        return;
    }
    SocketWatch& watch = watches_[fd];
    Watch(watch.read, fd, QSocketNotifier::Read, readable);
    Watch(watch.write, fd, QSocketNotifier::Write, writable);
}

void AresResolver::Channel::Watch(QSocketNotifier*& notifier, ares_socket_t fd,
                                  QSocketNotifier::Type type, bool on) {
    if (notifier == nullptr) {
        if (!on) {
            return;
        }
        notifier = new QSocketNotifier(fd, type, this);
        connect(notifier, &QSocketNotifier::activated, this, [this, fd, type] {
            Process(type == QSocketNotifier::Read ? fd : ARES_SOCKET_BAD,
                    type == QSocketNotifier::Write ? fd : ARES_SOCKET_BAD);
        });
    }
    notifier->setEnabled(on);
}

void AresResolver::Channel::Retire(QSocketNotifier* notifier) {
    // c-ares may close a socket while handling that very socket's notice: deleted later.
    if (notifier != nullptr) {
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
}

void AresResolver::Channel::Process(ares_socket_t readable, ares_socket_t writable) {
    if (channel_ == nullptr) {
        return;
    }
    ares_process_fd(channel_, readable, writable);
    ArmTimer();
}

void AresResolver::Channel::ArmTimer() {
    timeval wait{};
    if (ares_timeout(channel_, nullptr, &wait) == nullptr) {
        timeouts_.stop();
        return;
    }
    // Rounded up: c-ares acts only once the time-out has passed.
    const qint64 ms = qint64(wait.tv_sec) * 1000 + (qint64(wait.tv_usec) + 999) / 1000;
    timeouts_.start(int(std::min<qint64>(ms, deadline_.count())));
}

void AresResolver::Channel::Answered(quint64 id, const std::optional<QHostAddress>& address) {
    const auto found = pending_.find(id);
    if (found == pending_.end()) {
        return;  // its deadline has passed, or it was delivered
    }
    found->second.address = address;
    QMetaObject::invokeMethod(
        this, [this, id] { Deliver(id); }, Qt::QueuedConnection);
}

void AresResolver::Channel::Deliver(quint64 id) {
    const auto found = pending_.find(id);
    if (found == pending_.end()) {
        return;
    }
    const Done done = std::move(found->second.done);
    const std::optional<QHostAddress> address = found->second.address;
    pending_.erase(found);
    if (pending_.empty()) {
        // Nothing waits any more: queries still out after their deadline are dropped (their
        // callbacks find no look-up).
        ares_cancel(channel_);
        ArmTimer();
    }
    // Last: the caller may destroy its context, and this channel with it.
    done(address);
}

AresResolver::AresResolver(AresResolverSettings settings) : settings_(std::move(settings)) {}

AresResolver::~AresResolver() = default;

void AresResolver::Lookup(const QString& name, QObject* context, Done done) {
    if (IsNeverResolvedName(name)) {
        FailLater(context, std::move(done));
        return;
    }
    // As the C library is asked: international names in their ASCII form.
    const QByteArray ascii = QUrl::toAce(name);
    if (ascii.isEmpty() || ascii.contains('\0')) {
        FailLater(context, std::move(done));
        return;
    }
    ChannelFor(context)->Lookup(ascii, std::move(done));
}

AresResolver::Channel* AresResolver::ChannelFor(QObject* context) {
    const auto found = channels_.find(context);
    if (found != channels_.end()) {
        return found->second.get();
    }
    auto channel = std::make_unique<Channel>(settings_);
    // The channel is the receiver, so the connection ends with it.
    QObject::connect(context, &QObject::destroyed, channel.get(),
                     [this, context] { channels_.erase(context); });
    return channels_.emplace(context, std::move(channel)).first->second.get();
}
