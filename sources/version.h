// The version check: the number the version endpoint answers, and whether it is newer
// than this program.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include "core/error.h"
#include "sources/programversion.h"

// The number the version endpoint is compared with, made from a version major.minor.patch as
// major * 100 + minor * 10 + patch: 1.0.3 is 103. Minor and patch are single digits, so no two
// versions share a number.
constexpr qint32 ProgramVersionNumber(int major, int minor, int patch) {
    return major * 100 + minor * 10 + patch;
}

static_assert(kProgramVersionMinor >= 0 && kProgramVersionMinor <= 9 && kProgramVersionPatch >= 0 &&
                  kProgramVersionPatch <= 9,
              "the version number holds one digit each for minor and patch");

// The program's own version number, from the project's version.
inline constexpr qint32 ProgramVersion =
    ProgramVersionNumber(kProgramVersionMajor, kProgramVersionMinor, kProgramVersionPatch);

// The text shown when a newer version exists (spelled as the program has always spelled it).
inline constexpr char kNewVersionMessageText[] =
    "A new version is avaible. Visit the forum for more details.";
QString NewVersionMessage();

// The longest version body that is read at all; a longer one is not a number.
inline constexpr qsizetype kMaxVersionBodyBytes = 4 * 1024;

// A version body that is not an integer. Message: "'<body>' is not a valid integer value", the
// body's bytes taken as Latin-1 and shortened to what a message box shows (ShortenText).
class InvalidIntegerError : public QuellinError {
public:
    using QuellinError::QuellinError;
};

// "'<text>' is not a valid integer value"
QString InvalidIntegerMessage(const QString& text);

// Converts the whole body to an integer:
//   - spaces (0x20 only) may lead;
//   - then an optional "+" or "-";
//   - then either decimal digits, a 32-bit signed value (beyond -2147483648..2147483647 is an
//     error), or a hexadecimal number introduced by "$", "x", "X" or "0x" with 1 to 8 hexadecimal
//     digits (taken as 32 bits, so "$FFFFFFFF" is -1; a "-" negates that);
//   - nothing but white space (space, tab, CR, LF) may follow the last digit, as an editor
//     ends the file with a line break;
//   - the body is at most kMaxVersionBodyBytes long.
// Throws InvalidIntegerError otherwise. Pure and total: any bytes are accepted.
qint32 ParseVersionNumber(QByteArrayView body);

// Whether `version` is newer than ProgramVersion (greater than 103).
bool IsNewerVersion(qint32 version);
