#include "tools/serverline.h"

#include <QString>
#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include "core/displaytext.h"

namespace {

// Printable ASCII other than the backslash: a character that goes out as the one byte it is,
// with nothing to escape.
bool IsPlainAscii(char16_t c) {
    return c >= 0x20 && c < 0x7F && c != u'\\';
}

// A line written into a buffer of its own; each Put... is false when what it puts does not fit,
// PutText also when the text has a character that is not plain ASCII.
class LineBuffer {
public:
    bool PutText(const QString& text) {
        if (text.size() > Room()) {
            return false;
        }
        char* out = end_;
        for (const QChar c : text) {
            if (!IsPlainAscii(c.unicode())) {
                return false;
            }
            *out++ = char(c.unicode());
        }
        end_ = out;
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
    LineBuffer line;
    if (line.PutText(reply.Address) && line.PutBytes("\t") && line.PutText(reply.ServerName) &&
        line.PutBytes("\t") && line.PutText(reply.GameMode) && line.PutBytes("\t") &&
        line.PutText(reply.Level) && line.PutBytes("\t") && line.PutNumber(reply.Players) &&
        line.PutBytes("/") && line.PutNumber(reply.MaxPlayers) && line.PutBytes("\t") &&
        line.PutNumber(pingMs) && line.PutBytes(" ms\n")) {
        out += line.Bytes();
        return;
    }
    AppendEscapedLine(out, reply, pingMs);
}
