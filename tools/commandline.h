// --help and --version of the command-line tools, in the form help2man reads for their manual
// pages.
#pragma once

#include <QCommandLineParser>
#include <QString>

// The parser's help under the program's own `name` (not the path it was started by), followed
// by `epilogue` (the exit status, one code a line).
QString HelpText(const QCommandLineParser& parser, const QString& name, const QString& epilogue);

// "<name> (Quellin) <version>"
QString VersionText(const QString& name);

// A window program on Windows starts without a console: before it writes --help or --version,
// its standard output goes to the console of the command prompt that started it, when there is
// one. Does nothing elsewhere.
void WriteToParentConsole();
