// A game server as the list server knows it: its IPv4 address and UDP port.
#pragma once

#include <QtGlobal>
#include <compare>

struct HostKey {
    quint32 Address = 0;  // host byte order
    quint16 Port = 0;
    auto operator<=>(const HostKey&) const = default;
};
