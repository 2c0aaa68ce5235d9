// The host list as the memo shows it: one host a line.
#pragma once

#include <QStringList>

class QPlainTextEdit;

// The memo's lines; an empty memo has none.
QStringList MemoLines(const QPlainTextEdit& memo);
// Shows `lines` in the memo, one a line, and puts the cursor at the start of the last line.
void SetMemoLines(QPlainTextEdit& memo, const QStringList& lines);
