// The host box (the memo Memo1): the host list as the window shows it, one host a line.
#pragma once

#include <QStringList>

class QPlainTextEdit;

// The memo's lines; an empty memo has none.
QStringList MemoLines(const QPlainTextEdit& memo);
// Where the memo's view and cursor go after it was filled.
enum class MemoView { FirstLine, LastLine };

// Shows `lines` in the memo, one a line, with the cursor at the start of the first line or of
// the last line (where hosts were just added).
void SetMemoLines(QPlainTextEdit& memo, const QStringList& lines,
                  MemoView view = MemoView::LastLine);
