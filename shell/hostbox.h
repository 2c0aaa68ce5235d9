// The host box (the memo Memo1): the host list as the window shows it, one host a line.
#pragma once

#include <QList>
#include <QStringList>
#include <functional>
#include <memory>

#include "app/hostlistcontroller.h"

class QPlainTextEdit;

// The memo's lines; an empty memo has none.
QStringList MemoLines(const QPlainTextEdit& memo);
// Where the memo's view and cursor go after it was filled.
enum class MemoView { FirstLine, LastLine };

// Shows `lines` in the memo, one a line, with the cursor at the start of the first line or of
// the last line (where hosts were just added).
void SetMemoLines(QPlainTextEdit& memo, const QStringList& lines,
                  MemoView view = MemoView::LastLine);

// Shows `cleaned`, the memo's lines `before` with some removed (blank lines, duplicates) and the
// others in their order, without moving the player's view: the scroll position stays, and the
// cursor and selection stay on their lines (on the line that took a removed line's place, or at
// the end when none did).
void ShowCleanedMemoLines(QPlainTextEdit& memo, const QStringList& before,
                          const QStringList& cleaned);

// For each line of `before`, its index in `cleaned` (a copy of `before` with lines removed and
// the others in their order), or -1 when it was removed.
QList<qsizetype> KeptLineIndexes(const QStringList& before, const QStringList& cleaned);

// Appends `lines` at the end of the memo, kMemoLinesPerStep at a time, one step per turn of the
// event loop, so that a long list never holds the window: the text box lays out every line it
// is given. The memo is read-only until the last step, which shows the last line and then calls
// `done`. When the memo goes away meanwhile, the rest is dropped and `done` is not called.
void AppendMemoLinesInSteps(QPlainTextEdit& memo, QStringList lines,
                            std::function<void()> done = {});
inline constexpr qsizetype kMemoLinesPerStep = 4000;

// Calls `typed` for every key typed into the memo (also through an input method), for as long as
// the memo lives.
void WatchTyping(QPlainTextEdit& memo, std::function<void()> typed);

// The memo as the host list controller sees it. Its lines are read once and kept until the
// memo's text changes: a rescan of an unchanged list of 50 000 hosts need not read the box again.
class MemoHostListView final : public HostListView {
public:
    explicit MemoHostListView(QPlainTextEdit& memo);

    QStringList Lines() const override;
    void ShowLines(const QStringList& lines) override;
    void AppendInSteps(const QStringList& lines, std::function<void()> done) override;
    // Shows `cleaned` as ShowCleanedMemoLines does; a memo that holds these lines already is
    // left alone.
    void ShowCleaned(const QStringList& cleaned) override;

private:
    // Keeps `lines`, just shown, as the memo's lines, unless the memo may give them back changed.
    void Remember(const QStringList& lines);

    QPlainTextEdit& memo_;
    mutable QStringList lines_;
    // Shared with the memo's change notification, which may come as the memo goes away.
    std::shared_ptr<bool> stale_ = std::make_shared<bool>(true);
};
