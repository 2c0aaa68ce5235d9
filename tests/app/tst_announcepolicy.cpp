// When a game server on this computer is announced: after a pass that got a reply from this
// computer, only while the announcement is on, at most once per 10 minutes.
#include <QTest>
#include <vector>

#include "app/announcepolicy.h"
#include "scan/scanpass.h"

namespace {

constexpr quint32 kLocal = 0x7F000001u;       // 127.0.0.1
constexpr quint32 kLocalOther = 0x7F000101u;  // 127.0.1.1, a name of this computer on Debian
constexpr quint32 kRemote = 0xC0000201u;      // 192.0.2.1

// A pass begun at `beganUtc` that got replies from `answered` (and queried them).
ScanPass Pass(qint64 beganUtc, const std::vector<quint32>& answered) {
    ScanPass pass;
    pass.beganUtc = beganUtc;
    pass.hostsQueried = static_cast<int>(answered.size()) + 1;
    pass.queried = answered;
    pass.queried.push_back(kLocal + 0x100000u);  // queried, silent: 127.16.0.1
    for (const quint32 address : answered) {
        PassReply reply;
        reply.server.address = address;
        pass.replies.push_back(reply);
    }
    return pass;
}

// One step of a run: a pass, the setting at that pass, and whether it is announced.
struct Step {
    qint64 utc;
    std::vector<quint32> answered;
    bool enabled;
    bool announced;
};

}  // namespace

Q_DECLARE_METATYPE(std::vector<Step>)

class TestAnnouncePolicy : public QObject {
    Q_OBJECT

private slots:
    void passSawThisComputer_data() {
        QTest::addColumn<std::vector<quint32>>("answered");
        QTest::addColumn<bool>("saw");
        QTest::newRow("nobody answered") << std::vector<quint32>{} << false;
        QTest::newRow("127.0.0.1") << std::vector<quint32>{kLocal} << true;
        QTest::newRow("another loopback address") << std::vector<quint32>{kLocalOther} << true;
        QTest::newRow("127.255.255.254") << std::vector<quint32>{0x7FFFFFFEu} << true;
        QTest::newRow("only others") << std::vector<quint32>{kRemote, 0x80000001u} << false;
        QTest::newRow("126.255.255.255 is not loopback")
            << std::vector<quint32>{0x7EFFFFFFu} << false;
        QTest::newRow("128.0.0.1 is not loopback") << std::vector<quint32>{0x80000001u} << false;
        QTest::newRow("among others") << std::vector<quint32>{kRemote, kLocal} << true;
    }

    void passSawThisComputer() {
        QFETCH(std::vector<quint32>, answered);
        QFETCH(bool, saw);
        QCOMPARE(PassSawThisComputer(Pass(1000, answered)), saw);
        // Having been asked is not having answered.
        ScanPass asked = Pass(1000, {});
        asked.queried.push_back(kLocal);
        QVERIFY(!PassSawThisComputer(asked));
    }

    // Passes one after the other, each announced (and then counted) when the policy says so.
    void run_data() {
        QTest::addColumn<std::vector<Step>>("steps");
        const std::vector<quint32> here{kLocal};
        const std::vector<quint32> elsewhere{kRemote};
        QTest::newRow("off by default: never")
            << std::vector<Step>{{0, here, false, false}, {600, here, false, false}};
        QTest::newRow("first pass that saw it")
            << std::vector<Step>{{0, elsewhere, true, false}, {60, here, true, true}};
        QTest::newRow("once per 10 minutes") << std::vector<Step>{
            {0, here, true, true},   {60, here, true, false},  {599, here, true, false},
            {600, here, true, true}, {660, here, true, false}, {1200, here, true, true}};
        QTest::newRow("a pass without it in between does not count")
            << std::vector<Step>{{0, here, true, true},
                                 {300, elsewhere, true, false},
                                 {900, elsewhere, true, false},
                                 {960, here, true, true}};
        QTest::newRow("switched on later: at once")
            << std::vector<Step>{{0, here, false, false}, {60, here, true, true}};
        QTest::newRow("switched off: nothing, and the time goes on")
            << std::vector<Step>{{0, here, true, true},
                                 {600, here, false, false},
                                 {660, here, true, true},
                                 {720, here, true, false}};
        QTest::newRow("a clock set back starts anew")
            << std::vector<Step>{{10000, here, true, true},
                                 {9000, here, true, true},
                                 {9060, here, true, false},
                                 {9600, here, true, true}};
    }

    void run() {
        QFETCH(std::vector<Step>, steps);
        AnnouncePolicy policy;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const Step& step = steps[i];
            const bool announce =
                policy.ShouldAnnounce(Pass(step.utc, step.answered), step.enabled, step.utc);
            QVERIFY2(announce == step.announced, qPrintable(QStringLiteral("step %1").arg(i)));
            if (announce) {
                policy.Announced(step.utc);
            }
        }
    }

    // The interval is the policy's own when given.
    void anotherInterval() {
        AnnouncePolicy policy(std::chrono::seconds(30));
        const ScanPass pass = Pass(0, {kLocal});
        QVERIFY(policy.ShouldAnnounce(pass, true, 0));
        policy.Announced(0);
        QVERIFY(!policy.ShouldAnnounce(pass, true, 29));
        QVERIFY(policy.ShouldAnnounce(pass, true, 30));
        QCOMPARE(kAnnounceInterval, std::chrono::seconds(600));
    }
};

QTEST_MAIN(TestAnnouncePolicy)
#include "tst_announcepolicy.moc"
