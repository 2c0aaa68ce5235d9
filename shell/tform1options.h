// What the main window works with: the command line, the session's options, and the pieces
// that reach the system (the alert's player, the tray, the file dialog, the font).
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "app/session.h"
#include "shell/importchooser.h"

class AlertPlayer;

// What the window works with. The defaults are the real ones; each can be replaced by another that
// reaches outside differently.
struct TForm1Options {
    QStringList arguments;   // the command line, program first
    SessionOptions session;  // the resolver, the scan's timings, the HTTP time-outs, ...
    std::function<std::unique_ptr<AlertPlayer>()> makePlayer;  // null: the system's
    std::optional<bool> trayAvailable;  // unset: ask the system, each time it matters
    ChooseFileFunction chooseFile;      // null: the system's file dialog
    std::optional<QString> fontFamily;  // unset: InterfaceFontFamily()
};
