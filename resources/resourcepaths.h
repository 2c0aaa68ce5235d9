// Paths of the files compiled into the program (Qt resources).
#pragma once

#include <QString>

// The default alert sound, copied to zerv.mp3 in the configuration folder at first start.
QString AlertSoundResource();
// The program icon at `size` × `size` pixels (16 or 32).
QString ProgramIconResource(int size);
// The host list a first start begins with, one host a line.
QString DefaultHostsResource();
// The name of the program's desktop entry without ".desktop" ("quellin"): the window is matched
// to resources/quellin.desktop by it.
QString DesktopFileName();
