#include "servers/settingsdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "core/displaytext.h"
#include "core/error.h"
#include "core/updatehostname.h"

namespace {

// How many characters of a value from the file a problem shows.
constexpr qsizetype kMaxShownValueChars = 60;

// Shows or hides the form row that holds `field`.
void SetRowVisible(QWidget* field, bool visible) {
    for (QFormLayout* form : field->parentWidget()->findChildren<QFormLayout*>()) {
        if (form->indexOf(field) >= 0) {
            form->setRowVisible(field, visible);
            return;
        }
    }
}

}  // namespace

SettingsDialog::SettingsDialog(QString settingsPath, QWidget* parent)
    : QDialog(parent), settingsPath_(std::move(settingsPath)) {
    setObjectName(QStringLiteral("SettingsDialog"));
    setWindowTitle(tr("Settings"));

    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("SettingsPages"));
    pages_->addTab(BuildGeneralPage(), tr("&General"));
    pages_->addTab(BuildNotificationsPage(), tr("&Notifications"));

    writeError_ = new QLabel(this);
    writeError_->setObjectName(QStringLiteral("SettingsWriteError"));
    writeError_->setTextFormat(Qt::PlainText);
    writeError_->setWordWrap(true);
    writeError_->hide();

    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons_, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_);
    layout->addWidget(writeError_);
    layout->addWidget(buttons_);

    setTabOrder(updateHost_, announce_);
    setTabOrder(announce_, history_);
    setTabOrder(history_, historyDays_);
    setTabOrder(enabled_, scope_);
    setTabOrder(scope_, players_);
    setTabOrder(players_, away_);
    setTabOrder(away_, quiet_);

    connect(updateHost_, &QLineEdit::textChanged, this, &SettingsDialog::CheckUpdateHost);
    // Once the player sets a field, what the file had there no longer matters.
    const auto settles = [this](const char* key) {
        return
            [this, key] { SetRowVisible(problemLabels_.value(QString::fromLatin1(key)), false); };
    };
    connect(updateHost_, &QLineEdit::textEdited, this, settles("settings/updatehost"));
    connect(announce_, &QCheckBox::toggled, this, settles("settings/announce"));
    connect(history_, &QCheckBox::toggled, this, settles("settings/history"));
    connect(historyDays_, &QSpinBox::valueChanged, this, settles("settings/historydays"));
    connect(enabled_, &QCheckBox::toggled, this, settles("notify/enabled"));
    connect(scope_, &QComboBox::currentIndexChanged, this, settles("notify/scope"));
    connect(players_, &QSpinBox::valueChanged, this, settles("notify/players"));
    connect(away_, &QSpinBox::valueChanged, this, settles("notify/away"));
    connect(quiet_, &QSpinBox::valueChanged, this, settles("notify/quiet"));
    Load();
}

void SettingsDialog::ShowPage(SettingsPage page) {
    const bool general = page == SettingsPage::General;
    pages_->setCurrentIndex(general ? 0 : 1);
    (general ? static_cast<QWidget*>(updateHost_) : static_cast<QWidget*>(enabled_))->setFocus();
}

SettingsValues SettingsDialog::Values() const {
    SettingsValues values;
    values.updateHost = updateHost_->text().trimmed();
    values.announce = announce_->isChecked();
    values.history.enabled = history_->isChecked();
    values.history.retentionDays = historyDays_->value();
    values.notify.enabled = enabled_->isChecked();
    values.notify.scope = static_cast<NotifyScope>(scope_->currentData().toInt());
    values.notify.playersThreshold = players_->value();
    values.notify.awayMinutes = away_->value();
    values.notify.quietMinutes = quiet_->value();
    return values;
}

void SettingsDialog::accept() {
    const SettingsValues values = Values();
    if (!values.updateHost.isEmpty() && UpdateHostError(values.updateHost)) {
        return;  // OK is disabled meanwhile; Enter in a field still lands here
    }
    // Nothing to write and no file: closing must not make an empty one. An existing file is
    // written back even unchanged, so a file that cannot be written is said at once.
    if (values != loaded_ || QFileInfo::exists(settingsPath_)) {
        try {
            SaveSettingsValues(settingsPath_, loaded_, values);
        } catch (const QuellinError& error) {
            writeError_->setText(
                tr("%1. Nothing was saved: press OK to try again, or Cancel to leave the "
                   "settings as they were.")
                    .arg(error.Message()));
            writeError_->show();
            FitHeight();
            return;
        }
    }
    QDialog::accept();
}

void SettingsDialog::showEvent(QShowEvent* event) {
    // Shown again after it was closed: the file may have changed meanwhile. (A spontaneous show
    // is the desktop restoring it, with the player's edits still in it.)
    if (!event->spontaneous()) {
        Load();
    }
    QDialog::showEvent(event);
}

void SettingsDialog::Load() {
    const LoadedSettings loaded = LoadSettingsValues(settingsPath_);
    loaded_ = loaded.values;
    const SettingsValues& values = loaded_;
    updateHost_->setText(values.updateHost);
    announce_->setChecked(values.announce);
    history_->setChecked(values.history.enabled);
    historyDays_->setValue(values.history.retentionDays);
    enabled_->setChecked(values.notify.enabled);
    scope_->setCurrentIndex(values.notify.scope == NotifyScope::All ? 1 : 0);
    players_->setValue(values.notify.playersThreshold);
    away_->setValue(std::max(1, values.notify.awayMinutes));
    quiet_->setValue(values.notify.quietMinutes);
    writeError_->hide();
    ShowProblems(loaded.problems);
    CheckUpdateHost();
    UpdateEnabled();
}

void SettingsDialog::ShowProblems(const SettingProblems& problems) {
    for (QLabel* label : std::as_const(problemLabels_)) {
        SetRowVisible(label, false);
    }
    for (const SettingProblem& problem : problems) {
        QLabel* label = problemLabels_.value(problem.section + u'/' + problem.key);
        if (!label) {
            continue;
        }
        const QString value =
            ShortenText(ShowControlCharacters(problem.value), kMaxShownValueChars);
        const QString used = problem.usedInstead.isEmpty() ? tr("none") : problem.usedInstead;
        label->setText(tr("The settings file has %1=\"%2\" here, which cannot be used; %3 is "
                          "used instead.")
                           .arg(problem.key, value, used));
        SetRowVisible(label, true);
    }
}

void SettingsDialog::CheckUpdateHost() {
    const QString host = updateHost_->text().trimmed();
    const std::optional<QString> error = host.isEmpty() ? std::nullopt : UpdateHostError(host);
    updateHostError_->setText(error.value_or(QString()));
    SetRowVisible(updateHostError_, error.has_value());
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(!error);
    FitHeight();
}

void SettingsDialog::FitHeight() {
    // A row shown while the dialog is open (a reason, a problem) must not be squeezed into the
    // height it had without it; its word-wrapped text needs the height its width calls for.
    // (Before the dialog is shown, its layout sizes it.)
    if (!isVisible()) {
        return;
    }
    layout()->activate();
    const int needed = layout()->totalHeightForWidth(width());
    if (needed > height()) {
        resize(width(), needed);
    }
}

void SettingsDialog::UpdateEnabled() {
    for (QWidget* field : {static_cast<QWidget*>(scope_), static_cast<QWidget*>(players_),
                           static_cast<QWidget*>(away_), static_cast<QWidget*>(quiet_)}) {
        field->setEnabled(enabled_->isChecked());
    }
}
