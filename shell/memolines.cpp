#include "memolines.h"

#include <QPlainTextEdit>
#include <QTextCursor>

QStringList MemoLines(const QPlainTextEdit& memo) {
    const QString text = memo.toPlainText();
    if (text.isEmpty()) {
        return {};
    }
    return text.split(u'\n');
}

void SetMemoLines(QPlainTextEdit& memo, const QStringList& lines) {
    memo.setPlainText(lines.join(u'\n'));
    // The last line in view, read from its start.
    memo.moveCursor(QTextCursor::End);
    memo.moveCursor(QTextCursor::StartOfBlock);
}
