// One Quellin per user: the first start owns the host list and the window; a later start hands
// over to it (the running window comes to the front) and ends, so that two copies never
// overwrite each other's host list at close.
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

class SingleInstance : public QObject {
    Q_OBJECT

public:
    // Tries to become the running instance for the configuration folder `configFolder` (one
    // instance per folder, so per user). The claim holds while this object lives.
    explicit SingleInstance(const QString& configFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the running instance.
    bool IsPrimary() const { return primary_; }

    // From a later start: tells the running instance that it was started again; with
    // `showWindow` it brings its window to the front. True when the running instance got the
    // message within `timeoutMs`.
    bool HandOver(bool showWindow, int timeoutMs = 3000) const;

    // Where the running instance listens: a socket in the user's runtime folder, named after the
    // configuration folder.
    static QString ServerName(const QString& configFolder);

signals:
    // A later start asked for the window.
    void showRequested();

private:
    void Listen();
    void OnNewConnection();

    const QString serverName_;
    QLockFile lock_;
    std::unique_ptr<QLocalServer> server_;
    bool primary_ = false;
};
