// ImportGameConfig: the server addresses that the game keeps in its own configuration file,
// User.ini. Only the reading is here; the file dialog and the appending to HostList belong to the
// window.
// Private to sources/: included by its own units, their tests and fuzz targets only.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

// The keyword a line must begin with, compared with case.
inline constexpr char kGameConfigKeyword[] = "sets address";

// The value one line of User.ini adds to HostList, or nothing:
//   1. every CR LF pair is removed from the line;
//   2. a line shorter than 12 characters, or whose first 12 characters are not "sets address"
//      (with case), adds nothing;
//   3. the 13th character is skipped whatever it is; the value lies between the first double
//      quote at or after the 14th character and the next double quote;
//   4. that value is added, also when it is empty.
// A matching line of 12 or 13 characters, and one with fewer than two double quotes from the 14th
// character on, adds nothing (such a line holds no value to take).
// Pure and total: any text, of any length, is accepted.
std::optional<QString> GameConfigAddressOfLine(QStringView line);

// The values to append to HostList, in file order, for the lines given (as SplitLines gives
// them).
QStringList GameConfigAddresses(const QStringList& lines);

// ImportGameConfig's reading: the file at `path` read as lines (CR, LF, CR LF; a NUL byte ends the
// text) and every value found, in file order. Throws FileError, and nothing is to be appended,
// when the file cannot be read ("Cannot open file \"<full path>\". <reason>") or breaks the host
// files' limits (more than kMaxHostFileBytes bytes or kMaxHostLines lines: "The file \"<full
// path>\" is too large to import ..."); a file over the byte limit is refused unread.
QStringList ReadGameConfigAddresses(const QString& path);
