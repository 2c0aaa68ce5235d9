// The program icon, 16 × 16 and 32 × 32: window, tray and task bar.
#pragma once

#include <QIcon>

QIcon ProgramIcon();
