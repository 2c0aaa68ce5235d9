// On Windows a notification is the tray icon's balloon: the real "windows" platform under a
// desktop with a tray (Wine's, on a virtual display), the notifier of the program wired to the
// tray as the program wires it, and the balloon found among the desktop's windows with the
// notification's text in it.
#include <QApplication>
#include <QDeadlineTimer>
#include <QSystemTrayIcon>
#include <QTest>

#include <windows.h>

#include <commctrl.h>

#include "notify/desktopnotifier.h"
#include "notify/notifyevents.h"
#include "shell/traydock.h"
#include "ui/programicon.h"

namespace {

constexpr int kWaitMs = 20000;

// The texts of the shown balloon tool tips of the desktop (their windows belong to the tray's
// process, so their text is asked for with a message).
QStringList BalloonTexts() {
    QStringList texts;
    EnumWindows(
        [](HWND window, LPARAM found) -> BOOL {
            wchar_t className[64] = {};
            GetClassNameW(window, className, 64);
            if (QString::fromWCharArray(className).compare(QStringLiteral("tooltips_class32"),
                                                           Qt::CaseInsensitive) != 0 ||
                !IsWindowVisible(window) ||
                (GetWindowLongW(window, GWL_STYLE) & TTS_BALLOON) == 0) {
                return TRUE;
            }
            wchar_t text[512] = {};
            DWORD_PTR copied = 0;
            SendMessageTimeoutW(window, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text),
                                SMTO_ABORTIFHUNG, 2000, &copied);
            reinterpret_cast<QStringList*>(found)->append(QString::fromWCharArray(text));
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&texts));
    return texts;
}

}  // namespace

class TestTrayMessageWindows : public QObject {
    Q_OBJECT

private slots:
    void aNotificationIsTheTrayBalloon() {
        QDeadlineTimer trayDeadline(kWaitMs);
        while (!QSystemTrayIcon::isSystemTrayAvailable() && !trayDeadline.hasExpired()) {
            QTest::qWait(200);
        }
        QVERIFY2(QSystemTrayIcon::isSystemTrayAvailable(), "the desktop shows no tray");
        QSystemTrayIcon tray(ProgramIcon());
        tray.show();
        QVERIFY(QSystemTrayIcon::supportsMessages());
        QVERIFY(BalloonTexts().isEmpty());

        DesktopNotifier notifier(TrayMessage(&tray));
        Notification notification;
        notification.summary = QStringLiteral("Quellin: a server has players");
        notification.body = QStringLiteral("<b>Alpha</b> (127.0.0.1): 3/8 players");
        notification.address = 0x7F000001;
        notification.serverCount = 1;
        notifier.Show(notification);

        // The tray shows a balloon a moment later; its text is the body as it stands (a
        // balloon shows no markup, so nothing is escaped).
        QTRY_VERIFY_WITH_TIMEOUT(
            BalloonTexts().join(u'\n').contains(QStringLiteral("<b>Alpha</b> (127.0.0.1)")),
            kWaitMs);
    }

    void noBalloonOnceTheIconIsHidden() {
        QSystemTrayIcon tray(ProgramIcon());
        DesktopNotifier notifier(TrayMessage(&tray));
        Notification notification;
        notification.summary = QStringLiteral("Quellin: a server is back");
        notification.body = QStringLiteral("Bravo (127.0.0.2)");
        notifier.Show(notification);
        QTest::qWait(3000);
        QVERIFY(!BalloonTexts().join(u'\n').contains(QStringLiteral("Bravo")));
    }
};

int main(int argc, char* argv[]) {
    // The real platform, not the offscreen one the other tests use: the tray is the desktop's.
    qputenv("QT_QPA_PLATFORM", "windows");
    QApplication app(argc, argv);
    TestTrayMessageWindows test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_traymessage_windows.moc"
