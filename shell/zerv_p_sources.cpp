// TForm1 and where hosts come from besides typing (a host file, the game's User.ini, the online
// list), and what the web client's answers and the history show.
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>

#include "app/hostlistcontroller.h"
#include "app/playerhistory.h"
#include "app/session.h"
#include "servers/serverwindowlauncher.h"
#include "shell/errorbox.h"
#include "shell/zerv_p.h"
#include "sources/hostsources.h"
#include "sources/version.h"
#include "sources/webclient.h"

void TForm1::ConnectSources() {
    connect(&session_->Web(), &WebClient::newVersionAvailable, this,
            [] { ShowMessageBox(NewVersionMessage()); });
    connect(&session_->Web(), &WebClient::updateCheckFailed, this,
            [this](const QString& message) { ShowErrorBox(this, message); });
    connect(&session_->Sources(), &HostSources::onlineListRunningChanged, this,
            [this](bool running) { focus_.SetButtonBusy(*Button3, running); });
    // A list that was not asked for, as no list server is set, is no failure: the box says
    // where to set one, with the information icon.
    connect(&session_->Sources(), &HostSources::failed, this,
            [this](const QString& message, SourceFailure kind) {
                if (kind == SourceFailure::NotConfigured) {
                    ShowInformationBox(this, message);
                } else {
                    ShowErrorBox(this, message);
                }
            });
    connect(&session_->Hosts(), &HostListController::refused, this,
            [this](const QString& message) { ShowErrorBox(this, message); });
    // A history that cannot be kept is said once, after the pass; the scan goes on.
    connect(&session_->History(), &PlayerHistory::failed, this, [this](const QString& message) {
        QTimer::singleShot(0, this, [this, message] { ShowErrorBox(this, message); });
    });
    // A notification opens the server window at its server; the tray's message names none.
    connect(&session_->History(), &PlayerHistory::serverWindowRequested, this,
            [this](const QString& address) { OpenServerWindow(address, ShownFrame()); });
    connect(CoolTrayIcon1, &QSystemTrayIcon::messageClicked, this,
            [this] { OpenServerWindow({}, ShownFrame()); });
}

void TForm1::Button1Click() {
    const QString path = importChooser_.ChooseGameConfig(this);
    if (!path.isEmpty()) {
        session_->Hosts().ImportGameConfig(path);
    }
}

void TForm1::Button2Click() {
    const QString path = importChooser_.ChooseHostFile(this);
    if (!path.isEmpty()) {
        session_->Hosts().ImportHostFile(path);
    }
}

void TForm1::Button3Click() {
    session_->Sources().FetchOnlineList();
}
