#include "scan/codepage.h"

#include <algorithm>
#include <array>

#ifdef Q_OS_WIN
#include <QStringDecoder>

#include <windows.h>
#endif

namespace {

// A C1 control character (U+0080..U+009F): no code page of the game maps a defined byte there.
bool IsC1Control(QChar c) {
    return c.unicode() >= 0x80 && c.unicode() <= 0x9F;
}

#ifndef Q_OS_WIN

// Windows-1252 is Latin-1 except for 0x80..0x9F, which hold these characters (0 where the code
// page leaves the byte undefined). QStringDecoder knows "windows-1252" only where Qt is built
// with ICU, and even there decodes the undefined bytes as C1 controls; the table is exact.
constexpr std::array<char16_t, 32> kHighControlRow = {
    u'\u20AC', 0,         u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', 0,         u'\u017D', 0,
    0,         u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', 0,         u'\u017E', u'\u0178',
};

QChar DecodeByte(unsigned char byte) {
    if (byte < 0x80 || byte > 0x9F) {
        return QChar(byte);
    }
    const char16_t mapped = kHighControlRow[byte - 0x80];
    return QChar(mapped != 0 ? mapped : kUndefinedByteMark);
}

char EncodeChar(QChar c) {
    const char16_t unicode = c.unicode();
    if (unicode < 0x100 && !IsC1Control(c)) {
        return static_cast<char>(unicode);
    }
    for (size_t i = 0; i < kHighControlRow.size(); ++i) {
        if (kHighControlRow[i] != 0 && kHighControlRow[i] == unicode) {
            return static_cast<char>(0x80 + i);
        }
    }
    return '?';
}

#endif

}  // namespace

QString DecodeGameText(QByteArrayView bytes) {
#ifdef Q_OS_WIN
    // The system converter is the ANSI code page (CP_ACP). A byte it does not define comes back
    // as a C1 control or as its own placeholder; the former is made visible here.
    QStringDecoder decoder(QStringDecoder::System);
    QString text = decoder(bytes);
    for (QChar& c : text) {
        if (IsC1Control(c)) {
            c = QChar(kUndefinedByteMark);
        }
    }
    return text;
#else
    // Without a byte of 0x80..0x9F the text is Latin-1 as it stands, converted in one go.
    const auto isHighControlRow = [](char byte) {
        const auto value = static_cast<unsigned char>(byte);
        return value >= 0x80 && value <= 0x9F;
    };
    if (std::none_of(bytes.begin(), bytes.end(), isHighControlRow)) {
        return QString::fromLatin1(bytes);
    }
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char byte : bytes) {
        *out++ = DecodeByte(static_cast<unsigned char>(byte));
    }
    return text;
#endif
}

QByteArray EncodeGameText(QStringView text) {
#ifdef Q_OS_WIN
    // The ANSI code page, without Windows' "best fit" (which would send U+03A9 as "O"): a
    // character the code page lacks goes out as '?'.
    if (text.isEmpty()) {
        return {};
    }
    const auto length = int(text.size());
    const auto* wide = reinterpret_cast<const wchar_t*>(text.utf16());
    const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, length, nullptr, 0,
                                         nullptr, nullptr);
    QByteArray bytes(size, Qt::Uninitialized);
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, length, bytes.data(), size, "?",
                        nullptr);
    return bytes;
#else
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        bytes[i] = EncodeChar(text[i]);
    }
    return bytes;
#endif
}
