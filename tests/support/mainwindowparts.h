// Test fixture: the main window's parts, found under their object names (header only: the
// window tests link the window library, the shared fixtures do not).
#pragma once

#include <QString>

#include "newserveralert.h"
#include "scanner.h"
#include "webclient.h"
#include "zerv_p.h"

inline Scanner& Engine(const TForm1& window) {
    return *window.findChild<Scanner*>(QStringLiteral("ScanEngine"));
}

inline const WebClient& Web(const TForm1& window) {
    return *window.findChild<WebClient*>(QStringLiteral("WebClient"));
}

inline TForm2* Popup(const TForm1& window) {
    return window.findChild<NewServerAlert*>(QStringLiteral("NewServerAlert"))->Popup();
}
