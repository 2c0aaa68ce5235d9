// The program's error box: its caption, the full-stop rule, and the guard around handlers.
#include <QTest>
#include <stdexcept>

#include "core/textfile.h"
#include "shell/errorbox.h"

// Gives messages to WithFullStop and throwing functions to RunGuarded, and reads back what the
// error box would have shown. Before each test init empties both lists and installs a presenter
// that fills them in step, so entries at the same index belong to one box. After each test cleanup
// takes the presenter away, as it holds this.
class TestErrorBox : public QObject {
    Q_OBJECT

private:
    QStringList captions_;
    QStringList texts_;

private slots:
    // The guard's box is expected to carry this name as its caption, so it is set before the first
    // test.
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Quellin")); }

    void init() {
        captions_.clear();
        texts_.clear();
        SetErrorBoxPresenter([this](QWidget*, const QString& caption, const QString& text) {
            captions_ << caption;
            texts_ << text;
        });
    }

    void cleanup() { SetErrorBoxPresenter({}); }

    void fullStop_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Connection refused"
                                << "Connection refused.";
        QTest::newRow("full stop kept") << "Host not found."
                                        << "Host not found.";
        QTest::newRow("closing parenthesis sorts below") << "error (10061)"
                                                         << "error (10061)";
        QTest::newRow("exclamation mark sorts below") << "Stop!"
                                                      << "Stop!";
        QTest::newRow("hyphen sorts below") << "a-"
                                            << "a-";
        // The rule compares the last character with the full stop, 0x2E. A slash is 0x2F and gets
        // one added; a hyphen is 0x2D and does not.
        QTest::newRow("slash sorts above") << "a/"
                                           << "a/.";
        QTest::newRow("digit") << "Socket Error # 11001"
                               << "Socket Error # 11001.";
        QTest::newRow("closing quote sorts below") << "file \"x\""
                                                   << "file \"x\"";
        // The last character is the line feed, 0x0A, so it decides here and not the letter before
        // it.
        QTest::newRow("line end sorts below") << "text\r\n"
                                              << "text\r\n";
        QTest::newRow("non-ASCII letter")
            << QStringLiteral("caf\u00e9") << QStringLiteral("caf\u00e9.");
        // There is no last character to compare, and the text stays empty.
        QTest::newRow("empty") << ""
                               << "";
    }

    void fullStop() {
        QFETCH(QString, message);
        QTEST(WithFullStop(message), "shown");
    }

    void guardShowsTheErrorWithTheProgramsTitle() {
        const bool finished = RunGuarded(nullptr, [] {
            throw FileError(QStringLiteral("Cannot open file \"/x\". No such file or directory"));
        });
        QVERIFY(!finished);
        QCOMPARE(captions_, QStringList{"Quellin"});
        QCOMPARE(texts_, QStringList{"Cannot open file \"/x\". No such file or directory."});
    }

    void guardLetsSuccessThrough() {
        int runs = 0;
        QVERIFY(RunGuarded(nullptr, [&runs] { ++runs; }));
        QCOMPARE(runs, 1);
        QVERIFY(texts_.isEmpty());
    }

    void guardCatchesAnyException() {
        // A thrown int carries no message, so only the number of boxes is checked, not the text.
        QVERIFY(!RunGuarded(nullptr, [] { throw 42; }));
        QCOMPARE(texts_.size(), 1);
        QVERIFY(!RunGuarded(nullptr, [] { throw std::runtime_error("Unable to write to /x"); }));
        // The list now holds two boxes, and last() picks the one from the runtime_error.
        QCOMPARE(texts_.last(), QStringLiteral("Unable to write to /x."));
    }
};

QTEST_MAIN(TestErrorBox)
#include "tst_errorbox.moc"
