// TForm1 and the scan: the controls follow a pass, and every reply becomes a node of the tree.
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include "core/displaytext.h"
#include "shell/newserveralert.h"
#include "shell/zerv_p.h"

namespace {

// How often the label and the progress bar follow a running pass (about 30 times a second).
constexpr int kStatusIntervalMs = 33;
// Replies wait this long to join the tree together: every insertion makes the view lay out all
// its rows again, so few large batches cost far less than many small ones.
constexpr int kShowIntervalMs = 50;
// The most servers added to the tree in one turn of the event loop.
constexpr qsizetype kMaxServersPerTurn = 2500;

// How many characters of a server's texts the tree shows; the whole name is in the tooltip.
constexpr qsizetype kMaxTreeTextChars = 100;

// A text from a reply as the tree shows it: control characters drawn as symbols (a line break
// in a name must not draw rows that look like more servers), cut short.
QString TreeText(const QString& text) {
    return ShortenText(ShowControlCharacters(text), kMaxTreeTextChars);
}

// A tooltip shows rich text whenever its text looks like markup; escaping makes any text read
// literally.
QString PlainToolTip(const QStringList& lines) {
    QStringList escaped;
    for (const QString& line : lines) {
        escaped.append(line.toHtmlEscaped());
    }
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(escaped.join(u"<br>"));
}

}  // namespace

void TForm1::ConnectScanner() {
    // Replies are shown in batches, at most every kShowIntervalMs, and the label and progress
    // bar follow the pass at most kStatusIntervalMs apart: a pass over many servers never turns
    // into one tree insertion and one repaint per reply.
    showTimer_.setSingleShot(true);
    showTimer_.setInterval(kShowIntervalMs);
    connect(&showTimer_, &QTimer::timeout, this, &TForm1::ShowPendingServers);
    statusTimer_.setInterval(kStatusIntervalMs);
    connect(&statusTimer_, &QTimer::timeout, this, &TForm1::ShowPassStatus);

    connect(scanner_, &Scanner::passStarted, this, [this] {
        // Disabling the focused control would hand the focus to the next one in the chain,
        // "Exit" after "Scan for Games": a second Space would then end the program. The focus
        // waits on the tree during the pass and comes back afterwards.
        QWidget* const focused = focusWidget();
        focusBeforePass_ = (focused == Button5 || focused == Memo1) ? focused : nullptr;
        if (focusBeforePass_ != nullptr) {
            TreeView1->setFocus(Qt::OtherFocusReason);
        }
        Button5->setEnabled(false);
        Memo1->setEnabled(false);
        pendingServers_.clear();
        TreeView1->clear();
        alert_->BeginPass();
    });
    connect(scanner_, &Scanner::stageChanged, this,
            [this](ScanStage stage) { Button5->setText(ScanCaption(stage)); });
    // The host box is only rewritten when cleaning changed the list: rewriting a long list
    // costs the window a noticeable pause.
    // Cleaning only removes lines, so the list changed exactly when it got shorter; reading the
    // whole box again to compare would cost as much as the pass's own read of it.
    connect(scanner_, &Scanner::hostsCleaned, this, [this](const HostList& cleaned) {
        if (cleaned.Count() != passHostCount_) {
            ShowHostList(cleaned);
        }
    });
    // A pass that cannot use the network says so once, not at every rescan, until a pass
    // works again.
    connect(scanner_, &Scanner::socketFailed, this, [this](const QString& message) {
        socketFailedThisPass_ = true;
        if (!socketFailureShown_) {
            socketFailureShown_ = true;
            ShowErrorBox(IsShown() ? this : nullptr, message);
        }
    });
    connect(scanner_, &Scanner::hostsCounted, this, [this](int total) {
        // An empty range would turn the bar into a busy indicator.
        ProgressBar1->setRange(0, std::max(total, 1));
        ProgressBar1->setValue(0);
        passStatus_ = {};
        statusTimer_.start();
    });
    connect(scanner_, &Scanner::hostHandled, this, [this](int handled, int, const QString& line) {
        passStatus_.handled = handled;
        passStatus_.line = line;
        passStatus_.changed = true;
        if (handled >= ProgressBar1->maximum()) {
            passStatus_.allQueried.start();
        }
    });
    connect(scanner_, &Scanner::serverFound, this, [this](const ServerReply& reply, qint64 pingMs) {
        pendingServers_.append({reply, pingMs});
        if (!showTimer_.isActive()) {
            showTimer_.start();
        }
    });
    connect(scanner_, &Scanner::passFinished, this, [this] {
        if (!socketFailedThisPass_) {
            socketFailureShown_ = false;
        }
        statusTimer_.stop();
        ShowPendingServers();
        Label1->clear();
        Label1->adjustSize();
        Button5->setEnabled(true);
        Memo1->setEnabled(true);
        ProgressBar1->setValue(0);
        if (focusBeforePass_ != nullptr && focusWidget() == TreeView1) {
            focusBeforePass_->setFocus(Qt::OtherFocusReason);
        }
        focusBeforePass_ = nullptr;
    });
}

void TForm1::ShowPassStatus() {
    if (passStatus_.changed) {
        passStatus_.changed = false;
        Label1->setText(ShortenText(ShowControlCharacters(passStatus_.line)));
        Label1->adjustSize();
    }
    // The bar's first half follows the queries going out, its second half the reply window
    // that follows; a pass whose servers all answer ends sooner and the bar starts over.
    const int total = ProgressBar1->maximum();
    const int half = total / 2;
    int value = passStatus_.handled * half / std::max(total, 1);
    if (passStatus_.allQueried.isValid()) {
        const qint64 windowMs = std::max<qint64>(options_.scanTimings.replyWindow.count(), 1);
        const qint64 elapsed = std::min(passStatus_.allQueried.elapsed(), windowMs);
        value = half + static_cast<int>((total - half) * elapsed / windowMs);
    }
    ProgressBar1->setValue(value);
}

void TForm1::ShowPendingServers() {
    // A bounded batch per turn, so that one turn never holds the window for long; the rest
    // follows in the next turn.
    const qsizetype count = std::min(pendingServers_.size(), kMaxServersPerTurn);
    ShowServers(pendingServers_.first(count));
    pendingServers_.remove(0, count);
    if (!pendingServers_.isEmpty()) {
        showTimer_.start();
    }
}

void TForm1::Button5Click() {
    RunScan();
}

void TForm1::RunScan() {
    // A list that is still being added to is scanned once it is whole.
    if (appendingHosts_) {
        return;
    }
    socketFailedThisPass_ = false;
    const HostList hosts = CurrentHostList();
    passHostCount_ = hosts.Count();
    scanner_->RunScan(hosts);
}

QString ScanCaption(ScanStage stage) {
    switch (stage) {
        case ScanStage::RemovingBlankLines:
            return QStringLiteral("Removing empty Data");
        case ScanStage::RemovingDuplicates:
            return QStringLiteral("Removing dublicates");
        case ScanStage::Scanning:
            return QStringLiteral("Scanning");
        case ScanStage::Idle:
            break;
    }
    return QStringLiteral("Scan for Games");
}

void TForm1::ShowServer(const ServerReply& reply, qint64 pingMs) {
    ShowServers({{reply, pingMs}});
}

void TForm1::ShowServers(const QList<FoundServer>& servers) {
    QList<QTreeWidgetItem*> nodes;
    nodes.reserve(servers.size());
    bool anyNew = false;
    for (const auto& [reply, pingMs] : servers) {
        auto* node = new QTreeWidgetItem(
            QStringList{QStringLiteral("%1: %2").arg(reply.Address, TreeText(reply.ServerName))});
        node->setFlags(node->flags() | Qt::ItemIsEditable);
        node->setToolTip(0, PlainToolTip({ShowControlCharacters(reply.ServerName),
                                          tr("Ping: %1 ms").arg(pingMs)}));
        const QStringList details{
            QStringLiteral("Gamemode: ") + TreeText(reply.GameMode),
            QStringLiteral("Level: ") + TreeText(reply.Level),
            QStringLiteral("Players: %1/%2").arg(reply.Players).arg(reply.MaxPlayers),
        };
        for (const QString& detail : details) {
            auto* child = new QTreeWidgetItem(node, QStringList{detail});
            child->setFlags(child->flags() | Qt::ItemIsEditable);
        }
        nodes.append(node);
        anyNew = knownServers_.RememberIfNew(reply.Address) || anyNew;
    }
    // One insertion for the whole batch; the nodes stay collapsed.
    TreeView1->addTopLevelItems(nodes);
    // One alert for the batch: the popup shows, and the sound starts at most once a pass.
    if (anyNew) {
        alert_->RaiseNewServerAlert(CheckBox4->isChecked());
    }
}
