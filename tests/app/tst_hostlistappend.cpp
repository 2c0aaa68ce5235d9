// The host list's additions from outside the window (the hosts a start hands over): only lines
// the list does not hold yet, each once, after any addition still being appended, within the
// list's limit, and saved with the list.
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <memory>
#include <utility>

#include "app/hostlistcontroller.h"
#include "scan/hostlist.h"
#include "sources/hostsources.h"
#include "sources/webclient.h"
#include "tests/support/tempconfig.h"

namespace {

// The host box as lines; an addition is appended at once but finishes only when the test says.
class LinesView final : public HostListView {
public:
    QStringList Lines() const override { return lines_; }
    void ShowLines(const QStringList& lines) override { lines_ = lines; }
    void AppendInSteps(const QStringList& lines, std::function<void()> done) override {
        lines_ += lines;
        ++additions_;
        finish_ = std::move(done);
    }
    void FinishAppending() {
        if (finish_) {
            std::exchange(finish_, {})();
        }
    }
    int Additions() const { return additions_; }

private:
    QStringList lines_;
    std::function<void()> finish_;
    int additions_ = 0;
};

}  // namespace

class TestHostListAppend : public QObject {
    Q_OBJECT

private slots:
    void init() {
        config_ = std::make_unique<TempConfigHome>();
        QVERIFY(QDir().mkpath(config_->AppFolder()));
        savedPath_ = QDir(config_->AppFolder()).filePath(QStringLiteral("savedips.ini"));
        web_ = std::make_unique<WebClient>(QDir(config_->AppFolder()).filePath("qulnsettings.ini"));
        sources_ = std::make_unique<HostSources>(*web_);
        view_ = std::make_unique<LinesView>();
        view_->ShowLines({QStringLiteral("localhost"), QStringLiteral("Server.Example"),
                          QStringLiteral("10.0.0.1")});
        hosts_ = std::make_unique<HostListController>(*view_, *sources_, savedPath_);
    }
    void cleanup() {
        hosts_.reset();
        view_.reset();
        sources_.reset();
        web_.reset();
        config_.reset();
    }

    void onlyNewLinesAreAppended_data() {
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("appended");
        QTest::newRow("a new address") << QStringList{"10.0.0.2"} << QStringList{"10.0.0.2"};
        QTest::newRow("one already there") << QStringList{"10.0.0.1"} << QStringList{};
        QTest::newRow("letter case is no difference")
            << QStringList{"server.example", "LOCALHOST"} << QStringList{};
        QTest::newRow("twice in one addition")
            << QStringList{"10.0.0.3", "10.0.0.3"} << QStringList{"10.0.0.3"};
        QTest::newRow("new and old, in order") << QStringList{"10.0.0.5", "10.0.0.1", "10.0.0.4"}
                                               << QStringList{"10.0.0.5", "10.0.0.4"};
        QTest::newRow("nothing") << QStringList{} << QStringList{};
    }
    void onlyNewLinesAreAppended() {
        QFETCH(QStringList, added);
        QFETCH(QStringList, appended);
        const QStringList before = view_->Lines();
        hosts_->AppendNew(added);
        view_->FinishAppending();
        QCOMPARE(view_->Lines(), before + appended);
        QCOMPARE(view_->Additions(), appended.isEmpty() ? 0 : 1);
        QVERIFY(!hosts_->IsAppending());
    }

    // An addition that comes while another is being appended waits for it, and is compared with
    // the list as that one leaves it; nothing is refused.
    void anAdditionWaitsForTheOneBeingAppended() {
        QSignalSpy refused(hosts_.get(), &HostListController::refused);
        hosts_->Append({QStringLiteral("10.0.0.7")});
        QVERIFY(hosts_->IsAppending());
        hosts_->AppendNew({QStringLiteral("10.0.0.7"), QStringLiteral("10.0.0.8")});
        hosts_->AppendNew({QStringLiteral("10.0.0.8"), QStringLiteral("10.0.0.9")});
        QCOMPARE(view_->Additions(), 1);
        view_->FinishAppending();
        QCOMPARE(view_->Additions(), 2);
        view_->FinishAppending();
        QCOMPARE(view_->Lines().mid(3), (QStringList{"10.0.0.7", "10.0.0.8", "10.0.0.9"}));
        QCOMPARE(refused.size(), 0);
        QVERIFY(!hosts_->IsAppending());
    }

    // Past the list's limit nothing is added, and the window is told why.
    void aListAtItsLimitTakesNothing() {
        QStringList full;
        for (qsizetype i = 0; i < kMaxHostLines; ++i) {
            full << QStringLiteral("host%1").arg(i);
        }
        view_->ShowLines(full);
        QSignalSpy refused(hosts_.get(), &HostListController::refused);
        hosts_->AppendNew({QStringLiteral("10.0.0.2")});
        QCOMPARE(refused.size(), 1);
        QCOMPARE(view_->Lines().size(), kMaxHostLines);
        QVERIFY(!hosts_->IsAppending());
    }

    // The list is saved with the added hosts as usual.
    void theAddedHostsAreSavedWithTheList() {
        hosts_->AppendNew({QStringLiteral("10.0.0.2")});
        view_->FinishAppending();
        hosts_->Save();
        HostList saved;
        saved.Load(savedPath_);
        QCOMPARE(saved.Lines(),
                 (QStringList{"localhost", "Server.Example", "10.0.0.1", "10.0.0.2"}));
    }

private:
    std::unique_ptr<TempConfigHome> config_;
    QString savedPath_;
    std::unique_ptr<WebClient> web_;
    std::unique_ptr<HostSources> sources_;
    std::unique_ptr<LinesView> view_;
    std::unique_ptr<HostListController> hosts_;
};

QTEST_GUILESS_MAIN(TestHostListAppend)
#include "tst_hostlistappend.moc"
