#include "core/singleinstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

namespace {

const QByteArray kShowMessage = QByteArrayLiteral("show\n");
const QByteArray kStayHiddenMessage = QByteArrayLiteral("stay\n");
// A message is one of the two lines above; nothing longer is read from a peer.
constexpr qint64 kMaxMessageBytes = 16;
constexpr int kPeerTimeoutMs = 2000;

QString LockFilePath(const QString& configFolder) {
    QDir().mkpath(configFolder);
    return QDir(configFolder).filePath(QStringLiteral("zerv.lock"));
}

}  // namespace

SingleInstance::SingleInstance(const QString& configFolder, QObject* parent)
    : QObject(parent), serverName_(ServerName(configFolder)), lock_(LockFilePath(configFolder)) {
    // The lock is held for the whole run: only a lock whose process is gone counts as stale.
    lock_.setStaleLockTime(0);
    primary_ = lock_.tryLock(0);
    if (primary_) {
        Listen();
    }
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::ServerName(const QString& configFolder) {
    // The user's runtime folder is private to the user (0700), so no other user can reach or
    // squat the socket.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QByteArray hash = QCryptographicHash::hash(QDir(configFolder).absolutePath().toUtf8(),
                                                     QCryptographicHash::Sha256)
                                .toHex()
                                .left(16);
    return QDir(runtime).filePath(QStringLiteral("quellin-%1.sock").arg(QLatin1String(hash)));
}

void SingleInstance::Listen() {
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Holding the lock, any socket of that name is left over from a run that ended abruptly.
    QLocalServer::removeServer(serverName_);
    if (!server_->listen(serverName_)) {
        qWarning("Quellin cannot listen for a second start: %s",
                 qPrintable(server_->errorString()));
        return;
    }
    connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::OnNewConnection);
}

void SingleInstance::OnNewConnection() {
    while (QLocalSocket* peer = server_->nextPendingConnection()) {
        peer->setParent(this);
        peer->setReadBufferSize(kMaxMessageBytes);
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        // A peer that says nothing is dropped.
        QTimer::singleShot(kPeerTimeoutMs, peer, &QObject::deleteLater);
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
            if (!peer->canReadLine() && peer->bytesAvailable() < kMaxMessageBytes) {
                return;
            }
            const QByteArray message = peer->readLine(kMaxMessageBytes);
            peer->abort();
            peer->deleteLater();
            if (message == kShowMessage) {
                emit showRequested();
            }
        });
    }
}

bool SingleInstance::HandOver(bool showWindow, int timeoutMs) const {
    QLocalSocket socket;
    socket.connectToServer(serverName_);
    if (!socket.waitForConnected(timeoutMs)) {
        return false;
    }
    socket.write(showWindow ? kShowMessage : kStayHiddenMessage);
    if (!socket.waitForBytesWritten(timeoutMs)) {
        return false;
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) {
        socket.waitForDisconnected(timeoutMs);
    }
    return true;
}
