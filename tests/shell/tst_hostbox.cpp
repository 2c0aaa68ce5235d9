// The host box: the lines it shows are the lines it gives back, byte for byte.
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include "scan/hostlist.h"
#include "shell/hostbox.h"
#include "tests/support/testfiles.h"

// Puts lines into a plain text edit with SetMemoLines and expects MemoLines to return the same
// list. The second test sends a saved file the same way: one HostList loads it, the box holds its
// lines, and another HostList saves them over the same path.
class TestHostBox : public QObject {
    Q_OBJECT

private slots:
    void linesComeBackUnchanged_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty box") << QStringList{};
        QTest::newRow("one empty line and more") << QStringList{"", "a.example", ""};
        // QPlainTextEdit::toPlainText turns a no-break space into an ordinary one, so reading the
        // box that way would fail this row.
        QTest::newRow("no-break space stays one")
            << QStringList{QStringLiteral("a\u00a0b.example"), QStringLiteral("\u00a0")};
        QTest::newRow("tabs and spaces") << QStringList{"\ta.example ", "  "};
        QTest::newRow("Latin-1 letters") << QStringList{QStringLiteral("caf\u00e9.example")};
    }

    void linesComeBackUnchanged() {
        QFETCH(QStringList, lines);
        QPlainTextEdit memo;
        SetMemoLines(memo, lines);
        QCOMPARE(MemoLines(memo), lines);
    }

    // A saved list read into the box and saved again keeps its bytes.
    void aSavedListKeepsItsBytesThroughTheBox() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("savedips.ini"));
        // A lone 0xA0 is a no-break space in Latin-1 but is not valid UTF-8.
        const QByteArray bytes("one\xa0host.example\r\n\xa0\r\nplain.example\r\n");
        WriteFile(path, bytes);
        HostList loaded;
        loaded.Load(path);
        QPlainTextEdit memo;
        SetMemoLines(memo, loaded.Lines());
        HostList(MemoLines(memo)).Save(path);
        QCOMPARE(FileBytes(path), bytes);
    }
};

QTEST_MAIN(TestHostBox)
#include "tst_hostbox.moc"
