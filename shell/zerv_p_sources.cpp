// TForm1 and the host sources (a host file, the game's User.ini, the online list), and the
// version check at start.
#include <QFileDialog>
#include <QPushButton>

#include "app/hostlistcontroller.h"
#include "core/configpaths.h"
#include "core/settings.h"
#include "shell/errorbox.h"
#include "shell/hostbox.h"
#include "shell/zerv_p.h"
#include "sources/hostsources.h"
#include "sources/version.h"
#include "sources/webclient.h"

namespace {

// The dialog's title and filters, looked up through translation when they are used.
constexpr const char* kImportTitle = QT_TRANSLATE_NOOP("TForm1", "Import IPs from a file");
constexpr const char* kAllFilesFilter = QT_TRANSLATE_NOOP("TForm1", "All files (*)");
constexpr const char* kGameConfigFilter =
    QT_TRANSLATE_NOOP("TForm1", "Airfix Dogfighter User.ini (User.ini)");

// The system's file-open dialog. A typed name of a file that does not exist is accepted; reading
// it then reports the error.
QString ChooseWithDialog(QWidget* parent, const QString& title, const QString& filter,
                         const QString& startFile) {
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(filter);
    if (!startFile.isEmpty()) {
        dialog.selectFile(startFile);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().constFirst();
}

}  // namespace

void TForm1::ConnectWebClient() {
    webClient_ = new WebClient(this);
    webClient_->setObjectName(QStringLiteral("WebClient"));
    if (options_.httpConnectTimeout) {
        HttpTimeouts timeouts;
        timeouts.connect = *options_.httpConnectTimeout;
        timeouts.total = *options_.httpConnectTimeout * 3;
        webClient_->SetTimeouts(timeouts);
    }
    connect(webClient_, &WebClient::newVersionAvailable, this,
            [] { ShowMessageBox(NewVersionMessage()); });
    connect(webClient_, &WebClient::updateCheckFailed, this,
            [this](const QString& message) { ShowErrorBox(this, message); });

    hostSources_ = new HostSources(*webClient_, this);
    connect(hostSources_, &HostSources::onlineListRunningChanged, this,
            [this](bool running) { KeepFocusWhileDisabled(Button3, running); });
    // A list that was not asked for, as no list server is set, is no failure: the box says
    // where to set one, with the information icon.
    connect(hostSources_, &HostSources::failed, this,
            [this](const QString& message, SourceFailure kind) {
                if (kind == SourceFailure::NotConfigured) {
                    ShowInformationBox(this, message);
                } else {
                    ShowErrorBox(this, message);
                }
            });
    hostListView_ = std::make_unique<MemoHostListView>(*Memo1);
    hostList_ = new HostListController(*hostListView_, *hostSources_, SavedHostsFilePath(), this);
    hostList_->setObjectName(QStringLiteral("HostList"));
    connect(hostList_, &HostListController::refused, this,
            [this](const QString& message) { ShowErrorBox(this, message); });
}

void TForm1::Button1Click() {
    const QString path = ChooseImportFile(tr(kGameConfigFilter));
    if (!path.isEmpty()) {
        hostList_->ImportGameConfig(path);
    }
}

void TForm1::Button2Click() {
    const QString path = ChooseImportFile(tr(kAllFilesFilter));
    if (!path.isEmpty()) {
        hostList_->ImportHostFile(path);
    }
}

void TForm1::Button3Click() {
    hostSources_->FetchOnlineList();
}

QString TForm1::ChooseImportFile(const QString& filter) {
    const auto& choose = options_.chooseFile ? options_.chooseFile : ChooseWithDialog;
    QString chosen = choose(this, tr(kImportTitle), filter, lastChosenFile_);
    if (!chosen.isEmpty()) {
        lastChosenFile_ = chosen;
    }
    return chosen;
}

void TForm1::CheckForUpdate() {
    webClient_->CheckForUpdate();
}
