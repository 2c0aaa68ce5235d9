// Autostart at logon (the desktop entry in the temporary XDG_CONFIG_HOME) and the start-hidden
// decision that its "hide" argument drives.
#include <QDir>
#include <QFile>
#include <QtTest>
#include <optional>

#include "app/autostart.h"
#include "app/startupargs.h"
#include "tests/support/errormessage.h"
#include "tests/support/tempconfig.h"
#include "tests/support/testfiles.h"

namespace {

// The lines of the group [Desktop Entry] as key → raw value.
QMap<QString, QString> EntryValues(const QByteArray& bytes) {
    QMap<QString, QString> values;
    bool inGroup = false;
    for (const QString& line : QString::fromUtf8(bytes).split(u'\n')) {
        if (line.startsWith(u'[')) {
            // Any other line that starts with a bracket ends the group, so a key of the same name
            // in a later group cannot replace one read here.
            inGroup = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // Skips lines without an equals sign (-1) and lines with an empty key (0). The split is at
        // the first equals sign, so a value may contain more of them. A repeated key overwrites
        // the earlier value, so duplicates do not show in the map.
        if (inGroup && equals > 0) {
            values.insert(line.first(equals), line.sliced(equals + 1));
        }
    }
    return values;
}

// How a desktop session turns an Exec value into the program and its arguments: first the
// escapes of the string type (\\ \s \n \t \r), then the argument quoting (double quotes, inside
// which a backslash takes the next character literally), last "%%" becomes "%". Returns nothing
// for a value that breaks these rules.
std::optional<QStringList> ExecArguments(const QString& value) {
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'\\') {
            unescaped += value[i];
            continue;
        }
        // Steps onto the escaped character. A value that ends in a lone backslash is rejected
        // here, before the index is used.
        if (++i == value.size()) {
            return std::nullopt;
        }
        const QChar c = value[i];
        // A null character marks an unknown escape and is rejected just below. This pass must
        // finish before quotes are looked at, because a quote inside the path is escaped on both
        // levels: \\" in the file becomes \" here and a plain " in the next loop.
        unescaped += c == u's'    ? QChar(u' ')
                     : c == u'n'  ? QChar(u'\n')
                     : c == u't'  ? QChar(u'\t')
                     : c == u'r'  ? QChar(u'\r')
                     : c == u'\\' ? QChar(u'\\')
                                  : QChar();
        if (unescaped.back().isNull()) {
            return std::nullopt;
        }
    }
    QStringList arguments;
    QString current;
    // Kept apart from whether the current text is empty: an opening quote already starts an
    // argument, so "" gives one empty argument, while a run of spaces gives none.
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < unescaped.size(); ++i) {
        const QChar c = unescaped[i];
        if (quoted) {
            if (c == u'"') {
                quoted = false;
            } else if (c == u'\\') {
                // The size test comes first, so a backslash at the very end is never followed by a
                // read past it. Inside quotes only the double quote, backtick, dollar sign and
                // backslash may be escaped.
                if (++i == unescaped.size() || !QStringLiteral("\"`$\\").contains(unescaped[i])) {
                    return std::nullopt;
                }
                current += unescaped[i];
            } else {
                current += c;
            }
        } else if (c == u' ') {
            if (inArgument) {
                arguments.append(current);
                current.clear();
                inArgument = false;
            }
        } else if (c == u'"') {
            quoted = true;
            inArgument = true;
        } else if (QStringLiteral("\t\n'\\><~|&;$*?#()`").contains(c)) {
            return std::nullopt;  // a reserved character outside quotes
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (quoted) {
        return std::nullopt;
    }
    // The last argument has no space after it to end it, so it is added here.
    if (inArgument) {
        arguments.append(current);
    }
    for (QString& argument : arguments) {
        if (argument.contains(QStringLiteral("%%"))) {
            argument.replace(QStringLiteral("%%"), QStringLiteral("%"));
        } else if (argument.contains(u'%')) {
            return std::nullopt;  // a field code; the entry must not contain any
        }
    }
    return arguments;
}

}  // namespace

class TestAutostart : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around each test function and each of its data rows, so no
    // test finds an entry that another one wrote.
    void init() { home_.emplace(); }
    void cleanup() { home_.reset(); }

    void writesEntryForRunningProgram();
    void quotesExecutablePath_data();
    void quotesExecutablePath();
    void rewritesEntry();
    void removesEntry();
    void removingMissingEntryIsFine();
    void reportsEnableFailure_data();
    void reportsEnableFailure();
    void reportsDisableFailure();
    void decidesStartHidden_data();
    void decidesStartHidden();

private:
    QString AutostartFolder() const { return home_->Path() + QStringLiteral("/autostart"); }
    QString EntryPath() const { return AutostartFolder() + QStringLiteral("/quellin.desktop"); }

    // Filled only between init and cleanup. The path helpers above dereference it without a check,
    // so they may be called only from within a test.
    std::optional<TempConfigHome> home_;
};

void TestAutostart::writesEntryForRunningProgram() {
    const QString program = QCoreApplication::applicationFilePath();
    Autostart::Enable(program);

    const QByteArray bytes = FileBytes(EntryPath());
    QVERIFY(bytes.startsWith("[Desktop Entry]\n"));
    const QMap<QString, QString> values = EntryValues(bytes);
    QCOMPARE(values.value("Type"), QStringLiteral("Application"));
    QCOMPARE(values.value("Name"), QStringLiteral("Quellin"));
    QCOMPARE(values.value("X-GNOME-Autostart-enabled"), QStringLiteral("true"));
    QVERIFY(!values.value("Icon").isEmpty());

    // The path of the test program depends on the build folder, so the value is compared after
    // parsing and not as fixed text.
    const std::optional<QStringList> arguments = ExecArguments(values.value("Exec"));
    QVERIFY2(arguments.has_value(), qPrintable(values.value("Exec")));
    QCOMPARE(*arguments, QStringList({program, QStringLiteral("hide")}));
    // Started this way, the program stays in the tray.
    QVERIFY(!ShowMainFormAtStart(*arguments, true));
}

void TestAutostart::quotesExecutablePath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("exec");  // the Exec line's value as written in the file

    QTest::newRow("plain") << "/usr/bin/zerv"
                           << R"("/usr/bin/zerv" hide)";
    QTest::newRow("spaces") << "/home/a b/My Games/zerv"
                            << R"("/home/a b/My Games/zerv" hide)";
    // Quoting turns " into \" and the string escape then doubles that backslash, which gives \\"
    // in the file.
    QTest::newRow("double quotes") << R"(/opt/"q"/zerv)"
                                   << R"("/opt/\\"q\\"/zerv" hide)";
    QTest::newRow("dollar sign") << "/opt/$HOME/zerv"
                                 << R"("/opt/\\$HOME/zerv" hide)";
    QTest::newRow("backtick") << "/opt/`id`/zerv"
                              << R"("/opt/\\`id\\`/zerv" hide)";
    // One backslash becomes two by quoting and four by the string escape; reading back halves them
    // twice.
    QTest::newRow("backslash") << R"(/opt/a\b/zerv)"
                               << R"("/opt/a\\\\b/zerv" hide)";
    QTest::newRow("percent sign") << "/opt/100%/zerv"
                                  << R"("/opt/100%%/zerv" hide)";
    // These characters are reserved only outside quotes, so the surrounding quotes are enough and
    // none of them is escaped.
    QTest::newRow("shell characters") << "/opt/a;b&c|d'e/zerv"
                                      << R"("/opt/a;b&c|d'e/zerv" hide)";
    // Only the string escape applies here, so there is a single backslash. The new line must not
    // reach the file as such, or it would cut the Exec value in two.
    QTest::newRow("tab and new line") << "/opt/a\tb\nc/zerv"
                                      << R"("/opt/a\tb\nc/zerv" hide)";
    QTest::newRow("non-ASCII") << QStringLiteral("/home/j\u00fcrgen/zerv")
                               << QStringLiteral("\"/home/j\u00fcrgen/zerv\" hide");
}

void TestAutostart::quotesExecutablePath() {
    QFETCH(QString, path);
    QFETCH(QString, exec);

    Autostart::Enable(path);

    const QString written = EntryValues(FileBytes(EntryPath())).value("Exec");
    QCOMPARE(written, exec);
    // The comparison above pins the exact text; this one shows that the text leads back to the
    // same path. A value the parser rejects becomes an empty list and fails the comparison.
    QCOMPARE(ExecArguments(written).value_or(QStringList()),
             QStringList({path, QStringLiteral("hide")}));
}

void TestAutostart::rewritesEntry() {
    Autostart::Enable(QStringLiteral("/old/place/zerv"));
    Autostart::Enable(QStringLiteral("/new/place/zerv"));

    const QByteArray bytes = FileBytes(EntryPath());
    // Counted in the raw bytes, because the map would hide a second Exec line. The leading new
    // line keeps keys that merely end in Exec from matching.
    QCOMPARE(bytes.count("\nExec="), 1);
    QCOMPARE(ExecArguments(EntryValues(bytes).value("Exec")).value_or(QStringList()),
             QStringList({QStringLiteral("/new/place/zerv"), QStringLiteral("hide")}));
}

void TestAutostart::removesEntry() {
    Autostart::Enable(QStringLiteral("/usr/bin/zerv"));
    // Without this check the test would also pass if Enable had written nothing.
    QVERIFY(QFile::exists(EntryPath()));

    Autostart::Disable();
    QVERIFY(!QFile::exists(EntryPath()));
}

void TestAutostart::removingMissingEntryIsFine() {
    Autostart::Disable();  // an error would fail the test
    QVERIFY(!QFile::exists(EntryPath()));

    // The other way for an entry to be missing: the second Disable follows one that really removed
    // it.
    Autostart::Enable(QStringLiteral("/usr/bin/zerv"));
    Autostart::Disable();
    Autostart::Disable();
}

void TestAutostart::reportsEnableFailure_data() {
    QTest::addColumn<QString>("blocker");  // relative to XDG_CONFIG_HOME
    QTest::addColumn<bool>("blockerIsFolder");

    QTest::newRow("file where the autostart folder should be") << "autostart" << false;
    QTest::newRow("folder where the entry should be") << "autostart/quellin.desktop" << true;
}

void TestAutostart::reportsEnableFailure() {
    QFETCH(QString, blocker);
    QFETCH(bool, blockerIsFolder);

    const QString blockerPath = home_->Path() + u'/' + blocker;
    if (blockerIsFolder) {
        // Also creates the autostart folder above it, so that only the entry itself is blocked.
        QVERIFY(QDir().mkpath(blockerPath));
    } else {
        QFile file(blockerPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    QCOMPARE(
        ErrorMessageOf<AutostartError>([] { Autostart::Enable(QStringLiteral("/usr/bin/zerv")); }),
        QStringLiteral("Failed to set data for 'Quellin'"));
}

void TestAutostart::reportsDisableFailure() {
    // A folder with content where the entry should be cannot be removed as a file: the
    // registration would stay, so the failure must be reported.
    QVERIFY(QDir().mkpath(EntryPath() + QStringLiteral("/inside")));

    QCOMPARE(ErrorMessageOf<AutostartError>([] { Autostart::Disable(); }),
             QStringLiteral("Failed to set data for 'Quellin'"));
}

void TestAutostart::decidesStartHidden_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("trayAvailable");
    QTest::addColumn<bool>("shows");

    QTest::newRow("no argument") << QStringList{"zerv"} << true << true;
    QTest::newRow("hide") << QStringList{"zerv", "hide"} << true << false;
    QTest::newRow("hide and more") << QStringList{"zerv", "hide", "x"} << true << false;
    // The argument must match exactly: other letter case, or a trailing space as below, shows the
    // window.
    QTest::newRow("Hide") << QStringList{"zerv", "Hide"} << true << true;
    QTest::newRow("HIDE") << QStringList{"zerv", "HIDE"} << true << true;
    QTest::newRow("hide with a space") << QStringList{"zerv", "hide "} << true << true;
    // Only the argument right after the program name counts.
    QTest::newRow("hide as second argument") << QStringList{"zerv", "x", "hide"} << true << true;
    QTest::newRow("empty first argument") << QStringList{"zerv", ""} << true << true;
    // The list may be empty, so the decision must not rely on a first or second element being
    // there.
    QTest::newRow("no program name") << QStringList{} << true << true;
    // The argument alone does not hide the window; without a tray it is shown all the same.
    QTest::newRow("hide without a tray") << QStringList{"zerv", "hide"} << false << true;
}

void TestAutostart::decidesStartHidden() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, trayAvailable);
    QFETCH(bool, shows);

    QCOMPARE(ShowMainFormAtStart(arguments, trayAvailable), shows);
}

// Creates a QCoreApplication, which applicationFilePath needs, and so runs without a display.
QTEST_GUILESS_MAIN(TestAutostart)
#include "tst_autostart.moc"
