// The code page of the texts in a reply (server name, game mode, level): single bytes as the
// game's Windows machines write them. On Windows the system's ANSI code page; elsewhere
// Windows-1252, the ANSI code page of most players' machines.
// Private to scan/: included by its own units and their tests only.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The character shown for a byte the code page leaves undefined.
inline constexpr char16_t kUndefinedByteMark = u'\uFFFD';

// `bytes` decoded in the game's code page. A byte the code page leaves undefined (in
// Windows-1252 0x81, 0x8D, 0x8F, 0x90 and 0x9D) becomes kUndefinedByteMark; no C1 control
// character is ever returned. Other control characters are kept for the display rules to show.
QString DecodeGameText(QByteArrayView bytes);

// `text` encoded in the game's code page, for stand-in servers; a character the code page
// lacks becomes '?'. DecodeGameText gives back every character the code page has.
QByteArray EncodeGameText(QStringView text);
