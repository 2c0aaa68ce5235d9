// The host list controller without a window: the list of a first start, the limit of the list,
// one addition at a time, and a saved list that cannot be read is never written over.
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <functional>

#include "app/hostlistcontroller.h"
#include "core/textfile.h"
#include "scan/hostlist.h"
#include "shell/hostbox.h"
#include "sources/hostsources.h"
#include "sources/webclient.h"
#include "tests/support/testfiles.h"

namespace {

// The host box as lines in memory; an addition finishes when the test says so.
class FakeHostListView final : public HostListView {
public:
    QStringList Lines() const override { return lines; }
    void ShowLines(const QStringList& shown) override { lines = shown; }
    void AppendInSteps(const QStringList& added, std::function<void()> done) override {
        lines += added;
        pendingDone = std::move(done);
    }
    void FinishAppending() {
        auto done = std::exchange(pendingDone, {});
        if (done) {
            done();
        }
    }

    QStringList lines;
    std::function<void()> pendingDone;
};

QStringList Hosts(qsizetype count) {
    QStringList lines;
    lines.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        lines.append(QStringLiteral("h%1").arg(i));
    }
    return lines;
}

}  // namespace

class TestHostListController : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    FakeHostListView view_;
    WebClient web_{dir_.filePath(QStringLiteral("qulnsettings.ini"))};
    HostSources sources_{web_};

    QString SavedPath() const { return dir_.filePath(QStringLiteral("savedips.ini")); }

private slots:
    void init() {
        view_ = {};
        QFile::remove(SavedPath());
    }

    void theFirstStartListNamesOnlyLocalhostAndPlaceholders() {
        const QStringList lines = HostListController::DefaultLines();
        QVERIFY(lines.size() > 1);
        QCOMPARE(lines.first(), QStringLiteral("localhost"));
        for (const QString& line : lines.mid(1)) {
            QVERIFY2(line.endsWith(QStringLiteral(".invalid")), qPrintable(line));
        }
    }

    // The list holds at most kMaxHostLines lines: exactly that many is taken, one more is
    // refused whole.
    void theLimitHoldsAtItsBoundary_data() {
        QTest::addColumn<int>("existing");
        QTest::addColumn<int>("added");
        QTest::addColumn<bool>("accepted");
        const int limit = int(kMaxHostLines);
        QTest::newRow("one to a full list") << limit - 1 << 1 << true;
        QTest::newRow("two past a full list") << limit - 1 << 2 << false;
        QTest::newRow("a whole list at once") << 0 << limit << true;
        QTest::newRow("one more than a list at once") << 0 << limit + 1 << false;
        QTest::newRow("half and half") << limit / 2 << limit - limit / 2 << true;
        QTest::newRow("half and one past half") << limit / 2 << limit - limit / 2 + 1 << false;
    }

    void theLimitHoldsAtItsBoundary() {
        QFETCH(int, existing);
        QFETCH(int, added);
        QFETCH(bool, accepted);
        view_.lines = Hosts(existing);
        HostListController controller(view_, sources_, SavedPath());
        QString refusal;
        try {
            controller.Append(Hosts(added));
        } catch (const HostListRefusal& error) {
            refusal = error.Message();
        }
        QCOMPARE(refusal.isEmpty(), accepted);
        QCOMPARE(view_.lines.size(), accepted ? existing + added : existing);
        QCOMPARE(controller.IsAppending(), accepted);
        if (!accepted) {
            QCOMPARE(refusal, QStringLiteral("The host list would hold %1 hosts; Quellin keeps at "
                                             "most 100000. Nothing was added.")
                                  .arg(existing + added));
        }
    }

    void oneAdditionAtATime() {
        HostListController controller(view_, sources_, SavedPath());
        controller.Append({QStringLiteral("a")});
        QVERIFY(controller.IsAppending());
        QVERIFY_THROWS_EXCEPTION(HostListRefusal, controller.Append({QStringLiteral("b")}));
        view_.FinishAppending();
        QVERIFY(!controller.IsAppending());
        controller.Append({QStringLiteral("b")});
        QCOMPARE(view_.lines, (QStringList{"a", "b"}));
    }

    // What an import finds goes through the same limit; a refusal is reported, not thrown.
    void anImportPastTheLimitIsReported() {
        view_.lines = Hosts(kMaxHostLines - 1);
        HostListController controller(view_, sources_, SavedPath());
        QSignalSpy refused(&controller, &HostListController::refused);
        const QString path = dir_.filePath(QStringLiteral("two.txt"));
        WriteFile(path, "x\r\ny\r\n");
        controller.ImportHostFile(path);
        QCOMPARE(refused.size(), 1);
        QVERIFY(refused.first().first().toString().contains(QStringLiteral("at most 100000")));
        QCOMPARE(view_.lines.size(), kMaxHostLines - 1);
    }

    void theSavedListComesBack() {
        view_.lines = {QStringLiteral("before")};
        HostListController controller(view_, sources_, SavedPath());
        controller.Load();  // no file yet: the list stays
        QCOMPARE(view_.lines, QStringList{"before"});
        view_.lines = {QStringLiteral("a"), QString(), QStringLiteral("b")};
        controller.Save();
        QCOMPARE(FileBytes(SavedPath()), QByteArray("a\r\n\r\nb\r\n"));
        view_.lines.clear();
        controller.Load();
        QCOMPARE(view_.lines, (QStringList{"a", "", "b"}));
    }

    // A saved list that exists but cannot be read is kept as it is for the whole run.
    void anUnreadableSavedListIsNeverWrittenOver() {
        QByteArray tooLarge(kMaxSavedHostsBytes + 1, 'a');
        WriteFile(SavedPath(), tooLarge);
        view_.lines = {QStringLiteral("typed")};
        HostListController controller(view_, sources_, SavedPath());
        QString message;
        try {
            controller.Load();
        } catch (const FileError& error) {
            message = error.Message();
        }
        QVERIFY2(message.contains(QStringLiteral("will not be written over")), qPrintable(message));
        QCOMPARE(view_.lines, QStringList{"typed"});
        controller.Save();
        QCOMPARE(FileBytes(SavedPath()), tooLarge);
    }

    // The host box's view keeps the lines it read or showed until the box changes, and never
    // keeps a line the box would give back changed.
    void theHostBoxIsReadAgainOnlyAfterItChanged_data() {
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("read");
        QTest::newRow("plain lines") << QStringList{"a", "", "b"} << QStringList{"a", "", "b"};
        // The box gives a no-break space back as it is (a host line keeps its characters).
        QTest::newRow("a no-break space")
            << QStringList{QStringLiteral("a\u00A0b")} << QStringList{QStringLiteral("a\u00A0b")};
        QTest::newRow("a line break") << QStringList{"a\nb"} << QStringList{"a", "b"};
    }

    void theHostBoxIsReadAgainOnlyAfterItChanged() {
        QFETCH(QStringList, shown);
        QPlainTextEdit memo;
        MemoHostListView view(memo);
        view.ShowLines(shown);
        QTEST(view.Lines(), "read");
        QCOMPARE(view.Lines(), MemoLines(memo));
        memo.moveCursor(QTextCursor::End);
        QTest::keyClicks(&memo, QStringLiteral("x"));
        QCOMPARE(view.Lines(), MemoLines(memo));
        QVERIFY(view.Lines().constLast().endsWith(u'x'));
        SetMemoLines(memo, {QStringLiteral("set")});
        QCOMPARE(view.Lines(), QStringList{"set"});
    }
};

QTEST_MAIN(TestHostListController)
#include "tst_hostlistcontroller.moc"
