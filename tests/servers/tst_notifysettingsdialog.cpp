// The server window's "Notifications" dialog: shows what the file holds, writes what the player
// chose, and stays open when the file cannot be written.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "servers/notifysettingsdialog.h"

// Runs the dialog without a user: widgets are found by object name, set in code and confirmed by
// calling accept() directly. The results are then read back from disk, through ReadNotifySettings
// and as raw bytes, so the widgets' own state is not taken as proof of a write.
class TestNotifySettingsDialog : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString Path() const { return dir_.filePath(QStringLiteral("qulnsettings.ini")); }

private slots:
    void showsTheFileAndWritesTheChoice() {
        {
            // The inner block destroys the QFile, which flushes and closes it, before the dialog
            // reads the path.
            QFile file(Path());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[settings]\r\nplaysound=0\r\n[notify]\r\nenabled=0\r\naway=25\r\n");
        }
        NotifySettingsDialog dialog(Path());
        auto* enabled = dialog.findChild<QCheckBox*>(QStringLiteral("NotifyEnabled"));
        auto* scope = dialog.findChild<QComboBox*>(QStringLiteral("NotifyScope"));
        auto* away = dialog.findChild<QSpinBox*>(QStringLiteral("NotifyAway"));
        auto* players = dialog.findChild<QSpinBox*>(QStringLiteral("NotifyPlayers"));
        QVERIFY(enabled && scope && away && players);
        QVERIFY(!enabled->isChecked());
        QCOMPARE(away->value(), 25);
        // Off: the details wait until the feature is switched on.
        QVERIFY(!away->isEnabled());
        enabled->setChecked(true);
        QVERIFY(away->isEnabled());
        scope->setCurrentIndex(1);
        players->setValue(4);
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const NotifySettings written = ReadNotifySettings(Path());
        QVERIFY(written.enabled);
        QCOMPARE(written.scope, NotifyScope::All);
        QCOMPARE(written.playersThreshold, 4);
        // The test never touches this box, so the 25 read from the file has to survive the write.
        QCOMPARE(written.awayMinutes, 25);
        QFile file(Path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The foreign section and the CRLF line ends must come through unchanged, with only
        // enabled turned from 0 to 1.
        QVERIFY(file.readAll().startsWith("[settings]\r\nplaysound=0\r\n[notify]\r\nenabled=1"));
    }

    void aFileThatCannotBeWrittenKeepsTheDialogOpen() {
        // The settings "file" is a folder: it can be neither read nor replaced.
        const QString folder = dir_.filePath(QStringLiteral("folder.ini"));
        QVERIFY(QDir().mkpath(folder));
        NotifySettingsDialog dialog(folder);
        dialog.show();
        // Queued before accept(), because a modal message box would hold that call in its own
        // event loop; the callback runs there and closes the box.
        QTimer::singleShot(0, [] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->inherits("QMessageBox") && widget->isVisible()) {
                    widget->close();
                }
            }
        });
        dialog.accept();
        // QDialog::accept() hides a dialog, so one that was shown and is still visible was not
        // accepted.
        QVERIFY(dialog.isVisible());
        QVERIFY(QFileInfo(folder).isDir());
    }
};

QTEST_MAIN(TestNotifySettingsDialog)
#include "tst_notifysettingsdialog.moc"
