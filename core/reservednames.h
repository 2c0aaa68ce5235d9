// Names that the Internet's name system reserves and never resolves: they are answered here,
// without asking a name server, so that a placeholder in the host list never leaves the machine.
#pragma once

#include <QStringView>

// True for "invalid" and every name under it ("server1.invalid", "A.INVALID."), in any letter
// case, with or without a final dot. Such a name has no address: "not found" at once.
bool IsNeverResolvedName(QStringView host);

// True for every name under "localhost" ("game.localhost", "x.LOCALHOST."), which always means
// the machine itself (127.0.0.1). "localhost" itself is not included: it is a literal
// destination of its own.
bool IsLocalhostSubdomain(QStringView host);
