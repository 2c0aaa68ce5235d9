#include "updatehost.h"

QString DefaultUpdateHost() { return QStringLiteral("quellin-updates.invalid"); }
