// The update host: what a valid HOST[:PORT] is, how the settings file's value is taken (a value
// that is not one is said and not used), and the message when none is set.
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "core/updatehostname.h"
#include "tests/support/testfiles.h"

// Checks three things about an update host: which texts pass UpdateHostError, what a settings
// file's value turns into, and what the message says when there is no host. The first two are
// table tests: Qt Test runs the function once for each row of the matching _data function, and
// QFETCH picks the columns by name and type. The file test writes a real settings file for each
// row and reads it through both SettingsUpdateHost and UpdateHostFor, so the two must agree.
class TestUpdateHost : public QObject {
    Q_OBJECT

private slots:
    void validates_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("valid");
        QTest::newRow("host name") << "lists.example.org" << true;
        QTest::newRow("one label") << "localhost" << true;
        QTest::newRow("with a port") << "lists.example.org:8080" << true;
        QTest::newRow("hyphen inside") << "my-lists.example" << true;
        QTest::newRow("digits in labels") << "a1.2b.example" << true;
        QTest::newRow("upper case") << "Lists.Example.ORG" << true;
        QTest::newRow("IPv4") << "127.0.0.1" << true;
        QTest::newRow("IPv4 with a port") << "127.0.0.1:19401" << true;
        QTest::newRow("port 1") << "h:1" << true;
        QTest::newRow("port 65535") << "h:65535" << true;
        QTest::newRow("63 letters in a label") << QString(63, u'a') + ".example" << true;
        // Three labels of 63 letters with their dots make 3 * 64 = 192 characters, and 61 more
        // reach exactly 253. Each label stays within 63, so only the total is at its limit.
        QTest::newRow("253 characters")
            << (QString(63, u'a') + u'.').repeated(3) + QString(61, u'b') << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("spaces") << "a b c" << false;
        QTest::newRow("port 0") << "h:0" << false;
        QTest::newRow("port 65536") << "h:65536" << false;
        QTest::newRow("port with a sign") << "h:+80" << false;
        QTest::newRow("port not a number") << "h:http" << false;
        QTest::newRow("colon without a port") << "h:" << false;
        QTest::newRow("port without a host") << ":80" << false;
        QTest::newRow("two colons") << "h:80:81" << false;
        QTest::newRow("IPv6") << "::1" << false;
        QTest::newRow("bracketed IPv6") << "[::1]:80" << false;
        QTest::newRow("IPv4 part above 255") << "256.1.1.1" << false;
        // Labels may hold digits, as in "a1.2b.example", but a text made only of digits and dots
        // has to be a full four-part address and does not pass as a name.
        QTest::newRow("three parts of digits") << "1.2.3" << false;
        QTest::newRow("empty label") << "a..example" << false;
        QTest::newRow("trailing dot") << "example.org." << false;
        QTest::newRow("leading hyphen") << "-a.example" << false;
        QTest::newRow("trailing hyphen") << "a-.example" << false;
        QTest::newRow("64 letters in a label") << QString(64, u'a') + ".example" << false;
        // 192 + 62 = 254. The last label is still shorter than 63, so the row can fail only for
        // the total length.
        QTest::newRow("254 characters")
            << (QString(63, u'a') + u'.').repeated(3) + QString(62, u'b') << false;
        QTest::newRow("underscore") << "my_lists.example" << false;
        QTest::newRow("a URL") << "http://lists.example" << false;
        QTest::newRow("a path") << "lists.example/list.txt" << false;
        QTest::newRow("non-ASCII letter") << QStringLiteral("caf\u00e9.example") << false;
        QTest::newRow("comment glued on") << "lists.example;x" << false;
    }

    void validates() {
        QFETCH(QString, host);
        QFETCH(bool, valid);
        const std::optional<QString> error = UpdateHostError(host);
        // An error must be present exactly when the row is not valid. On failure the output shows
        // the unexpected error, or "valid" when a bad host was accepted.
        QVERIFY2(error.has_value() != valid, qPrintable(error.value_or(QStringLiteral("valid"))));
        if (error) {
            // One plain sentence for the field beside it.
            QVERIFY(!error->isEmpty() && error->endsWith(u'.') && !error->contains(u'\n'));
        }
    }

    // The settings file's value: valid ones are used; others are said once and not used.
    void readsTheFile_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("used");     // empty: none
        QTest::addColumn<QString>("problem");  // the value said; empty: none
        QTest::newRow("valid") << QByteArray("[settings]\r\nupdatehost=lists.example:81\r\n")
                               << "lists.example:81"
                               << "";
        // The comment after the space and semicolon is cut off before the host is checked. Without
        // the space, as in "lists.example;x" above, the semicolon stays in the value and makes it
        // invalid.
        QTest::newRow("valid with a comment")
            << QByteArray("[settings]\r\nupdatehost=lists.example ; ours\r\n") << "lists.example"
            << "";
        // A blank value counts as not set, just like a missing key, so neither is reported as a
        // problem.
        QTest::newRow("blank") << QByteArray("[settings]\r\nupdatehost= \r\n") << ""
                               << "";
        QTest::newRow("missing") << QByteArray("[settings]\r\n") << ""
                                 << "";
        QTest::newRow("spaces inside") << QByteArray("[settings]\r\nupdatehost=a b c\r\n") << ""
                                       << "a b c";
        // The problem carries the value without its trailing comment: "h.example:99999", not
        // "h.example:99999 ; x".
        QTest::newRow("port out of range")
            << QByteArray("[settings]\r\nupdatehost=h.example:99999 ; x\r\n") << ""
            << "h.example:99999";
    }

    void readsTheFile() {
        QFETCH(QByteArray, file);
        QFETCH(QString, used);
        QFETCH(QString, problem);
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("qulnsettings.ini"));
        WriteFile(path, file);
        SettingProblems problems;
        // No host becomes an empty string here, which is how the "used" column writes it.
        QCOMPARE(SettingsUpdateHost(path, &problems).value_or(QString()), used);
        // An empty host for the run falls back to the file.
        QCOMPARE(UpdateHostFor(QString(), path).value_or(QString()), used);
        SettingProblems expected;
        if (!problem.isEmpty()) {
            expected.append(SettingProblem{"settings", "updatehost", problem, QString()});
        }
        QCOMPARE(problems, expected);
        // This has to follow the reads above: it expects nothing left to report, even in rows that
        // do have a problem.
        QCOMPARE(ReportSettingProblems(path, problems), QStringList());  // said already
        // A host given for the run wins over the file, whatever the file holds.
        QCOMPARE(UpdateHostFor(QStringLiteral(" given.example "), path),
                 std::optional<QString>(QStringLiteral("given.example")));
    }

    void noHostMessageNamesTheDialogAndTheFile() {
        const QString path = QStringLiteral("/home/p/.config/Quellin/qulnsettings.ini");
        const QString message = NoUpdateHostMessage(path);
        QVERIFY2(message.contains(QStringLiteral("Quellin Servers, Settings")),
                 qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("updatehost=HOST[:PORT]")), qPrintable(message));
        // The message shows the path with the platform's own separators, so the expected text is
        // converted too; on Windows the slashes become backslashes.
        QVERIFY2(message.contains(QDir::toNativeSeparators(path)), qPrintable(message));
        QVERIFY2(!message.contains(u'\n'), qPrintable(message));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestUpdateHost)
#include "tst_updatehost.moc"
