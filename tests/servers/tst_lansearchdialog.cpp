// "Search the LAN" in the server window: the dialog lists the servers a search finds as plain,
// short lines, hands the checked ones on, says when the LAN cannot be searched, and opens from
// the window by its button and by Ctrl+L. The servers are emulated on loopback addresses of their
// own (127.93.2.x), each a "network" whose query goes to its address.
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "core/ipv4.h"
#include "servers/lansearchdialog.h"
#include "servers/serverwindow.h"
#include "tools/emulator/serveremulator.h"

using namespace std::chrono_literals;

namespace {

LanNetwork LoopbackNetwork(const char* target) {
    return {ParseIPv4(QStringLiteral("127.93.2.100")).value(), 0xFFFFFF00,
            ParseIPv4(QString::fromLatin1(target)).value()};
}

std::unique_ptr<ServerEmulator> Server(const char* address, const QString& name) {
    auto server = std::make_unique<ServerEmulator>();
    server->SetContent({name, QStringLiteral("Dogfight"), QStringLiteral("Canyon"), 4, 8});
    if (!server->Listen(QHostAddress(QString::fromLatin1(address)))) {
        qWarning("cannot listen on %s: %s", address, qPrintable(server->ErrorText()));
        return nullptr;
    }
    return server;
}

}  // namespace

class TestLanSearchDialog : public QObject {
    Q_OBJECT

private slots:
    void listsTheServersAndHandsTheCheckedOnesOn() {
        // A name as long as the reply allows, with control characters in it.
        const QString longName = QStringLiteral("<b>Red</b>\x1b[31m Baron's very long name!!");
        auto plain = Server("127.93.2.1", QStringLiteral("Alpha"));
        auto odd = Server("127.93.2.2", longName);
        QVERIFY(plain && odd);
        QStringList handedOn;
        LanSearchDialogOptions options;
        options.wait = 300ms;
        options.networks = {LoopbackNetwork("127.93.2.1"), LoopbackNetwork("127.93.2.2")};
        options.addHosts = [&handedOn](const QStringList& addresses) {
            handedOn = addresses;
            return true;
        };
        LanSearchDialog dialog(options);
        QSignalSpy finished(&dialog, &LanSearchDialog::searchFinished);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* again = dialog.findChild<QPushButton*>(QStringLiteral("searchAgain"));
        auto* add = dialog.findChild<QPushButton*>(QStringLiteral("addToHostList"));
        QVERIFY(again && add);
        QVERIFY(dialog.IsSearching());
        QVERIFY(!again->isEnabled());
        QVERIFY(finished.wait(5000));

        auto* list = dialog.findChild<QListWidget*>(QStringLiteral("lanServers"));
        QVERIFY(list);
        QCOMPARE(list->count(), 2);
        QStringList lines;
        for (int row = 0; row < list->count(); ++row) {
            lines << list->item(row)->text();
            QCOMPARE(list->item(row)->checkState(), Qt::Checked);
        }
        lines.sort();
        QCOMPARE(lines.at(0), QStringLiteral("127.93.2.1    Alpha    (Dogfight, Canyon, 4/8)"));
        // The name shown as text, its control characters made visible, cut short.
        QVERIFY2(!lines.at(1).contains(QChar(0x1b)), qPrintable(lines.at(1)));
        QVERIFY2(lines.at(1).contains(QStringLiteral("<b>Red</b>\u241b[31m")),
                 qPrintable(lines.at(1)));
        QVERIFY2(!lines.at(1).contains(QStringLiteral("!!")), qPrintable(lines.at(1)));
        QVERIFY(again->isEnabled());
        QVERIFY(add->isEnabled());

        // The keyboard unchecks the odd one (Space on the current line); Add hands on the rest.
        list->setFocus();
        for (int row = 0; row < list->count(); ++row) {
            if (list->item(row)->text().contains(QStringLiteral("127.93.2.2"))) {
                list->setCurrentRow(row);
            }
        }
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(dialog.CheckedAddresses(), QStringList{QStringLiteral("127.93.2.1")});
        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(handedOn, QStringList{QStringLiteral("127.93.2.1")});
        auto* status = dialog.findChild<QLabel*>(QStringLiteral("lanStatus"));
        QVERIFY(status);
        QCOMPARE(status->textFormat(), Qt::PlainText);

        // Nothing checked: nothing to hand on.
        QTest::keyClick(list, Qt::Key_Up);
        list->setCurrentRow(0);
        for (int row = 0; row < list->count(); ++row) {
            list->item(row)->setCheckState(Qt::Unchecked);
        }
        QVERIFY(!add->isEnabled());
    }

    // No network to search: the dialog says so, and may search again.
    void aSearchThatCannotRunIsSaid() {
        LanSearchDialogOptions options;
        options.networks = std::vector<LanNetwork>{};
        options.addHosts = [](const QStringList&) { return true; };
        LanSearchDialog dialog(options);
        QSignalSpy finished(&dialog, &LanSearchDialog::searchFinished);
        QVERIFY(finished.wait(5000));
        auto* status = dialog.findChild<QLabel*>(QStringLiteral("lanStatus"));
        QVERIFY(status->text().contains(QStringLiteral("could not be searched")));
        QVERIFY(dialog.findChild<QPushButton*>(QStringLiteral("searchAgain"))->isEnabled());
        QVERIFY(!dialog.findChild<QPushButton*>(QStringLiteral("addToHostList"))->isEnabled());
    }

    // The window's button, reached by Tab after Settings, and Ctrl+L open one dialog.
    void theWindowOpensItByButtonAndKey() {
        QTemporaryDir dir;
        ServerWindowOptions options;
        options.databasePath = dir.filePath(QStringLiteral("history.sqlite"));
        options.settingsPath = dir.filePath(QStringLiteral("qulnsettings.ini"));
        options.lanSearch.networks = std::vector<LanNetwork>{};
        ServerWindow window(options);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto* button = window.findChild<QPushButton*>(QStringLiteral("searchLan"));
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("Search the &LAN\u2026"));
        auto* settings = window.findChild<QPushButton*>(QStringLiteral("settings"));
        QCOMPARE(settings->nextInFocusChain(), button);

        QTest::keyClick(&window, Qt::Key_L, Qt::ControlModifier);
        QTRY_COMPARE(window.findChildren<LanSearchDialog*>().size(), 1);
        LanSearchDialog* dialog = window.findChildren<LanSearchDialog*>().constFirst();
        QVERIFY(dialog->isVisible());
        // A second request brings the same dialog forward.
        window.SearchLan();
        QCOMPARE(window.findChildren<LanSearchDialog*>().size(), 1);
        dialog->reject();
        QTRY_COMPARE(window.findChildren<LanSearchDialog*>().size(), 0);
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(window.findChildren<LanSearchDialog*>().size(), 1);
    }
};

QTEST_MAIN(TestLanSearchDialog)
#include "tst_lansearchdialog.moc"
