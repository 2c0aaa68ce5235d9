#include "shell/hostbox.h"

#include <QPlainTextEdit>
#include <QPointer>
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

void MemoHostListView::AppendInSteps(const QStringList& lines, std::function<void()> done) {
    AppendMemoLinesInSteps(memo_, lines, std::move(done));
}
