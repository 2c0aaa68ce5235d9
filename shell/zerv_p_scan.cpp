// TForm1 and the scan: the controls follow a pass, and every reply becomes a node of the tree.
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include "displaytext.h"
#include "newserveralert.h"
#include "zerv_p.h"

namespace {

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
    connect(scanner_.get(), &Scanner::passStarted, this, [this] {
        Button5->setEnabled(false);
        Memo1->setEnabled(false);
        TreeView1->clear();
        if (alert_) {
            alert_->BeginPass();
        }
    });
    connect(scanner_.get(), &Scanner::stageChanged, Button5, &QPushButton::setText);
    connect(scanner_.get(), &Scanner::hostsCounted, this, [this](int total) {
        // An empty range would turn the bar into a busy indicator.
        ProgressBar1->setRange(0, std::max(total, 1));
        ProgressBar1->setValue(0);
    });
    connect(scanner_.get(), &Scanner::hostHandled, this,
            [this](int handled, int, const QString& line) {
                Label1->setText(ShortenText(ShowControlCharacters(line)));
                Label1->adjustSize();
                ProgressBar1->setValue(handled);
            });
    connect(scanner_.get(), &Scanner::serverFound, this, &TForm1::ShowServer);
    connect(scanner_.get(), &Scanner::passFinished, this, [this] {
        Label1->clear();
        Label1->adjustSize();
        Button5->setEnabled(true);
        Memo1->setEnabled(true);
        ProgressBar1->setValue(0);
    });
}

void TForm1::Button5Click() {
    RunScan();
}

void TForm1::RunScan() {
    HostList hosts = CurrentHostList();
    if (scanner_->RunScan(hosts)) {
        ShowHostList(hosts);
    }
}

void TForm1::ShowServer(const ServerReply& reply, qint64 pingMs) {
    auto* node = new QTreeWidgetItem(TreeView1, QStringList{QStringLiteral("%1: %2").arg(
                                                    reply.Address, TreeText(reply.ServerName))});
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    node->setToolTip(
        0, PlainToolTip({ShowControlCharacters(reply.ServerName), tr("Ping: %1 ms").arg(pingMs)}));
    const QStringList details{
        QStringLiteral("Gamemode: ") + TreeText(reply.GameMode),
        QStringLiteral("Level: ") + TreeText(reply.Level),
        QStringLiteral("Players: %1/%2").arg(reply.Players).arg(reply.MaxPlayers),
    };
    for (const QString& detail : details) {
        auto* child = new QTreeWidgetItem(node, QStringList{detail});
        child->setFlags(child->flags() | Qt::ItemIsEditable);
    }
    node->setExpanded(false);

    if (knownServers_.RememberIfNew(reply.Address) && alert_) {
        alert_->RaiseNewServerAlert(CheckBox4->isChecked());
    }
}
