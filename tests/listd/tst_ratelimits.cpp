// How often a source may announce and how many hosts, with the clock given by the test.
#include <QTest>

#include "listd/ratelimits.h"

namespace {
constexpr qint64 kHour = 3600 * 1000;
}

class TestRateLimits : public QObject {
    Q_OBJECT

private slots:
    void announcementsPerHourPerSource() {
        RateLimits limits(3, 100);
        const qint64 start = 1000 * kHour;
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(limits.Admit(1, QStringLiteral("h"), start + i), RateVerdict::Admitted);
        }
        QCOMPARE(limits.Admit(1, QStringLiteral("h"), start + 10),
                 RateVerdict::TooManyAnnouncements);
        // Another source has its own count.
        QCOMPARE(limits.Admit(2, QStringLiteral("h"), start + 10), RateVerdict::Admitted);
        // Refused ones do not hold the way once the hour of the first has passed.
        QCOMPARE(limits.Admit(1, QStringLiteral("h"), start + kHour - 1),
                 RateVerdict::TooManyAnnouncements);
        QCOMPARE(limits.Admit(1, QStringLiteral("h"), start + kHour), RateVerdict::Admitted);
        // The second one's hour has passed too; then the hour is full again.
        QCOMPARE(limits.Admit(1, QStringLiteral("h"), start + kHour + 1), RateVerdict::Admitted);
        QCOMPARE(limits.Admit(1, QStringLiteral("h"), start + kHour + 1),
                 RateVerdict::TooManyAnnouncements);
    }

    void hostsPerSourcePerDay() {
        RateLimits limits(1000, 2);
        const qint64 start = 1000 * kHour;
        QCOMPARE(limits.Admit(1, QStringLiteral("a:1"), start), RateVerdict::Admitted);
        QCOMPARE(limits.Admit(1, QStringLiteral("b:1"), start), RateVerdict::Admitted);
        QCOMPARE(limits.Admit(1, QStringLiteral("c:1"), start), RateVerdict::TooManyHosts);
        QCOMPARE(limits.Admit(1, QStringLiteral("a:1"), start + 1), RateVerdict::Admitted);
        QCOMPARE(limits.Admit(2, QStringLiteral("c:1"), start + 1), RateVerdict::Admitted);
        QCOMPARE(limits.Admit(1, QStringLiteral("c:1"), start + 24 * kHour), RateVerdict::Admitted);
    }

    void theTableOfSourcesIsBounded() {
        RateLimits limits(1, 1);
        const qint64 start = 1000 * kHour;
        for (quint32 source = 0; source < kMaxTrackedSources; ++source) {
            limits.Admit(source, QStringLiteral("h"), start);
        }
        QCOMPARE(limits.Admit(quint32(kMaxTrackedSources), QStringLiteral("h"), start + 1),
                 RateVerdict::TooManySources);
        // A day later the idle ones are forgotten.
        QCOMPARE(limits.Admit(quint32(kMaxTrackedSources), QStringLiteral("h"), start + 24 * kHour),
                 RateVerdict::Admitted);
    }
};

QTEST_GUILESS_MAIN(TestRateLimits)
#include "tst_ratelimits.moc"
