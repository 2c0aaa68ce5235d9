/*
 * Opens the base settings dialog at its Notifications page and returns the notification part of
 * its current values.
 */
#include "servers/notifysettingsdialog.h"

NotifySettingsDialog::NotifySettingsDialog(QString settingsPath, QWidget* parent)
    : SettingsDialog(std::move(settingsPath), parent) {
    setObjectName(QStringLiteral("NotifySettingsDialog"));
    ShowPage(SettingsPage::Notifications);
}

NotifySettings NotifySettingsDialog::Settings() const {
    return Values().notify;
}
