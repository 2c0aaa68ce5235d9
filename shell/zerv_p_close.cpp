// TForm1 closing: by the user (Exit, the close box), who is asked after a failed save, and by the
// system (SIGTERM, SIGHUP, the session's end), which saves what it can without asking anybody.
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSystemTrayIcon>

#include "app/session.h"
#include "shell/errorbox.h"
#include "shell/zerv_p.h"

void TForm1::ConnectSessionEnd() {
    auto* const app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app == nullptr) {
        return;
    }
    // When the desktop session ends the program may not get to close its window: save now,
    // without a box, which nobody would answer.
    connect(app, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager&) { session_->SaveForTheSystem(); });
    // Ended by the application (a session manager's request) without a close: save as well.
    connect(app, &QCoreApplication::aboutToQuit, this, [this] {
        if (!saved_ && !ending_) {
            session_->SaveForTheSystem();
        }
    });
}

bool TForm1::FormClose() {
    session_->CloseSocket();
    return session_->SaveAll([this](const QString& message, const QString&) {
        return AskAfterFailedSave(IsShown() ? this : nullptr, message);
    });
}

void TForm1::EndForTheSystem() {
    if (ending_) {
        return;
    }
    ending_ = true;
    session_->CloseSocket();
    session_->SaveForTheSystem();
    CoolTrayIcon1->hide();
    // Ends every event loop that runs now (a box's too), and, queued, the program's own loop
    // should it only start later (a request during a box at start).
    QCoreApplication::quit();
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
}

void TForm1::closeEvent(QCloseEvent* event) {
    // The system is ending the program and has saved: nothing waits for anybody now.
    if (ending_) {
        event->accept();
        return;
    }
    if (!FormClose()) {
        // The user chose to keep the window: nothing is lost, and the next close saves again.
        event->ignore();
        return;
    }
    saved_ = true;
    event->accept();
    CoolTrayIcon1->hide();
    // Closing the main window ends the program, also while the popup is up.
    QCoreApplication::quit();
}
