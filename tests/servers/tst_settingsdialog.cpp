// The Settings dialog: shows the values in use and the file's problems beside them, checks the
// list server as it is typed, writes only what the player changed (in the file's own encoding,
// every comment kept), stays open when the file cannot be written, and reads the file again each
// time it is shown.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QStringEncoder>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "core/updatehostname.h"
#include "servers/settingsdialog.h"
#include "tests/support/testfiles.h"

// Drives a SettingsDialog over a settings file in a temporary directory and compares the fields,
// the labels and the file's bytes. A typical test writes the file, builds the dialog, sets fields
// found by object name, calls accept() and reads the file back. The order matters: the dialog
// reads the file when it is built and again when it is shown, so what a test writes in between
// counts as a change made elsewhere. init() removes the file before each test and data row, so a
// test that writes none starts from the defaults.
Q_DECLARE_METATYPE(SettingsPage)

namespace {

// Finds a child by object name and type. A missing field ends the run through qFatal, so callers
// use the result without a null check; QVERIFY would not do here, as it returns without a value.
// The dialog may be const and the field still be changed.
template <typename T>
T* Field(const QWidget& dialog, const char* name) {
    T* field = dialog.findChild<T*>(QString::fromLatin1(name));
    if (!field) {
        qFatal("no field %s", name);
    }
    return field;
}

// The label beside a value is named after its section and key, such as
// "SettingProblem:notify/scope". The joined bytes are a temporary that lives until the end of the
// full expression, long enough for Field to use the pointer.
QLabel* ProblemLabel(const QWidget& dialog, const char* sectionAndKey) {
    return Field<QLabel>(dialog, (QByteArray("SettingProblem:") + sectionAndKey).constData());
}

QPushButton* OkButton(const QWidget& dialog) {
    return dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
}

// FF FE is the byte order mark of little-endian UTF-16. It is put in front by hand because the
// encoder writes none unless asked to.
QByteArray Utf16(const QString& text) {
    QStringEncoder encode(QStringEncoder::Utf16LE);
    return QByteArray("\xFF\xFE") + QByteArray(encode(text));
}

}  // namespace

class TestSettingsDialog : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString Path() const { return dir_.filePath(QStringLiteral("qulnsettings.ini")); }

private slots:
    void init() { QFile::remove(Path()); }

    void showsTheValuesInUse() {
        // The values are spelled in several ways (yes, off, 1) and some have a comment behind
        // them; neither may end up in a field or count as a problem.
        WriteFile(Path(),
                  "[settings]\r\nupdatehost=lists.example:8080 ; ours\r\nannounce=yes\r\n"
                  "history=off\r\n"
                  "historydays=30\r\n[notify]\r\nenabled=1           ; 0: off (the default)\r\n"
                  "scope=all    ; or favourites\r\nplayers=2\r\naway=15\r\nquiet=0\r\n");
        const SettingsDialog dialog(Path());
        QCOMPARE(Field<QLineEdit>(dialog, "SettingsUpdateHost")->text(), "lists.example:8080");
        QVERIFY(Field<QCheckBox>(dialog, "SettingsAnnounce")->isChecked());
        QCOMPARE(Field<QCheckBox>(dialog, "SettingsAnnounce")->text(),
                 "&Announce my server to the community list");
        QVERIFY(!Field<QCheckBox>(dialog, "SettingsHistory")->isChecked());
        QCOMPARE(Field<QSpinBox>(dialog, "SettingsHistoryDays")->value(), 30);
        QVERIFY(Field<QCheckBox>(dialog, "NotifyEnabled")->isChecked());
        QCOMPARE(Field<QComboBox>(dialog, "NotifyScope")->currentIndex(), 1);
        QCOMPARE(Field<QSpinBox>(dialog, "NotifyPlayers")->value(), 2);
        QCOMPARE(Field<QSpinBox>(dialog, "NotifyAway")->value(), 15);
        // Zero is a value of its own for this key, not a missing or bad one.
        QCOMPARE(Field<QSpinBox>(dialog, "NotifyQuiet")->value(), 0);
        // Goes by the name's prefix, so the label of a key added later is checked too. The dialog
        // is not shown here, so isVisible() would be false for every label and prove nothing;
        // isHidden() tells whether the label itself was hidden.
        for (const QLabel* label : dialog.findChildren<QLabel*>()) {
            if (label->objectName().startsWith(QStringLiteral("SettingProblem:"))) {
                QVERIFY2(label->isHidden(), qPrintable(label->objectName()));
            }
        }
        QVERIFY(OkButton(dialog)->isEnabled());
    }

    // A value that cannot be used: the field shows the value in use, the problem is beside it.
    // (A label on the page behind is not visible, but not hidden either.)
    void showsTheProblemsBesideTheValues() {
        // Five bad values, each with its own fallback: no list server, 90 days, the first scope, 1
        // player and 10 minutes or whatever unit the field has. The key enabled is good and quiet
        // is absent, so neither may show a problem.
        WriteFile(Path(),
                  "[settings]\r\nupdatehost=a b c\r\nhistorydays=ninety\r\n[notify]\r\n"
                  "enabled=1\r\nscope=some\r\nplayers=-3\r\naway=<b>x</b>\r\n");
        const SettingsDialog dialog(Path());
        QCOMPARE(Field<QLineEdit>(dialog, "SettingsUpdateHost")->text(), QString());
        QCOMPARE(Field<QSpinBox>(dialog, "SettingsHistoryDays")->value(), 90);
        QCOMPARE(Field<QComboBox>(dialog, "NotifyScope")->currentIndex(), 0);
        QCOMPARE(Field<QSpinBox>(dialog, "NotifyPlayers")->value(), 1);
        QCOMPARE(Field<QSpinBox>(dialog, "NotifyAway")->value(), 10);
        const QList<std::pair<const char*, QString>> shown{
            {"settings/updatehost", "updatehost=\"a b c\""},
            {"settings/historydays", "historydays=\"ninety\""},
            {"notify/scope", "scope=\"some\""},
            {"notify/players", "players=\"-3\""},
            {"notify/away", "away=\"<b>x</b>\""},
        };
        for (const auto& [key, text] : shown) {
            const QLabel* label = ProblemLabel(dialog, key);
            QVERIFY2(!label->isHidden(), key);
            QVERIFY2(label->text().contains(text), qPrintable(label->text()));
            // As plain text, the <b>x</b> from the file is shown as typed; rich text would swallow
            // the tags and draw a bold x.
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }
        QVERIFY(ProblemLabel(dialog, "settings/updatehost")->text().contains("none is used"));
        QVERIFY(ProblemLabel(dialog, "settings/historydays")->text().contains("90 is used"));
        QVERIFY(ProblemLabel(dialog, "notify/enabled")->isHidden());
        QVERIFY(ProblemLabel(dialog, "notify/quiet")->isHidden());
    }

    // Once the player sets a field, the problem of the file's value there is gone.
    void settingAFieldSettlesItsProblem() {
        WriteFile(Path(), "[notify]\r\nplayers=-3\r\nscope=some\r\n");
        SettingsDialog dialog(Path());
        // The field shows 1 in place of the bad -3, so 2 is a real change. Setting 1 again would
        // not do, since a spin box signals only a value that differs.
        Field<QSpinBox>(dialog, "NotifyPlayers")->setValue(2);
        QVERIFY(ProblemLabel(dialog, "notify/players")->isHidden());
        QVERIFY(!ProblemLabel(dialog, "notify/scope")->isHidden());
    }

    void checksTheListServer_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("empty is none") << "" << true;
        QTest::newRow("blank is none") << "   " << true;
        QTest::newRow("host name") << "lists.example" << true;
        QTest::newRow("address and port") << "127.0.0.1:8080" << true;
        QTest::newRow("spaces inside") << "a b" << false;
        QTest::newRow("port 0") << "lists.example:0" << false;
        // The highest TCP port is 65535, so 70000 fails although it is a number.
        QTest::newRow("port too big") << "lists.example:70000" << false;
        QTest::newRow("a URL") << "http://lists.example/" << false;
    }

    void checksTheListServer() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        SettingsDialog dialog(Path());
        auto* host = Field<QLineEdit>(dialog, "SettingsUpdateHost");
        auto* why = Field<QLabel>(dialog, "SettingsUpdateHostError");
        host->setText(text);
        // The OK button and the reason go together: a text is either accepted with no reason
        // shown, or refused with one.
        QCOMPARE(OkButton(dialog)->isEnabled(), valid);
        QCOMPARE(why->isHidden(), valid);
        if (!valid) {
            // The label must carry the checker's own words for the trimmed text. If the checker
            // found no error, value_or gives an empty text, and the comparison fails instead of
            // reading an empty optional.
            QCOMPARE(why->text(), UpdateHostError(text.trimmed()).value_or(QString()));
            // Calling accept() goes past the disabled button, so the dialog has to refuse the text
            // itself; init() removed the file, so its absence shows that nothing was written.
            dialog.accept();  // as Enter would
            QVERIFY(!QFileInfo::exists(Path()));
        }
        // After a refused text a good one must clear the reason and enable OK again, without
        // reopening the dialog.
        host->setText(QStringLiteral("lists.example"));
        QVERIFY(OkButton(dialog)->isEnabled());
        QVERIFY(why->isHidden());
    }

    // A reason shown while the dialog is open gets the height its wrapped text needs.
    void aReasonShownWhileOpenIsNotSqueezed() {
        SettingsDialog dialog(Path());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        Field<QLineEdit>(dialog, "SettingsUpdateHost")->setText(QStringLiteral("lists example"));
        auto* why = Field<QLabel>(dialog, "SettingsUpdateHostError");
        QTRY_VERIFY(why->isVisible());
        // The layout follows the label's appearance through later events, so the height is polled.
        // heightForWidth gives the height the wrapped text needs at the label's present width.
        QTRY_VERIFY2(why->height() >= why->heightForWidth(why->width()),
                     qPrintable(QStringLiteral("%1 < %2")
                                    .arg(why->height())
                                    .arg(why->heightForWidth(why->width()))));
        dialog.reject();
    }

    // A UTF-16 file with comments and a section of another program comes back byte for byte,
    // but for the values changed.
    void writesOnlyTheChangedValuesInTheFilesEncoding() {
        // The file holds non-Latin text, blanks before comments, both comment signs, a foreign
        // section and no players key, so one comparison of bytes covers them all.
        const QString before = QStringLiteral(
            "; Quellin \u0441\u0435\u0440\u0432\u0435\u0440\r\n[settings]\r\nautocheck=0\r\n"
            "updatehost=old.example   ; ours\r\nhistorydays=30 # a month\r\n\r\n"
            "[window]\r\nleft=10\r\n\r\n[notify]\r\nenabled=0           ; 0: off (the default)\r\n"
            "scope=favourites    ; or \"all\"\r\naway=25\r\n");
        WriteFile(Path(), Utf16(before));
        SettingsDialog dialog(Path());
        Field<QLineEdit>(dialog, "SettingsUpdateHost")->setText(QStringLiteral("new.example:81"));
        Field<QSpinBox>(dialog, "SettingsHistoryDays")->setValue(7);
        Field<QCheckBox>(dialog, "NotifyEnabled")->setChecked(true);
        Field<QSpinBox>(dialog, "NotifyPlayers")->setValue(3);
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Three values are replaced between the equals sign and the blanks before the comment, so
        // historydays=30 becomes historydays=7 with " # a month" kept. The players key did not
        // exist, so its line is added at the end of [notify], after away=25.
        const QString after = QStringLiteral(
            "; Quellin \u0441\u0435\u0440\u0432\u0435\u0440\r\n[settings]\r\nautocheck=0\r\n"
            "updatehost=new.example:81   ; ours\r\nhistorydays=7 # a month\r\n\r\n"
            "[window]\r\nleft=10\r\n\r\n[notify]\r\nenabled=1           ; 0: off (the default)\r\n"
            "scope=favourites    ; or \"all\"\r\naway=25\r\nplayers=3\r\n");
        QCOMPARE(FileBytes(Path()), Utf16(after));
    }

    // Announcing is off until the player switches it on; the key is written only then, and
    // switching it off again keeps the line's comment.
    void announceIsOffUntilSwitchedOn() {
        {
            // The block destroys this dialog before the test replaces the file, so the second one
            // starts afresh.
            SettingsDialog dialog(Path());
            auto* announce = Field<QCheckBox>(dialog, "SettingsAnnounce");
            QVERIFY(!announce->isChecked());
            announce->setChecked(true);
            dialog.accept();
        }
        // With no file to begin with, one changed field makes a file of one section line and one
        // key line; fields left alone are not written out with their defaults.
        QCOMPARE(FileBytes(Path()), QByteArray("[settings]\r\nannounce=1\r\n"));
        WriteFile(Path(), "[settings]\r\nannounce = on   ; tell the list\r\n");
        SettingsDialog dialog(Path());
        auto* announce = Field<QCheckBox>(dialog, "SettingsAnnounce");
        QVERIFY(announce->isChecked());
        // Only "on" becomes 0. The blanks around the equals sign and the ones before the comment
        // are the player's own and stay.
        announce->setChecked(false);
        dialog.accept();
        QCOMPARE(FileBytes(Path()), QByteArray("[settings]\r\nannounce = 0   ; tell the list\r\n"));
    }

    void nothingChangedWritesNothingNew() {
        SettingsDialog dialog(Path());
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY2(!QFileInfo::exists(Path()), "closing unchanged must not make a file");
        // The spelling "yes" and the last line without a line break would both show a needless
        // rewrite, which might turn them into "1" or add "\r\n".
        const QByteArray before = "[settings]\r\nhistory = yes ; on\r\n[x]\r\ny=1";
        WriteFile(Path(), before);
        SettingsDialog again(Path());
        again.accept();
        QCOMPARE(FileBytes(Path()), before);
    }

    // What another part of the program wrote while the dialog was open stays.
    void keepsWhatChangedElsewhereMeanwhile() {
        WriteFile(Path(), "[settings]\r\nautocheck=1\r\n[notify]\r\nquiet=10\r\n");
        SettingsDialog dialog(Path());
        // Written after the dialog has read the file, so its quiet field still holds 10. Saving
        // has to start from the file as it is now and touch only away; writing every field would
        // put the 10 back over the 45.
        WriteFile(Path(), "[settings]\r\nautocheck=0\r\n[notify]\r\nquiet=45\r\n");
        Field<QSpinBox>(dialog, "NotifyAway")->setValue(20);
        dialog.accept();
        QCOMPARE(FileBytes(Path()),
                 QByteArray("[settings]\r\nautocheck=0\r\n[notify]\r\nquiet=45\r\naway=20\r\n"));
    }

    void aFileThatCannotBeWrittenIsSaidAndTheDialogStays() {
        // A directory where the file should be cannot be opened for writing by anyone, whereas
        // permission bits would not stop a test run as root.
        const QString folder = dir_.filePath(QStringLiteral("folder.ini"));
        QVERIFY(QDir().mkpath(folder));
        SettingsDialog dialog(folder);
        dialog.show();
        auto* error = Field<QLabel>(dialog, "SettingsWriteError");
        QVERIFY(!error->isVisible());
        // Without a change there would be nothing to write, and accept() would close the dialog
        // without meeting the error.
        Field<QSpinBox>(dialog, "SettingsHistoryDays")->setValue(12);
        dialog.accept();
        QVERIFY(dialog.isVisible());
        QVERIFY(error->isVisible());
        QVERIFY2(error->text().contains("Unable to write to " + QDir::toNativeSeparators(folder)),
                 qPrintable(error->text()));
        QCOMPARE(error->textFormat(), Qt::PlainText);
        // The failed write must not have replaced the directory with a file.
        QVERIFY(QFileInfo(folder).isDir());
        dialog.reject();
    }

    // Values set elsewhere while the dialog is closed are the ones it shows when opened again.
    void readsTheFileEachTimeItIsShown() {
        WriteFile(Path(), "[notify]\r\nenabled=0\r\n");
        SettingsDialog dialog(Path());
        // The dialog has already read enabled=0, so the values below can come only from the
        // reading done by show().
        WriteFile(Path(), "[notify]\r\nenabled=on\r\nplayers=4\r\n[settings]\r\nhistorydays=5\r\n");
        dialog.show();
        QVERIFY(Field<QCheckBox>(dialog, "NotifyEnabled")->isChecked());
        QCOMPARE(Field<QSpinBox>(dialog, "NotifyPlayers")->value(), 4);
        QCOMPARE(Field<QSpinBox>(dialog, "SettingsHistoryDays")->value(), 5);
        dialog.reject();
        // This file has no players key, so the second opening must go back to 1 and not keep the 4
        // from the first. Its bad scope must also bring up a problem label that was not needed
        // before.
        WriteFile(Path(), "[notify]\r\nenabled=0\r\nscope=nobody\r\n");
        dialog.show();
        QVERIFY(!Field<QCheckBox>(dialog, "NotifyEnabled")->isChecked());
        QCOMPARE(Field<QSpinBox>(dialog, "NotifyPlayers")->value(), 1);
        QVERIFY(!ProblemLabel(dialog, "notify/scope")->isHidden());
        dialog.reject();
    }

    void notificationDetailsWaitUntilSwitchedOn() {
        SettingsDialog dialog(Path());
        auto* enabled = Field<QCheckBox>(dialog, "NotifyEnabled");
        QVERIFY(!enabled->isChecked());
        // The fields are disabled as well as unused while notifications are off; the switch alone
        // enables them, without saving or reopening.
        for (const char* name : {"NotifyScope", "NotifyPlayers", "NotifyAway", "NotifyQuiet"}) {
            QVERIFY2(!Field<QWidget>(dialog, name)->isEnabled(), name);
        }
        enabled->setChecked(true);
        for (const char* name : {"NotifyScope", "NotifyPlayers", "NotifyAway", "NotifyQuiet"}) {
            QVERIFY2(Field<QWidget>(dialog, name)->isEnabled(), name);
        }
    }

    void showPage_data() {
        QTest::addColumn<SettingsPage>("page");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("focus");
        QTest::newRow("general") << SettingsPage::General << 0 << "SettingsUpdateHost";
        QTest::newRow("notifications") << SettingsPage::Notifications << 1 << "NotifyEnabled";
    }

    void showPage() {
        QFETCH(SettingsPage, page);
        QFETCH(int, index);
        QFETCH(QString, focus);
        SettingsDialog dialog(Path());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Goes to the other page first, so that the call under test has to change the page even
        // when the wanted one was already open.
        dialog.ShowPage(page == SettingsPage::General ? SettingsPage::Notifications
                                                      : SettingsPage::General);
        dialog.ShowPage(page);
        QCOMPARE(Field<QTabWidget>(dialog, "SettingsPages")->currentIndex(), index);
        // Focus comes only once the window is active, so it is polled. Until then focusWidget()
        // may be null, which is read as an empty name and simply fails that round.
        QTRY_COMPARE(
            QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(),
            focus);
        dialog.reject();
    }

    // Tab walks each page's fields in the order they are shown; every caption with an underlined
    // letter has a field to jump to, and no letter is taken twice on a page.
    void keyboard() {
        const SettingsDialog dialog(Path());
        // The names stand in the order in which the fields are shown; a field added to a page
        // belongs at its place in this list.
        const QList<QStringList> pages{
            {"SettingsUpdateHost", "SettingsAnnounce", "SettingsHistory", "SettingsHistoryDays"},
            {"NotifyEnabled", "NotifyScope", "NotifyPlayers", "NotifyAway", "NotifyQuiet"}};
        for (const QStringList& order : pages) {
            for (qsizetype i = 0; i + 1 < order.size(); ++i) {
                const QWidget* from = Field<QWidget>(dialog, qPrintable(order[i]));
                QWidget* next = from->nextInFocusChain();
                // The focus chain also runs through labels, containers and inner parts. Widgets
                // that take no focus, or pass it on to a proxy, are skipped, so what remains is
                // the next field. Each neighbouring pair is compared; what follows a page's last
                // field is not.
                while (next->focusPolicy() == Qt::NoFocus || next->focusProxy()) {
                    next = next->nextInFocusChain();
                }
                QCOMPARE(next->objectName(), order[i + 1]);
            }
        }
        const auto* tabs = Field<QTabWidget>(dialog, "SettingsPages");
        for (int page = 0; page < tabs->count(); ++page) {
            QStringList letters;
            // The captions of all tabs count on every page, because their letters work whichever
            // page is open.
            for (int tab = 0; tab < tabs->count(); ++tab) {
                letters << Mnemonic(tabs->tabText(tab));
            }
            for (const QLabel* label : tabs->widget(page)->findChildren<QLabel*>()) {
                QCOMPARE(label->textFormat(), Qt::PlainText);
                if (Mnemonic(label->text()).isEmpty()) {
                    continue;
                }
                // A label cannot take focus, so its letter works only through the buddy it jumps
                // to.
                QVERIFY2(label->buddy(), qPrintable(label->text()));
                letters << Mnemonic(label->text());
            }
            for (const QAbstractButton* box : tabs->widget(page)->findChildren<QCheckBox*>()) {
                letters << Mnemonic(box->text());
            }
            // Captions without a letter gave empty strings; left in, two of them would look like
            // one letter taken twice.
            letters.removeAll(QString());
            // The set keeps one of each letter, so a smaller size than the list's means a clash.
            const QSet<QString> unique(letters.begin(), letters.end());
            QCOMPARE(unique.size(), letters.size());
        }
    }

private:
    // Gives the letter after the first ampersand, in lower case because Alt with a letter ignores
    // case: "&Announce my server" gives "a". Without an ampersand, or with one at the very end,
    // the result is empty.
    static QString Mnemonic(const QString& text) {
        const qsizetype amp = text.indexOf(u'&');
        return amp >= 0 && amp + 1 < text.size() ? text.mid(amp + 1, 1).toLower() : QString();
    }
};

QTEST_MAIN(TestSettingsDialog)
#include "tst_settingsdialog.moc"
