#include "shell/hostbox.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <memory>

QStringList MemoLines(const QPlainTextEdit& memo) {
    // Read block by block: toPlainText() turns a no-break space into a plain one, which would
    // change a host line on its way to the file.
    const QTextDocument* document = memo.document();
    if (document->isEmpty()) {
        return {};
    }
    QStringList lines;
    lines.reserve(document->blockCount());
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        lines.append(block.text());
    }
    return lines;
}

void SetMemoLines(QPlainTextEdit& memo, const QStringList& lines, MemoView view) {
    memo.setPlainText(lines.join(u'\n'));
    if (view == MemoView::FirstLine) {
        memo.moveCursor(QTextCursor::Start);
        return;
    }
    // The last line in view, read from its start.
    memo.moveCursor(QTextCursor::End);
    memo.moveCursor(QTextCursor::StartOfBlock);
}

QList<qsizetype> KeptLineIndexes(const QStringList& before, const QStringList& cleaned) {
    // The cleaned list keeps the first of equal lines, so the first line of `before` that equals
    // the next line of `cleaned` is the one that stayed.
    QList<qsizetype> indexes(before.size(), -1);
    qsizetype next = 0;
    for (qsizetype i = 0; i < before.size() && next < cleaned.size(); ++i) {
        if (before[i] == cleaned[next]) {
            indexes[i] = next++;
        }
    }
    return indexes;
}

namespace {

// A place in the memo as a line and a column.
struct LinePlace {
    qsizetype line = 0;
    qsizetype column = 0;
};

LinePlace PlaceOf(const QTextDocument& document, int position) {
    const QTextBlock block = document.findBlock(position);
    return {block.blockNumber(), position - block.position()};
}

// Where `place` in the old lines is in the cleaned ones: the same line and column when the line
// stayed, the start of the next line that stayed when it went, else the end.
LinePlace MapPlace(const LinePlace& place, const QList<qsizetype>& kept, qsizetype cleanedCount) {
    for (qsizetype line = place.line; line < kept.size(); ++line) {
        if (kept[line] >= 0) {
            return {kept[line], line == place.line ? place.column : 0};
        }
    }
    return {std::max<qsizetype>(cleanedCount - 1, 0), -1};
}

int PositionOf(const QTextDocument& document, const LinePlace& place) {
    const QTextBlock block = document.findBlockByNumber(static_cast<int>(place.line));
    if (!block.isValid()) {
        return document.characterCount() - 1;
    }
    const int lastColumn = block.length() - 1;
    const auto column = place.column < 0
                            ? lastColumn
                            : static_cast<int>(std::min<qsizetype>(place.column, lastColumn));
    return block.position() + column;
}

}  // namespace

void ShowCleanedMemoLines(QPlainTextEdit& memo, const QStringList& before,
                          const QStringList& cleaned) {
    const QList<qsizetype> kept = KeptLineIndexes(before, cleaned);
    const QTextCursor cursor = memo.textCursor();
    const LinePlace anchor =
        MapPlace(PlaceOf(*memo.document(), cursor.anchor()), kept, cleaned.size());
    const LinePlace position =
        MapPlace(PlaceOf(*memo.document(), cursor.position()), kept, cleaned.size());
    // Lines do not wrap: the vertical scroll value is the line at the top of the view.
    const LinePlace top = MapPlace({memo.verticalScrollBar()->value(), 0}, kept, cleaned.size());
    const int horizontal = memo.horizontalScrollBar()->value();

    memo.setPlainText(cleaned.join(u'\n'));
    QTextCursor moved(memo.document());
    moved.setPosition(PositionOf(*memo.document(), anchor));
    moved.setPosition(PositionOf(*memo.document(), position), QTextCursor::KeepAnchor);
    memo.setTextCursor(moved);
    memo.verticalScrollBar()->setValue(static_cast<int>(top.line));
    memo.horizontalScrollBar()->setValue(horizontal);
}

namespace {

struct Appending {
    QPointer<QPlainTextEdit> memo;
    QStringList lines;
    qsizetype next = 0;
    std::function<void()> done;
};

void AppendStep(const std::shared_ptr<Appending>& appending) {
    QPlainTextEdit* const memo = appending->memo;
    if (memo == nullptr) {
        return;
    }
    const qsizetype count = std::min(kMemoLinesPerStep, appending->lines.size() - appending->next);
    if (count > 0) {
        QString text = appending->lines.mid(appending->next, count).join(u'\n');
        if (!memo->document()->isEmpty() || appending->next > 0) {
            text.prepend(u'\n');
        }
        QTextCursor cursor(memo->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
        appending->next += count;
    }
    if (appending->next < appending->lines.size()) {
        QTimer::singleShot(0, memo, [appending] { AppendStep(appending); });
        return;
    }
    memo->setUndoRedoEnabled(true);
    memo->setReadOnly(false);
    memo->moveCursor(QTextCursor::End);
    memo->moveCursor(QTextCursor::StartOfBlock);
    if (appending->done) {
        appending->done();
    }
}

}  // namespace

void AppendMemoLinesInSteps(QPlainTextEdit& memo, QStringList lines, std::function<void()> done) {
    memo.setReadOnly(true);
    // Each step would otherwise be kept for undo: a long list held twice.
    memo.setUndoRedoEnabled(false);
    AppendStep(std::make_shared<Appending>(
        Appending{QPointer<QPlainTextEdit>(&memo), std::move(lines), 0, std::move(done)}));
}

MemoHostListView::MemoHostListView(QPlainTextEdit& memo) : memo_(memo) {
    QObject::connect(memo_.document(), &QTextDocument::contentsChanged, &memo_,
                     [stale = stale_] { *stale = true; });
}

QStringList MemoHostListView::Lines() const {
    if (*stale_) {
        lines_ = MemoLines(memo_);
        *stale_ = false;
    }
    return lines_;
}

void MemoHostListView::ShowLines(const QStringList& lines) {
    SetMemoLines(memo_, lines, MemoView::FirstLine);
    Remember(lines);
}

void MemoHostListView::Remember(const QStringList& lines) {
    // The memo gives these lines back as they are, unless one holds a character that it turns
    // into a line break or a space: then it is read again.
    const auto changedByMemo = [](const QString& line) {
        return std::any_of(line.cbegin(), line.cend(), [](QChar c) {
            return c == u'\n' || c == u'\r' || c == QChar::LineSeparator ||
                   c == QChar::ParagraphSeparator || c == QChar::Nbsp;
        });
    };
    if (std::none_of(lines.cbegin(), lines.cend(), changedByMemo)) {
        lines_ = lines;
        *stale_ = false;
    }
}

void MemoHostListView::ShowCleaned(const QStringList& cleaned) {
    const QStringList before = Lines();
    if (before == cleaned) {
        return;
    }
    ShowCleanedMemoLines(memo_, before, cleaned);
    Remember(cleaned);
}

void MemoHostListView::AppendInSteps(const QStringList& lines, std::function<void()> done) {
    AppendMemoLinesInSteps(memo_, lines, std::move(done));
}

namespace {

class TypingWatch final : public QObject {
public:
    TypingWatch(QPlainTextEdit& memo, std::function<void()> typed)
        : QObject(&memo), typed_(std::move(typed)) {
        memo.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::KeyPress || type == QEvent::InputMethod) {
            typed_();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> typed_;
};

}  // namespace

void WatchTyping(QPlainTextEdit& memo, std::function<void()> typed) {
    new TypingWatch(memo, std::move(typed));
}
