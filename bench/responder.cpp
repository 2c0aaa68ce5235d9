#include "responder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "query.h"

namespace {

[[noreturn]] void Serve(int fd, quint8 secondOctet, const QByteArray& reply) {
    char buffer[512];
    char control[256];
    for (;;) {
        sockaddr_in from{};
        iovec io{buffer, sizeof buffer};
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t size = recvmsg(fd, &message, 0);
        if (size < 0 || !IsQuery(QByteArrayView(buffer, size))) {
            continue;
        }
        in_pktinfo info{};
        bool found = false;
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
             header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO) {
                std::memcpy(&info, CMSG_DATA(header), sizeof info);
                found = true;
            }
        }
        const quint32 to = ntohl(info.ipi_addr.s_addr);
        if (!found || (to >> 24) != 127 || ((to >> 16) & 0xff) != secondOctet) {
            continue;
        }
        // Reply from the address the query went to.
        char replyControl[CMSG_SPACE(sizeof(in_pktinfo))] = {};
        iovec replyIo{const_cast<char*>(reply.constData()), static_cast<size_t>(reply.size())};
        msghdr answer{};
        answer.msg_name = &from;
        answer.msg_namelen = sizeof from;
        answer.msg_iov = &replyIo;
        answer.msg_iovlen = 1;
        answer.msg_control = replyControl;
        answer.msg_controllen = sizeof replyControl;
        cmsghdr* header = CMSG_FIRSTHDR(&answer);
        header->cmsg_level = IPPROTO_IP;
        header->cmsg_type = IP_PKTINFO;
        header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo source{};
        source.ipi_spec_dst = info.ipi_addr;
        std::memcpy(CMSG_DATA(header), &source, sizeof source);
        sendmsg(fd, &answer, 0);
    }
}

}  // namespace

Responder::Responder(quint8 secondOctet, const QByteArray& reply) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    const int bufferBytes = 16 * 1024 * 1024;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    // As root the buffer may exceed the system's limit; otherwise the limit applies.
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &bufferBytes, sizeof bufferBytes) != 0) {
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kGameServerPort);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return;
    }
    const pid_t parent = getpid();
    child_ = fork();
    if (child_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) {
            _exit(0);
        }
        Serve(fd, secondOctet, reply);
    }
    close(fd);
}

Responder::~Responder() {
    if (child_ > 0) {
        kill(child_, SIGTERM);
        waitpid(child_, nullptr, 0);
    }
}
