// TForm1 closing: by the user (Exit, the close box), who is asked after a failed save, and by the
// system (SIGTERM, SIGHUP, the session's end), which saves what it can without asking anybody.
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QSessionManager>
#include <QSystemTrayIcon>

#include "app/hostlistcontroller.h"
#include "app/stderrnote.h"
#include "core/configpaths.h"
#include "core/settings.h"
#include "shell/errorbox.h"
#include "shell/zerv_p.h"

QString WhyCannotWrite(const QString& path) {
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        return QCoreApplication::translate("TForm1", "it is not a regular file");
    }
    if (info.exists() && !info.isReadable()) {
        return QCoreApplication::translate("TForm1", "it cannot be read");
    }
    // As the save itself writes: a new file beside it, never opened yet.
    QSaveFile probe(path);
    if (!probe.open(QIODevice::WriteOnly)) {
        return probe.errorString();
    }
    probe.cancelWriting();
    return {};
}

void TForm1::ConnectSessionEnd() {
    auto* const app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app == nullptr) {
        return;
    }
    // When the desktop session ends the program may not get to close its window: save now,
    // without a box, which nobody would answer.
    connect(app, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager&) { SaveForTheSystem(); });
    // Ended by the application (a session manager's request) without a close: save as well.
    connect(app, &QCoreApplication::aboutToQuit, this, [this] {
        if (!saved_ && !ending_) {
            SaveForTheSystem();
        }
    });
}

void TForm1::SaveSettings() const {
    Settings settings;
    settings.autoCheck = CheckBox1->isChecked();
    settings.autoUpdate = CheckBox2->isChecked();
    settings.autoStart = CheckBox3->isChecked();
    settings.playSound = CheckBox4->isChecked();
    WriteSettings(SettingsFilePath(), settings);
}

bool TForm1::SaveAll(const SaveFailureHandler& onFailure) {
    // Both are tried, so that a settings file that cannot be written does not cost the host list.
    const auto attempt = [&](const std::function<void()>& save, const QString& path) {
        for (;;) {
            QString failure;
            try {
                save();
                return true;
            } catch (const QuellinError& error) {
                failure = error.Message();
            } catch (const std::exception& error) {
                failure = QString::fromUtf8(error.what());
            }
            switch (onFailure(failure, path)) {
                case SaveFailureChoice::Retry:
                    continue;
                case SaveFailureChoice::CloseWithoutSaving:
                    return true;
                case SaveFailureChoice::KeepWindowOpen:
                    return false;
            }
        }
    };
    const bool settingsDone = attempt([this] { SaveSettings(); }, SettingsFilePath());
    const bool hostsDone = attempt([this] { hostList_->Save(); }, SavedHostsFilePath());
    return settingsDone && hostsDone;
}

bool TForm1::FormClose() {
    scanner_->CloseSocket();
    return SaveAll([this](const QString& message, const QString&) {
        return AskAfterFailedSave(IsShown() ? this : nullptr, message);
    });
}

void TForm1::SaveForTheSystem() {
    SaveAll([](const QString& message, const QString& path) {
        const QString why = WhyCannotWrite(path);
        WriteStderrNote(why.isEmpty() || message.contains(why)
                            ? message
                            : message + QStringLiteral(": ") + why);
        return SaveFailureChoice::CloseWithoutSaving;
    });
}

void TForm1::EndForTheSystem() {
    if (ending_) {
        return;
    }
    ending_ = true;
    scanner_->CloseSocket();
    SaveForTheSystem();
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
