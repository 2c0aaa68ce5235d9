// One Quellin per user: the first start owns the host list and the window; a later start hands
// over to it (the running window comes to the front) and ends, so that two copies never
// overwrite each other's host list at close.
//
// A lock file ("zerv.lock" in the configuration folder) says who runs, and a local socket lets
// a later start reach the running one. A lock counts as held only while its owner answers on
// that socket: a lock left empty, by another machine or by a process that no longer answers is
// taken over. Whatever goes wrong with the lock or the socket, the program still starts; what it
// could not do is kept in Problem() for the window to say once.
//
// Another of Quellin's programs with a window of its own (the server window) claims an instance
// of its own name: its own lock file and socket, by the same rules. A request may carry a short
// payload: what the running window is to show, or the hosts the main program's list is to take.
#pragma once

#include <QByteArray>
#include <QList>
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

class QLocalSocket;

class SingleInstance : public QObject {
    Q_OBJECT

public:
    // How long a start waits for each step. The defaults suit a desktop start.
    struct Timings {
        int answerMs = 3000;    // for the running instance to acknowledge a hand-over
        int claimMs = 2000;     // for a lock's owner to answer before the lock is taken over
        int retryMs = 50;       // between two attempts while waiting
        int relistenMs = 1000;  // between checks that the socket still listens
    };

    // What a start does after Claim.
    enum class Start {
        Run,         // this process is the running instance (or runs without one): go on
        HandedOver,  // a running instance answered and took the request over: end
    };

    // The instance for the configuration folder `configFolder` (one per folder, so per user).
    // Nothing is claimed before Claim.
    explicit SingleInstance(const QString& configFolder, QObject* parent = nullptr);
    SingleInstance(const QString& configFolder, Timings timings, QObject* parent = nullptr);
    // The instance of the program named `name` (lower-case letters, digits and "-", such as
    // "zerv-servers"): lock file "<name>.lock" and a socket of its own. kMainName is the main
    // program's own instance, as above.
    SingleInstance(const QString& configFolder, const QString& name, QObject* parent = nullptr);
    SingleInstance(const QString& configFolder, const QString& name, Timings timings,
                   QObject* parent = nullptr);
    ~SingleInstance() override;

    // The main program's name: "zerv.lock".
    static inline const QString kMainName = QStringLiteral("zerv");

    // Becomes the running instance, or hands over to one that answers (with `showWindow` it
    // brings its window to the front). Two starts at the same moment end with one running and
    // one handed over. Blocks for a few seconds at most, and only while a lock's owner does not
    // answer.
    Start Claim(bool showWindow);
    // The same, handing `payload` over with the request (see HandOver).
    Start Claim(bool showWindow, const QByteArray& payload);

    // True when this process holds the lock.
    bool IsPrimary() const { return primary_; }
    // What could not be done (the lock file, the socket), naming the file, for the user; empty
    // when all went well.
    QString Problem() const { return problem_; }

    // Sends the request to the running instance and waits for its acknowledgement. True when
    // it answered within `timeoutMs`. A peer of another user is never talked to.
    bool HandOver(bool showWindow, int timeoutMs = 3000) const;
    // The same with `payload`: its first line, at most kMaxPayloadBytes of it, reaches the
    // running instance's payloadReceived.
    bool HandOver(bool showWindow, const QByteArray& payload, int timeoutMs = 3000) const;

    // Where the running instance listens: a socket in the user's private runtime folder when
    // there is one (owned by the user, closed to everyone else), else in the configuration
    // folder when only the user can create files there; never in a folder others can write to.
    // Empty when there is no such place.
    static QString ServerName(const QString& configFolder);
    // The same for the instance named `name`; kMainName gives ServerName(configFolder).
    static QString ServerName(const QString& configFolder, const QString& name);

    // The most peers served at once; a new one drops the oldest, so that a flood of idle
    // connections never keeps a later start out for long.
    static constexpr int kMaxPeers = 8;
    // The most a peer may send before its request ends; a peer sending more is dropped.
    static constexpr qint64 kMaxMessageBytes = 16;
    // The longest payload a request carries, beside the request itself.
    static constexpr qint64 kMaxPayloadBytes = 256;

signals:
    // A later start asked for the window.
    void showRequested();
    // A later start handed `payload` over; sent before showRequested.
    void payloadReceived(const QByteArray& payload);

private:
    void Listen();
    void KeepListening();
    void OnNewConnection();
    void Serve(QLocalSocket* peer);
    void AddProblem(const QString& text);

    const QString configFolder_;
    const QString serverName_;
    const Timings timings_;
    QLockFile lock_;
    std::unique_ptr<QLocalServer> server_;
    QTimer relisten_;
    QList<QLocalSocket*> peers_;  // oldest first
    bool primary_ = false;
    QString problem_;
};
