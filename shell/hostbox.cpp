#include "hostbox.h"

#include <QPlainTextEdit>
#include <QTextCursor>

QStringList MemoLines(const QPlainTextEdit& memo) {
    const QString text = memo.toPlainText();
    if (text.isEmpty()) {
        return {};
    }
    return text.split(u'\n');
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
