// TForm1 and the host sources: a host file, the game's User.ini, the online list, and the version
// check at start.
#include <QDir>
#include <QFileDialog>
#include <QPushButton>

#include "configpaths.h"
#include "errorbox.h"
#include "gameconfig.h"
#include "settings.h"
#include "updatehost.h"
#include "version.h"
#include "webclient.h"
#include "zerv_p.h"

namespace {

const QString kImportTitle = QStringLiteral("Import IPs from a file");
const QString kAllFilesFilter = QStringLiteral("All files (*)");
const QString kGameConfigFilter = QStringLiteral("Airfix Dogfighter User.ini (User.ini)");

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
    connect(webClient_, &WebClient::listRequestRunningChanged, this,
            [this](bool running) { Button3->setEnabled(!running); });
    connect(webClient_, &WebClient::onlineListFetched, this, [this](const QStringList& lines) {
        RunGuarded(this, [this, &lines] { AppendHosts(lines); });
    });
    connect(webClient_, &WebClient::onlineListFailed, this,
            [this](const QString& message) { ShowErrorBox(this, message); });
    connect(webClient_, &WebClient::newVersionAvailable, this,
            [] { ShowMessageBox(NewVersionMessage()); });
    connect(webClient_, &WebClient::updateCheckFailed, this,
            [this](const QString& message) { ShowErrorBox(this, message); });
}

void TForm1::Button1Click() {
    RunGuarded(this, [this] { ImportGameConfig(); });
}

void TForm1::Button2Click() {
    RunGuarded(this, [this] { ImportHostFile(); });
}

void TForm1::Button3Click() {
    FetchOnlineList();
}

QString TForm1::ChooseImportFile(const QString& filter) {
    const auto& choose = options_.chooseFile ? options_.chooseFile : ChooseWithDialog;
    QString chosen = choose(this, kImportTitle, filter, lastChosenFile_);
    if (!chosen.isEmpty()) {
        lastChosenFile_ = chosen;
    }
    return chosen;
}

void TForm1::AppendHosts(const QStringList& lines) {
    if (appendingHosts_) {
        throw std::runtime_error("Hosts are still being added to the list; try again in a moment.");
    }
    const HostList hosts = CurrentHostList();
    // A source that would make the list too long, or that holds a line no host name could be,
    // is refused whole: nothing is half-imported, and the window never chokes on a huge list.
    if (hosts.Count() + lines.size() > kMaxHostLines) {
        throw std::runtime_error(
            QStringLiteral("The host list would hold %1 hosts; Quellin keeps at most %2. Nothing "
                           "was added.")
                .arg(hosts.Count() + lines.size())
                .arg(kMaxHostLines)
                .toStdString());
    }
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].size() > kMaxHostLineChars) {
            throw std::runtime_error(
                QStringLiteral("Line %1 of the new hosts has %2 characters; a host name has at "
                               "most %3. Nothing was added.")
                    .arg(i + 1)
                    .arg(lines[i].size())
                    .arg(kMaxHostLineChars)
                    .toStdString());
        }
    }
    appendingHosts_ = true;
    AppendMemoLinesInSteps(*Memo1, lines, [this] { appendingHosts_ = false; });
}

void TForm1::ImportHostFile() {
    const QString path = ChooseImportFile(kAllFilesFilter);
    if (!path.isEmpty()) {
        AppendHosts(HostList::ReadHostFile(path));
    }
}

void TForm1::ImportGameConfig() {
    const QString path = ChooseImportFile(kGameConfigFilter);
    if (!path.isEmpty()) {
        AppendHosts(ReadGameConfigAddresses(path));
    }
}

QString TForm1::ConfiguredUpdateHost() const {
    return updateHost_;
}

QString TForm1::NoUpdateHostMessage(const QString& what) {
    return QStringLiteral(
               "%1 needs your community's list server, and none is set.\n\nName it in "
               "the settings file \"%2\", section [settings], as the line\n"
               "updatehost=HOST[:PORT]\n\nand start Quellin again.")
        .arg(what, QDir::toNativeSeparators(SettingsFilePath()));
}

void TForm1::FetchOnlineList() {
    const QString configured = ConfiguredUpdateHost();
    // The built-in host is a placeholder under a reserved domain that never answers: instead of
    // a useless "Host not found", say what to set and where.
    if (configured.isEmpty()) {
        ShowErrorBox(this, NoUpdateHostMessage(QStringLiteral("\"Get IPs from Online-List\"")));
        return;
    }
    webClient_->SetUpdateHost(EffectiveUpdateHost(configured));
    webClient_->FetchOnlineList();
}

void TForm1::CheckForUpdate() {
    const QString configured = ConfiguredUpdateHost();
    if (configured.isEmpty()) {
        ShowErrorBox(this, NoUpdateHostMessage(QStringLiteral("The check for updates")) +
                               QStringLiteral("\n\nOr turn off \"Check for updates after "
                                              "starting\"."));
        return;
    }
    webClient_->SetUpdateHost(EffectiveUpdateHost(configured));
    webClient_->CheckForUpdate();
}
