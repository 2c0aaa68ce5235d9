// The notifications end to end: emulated servers change their players and a favourite goes
// away and comes back; a real scanner scans them, the history keeps each pass, and the watcher
// sends what it decides to a stand-in notification service on a private session bus, which
// records every Notify call.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <memory>

#include "core/ipv4.h"
#include "history/historyreader.h"
#include "history/historyrecorder.h"
#include "history/passrecord.h"
#include "notify/desktopnotifier.h"
#include "notify/notificationwatcher.h"
#include "notify/notifysettings.h"
#include "scan/scanner.h"
#include "tests/support/fakeresolver.h"
#include "tools/emulator/serveremulator.h"

using namespace std::chrono_literals;

namespace {

// Runs the whole notification chain against a private dbus-daemon and compares the Notify calls
// that arrive there. Control passes along signals: a recorded pass emits passRecorded, CheckPass
// decides about it, and notificationReady leads to Show, which talks to the bus. The recorder and
// the watcher meet in the database file, while the watcher takes its rules from the settings file.
// initTestCase has to prepare the bus before a test runs, and init and cleanup give each test a
// service with an empty call list.
const QString kServiceName = QStringLiteral("org.freedesktop.Notifications");
const QString kObjectPath = QStringLiteral("/org/freedesktop/Notifications");

// Holds the arguments that the tests compare; the replaced id, the hints and the timeout are
// dropped. Notify fills it by position, so the order of the members must match the list there.
struct NotifyCall {
    QString appName;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;
};

}  // namespace

// The desktop's notification service as far as Quellin uses it: Notify is recorded and answered
// with a new id.
class StandInNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // In order of arrival. The id answered for a call is its index plus one, which is how the
    // click at the end of the first test finds its notification.
    QList<NotifyCall> calls;

public slots:
    // D-Bus finds this slot by its name and argument types, so the unused parameters must stay:
    // together they make the signature susssasa{sv}i of the standard Notify method.
    uint Notify(const QString& appName, uint /*replacesId*/, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& /*hints*/, int /*timeout*/) {
        calls.append({appName, appIcon, summary, body, actions});
        // Taken after the append, so the first call is answered with 1 and the third with 3; 0 is
        // not a valid notification id.
        return uint(calls.size());
    }
    QStringList GetCapabilities() { return {QStringLiteral("body"), QStringLiteral("actions")}; }
};

class TestNotifyDbus : public QObject {
    Q_OBJECT

    QProcess bus_;
    // The daemon's own address, read from its output. Both connections, the service's and the
    // session bus of this process, are opened with it.
    QString busAddress_;
    // Set from StartService to StopService and null outside of that; the bus registration must end
    // before the object is destroyed.
    std::unique_ptr<StandInNotificationService> service_;
    QTemporaryDir dir_;

    QString DatabasePath() const { return dir_.filePath(QStringLiteral("history.sqlite")); }
    QString SettingsPath() const { return dir_.filePath(QStringLiteral("qulnsettings.ini")); }

    // Only looks up the connection that initTestCase opened under this name. It is separate from
    // sessionBus(), so a client there reaches the service through the daemon, as it would reach
    // another process.
    QDBusConnection ServiceBus() const {
        return QDBusConnection(QStringLiteral("stand-in notification service"));
    }

    void StartService() {
        service_ = std::make_unique<StandInNotificationService>();
        QDBusConnection bus = ServiceBus();
        // The object is registered before the name, so whoever sees the name appear finds the
        // object behind it. ExportAllSlots is needed because the slots are not marked as
        // scriptable.
        QVERIFY(bus.registerObject(kObjectPath, service_.get(), QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(kServiceName));
    }

    // Undoes StartService in reverse: the name goes first, then the object, and only then is the
    // service deleted.
    void StopService() {
        QDBusConnection bus = ServiceBus();
        bus.unregisterService(kServiceName);
        bus.unregisterObject(kObjectPath);
        service_.reset();
    }

    // With these values any server that rises from 0 to 1 player is an event. The two periods of
    // 10 minutes are what the minutes in the script are measured against.
    static void WriteSettings(const QString& path, bool enabled) {
        NotifySettings settings;
        settings.enabled = enabled;
        settings.scope = NotifyScope::All;
        settings.playersThreshold = 1;
        settings.awayMinutes = 10;
        settings.quietMinutes = 10;
        WriteNotifySettings(path, settings);
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) {
            // A skip in initTestCase skips the test functions of the whole class, not just this
            // one.
            QSKIP("dbus-daemon is not installed (Debian package dbus-daemon)");
        }
        // A bus of the test's own: nothing reaches the desktop of whoever runs the tests.
        bus_.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                            QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        QVERIFY(bus_.waitForStarted());
        // The address is written to standard output as one line; waiting for the full line keeps
        // readLine from returning a part of it.
        QTRY_VERIFY(bus_.canReadLine());
        busAddress_ = QString::fromUtf8(bus_.readLine()).trimmed();
        QVERIFY(!busAddress_.isEmpty());
        // Must come before the first use of sessionBus() in this process, because Qt opens that
        // connection once and keeps it.
        qputenv("DBUS_SESSION_BUS_ADDRESS", busAddress_.toUtf8());
        QVERIFY(QDBusConnection::connectToBus(busAddress_,
                                              QStringLiteral("stand-in notification service"))
                    .isConnected());
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    void cleanupTestCase() {
        QDBusConnection::disconnectFromBus(QStringLiteral("stand-in notification service"));
        // The daemon was started with --nofork, so bus_ is the daemon itself and killing it leaves
        // no process behind.
        bus_.kill();
        bus_.waitForFinished();
    }

    void init() { StartService(); }
    void cleanup() { StopService(); }

    void playersAndAFavouriteComingBack() {
        const quint32 friendAddress = *ParseIPv4(QStringLiteral("127.22.1.1"));
        const QStringList hosts{"127.22.1.1", "127.22.1.2", "127.22.1.3"};
        {
            // The favourite is stored before the first pass, otherwise that pass would not report
            // it as back. The block closes the reader before the recorder and the watcher are
            // created on the same file.
            HistoryReader reader(DatabasePath());
            reader.SetFavourite(friendAddress, true);
        }
        WriteSettings(SettingsPath(), true);

        ScanTimings timings;
        timings.replyWindow = 400ms;
        timings.socketLinger = 50ms;
        Scanner scanner(std::make_shared<FakeResolver>(), std::make_shared<SteadyClock>(), timings);
        // The script ends at minute 16, so starting an hour ago keeps each pass time in the past.
        const qint64 start = QDateTime::currentSecsSinceEpoch() - 3600;
        qint64 now = start;
        RecorderOptions options;
        options.databasePath = DatabasePath();
        // Captures now by reference: the loop sets the time of a pass by changing it, and it is
        // declared before the recorder so that it outlives it.
        options.clock = [&now] { return now; };
        HistoryRecorder recorder(scanner, options);
        NotificationWatcher watcher(DatabasePath(), SettingsPath());
        QStringList fallback;
        // Has to stay empty in this test: an entry would mean that a notification went to the
        // fallback instead of the service.
        DesktopNotifier notifier(
            [&fallback](const QString& summary, const QString&) { fallback << summary; });
        connect(&recorder, &HistoryRecorder::passRecorded, &watcher,
                &NotificationWatcher::CheckPass);
        connect(&watcher, &NotificationWatcher::notificationReady, &notifier,
                &DesktopNotifier::Show);
        // passChecked also comes for passes that lead to no notification, so the loop can wait for
        // it once per pass.
        QSignalSpy checked(&watcher, &NotificationWatcher::passChecked);
        QSignalSpy failed(&watcher, &NotificationWatcher::failed);
        QSignalSpy activated(&notifier, &DesktopNotifier::activated);

        // Each pass: minutes since the first, and the players of the friend's server (a name
        // with markup) and two others; -1: not answering.
        struct Pass {
            int minute;
            int friendPlayers;
            int other1;
            int other2;
            int expectedCalls;  // Notify calls so far
        };
        // The counts add up over the passes. At minute 3 the first other server rises from 0 to 2
        // again, but it was told at minute 1, only 2 minutes before. At minute 15 the favourite
        // was last seen at minute 1 and last told at minute 0, so both 10 minute periods are over.
        const std::vector<Pass> script{
            {0, 0, 0, 0, 1},   // the favourite is seen: back
            {1, 0, 2, 3, 2},   // two servers get players: one notification for both
            {2, -1, 0, 0, 2},  // players gone, the favourite away
            {3, -1, 2, 0, 2},  // players again within the quiet period: nothing
            {15, 0, 0, 0, 3},  // the favourite is back after 14 minutes
            {16, 0, 0, 0, 3},  // nothing new
        };
        const QString friendName = QStringLiteral("<b>Friends</b> & co");
        int passes = 0;
        for (const Pass& pass : script) {
            // Lives for one pass: the emulators are destroyed at the end of the iteration, which
            // frees their addresses for the next one.
            std::vector<std::unique_ptr<ServerEmulator>> servers;
            const int players[] = {pass.friendPlayers, pass.other1, pass.other2};
            for (int i = 0; i < 3; ++i) {
                // No emulator is started for -1, so the scan gets no answer from that address.
                if (players[i] < 0) {
                    continue;
                }
                auto server = std::make_unique<ServerEmulator>();
                server->SetContent({i == 0 ? friendName : QStringLiteral("Other %1").arg(i),
                                    QStringLiteral("DM"), QStringLiteral("Canyon"),
                                    quint8(players[i]), 8});
                QVERIFY2(server->Listen(QHostAddress(hosts[i])), qPrintable(server->ErrorText()));
                servers.push_back(std::move(server));
            }
            // Set before the scan starts, so the recorder stamps the pass with the minute from the
            // script.
            now = start + pass.minute * 60;
            // The previous pass may still hold its socket for the linger time; the next scan is
            // started once it is closed.
            QTRY_VERIFY(!scanner.IsSocketOpen());
            QVERIFY(scanner.RunScan(HostList(hosts)));
            ++passes;
            QTRY_COMPARE_WITH_TIMEOUT(checked.size(), passes, 10000);
            // A notification is on its way over the bus once the pass is checked.
            QTRY_COMPARE(service_->calls.size(), pass.expectedCalls);
            // QTRY_COMPARE returns at the first match. Where the count should not change, as at
            // minute 2, it would succeed before a surplus call had time to arrive, so the count is
            // compared again after a pause.
            QTest::qWait(100);
            QCOMPARE(service_->calls.size(), pass.expectedCalls);
        }
        QVERIFY(failed.isEmpty());
        QVERIFY(fallback.isEmpty());

        const QList<NotifyCall>& calls = service_->calls;
        QCOMPARE(calls[0].summary, QStringLiteral("A favourite server is back"));
        QCOMPARE(calls[1].summary, QStringLiteral("2 servers have players"));
        QCOMPARE(calls[1].body, QStringLiteral("Other 1 (127.22.1.2): 2/8 players\n"
                                               "Other 2 (127.22.1.3): 3/8 players"));
        QCOMPARE(calls[2].summary, QStringLiteral("A favourite server is back"));
        // The server's name arrives escaped: the service renders markup in bodies.
        QCOMPARE(calls[2].body,
                 QStringLiteral("&lt;b&gt;Friends&lt;/b&gt; &amp; co (127.22.1.1): 0/8 players, "
                                "back"));
        for (const NotifyCall& call : calls) {
            QCOMPARE(call.appIcon, QStringLiteral("quellin"));
            // "default" is the key of the action that a click on the notification itself invokes.
            QVERIFY(call.actions.contains(QStringLiteral("default")));
        }

        // A click on the last notification opens the favourite's server.
        QDBusMessage click =
            QDBusMessage::createSignal(kObjectPath, kServiceName, QStringLiteral("ActionInvoked"));
        // The size is 3 here, the id that the service answered for the last call. It must be sent
        // as uint, since the signal carries an unsigned id and the action key.
        click << uint(calls.size()) << QStringLiteral("default");
        // Sent from the connection that owns the service name, because a receiver that subscribed
        // by that name only gets signals from its owner.
        QVERIFY(ServiceBus().send(click));
        QTRY_COMPARE(activated.size(), 1);
        QCOMPARE(activated[0][0].value<quint32>(), friendAddress);
    }

    void nothingWhenSwitchedOff() {
        // A directory of its own, so the passes of the first test are not in this history.
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("history.sqlite"));
        const QString settings = dir.filePath(QStringLiteral("qulnsettings.ini"));
        WriteSettings(settings, false);
        HistoryRecorder recorder(RecorderOptions{db, 90, {}});
        NotificationWatcher watcher(db, settings);
        DesktopNotifier notifier({});
        connect(&recorder, &HistoryRecorder::passRecorded, &watcher,
                &NotificationWatcher::CheckPass);
        connect(&watcher, &NotificationWatcher::notificationReady, &notifier,
                &DesktopNotifier::Show);
        QSignalSpy checked(&watcher, &NotificationWatcher::passChecked);
        QSignalSpy writeFailed(&recorder, &HistoryRecorder::failed);
        QSignalSpy recorded(&recorder, &HistoryRecorder::passRecorded);
        // Two passes in which a server goes from 0 to 5 players.
        for (int players : {0, 5}) {
            PassRecord pass;
            // The player count doubles as the minute: the passes lie 5 minutes apart, the first an
            // hour ago. With notifications on, the rise from 0 to 5 would be an event.
            pass.time = QDateTime::currentSecsSinceEpoch() - 3600 + players * 60;
            pass.hostsQueried = 1;
            pass.sightings.push_back({0x7F160201, QStringLiteral("S"), QStringLiteral("DM"),
                                      QStringLiteral("Canyon"), players, 8, 5});
            recorder.Record(pass);
        }
        // Failed writes are counted too, so an error ends the wait at once and its text is printed
        // below instead of a bare timeout.
        QTRY_COMPARE(recorded.size() + writeFailed.size(), 2);
        QTRY_COMPARE(checked.size() + writeFailed.size(), 2);
        QVERIFY2(writeFailed.isEmpty(), qPrintable(writeFailed.value(0).value(0).toString()));
        // An absent call cannot be waited for, so a late one gets 200 ms to show up.
        QTest::qWait(200);
        QVERIFY(service_->calls.isEmpty());
    }

    void withoutTheServiceTheFallbackShowsIt() {
        // init has already started the service, so it must be taken down before Show is called.
        StopService();
        QStringList fallback;
        DesktopNotifier notifier([&fallback](const QString& summary, const QString& body) {
            fallback << summary + QLatin1Char('|') + body;
        });
        Notification notification;
        notification.summary = QStringLiteral("A server has players");
        notification.body = QStringLiteral("<i>S</i> (127.0.0.1): 1/8 players");
        notifier.Show(notification);
        // The plain text goes to the tray, which shows no markup.
        QTRY_COMPARE(fallback,
                     QStringList{"A server has players|<i>S</i> (127.0.0.1): 1/8 players"});
        // cleanup stops the service after each test, so it is put back here to keep start and stop
        // in pairs.
        StartService();
    }
};

// A QCoreApplication is enough: the signals and D-Bus need an event loop but no display.
QTEST_GUILESS_MAIN(TestNotifyDbus)
#include "tst_notify_dbus.moc"
