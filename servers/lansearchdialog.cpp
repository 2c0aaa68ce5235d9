/*
 * Shows the servers that answer a LAN search in a checkable list and hands the checked addresses
 * to a callback. The constructor builds the widgets, connects the signals and starts the first
 * search; its outcome arrives in ShowFound or in the failure handler, and both refresh the buttons
 * and emit searchFinished. The list itself holds the choice: each item keeps its address as data
 * beside its check box, and CheckedAddresses reads these back for AddChecked and UpdateButtons.
 */
#include "servers/lansearchdialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/displaytext.h"
#include "core/ipv4.h"
#include "servers/mainprogramlauncher.h"

namespace {

// Keeps the address apart from the visible line, so it need not be parsed back out of the text.
constexpr int kAddressRole = Qt::UserRole;

// Server texts other than the name: as short as a field of the reply.
constexpr qsizetype kMaxFieldChars = 32;

// Control characters are replaced before the cut, so the limit applies to the text as it is shown.
QString Plain(const QString& text, qsizetype maxChars) {
    return ShortenText(ShowControlCharacters(text), maxChars);
}

}  // namespace

LanSearchDialog::LanSearchDialog(LanSearchDialogOptions options, QWidget* parent)
    : QDialog(parent), options_(std::move(options)), search_(this) {
    setObjectName(QStringLiteral("LanSearchDialog"));
    setWindowTitle(tr("Search the LAN"));
    // Filled in once here, so AddChecked can call it without a test; calling an empty
    // std::function would throw.
    if (!options_.addHosts) {
        options_.addHosts = AddToMainHostList;
    }
    // The wait and the networks must be set before the Search() that ends this constructor.
    search_.SetWait(options_.wait);
    if (options_.networks) {
        search_.SetNetworks(*options_.networks);
    }

    auto* column = new QVBoxLayout(this);
    auto* caption = new QLabel(tr("Game servers on your local networks (UDP broadcast on port "
                                  "19400). Check the ones to add to Quellin's host list:"),
                               this);
    caption->setTextFormat(Qt::PlainText);
    caption->setWordWrap(true);
    column->addWidget(caption);
    servers_ = new QListWidget(this);
    servers_->setObjectName(QStringLiteral("lanServers"));
    servers_->setSelectionMode(QAbstractItemView::SingleSelection);
    servers_->setWordWrap(false);
    caption->setBuddy(servers_);
    column->addWidget(servers_, 1);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("lanStatus"));
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    column->addWidget(status_);

    auto* buttons = new QDialogButtonBox(this);
    searchAgain_ = buttons->addButton(tr("Search a&gain"), QDialogButtonBox::ActionRole);
    searchAgain_->setObjectName(QStringLiteral("searchAgain"));
    add_ = buttons->addButton(tr("&Add to host list"), QDialogButtonBox::AcceptRole);
    add_->setObjectName(QStringLiteral("addToHostList"));
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("close"));
    // Enter in the list checks nothing and closes nothing: the buttons are pressed on purpose.
    for (QPushButton* button : {searchAgain_, add_, close}) {
        button->setAutoDefault(false);
    }
    column->addWidget(buttons);
    connect(searchAgain_, &QPushButton::clicked, this, &LanSearchDialog::Search);
    // The box's accepted signal is not connected, so adding leaves the dialog open in spite of the
    // AcceptRole.
    connect(add_, &QPushButton::clicked, this, &LanSearchDialog::AddChecked);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(servers_, &QListWidget::itemChanged, this, &LanSearchDialog::UpdateButtons);

    connect(&search_, &LanSearch::finished, this, &LanSearchDialog::ShowFound);
    // Search() has already emptied the list, so after a failure no servers from an earlier search
    // remain on show.
    connect(&search_, &LanSearch::failed, this, [this](const QString& message) {
        status_->setText(tr("The LAN could not be searched: %1").arg(ShortenText(message)));
        UpdateButtons();
        emit searchFinished();
    });

    // Sized in text lines to follow the font: a line spacing of 16 gives 544 by 352 pixels.
    const int line = fontMetrics().lineSpacing();
    resize(line * 34, line * 22);
    Search();
}

QString LanSearchDialog::LineOf(const ServerRecord& server) {
    return QStringLiteral("%1    %2    (%3, %4, %5/%6)")
        .arg(IPv4Text(server.address), Plain(server.name, kMaxNameChars),
             Plain(server.mode, kMaxFieldChars), Plain(server.level, kMaxFieldChars))
        .arg(server.players)
        .arg(server.maxPlayers);
}

void LanSearchDialog::Search() {
    if (search_.IsRunning()) {
        return;
    }
    servers_->clear();
    status_->setText(tr("Searching the LAN\u2026"));
    search_.Start();
    // Comes after Start(), because the buttons are set from IsRunning().
    UpdateButtons();
}

void LanSearchDialog::ShowFound(const std::vector<PassReply>& servers) {
    servers_->clear();
    for (const PassReply& server : servers) {
        // Giving the list as parent appends the item and makes the list its owner, so clear()
        // deletes it.
        auto* item = new QListWidgetItem(LineOf(server.server), servers_);
        item->setData(kAddressRole, IPv4Text(server.server.address));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // An item shows a check box only once it has a check state. Starting checked, every server
        // found is handed over unless the user unchecks it.
        item->setCheckState(Qt::Checked);
    }
    if (servers_->count() > 0) {
        servers_->setCurrentRow(0);
    }
    status_->setText(servers.empty() ? tr("No server answered on the LAN.")
                                     : tr("%n server(s) found.", nullptr, int(servers.size())));
    // With no servers no item changes, so itemChanged does not refresh the buttons; this call
    // does.
    UpdateButtons();
    emit searchFinished();
}

QStringList LanSearchDialog::CheckedAddresses() const {
    QStringList addresses;
    for (int row = 0; row < servers_->count(); ++row) {
        const QListWidgetItem* item = servers_->item(row);
        if (item->checkState() == Qt::Checked) {
            addresses << item->data(kAddressRole).toString();
        }
    }
    return addresses;
}

void LanSearchDialog::AddChecked() {
    const QStringList addresses = CheckedAddresses();
    // The button is disabled when nothing is checked, but this method is public and can be called
    // without it.
    if (addresses.isEmpty()) {
        return;
    }
    // With the default callback, true means that the program was started, not that it has already
    // added the hosts.
    if (options_.addHosts(addresses)) {
        status_->setText(
            tr("Handed %n host(s) to Quellin's host list.", nullptr, int(addresses.size())));
    } else {
        status_->setText(tr("Quellin (zerv) could not be started to take the hosts."));
    }
}

void LanSearchDialog::UpdateButtons() {
    // Adding is off during a search, since the list is emptied when one starts and filled only
    // when it finishes.
    const bool searching = search_.IsRunning();
    searchAgain_->setEnabled(!searching);
    add_->setEnabled(!searching && !CheckedAddresses().isEmpty());
}
