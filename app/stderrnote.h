// Lines for whoever reads the program's standard error: what the program could not do where no
// box may ask anybody (a start in the tray, the system ending the program).
#pragma once

#include <QString>
#include <functional>

// Writes "Quellin: <line>" and a line break to standard error at once; line breaks inside `line`
// become spaces, so that each note is one line.
void WriteStderrNote(const QString& line);

// Another place for the notes in place of standard error (the text without the "Quellin: "
// prefix). Passing an empty function restores standard error.
using StderrSink = std::function<void(const QString& line)>;
void SetStderrSink(StderrSink sink);
