#include "app/singleinstance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThread>
#include <algorithm>

#include "core/textfile.h"

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace {

const QByteArray kShowMessage = QByteArrayLiteral("show\n");
const QByteArray kStayHiddenMessage = QByteArrayLiteral("stay\n");
// The running instance's answer: it got the request.
const QByteArray kAnswer = QByteArrayLiteral("ok\n");
constexpr int kPeerTimeoutMs = 2000;

QString Tr(const char* text) {
    return QCoreApplication::translate("SingleInstance", text);
}

QString Native(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

QString LockFilePath(const QString& configFolder, const QString& name) {
    QDir().mkpath(configFolder);
    return QDir(configFolder).filePath(name + QStringLiteral(".lock"));
}

// A request's first word, and with a payload, a space and the payload before the line end.
QByteArray RequestMessage(bool showWindow, const QByteArray& payload) {
    const QByteArray& plain = showWindow ? kShowMessage : kStayHiddenMessage;
    if (payload.isEmpty()) {
        return plain;
    }
    return plain.chopped(1) + ' ' + payload + '\n';
}

// The payload's first line, cut to `maxBytes`.
QByteArray PayloadLine(const QByteArray& payload, qint64 maxBytes) {
    qsizetype end = payload.size();
    for (const char stop : {'\n', '\r'}) {
        const qsizetype at = payload.indexOf(stop);
        if (at >= 0) {
            end = std::min(end, at);
        }
    }
    return payload.left(std::min<qsizetype>(end, maxBytes));
}

#ifdef Q_OS_UNIX

// A folder in which nobody but this user can create a file: owned by the user and writable by
// nobody else. With `closed`, nobody else may even look into it (a runtime folder is 0700).
bool IsPrivateFolder(const QString& path, bool closed) {
    struct stat info {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return false;
    }
    const mode_t others = closed ? (S_IRWXG | S_IRWXO) : (S_IWGRP | S_IWOTH);
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & others) == 0;
}

// A local socket's path must fit its address structure.
bool FitsSocketAddress(const QString& path) {
    return QFile::encodeName(path).size() < qsizetype(sizeof(sockaddr_un::sun_path));
}

// The user id of the process at the other end of a connected local socket, where the system
// tells it.
bool PeerIsThisUser(qintptr descriptor) {
#if defined(Q_OS_LINUX)
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        return false;
    }
    return credentials.uid == ::geteuid();
#else
    uid_t uid = 0;
    gid_t gid = 0;
    if (::getpeereid(int(descriptor), &uid, &gid) != 0) {
        return false;
    }
    return uid == ::geteuid();
#endif
}

#else

bool PeerIsThisUser(qintptr) {
    // Windows: the pipe's access list (UserAccessOption) admits this user only.
    return true;
}

#endif

// What a lock file looked like, to tell whether its owner changed while a start waited.
struct LockSnapshot {
    bool exists = false;
    QByteArray content;
    QDateTime modified;

    static LockSnapshot Of(const QString& path) {
        LockSnapshot snapshot;
        const QFileInfo info(path);
        snapshot.exists = info.exists();
        snapshot.modified = info.lastModified();
        // A lock file holds a few short lines; anything else is told apart by its time alone.
        try {
            snapshot.content = ReadFileWithin(path, 1024);
        } catch (const FileError&) {
            snapshot.content.clear();
        }
        return snapshot;
    }
    bool operator==(const LockSnapshot&) const = default;
};

// Why a file cannot be created in `folder`, as the system says it.
QString WhyNoFileIn(const QString& folder, const QString& lockName) {
    QTemporaryFile probe(QDir(folder).filePath(lockName + QStringLiteral(".XXXXXX")));
    if (!probe.open()) {
        return probe.errorString();
    }
    if (probe.write("x\n") != 2 || !probe.flush()) {
        return probe.errorString();
    }
    return Tr("the file could not be written; the disk may be full");
}

}  // namespace

SingleInstance::SingleInstance(const QString& configFolder, QObject* parent)
    : SingleInstance(configFolder, Timings{}, parent) {}

SingleInstance::SingleInstance(const QString& configFolder, Timings timings, QObject* parent)
    : SingleInstance(configFolder, kMainName, timings, parent) {}

SingleInstance::SingleInstance(const QString& configFolder, const QString& name, QObject* parent)
    : SingleInstance(configFolder, name, Timings{}, parent) {}

SingleInstance::SingleInstance(const QString& configFolder, const QString& name, Timings timings,
                               QObject* parent)
    : QObject(parent),
      configFolder_(configFolder),
      serverName_(ServerName(configFolder, name)),
      timings_(timings),
      lock_(LockFilePath(configFolder, name)) {
    // The lock is held for the whole run: its age never makes it stale.
    lock_.setStaleLockTime(0);
    relisten_.setInterval(timings_.relistenMs);
    connect(&relisten_, &QTimer::timeout, this, &SingleInstance::KeepListening);
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Start SingleInstance::Claim(bool showWindow) {
    return Claim(showWindow, QByteArray());
}

SingleInstance::Start SingleInstance::Claim(bool showWindow, const QByteArray& payload) {
    const QString lockPath = lock_.fileName();
    QDeadlineTimer giveUp(2 * timings_.claimMs + timings_.answerMs);
    LockSnapshot seen = LockSnapshot::Of(lockPath);
    QDeadlineTimer unanswered(timings_.claimMs);
    for (;;) {
        // Qt reads a lock file it cannot create: a pipe there would block it for good, so only an
        // ordinary file is left to Qt, and anything else is taken over like a lock nobody answers.
        const QFileInfo lockInfo(lockPath);
        const bool ordinary = !lockInfo.exists() || lockInfo.isFile();
        if (ordinary && lock_.tryLock(0)) {
            primary_ = true;
            Listen();
            return Start::Run;
        }
        if (ordinary && lock_.error() != QLockFile::LockFailedError) {
            // The lock file cannot be made at all (read-only folder, full disk). A running
            // instance may still answer; otherwise this one runs without the lock.
            if (HandOver(showWindow, payload, timings_.answerMs)) {
                return Start::HandedOver;
            }
            AddProblem(Tr("Quellin could not create its lock file \"%1\" (%2), so it cannot make "
                          "sure that it runs only once. It runs anyway; while two run at once, the "
                          "one closed last decides what the saved host list holds.")
                           .arg(Native(lockPath),
                                WhyNoFileIn(configFolder_, QFileInfo(lockPath).fileName())));
            Listen();
            return Start::Run;
        }
        if (HandOver(showWindow, payload, timings_.answerMs)) {
            return Start::HandedOver;
        }
        if (giveUp.hasExpired()) {
            break;
        }
        const LockSnapshot now = LockSnapshot::Of(lockPath);
        if (!(now == seen)) {
            // Another start took the lock meanwhile: give it time to answer.
            seen = now;
            unanswered.setRemainingTime(timings_.claimMs);
        } else if (unanswered.hasExpired()) {
            // Nobody answered for the lock all this while: it is left over (empty, from another
            // machine, or from a process that no longer answers). Only one waiting start removes
            // it, and only while it is still the file that nobody answered for.
            QLockFile removing(lockPath + QStringLiteral(".rmlock"));
            if (removing.tryLock(0) && LockSnapshot::Of(lockPath) == seen) {
                QFile::remove(lockPath);
            }
            seen = LockSnapshot::Of(lockPath);
            unanswered.setRemainingTime(timings_.claimMs);
            continue;
        }
        QThread::msleep(static_cast<unsigned long>(timings_.retryMs));
    }
    AddProblem(Tr("Quellin could not take over its lock file \"%1\": it was left by a Quellin "
                  "that does not answer, and it cannot be removed. Quellin runs anyway; close "
                  "other copies of Quellin and delete that file to end this message.")
                   .arg(Native(lockPath)));
    Listen();
    return Start::Run;
}

QString SingleInstance::ServerName(const QString& configFolder) {
    return ServerName(configFolder, kMainName);
}

QString SingleInstance::ServerName(const QString& configFolder, const QString& name) {
    // The main program's names stay as they always were; another program's carry its name.
    const bool main = name == kMainName;
    const QString runtimePattern =
        main ? QStringLiteral("quellin-%1.sock") : QStringLiteral("quellin-%1-%2.sock").arg(name);
    const QString folderName = main ? QStringLiteral("zerv.sock") : name + QStringLiteral(".sock");
#ifdef Q_OS_UNIX
    const QByteArray hash = QCryptographicHash::hash(QDir(configFolder).absolutePath().toUtf8(),
                                                     QCryptographicHash::Sha256)
                                .toHex()
                                .left(16);
    // The runtime folder that the session made for this user alone; Qt's own fallback is not
    // used, since it may be a name in the shared temporary folder.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && IsPrivateFolder(runtime, true)) {
        QString socket = QDir(runtime).filePath(runtimePattern.arg(QLatin1String(hash)));
        if (FitsSocketAddress(socket)) {
            return socket;
        }
    }
    const QString folder = QDir(configFolder).absolutePath();
    if (IsPrivateFolder(folder, false)) {
        QString socket = QDir(folder).filePath(folderName);
        if (FitsSocketAddress(socket)) {
            return socket;
        }
    }
    return QString();
#else
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QByteArray hash = QCryptographicHash::hash(QDir(configFolder).absolutePath().toUtf8(),
                                                     QCryptographicHash::Sha256)
                                .toHex()
                                .left(16);
    Q_UNUSED(folderName)
    return QDir(runtime).filePath(runtimePattern.arg(QLatin1String(hash)));
#endif
}

void SingleInstance::AddProblem(const QString& text) {
    if (!problem_.isEmpty()) {
        problem_ += QStringLiteral("\n\n");
    }
    problem_ += text;
}

void SingleInstance::Listen() {
    if (serverName_.isEmpty()) {
        AddProblem(Tr("Quellin found no folder that only you can write to (\"%1\" is open to "
                      "others), so a later start cannot reach this one and will run as a second "
                      "Quellin.")
                       .arg(Native(configFolder_)));
        return;
    }
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::OnNewConnection);
    // Holding the lock (or with nobody answering), any socket of that name is left over from a
    // run that ended abruptly.
    QLocalServer::removeServer(serverName_);
    if (!server_->listen(serverName_)) {
        AddProblem(Tr("Quellin could not open \"%1\" (%2), so a later start cannot reach this one "
                      "and will run as a second Quellin.")
                       .arg(Native(serverName_), server_->errorString()));
        return;
    }
    // The server stops listening for good when accepting fails (say, the process ran out of
    // descriptors): it is checked now and then and listens again.
    relisten_.start();
}

void SingleInstance::KeepListening() {
    if (server_ && !server_->isListening()) {
        QLocalServer::removeServer(serverName_);
        server_->listen(serverName_);
    }
}

void SingleInstance::OnNewConnection() {
    while (QLocalSocket* peer = server_->nextPendingConnection()) {
        peer->setParent(this);
        // Peers of this user only, and a few at a time: a flood of connections costs the oldest
        // of them their place, never the listening socket its descriptors.
        if (!PeerIsThisUser(peer->socketDescriptor())) {
            peer->abort();
            peer->deleteLater();
            continue;
        }
        if (peers_.size() >= kMaxPeers) {
            QLocalSocket* oldest = peers_.takeFirst();
            oldest->abort();
            oldest->deleteLater();
        }
        peers_.append(peer);
        connect(peer, &QObject::destroyed, this, [this, peer] { peers_.removeOne(peer); });
        Serve(peer);
    }
}

void SingleInstance::Serve(QLocalSocket* peer) {
    // The socket never holds more than one request: a peer that sends more without a line end
    // is dropped once that much has come.
    constexpr qint64 maxBytes = kMaxMessageBytes + kMaxPayloadBytes;
    peer->setReadBufferSize(maxBytes);
    connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    // A peer that says nothing is dropped.
    QTimer::singleShot(kPeerTimeoutMs, peer, [peer] {
        peer->abort();
        peer->deleteLater();
    });
    connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
        if (!peer->canReadLine() && peer->bytesAvailable() < maxBytes) {
            return;
        }
        const QByteArray message = peer->readLine(maxBytes);
        // "show\n" or "stay\n", or with a payload "show PAYLOAD\n", "stay PAYLOAD\n".
        QByteArray payload;
        bool show = message == kShowMessage;
        bool known = show || message == kStayHiddenMessage;
        if (!known && message.endsWith('\n')) {
            for (const QByteArray* plain : {&kShowMessage, &kStayHiddenMessage}) {
                const QByteArray word = plain->chopped(1) + ' ';
                if (message.startsWith(word) && message.size() > word.size() + 1) {
                    known = true;
                    show = plain == &kShowMessage;
                    payload = message.mid(word.size(), message.size() - word.size() - 1);
                }
            }
        }
        if (!known) {
            peer->abort();
            peer->deleteLater();
            return;
        }
        // The answer tells the later start that this instance lives and took the request. The
        // later start closes the connection once it has read it: closed from this side, a
        // Windows pipe may drop the answer unread, and the later start would ask again.
        peer->write(kAnswer);
        peer->flush();
        if (!payload.isEmpty()) {
            emit payloadReceived(payload);
        }
        if (show) {
            emit showRequested();
        }
    });
}

bool SingleInstance::HandOver(bool showWindow, int timeoutMs) const {
    return HandOver(showWindow, QByteArray(), timeoutMs);
}

bool SingleInstance::HandOver(bool showWindow, const QByteArray& payload, int timeoutMs) const {
    if (serverName_.isEmpty()) {
        return false;
    }
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(serverName_);
    if (!socket.waitForConnected(int(deadline.remainingTime()))) {
        return false;
    }
    // Whoever listens there must be this user: another user's socket never gets the request.
    if (!PeerIsThisUser(socket.socketDescriptor())) {
        return false;
    }
    socket.write(RequestMessage(showWindow, PayloadLine(payload, kMaxPayloadBytes)));
    if (!socket.waitForBytesWritten(int(deadline.remainingTime()))) {
        return false;
    }
    // The running instance answers once it has read the request; one that does not answer in
    // time is not running as it should.
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime()))) {
            return false;
        }
    }
    return socket.readLine(kMaxMessageBytes) == kAnswer;
}
