// The body of POST /announce: an HTML form (application/x-www-form-urlencoded) with one field
// `host`, whose value is an IPv4 address or a host name, either with ":PORT" after it, or
// nothing: then the host is the address the announcement comes from (Quellin announces its own
// server so, as it cannot know by which address the community reaches it).
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <variant>

// The longest host name (DNS: 253 characters).
inline constexpr qsizetype kMaxAnnouncedNameChars = 253;

// An announced host, checked for form only (no look-up, no address policy).
struct AnnouncedHost {
    std::optional<quint32> IPv4;  // the address when the value was one, host byte order
    QString Name;                 // the lower-case host name (letters, digits, - and .)
    quint16 Port = 0;             // the game's port when none was given
    bool Sender = false;  // the value was empty: the host is the announcement's source address
};

// Why a body is not an announcement, in one line of the program's own words (never the body's).
struct AnnounceFormError {
    QString Reason;
};

// Reads `body`: fields separated by "&", each "name=value" with "+" and %XX escapes. Exactly
// one field must be named `host`; other fields are ignored. Its value, after unescaping, is
// empty (the sender, on the game's port), or "a.b.c.d", "a.b.c.d:PORT", "NAME" or "NAME:PORT"
// with PORT 1-65535 and NAME made of labels
// of letters, digits and inner hyphens (at most 63 characters each) separated by dots, at most
// kMaxAnnouncedNameChars long, and not all digits and dots. Pure and total: any bytes give an
// answer.
std::variant<AnnouncedHost, AnnounceFormError> ParseAnnounceForm(QByteArrayView body);
