// The Settings dialog's two pages: their fields, labels and the rows that tell of the file's
// problems.
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include "servers/settingsdialog.h"

namespace {

// The text is shown literally, so a `<` or `&` in it is neither markup nor an underlined letter,
// and wrapping lets a long sentence grow downwards instead of widening the page.
QLabel* PlainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// A form row whose caption's underlined letter (Alt+letter) moves the focus to `field`.
void AddRow(QFormLayout* form, const QString& caption, QWidget* field) {
    // The label is made by hand so that its format can be set; Alt+letter works only through the
    // buddy set below.
    auto* label = new QLabel(caption, field->parentWidget());
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(field);
    form->addRow(label, field);
}

}  // namespace

// Adds an empty, hidden row for one key of the file and files its label in problemLabels_, where
// the text can be filled in later. Call it right after the field's own row, since rows appear in
// the order they are added.
void SettingsDialog::AddProblemRow(QFormLayout* form, const QString& section, const QString& key) {
    QLabel* label = PlainLabel(QString(), form->parentWidget());
    label->setObjectName(QStringLiteral("SettingProblem:%1/%2").arg(section, key));
    form->addRow(QString(), label);
    // Hiding the row rather than only the label also removes its spacing. The form must already
    // contain the label, so this follows addRow.
    form->setRowVisible(label, false);
    // The map key joins both names, for example "notify/away"; the same pair ends the object name.
    problemLabels_.insert(section + u'/' + key, label);
}

// Creates the fields and keeps them in members but puts no values into them. Every widget has a Qt
// parent under the dialog, which deletes them.
QWidget* SettingsDialog::BuildGeneralPage() {
    auto* page = new QWidget(this);

    auto* listBox = new QGroupBox(tr("Community list server"), page);
    updateHost_ = new QLineEdit(listBox);
    updateHost_->setObjectName(QStringLiteral("SettingsUpdateHost"));
    updateHost_->setPlaceholderText(tr("none"));
    // Longer text, typed, pasted or set by code, is cut to this length.
    updateHost_->setMaxLength(300);
    updateHostError_ = PlainLabel(QString(), listBox);
    updateHostError_->setObjectName(QStringLiteral("SettingsUpdateHostError"));
    // Giving the box to the constructor installs the form at once, so AddProblemRow finds its
    // parent through the form.
    auto* listForm = new QFormLayout(listBox);
    AddRow(listForm, tr("&List server (HOST[:PORT]):"), updateHost_);
    // Unlike the problem rows, this one is not hidden here, even while its text is empty.
    listForm->addRow(QString(), updateHostError_);
    AddProblemRow(listForm, QStringLiteral("settings"), QStringLiteral("updatehost"));
    listForm->addRow(PlainLabel(
        tr("It serves the online host list and the newest version number. Empty: none."), listBox));
    announce_ = new QCheckBox(tr("&Announce my server to the community list"), listBox);
    announce_->setObjectName(QStringLiteral("SettingsAnnounce"));
    listForm->addRow(announce_);
    AddProblemRow(listForm, QStringLiteral("settings"), QStringLiteral("announce"));
    listForm->addRow(PlainLabel(tr("When a game server answers on this computer (localhost in "
                                   "the host list), the list server is told after a scan, at "
                                   "most every 10 minutes; it checks the server itself before "
                                   "listing it."),
                                listBox));

    auto* historyBox = new QGroupBox(tr("History"), page);
    history_ = new QCheckBox(tr("&Record every pass on this computer"), historyBox);
    history_->setObjectName(QStringLiteral("SettingsHistory"));
    historyDays_ = new QSpinBox(historyBox);
    historyDays_->setObjectName(QStringLiteral("SettingsHistoryDays"));
    // The box clamps values set by code to this range too. Zero days cannot be chosen; the check
    // box above is what turns recording off.
    historyDays_->setRange(1, kMaxHistoryDays);
    historyDays_->setSuffix(tr(" days"));
    auto* historyForm = new QFormLayout(historyBox);
    historyForm->addRow(history_);
    AddProblemRow(historyForm, QStringLiteral("settings"), QStringLiteral("history"));
    AddRow(historyForm, tr("&Keep passes for:"), historyDays_);
    AddProblemRow(historyForm, QStringLiteral("settings"), QStringLiteral("historydays"));

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(listBox);
    layout->addWidget(historyBox);
    layout->addStretch();
    return page;
}

QWidget* SettingsDialog::BuildNotificationsPage() {
    auto* page = new QWidget(this);

    // The fields are created in the order of their rows, because Qt's default Tab order follows
    // creation.
    enabled_ = new QCheckBox(tr("&Tell me when someone is playing"), page);
    enabled_->setObjectName(QStringLiteral("NotifyEnabled"));

    scope_ = new QComboBox(page);
    scope_->setObjectName(QStringLiteral("NotifyScope"));
    // Each entry carries its enum value as data, so a choice can be identified without relying on
    // its position or translated text.
    scope_->addItem(tr("Favourites only"), int(NotifyScope::Favourites));
    scope_->addItem(tr("Every server"), int(NotifyScope::All));

    players_ = new QSpinBox(page);
    players_->setObjectName(QStringLiteral("NotifyPlayers"));
    players_->setRange(1, kMaxNotifyPlayers);

    away_ = new QSpinBox(page);
    away_->setObjectName(QStringLiteral("NotifyAway"));
    away_->setRange(1, kMaxNotifyMinutes);
    away_->setSuffix(tr(" min"));

    quiet_ = new QSpinBox(page);
    quiet_->setObjectName(QStringLiteral("NotifyQuiet"));
    // Zero is allowed here, whereas the two boxes above start at 1.
    quiet_->setRange(0, kMaxNotifyMinutes);
    quiet_->setSuffix(tr(" min"));

    auto* layout = new QVBoxLayout(page);
    auto* form = new QFormLayout;
    // The form has no widget of its own, so it joins the page's layout before any rows are added;
    // until then its parentWidget() is null, and AddProblemRow uses that as the label's parent.
    layout->addLayout(form);
    layout->addStretch();
    form->addRow(enabled_);
    AddProblemRow(form, QStringLiteral("notify"), QStringLiteral("enabled"));
    AddRow(form, tr("&Servers with players:"), scope_);
    AddProblemRow(form, QStringLiteral("notify"), QStringLiteral("scope"));
    AddRow(form, tr("&At least this many players:"), players_);
    AddProblemRow(form, QStringLiteral("notify"), QStringLiteral("players"));
    AddRow(form, tr("A favourite is &back after being away:"), away_);
    AddProblemRow(form, QStringLiteral("notify"), QStringLiteral("away"));
    AddRow(form, tr("At most one message per server &every:"), quiet_);
    AddProblemRow(form, QStringLiteral("notify"), QStringLiteral("quiet"));

    // toggled comes only when the state really changes, so setting the check box to the state it
    // already has does not run UpdateEnabled.
    connect(enabled_, &QCheckBox::toggled, this, &SettingsDialog::UpdateEnabled);
    return page;
}
