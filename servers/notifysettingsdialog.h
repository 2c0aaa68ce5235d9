// "Notifications": the Settings dialog opened at its Notifications page, under the name the server
// window's Ctrl+N has used. It edits the "[notify]" section as the Settings dialog does.
#pragma once

#include <QString>

#include "notify/notifysettings.h"
#include "servers/settingsdialog.h"

class NotifySettingsDialog : public SettingsDialog {
    Q_OBJECT

public:
    // Shows the settings read from the settings file at `settingsPath`, at the Notifications page.
    explicit NotifySettingsDialog(QString settingsPath, QWidget* parent = nullptr);

    // What the dialog's Notifications page shows now.
    NotifySettings Settings() const;
};
