#include "tools/serverline.h"

#include <QString>
#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>
#include <string_view>

#include "core/displaytext.h"

namespace {

// Printable ASCII other than the backslash: a character that goes out as the one byte it is,
// with nothing to escape.
bool IsPlainAscii(QChar c) {
    const char16_t unicode = c.unicode();
    return unicode >= 0x20 && unicode < 0x7F && unicode != u'\\';
}

bool IsPlainAscii(const QString& text) {
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return IsPlainAscii(c); });
}

// A line written into a buffer of its own; each Put... is false when what it puts does not fit.
class LineBuffer {
public:
    bool PutText(const QString& plainAscii) {
        if (plainAscii.size() > Room()) {
            return false;
        }
        end_ = std::transform(plainAscii.cbegin(), plainAscii.cend(), end_,
                              [](QChar c) { return char(c.unicode()); });
        return true;
    }
    bool PutBytes(std::string_view ascii) {
        if (qsizetype(ascii.size()) > Room()) {
            return false;
        }
        end_ = std::copy(ascii.cbegin(), ascii.cend(), end_);
        return true;
    }
    bool PutNumber(qint64 value) {
        const auto [end, error] = std::to_chars(end_, bytes_.data() + bytes_.size(), value);
        if (error != std::errc()) {
            return false;
        }
        end_ = end;
        return true;
    }
    QByteArrayView Bytes() const { return QByteArrayView(bytes_.data(), end_ - bytes_.data()); }

private:
    qsizetype Room() const { return bytes_.data() + bytes_.size() - end_; }

    std::array<char, 256> bytes_;
    char* end_ = bytes_.data();
};

// The line in UTF-8, each text escaped; for texts with anything to escape or beyond ASCII.
void AppendEscapedLine(QByteArray& out, const ServerReply& reply, qint64 pingMs) {
    QString line = reply.Address;
    line += u'\t';
    line += EscapeControlCharacters(reply.ServerName);
    line += u'\t';
    line += EscapeControlCharacters(reply.GameMode);
    line += u'\t';
    line += EscapeControlCharacters(reply.Level);
    line += u'\t';
    line += QString::number(reply.Players);
    line += u'/';
    line += QString::number(reply.MaxPlayers);
    line += u'\t';
    line += QString::number(pingMs);
    line += QLatin1StringView(" ms\n");
    out += line.toUtf8();
}

}  // namespace

void AppendServerLine(QByteArray& out, const ServerReply& reply, qint64 pingMs) {
    // Most lines are plain ASCII, with nothing to escape: written into a buffer of their own and
    // appended in one piece.
    if (IsPlainAscii(reply.Address) && IsPlainAscii(reply.ServerName) &&
        IsPlainAscii(reply.GameMode) && IsPlainAscii(reply.Level)) {
        LineBuffer line;
        const bool fits =
            line.PutText(reply.Address) && line.PutBytes("\t") && line.PutText(reply.ServerName) &&
            line.PutBytes("\t") && line.PutText(reply.GameMode) && line.PutBytes("\t") &&
            line.PutText(reply.Level) && line.PutBytes("\t") && line.PutNumber(reply.Players) &&
            line.PutBytes("/") && line.PutNumber(reply.MaxPlayers) && line.PutBytes("\t") &&
            line.PutNumber(pingMs) && line.PutBytes(" ms\n");
        if (fits) {
            out += line.Bytes();
            return;
        }
    }
    AppendEscapedLine(out, reply, pingMs);
}
