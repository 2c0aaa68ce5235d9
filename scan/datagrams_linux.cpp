// The Linux DatagramSocket: up to kBatch datagrams per system call, sendmmsg out and recvmmsg in.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "scan/datagrams.h"

namespace {

// Sizes the arrays below, so neither Send nor Read may pass more than this many entries to one
// system call.
constexpr int kBatch = 64;

// Takes the error as an argument, so the caller reads errno before another call can change it.
QString ErrnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The event loop reports waiting datagrams through notifier_, and the receiver of readyRead then
// drains them with Read. Send and Read fill the same header array before each system call.
class LinuxDatagramSocket final : public DatagramSocket {
public:
    using DatagramSocket::DatagramSocket;
    // fd_ is a plain number that no member would close.
    ~LinuxDatagramSocket() override { Close(); }

    bool Open(int receiveBufferBytes) override {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd_ < 0) {
            error_ = ErrnoText(errno);
            return false;
        }
        sockaddr_in any{};
        // The port stays zero from the initialiser, which lets the kernel choose a free one.
        any.sin_family = AF_INET;
        any.sin_addr.s_addr = htonl(INADDR_ANY);
        if (bind(fd_, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
            // The text is taken before close(), which may overwrite errno.
            error_ = ErrnoText(errno);
            close(fd_);
            fd_ = -1;
            return false;
        }
        // The result is not checked: the kernel may grant less than was asked, and the socket
        // still opens.
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
        // Queries are a few bytes and never fragmented: with "don't fragment" set the kernel
        // numbers them from a counter of the socket instead of hashing each destination.
        const int dontFragment = IP_PMTUDISC_DO;
        setsockopt(fd_, IPPROTO_IP, IP_MTU_DISCOVER, &dontFragment, sizeof dontFragment);
        // Level-triggered: while datagrams wait, every turn of the event loop reports them.
        notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        connect(notifier_.get(), &QSocketNotifier::activated, this, &DatagramSocket::readyRead);
        return true;
    }

    void Close() override {
        // The notifier goes first, so that it never watches a closed descriptor or one whose
        // number was given out again.
        notifier_.reset();
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
    }

    QString ErrorText() const override { return error_; }

    qsizetype Send(QByteArrayView payload, std::span<const quint32> to, quint16 port,
                   const std::function<void(qsizetype, const QString&)>& failed) override {
        // One slice serves every header, since all datagrams carry the same payload. The cast is
        // needed because iovec is also used for receiving; sending only reads through it.
        iovec data{const_cast<char*>(payload.data()), size_t(payload.size())};
        qsizetype sent = 0;
        size_t next = 0;
        while (next < to.size()) {
            // Tested on every turn, so after a Close from `failed` each remaining address is still
            // reported, one by one.
            if (fd_ < 0) {
                error_ = ErrnoText(EBADF);
                failed(qsizetype(next++), error_);
                continue;
            }
            // 100 addresses go out as batches of 64 and 36 when nothing fails.
            const size_t count = std::min(to.size() - next, size_t(kBatch));
            for (size_t k = 0; k < count; ++k) {
                targets_[k] = sockaddr_in{};
                targets_[k].sin_family = AF_INET;
                targets_[k].sin_port = htons(port);
                targets_[k].sin_addr.s_addr = htonl(to[next + k]);
                headers_[k] = mmsghdr{};
                headers_[k].msg_hdr.msg_name = &targets_[k];
                headers_[k].msg_hdr.msg_namelen = sizeof(sockaddr_in);
                headers_[k].msg_hdr.msg_iov = &data;
                headers_[k].msg_hdr.msg_iovlen = 1;
            }
            const int done = sendmmsg(fd_, headers_.data(), unsigned(count), 0);
            if (done < 0) {
                if (errno == EINTR) {
                    // A signal interrupted the call before anything was sent: the same batch is
                    // built again, and no address is skipped.
                    continue;
                }
                // The first datagram of the batch failed; the rest are tried again.
                error_ = ErrnoText(errno);
                // sendmmsg returns -1 only when its first datagram fails; a later failure just
                // shortens the count. If address 10 of a batch fails, the call returns 10, the
                // next batch starts at that address, and its error is reported here with the right
                // index.
                failed(qsizetype(next++), error_);
                continue;
            }
            for (int k = 0; k < done; ++k) {
                // The kernel writes the bytes sent into msg_len. The index handed out counts from
                // the start of `to`: with `next` at 64, entry 3 of the batch is address 67.
                if (headers_[k].msg_len == unsigned(payload.size())) {
                    ++sent;
                } else {
                    error_ = ErrnoText(EMSGSIZE);
                    failed(qsizetype(next) + k, error_);
                }
            }
            // Only the datagrams the kernel took are passed over; the rest of the batch is built
            // again on the next turn.
            next += size_t(done);
        }
        return sent;
    }

    qsizetype Read(qsizetype max, qsizetype bufferBytes,
                   const std::function<void(const ReceivedDatagram&)>& each) override {
        const size_t slot = size_t(bufferBytes);
        // Sized once before the loop, because the slices point into this storage and growing it
        // could move it.
        buffers_.resize(slot * kBatch);
        qsizetype read = 0;
        while (read < max && fd_ >= 0) {
            const int want = int(std::min<qsizetype>(max - read, kBatch));
            for (int k = 0; k < want; ++k) {
                // Datagram k gets its own slot: with 1500-byte buffers, datagram 2 starts at byte
                // 3000.
                slices_[k] = iovec{buffers_.data() + size_t(k) * slot, slot};
                headers_[k] = mmsghdr{};
                headers_[k].msg_hdr.msg_name = &sources_[k];
                // Set anew for every call, as the kernel replaces it with the length of the
                // address it wrote.
                headers_[k].msg_hdr.msg_namelen = sizeof(sockaddr_in);
                headers_[k].msg_hdr.msg_iov = &slices_[k];
                headers_[k].msg_hdr.msg_iovlen = 1;
            }
            // No peek first: a read that finds nothing fails with EAGAIN and ends the loop.
            const int got = recvmmsg(fd_, headers_.data(), unsigned(want), MSG_DONTWAIT, nullptr);
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                break;
            }
            // Counts the whole batch, including datagrams skipped below for their sender's address
            // and those left unhandled when `each` closes the socket.
            read += got;
            for (int k = 0; k < got && fd_ >= 0; ++k) {
                if (headers_[k].msg_hdr.msg_namelen != sizeof(sockaddr_in) ||
                    sources_[k].sin_family != AF_INET) {
                    continue;
                }
                each({ntohl(sources_[k].sin_addr.s_addr), ntohs(sources_[k].sin_port),
                      QByteArrayView(static_cast<const char*>(slices_[k].iov_base),
                                     qsizetype(headers_[k].msg_len))});
            }
            // With `max` 100, a full first batch of 64 leaves 36 to ask for; if 10 come, the loop
            // ends without another system call and 74 is returned.
            if (got < want) {
                break;  // nothing more waits
            }
        }
        return read;
    }

private:
    // -1 while closed; Send and Read test it on every turn, which is how they notice a Close from
    // their callbacks.
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    QString error_;
    std::array<mmsghdr, kBatch> headers_{};
    std::array<sockaddr_in, kBatch> targets_{};
    std::array<sockaddr_in, kBatch> sources_{};
    std::array<iovec, kBatch> slices_{};
    std::vector<char> buffers_;
};

}  // namespace

// With a parent given, destroy the returned pointer before that parent, which would otherwise
// delete the socket as its child too.
std::unique_ptr<DatagramSocket> MakeDatagramSocket(QObject* parent) {
    return std::make_unique<LinuxDatagramSocket>(parent);
}
