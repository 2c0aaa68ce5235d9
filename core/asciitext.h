// Small helpers for ASCII text in byte form (settings values, HTTP bodies): the blanks around a
// value and the value of a hexadecimal digit, decided in one place.
#pragma once

#include <QByteArrayView>

// A space or a tab.
inline bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// `text` without the spaces and tabs at its start and end.
inline QByteArrayView TrimmedBlanks(QByteArrayView text) {
    while (!text.isEmpty() && IsBlank(text.front())) {
        text = text.sliced(1);
    }
    while (!text.isEmpty() && IsBlank(text.back())) {
        text.chop(1);
    }
    return text;
}

// The value of the hexadecimal digit `c` (0-9, a-f, A-F), or -1 when it is none.
inline int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}
