#include "app/scanviewmodel.h"

#include <QCoreApplication>

#include "core/displaytext.h"

namespace {

// How often the label and the progress bar follow a running pass (about 30 times a second).
constexpr int kStatusIntervalMs = 33;
// Replies wait this long to join the tree together, so that a pass over many servers is a few
// large insertions, not one per reply.
constexpr int kShowIntervalMs = 50;
// The most servers added to the tree in one turn of the event loop.
constexpr qsizetype kMaxServersPerTurn = 2500;

}  // namespace

QString ScanCaption(ScanStage stage) {
    switch (stage) {
        case ScanStage::RemovingBlankLines:
            return QCoreApplication::translate("TForm1", "Removing empty Data");
        case ScanStage::RemovingDuplicates:
            return QCoreApplication::translate("TForm1", "Removing dublicates");
        case ScanStage::Scanning:
            return QCoreApplication::translate("TForm1", "Scanning");
        case ScanStage::Idle:
            break;
    }
    return QCoreApplication::translate("TForm1", "Scan for Games");
}

int PassProgress(int handled, int total, std::optional<qint64> sinceAllQueriedMs,
                 qint64 replyWindowMs) {
    const int maximum = std::max(total, 1);
    const int half = maximum / 2;
    if (!sinceAllQueriedMs) {
        return static_cast<int>(qint64{std::clamp(handled, 0, maximum)} * half / maximum);
    }
    const qint64 window = std::max<qint64>(replyWindowMs, 1);
    const qint64 elapsed = std::clamp<qint64>(*sinceAllQueriedMs, 0, window);
    return half + static_cast<int>((maximum - half) * elapsed / window);
}

ScanViewModel::ScanViewModel(Scanner& scanner, std::chrono::milliseconds replyWindow,
                             QObject* parent)
    : QObject(parent),
      scanner_(scanner),
      replyWindow_(replyWindow),
      servers_(new ServerTreeModel(this)) {
    showTimer_.setSingleShot(true);
    showTimer_.setInterval(kShowIntervalMs);
    connect(&showTimer_, &QTimer::timeout, this, &ScanViewModel::ShowPendingServers);
    nextBatch_.setSingleShot(true);
    nextBatch_.setInterval(0);
    connect(&nextBatch_, &QTimer::timeout, this, &ScanViewModel::ShowPendingServers);
    statusTimer_.setInterval(kStatusIntervalMs);
    connect(&statusTimer_, &QTimer::timeout, this, &ScanViewModel::ShowStatus);

    // A pass that RunScan starts has begun already, before its list was tidied.
    connect(&scanner_, &Scanner::passStarted, this, [this] {
        if (!startingPass_) {
            BeginPass();
        }
    });
    connect(&scanner_, &Scanner::hostsCounted, this, &ScanViewModel::OnHostsCounted);
    connect(&scanner_, &Scanner::hostHandled, this,
            [this](int handled, int, const QString& line) { OnHostHandled(handled, line); });
    connect(&scanner_, &Scanner::serverFound, this,
            [this](const ServerReply& reply, qint64 pingMs) {
                pending_.append({reply, pingMs});
                if (!showTimer_.isActive() && !nextBatch_.isActive()) {
                    showTimer_.start();
                }
            });
    connect(&scanner_, &Scanner::socketFailed, this, &ScanViewModel::OnSocketFailed);
    connect(&scanner_, &Scanner::passFinished, this, &ScanViewModel::OnPassFinished);
}

bool ScanViewModel::RunScan(const HostList& hosts) {
    if (scanner_.IsScanning()) {
        return false;
    }
    BeginPass();
    HostList tidy = hosts;
    const bool changed = tidy.Tidy([this](TidyStep step) {
        emit captionChanged(ScanCaption(step == TidyStep::RemovingBlankLines
                                            ? ScanStage::RemovingBlankLines
                                            : ScanStage::RemovingDuplicates));
    });
    // Tidying only removes lines, so it tells whether the list got shorter; comparing the texts
    // would cost as much as the pass's own read of the list.
    if (changed) {
        emit hostListCleaned(tidy);
    }
    emit captionChanged(ScanCaption(ScanStage::Scanning));
    startingPass_ = true;
    const bool started = scanner_.RunScan(tidy);
    startingPass_ = false;
    return started;
}

bool ScanViewModel::IsScanning() const {
    return scanner_.IsScanning();
}

ServerTreeModel* ScanViewModel::Servers() const {
    return servers_;
}

void ScanViewModel::BeginPass() {
    socketFailedThisPass_ = false;
    pending_.clear();
    showTimer_.stop();
    nextBatch_.stop();
    servers_->Clear();
    emit passStarted();
}

void ScanViewModel::OnHostsCounted(int total) {
    status_ = {};
    status_.total = total;
    emit progressRangeChanged(std::max(total, 1));
    emit progressChanged(0);
    statusTimer_.start();
}

void ScanViewModel::OnHostHandled(int handled, const QString& line) {
    status_.handled = handled;
    status_.line = line;
    status_.lineChanged = true;
    if (handled >= status_.total) {
        status_.allQueried.start();
    }
}

void ScanViewModel::ShowStatus() {
    if (status_.lineChanged) {
        status_.lineChanged = false;
        emit lineChanged(ShortenText(ShowControlCharacters(status_.line)));
    }
    const std::optional<qint64> sinceAllQueried =
        status_.allQueried.isValid() ? std::optional<qint64>(status_.allQueried.elapsed())
                                     : std::nullopt;
    emit progressChanged(
        PassProgress(status_.handled, status_.total, sinceAllQueried, replyWindow_.count()));
}

void ScanViewModel::OnSocketFailed(const QString& message) {
    // A pass that cannot use the network says so once, not at every rescan, until a pass works
    // again.
    socketFailedThisPass_ = true;
    if (!socketFailureShown_) {
        socketFailureShown_ = true;
        emit socketFailureToShow(message);
    }
}

void ScanViewModel::OnPassFinished() {
    if (!socketFailedThisPass_) {
        socketFailureShown_ = false;
    }
    emit captionChanged(ScanCaption(ScanStage::Idle));
    statusTimer_.stop();
    ShowPendingServers();
    emit lineChanged(QString());
    emit progressChanged(0);
    emit passFinished();
}

void ScanViewModel::ShowPendingServers() {
    // A bounded batch per turn, so that one turn never holds the window for long; the rest
    // follows in the next turn.
    const qsizetype count = std::min(pending_.size(), kMaxServersPerTurn);
    ShowServers(pending_.first(count));
    pending_.remove(0, count);
    // The rest follows in the next turn, after the window had its chance to paint.
    if (!pending_.isEmpty()) {
        nextBatch_.start();
    }
}

void ScanViewModel::ShowServers(const QList<FoundServer>& servers) {
    if (servers.isEmpty()) {
        return;
    }
    const int first = servers_->ServerCount();
    bool anyNew = false;
    for (const FoundServer& server : servers) {
        anyNew = knownServers_.RememberIfNew(server.reply.IPv4) || anyNew;
    }
    // One insertion for the whole batch; the rows come collapsed.
    servers_->Append(servers);
    if (!expandedByUser_.isEmpty() || !selected_.isEmpty()) {
        for (qsizetype i = 0; i < servers.size(); ++i) {
            const QString& address = servers[i].reply.Address;
            const bool expand = expandedByUser_.contains(address);
            const bool select = address == selected_;
            if (expand || select) {
                emit restoreRow(servers_->ServerIndex(first + static_cast<int>(i)), expand, select);
            }
        }
    }
    // One alert for the batch: the popup shows, and the sound starts at most once a pass.
    if (anyNew) {
        emit newServerSeen();
    }
}

void ScanViewModel::SetExpanded(const QString& address, bool expanded) {
    if (expanded) {
        expandedByUser_.insert(address);
    } else {
        expandedByUser_.remove(address);
    }
}

void ScanViewModel::SetSelected(const QString& address) {
    selected_ = address;
}

bool ScanViewModel::IsExpandedByUser(const QString& address) const {
    return expandedByUser_.contains(address);
}

QString ScanViewModel::SelectedAddress() const {
    return selected_;
}

void ScanViewModel::SetTypingPause(std::chrono::milliseconds pause) {
    typingPause_ = pause;
}

void ScanViewModel::NoteTyping() {
    sinceTyping_.start();
}

std::chrono::milliseconds ScanViewModel::TypingWait() const {
    if (!sinceTyping_.isValid()) {
        return std::chrono::milliseconds(0);
    }
    const qint64 left = typingPause_.count() - sinceTyping_.elapsed();
    return std::chrono::milliseconds(std::max<qint64>(left, 0));
}
