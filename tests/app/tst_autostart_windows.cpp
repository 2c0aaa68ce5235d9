// Autostart at logon on Windows: the value "Quellin" under the current user's Run key, read back
// through the registry API and through Windows' own reg.exe, and the start-hidden decision that
// its "hide" argument drives once Windows has split the command line.
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QtTest>
#include <optional>

// windows.h first: shellapi.h builds on its types.
#include <windows.h>
//
#include <shellapi.h>

#include "app/autostart.h"
#include "app/startupargs.h"

namespace {

const QString kRunKey =
    QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString kRegRunKey =
    QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");

// The data of the value "Quellin", or nothing when there is none.
std::optional<QString> RunValue() {
    const QSettings run(kRunKey, QSettings::NativeFormat);
    const QVariant value = run.value(QStringLiteral("Quellin"));
    if (!value.isValid()) {
        return std::nullopt;
    }
    return value.toString();
}

// The value as Windows' reg.exe lists it: its type and data, or nothing when reg.exe finds none.
struct RegEntry {
    QString type;
    QString data;
};
std::optional<RegEntry> RegQuery() {
    QProcess reg;
    reg.start(QStringLiteral("reg.exe"), {QStringLiteral("query"), kRegRunKey, QStringLiteral("/v"),
                                          QStringLiteral("Quellin")});
    if (!reg.waitForFinished(30000) || reg.exitCode() != 0) {
        return std::nullopt;
    }
    static const QRegularExpression line(QStringLiteral(R"(^\s*Quellin\s+(REG_\w+)\s+(.*?)\s*$)"),
                                         QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match =
        line.match(QString::fromLocal8Bit(reg.readAllStandardOutput()));
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return RegEntry{match.captured(1), match.captured(2)};
}

// How Windows splits a command line into the program and its arguments.
QStringList CommandLineArguments(const QString& commandLine) {
    int count = 0;
    wchar_t** const arguments =
        CommandLineToArgvW(reinterpret_cast<const wchar_t*>(commandLine.utf16()), &count);
    QStringList result;
    for (int i = 0; arguments != nullptr && i < count; ++i) {
        result.append(QString::fromWCharArray(arguments[i]));
    }
    LocalFree(arguments);
    return result;
}

}  // namespace

class TestAutostartWindows : public QObject {
    Q_OBJECT

private slots:
    // The value belongs to the user running the tests: it is put back as it was.
    void initTestCase() { previous_ = RunValue(); }
    void cleanupTestCase() {
        QSettings run(kRunKey, QSettings::NativeFormat);
        if (previous_) {
            run.setValue(QStringLiteral("Quellin"), *previous_);
        } else {
            run.remove(QStringLiteral("Quellin"));
        }
    }
    void init() { Autostart::Disable(); }

    void writesRunValueForRunningProgram() {
        const QString program = QCoreApplication::applicationFilePath();
        Autostart::Enable(program);

        const QString expected =
            u'"' + QDir::toNativeSeparators(program) + QStringLiteral("\" hide");
        QCOMPARE(RunValue().value_or(QString()), expected);
        const std::optional<RegEntry> listed = RegQuery();
        QVERIFY(listed.has_value());
        QCOMPARE(listed->type, QStringLiteral("REG_SZ"));
        QCOMPARE(listed->data, expected);
        // Started this way, the program stays in the tray.
        const QStringList arguments = CommandLineArguments(expected);
        QCOMPARE(arguments,
                 QStringList({QDir::toNativeSeparators(program), QStringLiteral("hide")}));
        QVERIFY(!ShowMainFormAtStart(arguments, true));
    }

    void quotesExecutablePath_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << "C:\\Games\\Quellin\\zerv.exe";
        QTest::newRow("forward slashes") << "C:/Games/Quellin/zerv.exe";
        QTest::newRow("spaces") << "C:\\Program Files\\My Games\\zerv.exe";
        QTest::newRow("percent signs and ampersand") << "C:\\100% & more\\zerv.exe";
        QTest::newRow("non-ASCII") << QStringLiteral("C:\\Users\\J\u00fcrgen\\zerv.exe");
    }

    // Whatever the folder is called, Windows starts exactly that program with "hide".
    void quotesExecutablePath() {
        QFETCH(QString, path);
        Autostart::Enable(path);
        const QString data = RunValue().value_or(QString());
        QCOMPARE(CommandLineArguments(data),
                 QStringList({QDir::toNativeSeparators(path), QStringLiteral("hide")}));
    }

    void rewritesValue() {
        Autostart::Enable(QStringLiteral("C:\\old place\\zerv.exe"));
        Autostart::Enable(QStringLiteral("C:\\new place\\zerv.exe"));
        QCOMPARE(RunValue().value_or(QString()),
                 QStringLiteral("\"C:\\new place\\zerv.exe\" hide"));
    }

    void removesValue() {
        Autostart::Enable(QStringLiteral("C:\\Games\\zerv.exe"));
        QVERIFY(RegQuery().has_value());
        Autostart::Disable();
        QVERIFY(!RunValue().has_value());
        QVERIFY(!RegQuery().has_value());
    }

    void removingMissingValueIsFine() {
        QVERIFY(!RunValue().has_value());
        QVERIFY_THROWS_NO_EXCEPTION(Autostart::Disable());
        QVERIFY(!RunValue().has_value());
    }

private:
    std::optional<QString> previous_;
};

QTEST_GUILESS_MAIN(TestAutostartWindows)
#include "tst_autostart_windows.moc"
