#include "servers/notifysettingsdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QMessageBox>
#include <QSpinBox>
#include <QVBoxLayout>

#include "core/error.h"

NotifySettingsDialog::NotifySettingsDialog(QString settingsPath, QWidget* parent)
    : QDialog(parent), settingsPath_(std::move(settingsPath)) {
    setObjectName(QStringLiteral("NotifySettingsDialog"));
    setWindowTitle(tr("Notifications"));
    const NotifySettings settings = ReadNotifySettings(settingsPath_);

    enabled_ = new QCheckBox(tr("&Tell me when someone is playing"), this);
    enabled_->setObjectName(QStringLiteral("NotifyEnabled"));
    enabled_->setChecked(settings.enabled);

    scope_ = new QComboBox(this);
    scope_->setObjectName(QStringLiteral("NotifyScope"));
    scope_->addItem(tr("Favourites only"), int(NotifyScope::Favourites));
    scope_->addItem(tr("Every server"), int(NotifyScope::All));
    scope_->setCurrentIndex(settings.scope == NotifyScope::All ? 1 : 0);

    players_ = new QSpinBox(this);
    players_->setObjectName(QStringLiteral("NotifyPlayers"));
    players_->setRange(1, kMaxNotifyPlayers);
    players_->setValue(settings.playersThreshold);

    away_ = new QSpinBox(this);
    away_->setObjectName(QStringLiteral("NotifyAway"));
    away_->setRange(1, kMaxNotifyMinutes);
    away_->setSuffix(tr(" min"));
    away_->setValue(std::max(1, settings.awayMinutes));

    quiet_ = new QSpinBox(this);
    quiet_->setObjectName(QStringLiteral("NotifyQuiet"));
    quiet_->setRange(0, kMaxNotifyMinutes);
    quiet_->setSuffix(tr(" min"));
    quiet_->setValue(settings.quietMinutes);

    auto* form = new QFormLayout;
    form->addRow(tr("&Servers with players:"), scope_);
    form->addRow(tr("&At least this many players:"), players_);
    form->addRow(tr("A favourite is &back after being away:"), away_);
    form->addRow(tr("At most one message per server &every:"), quiet_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &NotifySettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &NotifySettingsDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(enabled_);
    layout->addLayout(form);
    layout->addWidget(buttons);

    connect(enabled_, &QCheckBox::toggled, this, &NotifySettingsDialog::UpdateEnabled);
    UpdateEnabled();
}

NotifySettings NotifySettingsDialog::Settings() const {
    NotifySettings settings;
    settings.enabled = enabled_->isChecked();
    settings.scope = static_cast<NotifyScope>(scope_->currentData().toInt());
    settings.playersThreshold = players_->value();
    settings.awayMinutes = away_->value();
    settings.quietMinutes = quiet_->value();
    return settings;
}

void NotifySettingsDialog::accept() {
    try {
        WriteNotifySettings(settingsPath_, Settings());
    } catch (const QuellinError& error) {
        QMessageBox box(QMessageBox::Critical, tr("Quellin"), error.Message(), QMessageBox::Ok,
                        this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return;
    }
    QDialog::accept();
}

void NotifySettingsDialog::UpdateEnabled() {
    for (QWidget* field : {static_cast<QWidget*>(scope_), static_cast<QWidget*>(players_),
                           static_cast<QWidget*>(away_), static_cast<QWidget*>(quiet_)}) {
        field->setEnabled(enabled_->isChecked());
    }
}
