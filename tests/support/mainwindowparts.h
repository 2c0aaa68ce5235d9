// Test fixture: the main window as the window tests make it, and its parts, found under their
// object names (header only: the window tests link the window library, the shared fixtures do
// not).
#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>

#include "scan/scanner.h"
#include "shell/newserveralert.h"
#include "shell/zerv_p.h"
#include "sources/webclient.h"
#include "tests/support/fakeplayer.h"
#include "tests/support/fakeresolver.h"

inline Scanner& Engine(const TForm1& window) {
    return *window.findChild<Scanner*>(QStringLiteral("ScanEngine"));
}

inline const WebClient& Web(const TForm1& window) {
    return *window.findChild<WebClient*>(QStringLiteral("WebClient"));
}

inline TForm2* Popup(const TForm1& window) {
    return window.findChild<NewServerAlert*>(QStringLiteral("NewServerAlert"))->Popup();
}

// The options every window test starts from: the command line "zerv", a resolver that answers
// without any name server, a tray, a short reply window, and a player that records every sound
// it is asked to play into `played` (which must outlive the window).
inline TForm1Options TestWindowOptions(QStringList& played) {
    using namespace std::chrono_literals;
    TForm1Options options;
    options.arguments = QStringList{QStringLiteral("zerv")};
    options.resolver = std::make_shared<FakeResolver>();
    options.scanTimings.replyWindow = 300ms;
    options.scanTimings.socketLinger = 200ms;
    options.makePlayer = [&played] { return std::make_unique<FakePlayer>(&played); };
    options.trayAvailable = true;
    return options;
}

// The control `name` of `window`; the test program stops when there is none.
template <typename T>
T* Find(const QWidget& window, const char* name) {
    auto* child = window.findChild<T*>(QString::fromLatin1(name));
    if (child == nullptr) {
        qFatal("no control %s", name);
    }
    return child;
}
