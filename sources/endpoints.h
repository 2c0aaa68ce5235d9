// The two endpoints of the update host and what their bodies mean.
// Private to sources/: included by its own units and their tests only.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// The online host list: plain text, one host per line.
inline constexpr char kOnlineListPath[] = "/list.txt";
// The most the online list's body may hold; a longer list is refused whole.
inline constexpr qsizetype kMaxOnlineListBytes = 8 * 1024 * 1024;
// The newest version number: a bare integer (see version.h).
inline constexpr char kVersionPath[] = "/update.php";

// "http://" + host + path; `host` may carry ":port".
QString EndpointUrl(const QString& host, const QString& path);

// The lines that FetchOnlineList appends to HostList, in order: the body split at CR, LF and
// CR LF; a last line without a line end counts; blank lines are kept (the next scan's cleaning
// removes them); a NUL byte ends the text. Each becomes a line of its own in HostList.
QStringList OnlineListLines(QByteArrayView body);
