// The per-user folder on Windows: %LOCALAPPDATA%\Quellin, and the test fixture that moves it to a
// temporary folder for one test and back.
#include <QDir>
#include <QFileInfo>
#include <QtTest>

#include "core/configpaths.h"
#include "tests/support/tempconfig.h"

namespace {

// The folder Windows gives the user for local application data, as Qt writes paths.
QString LocalAppData() {
    return QDir::fromNativeSeparators(qEnvironmentVariable("LOCALAPPDATA"));
}

}  // namespace

class TestConfigPathsWindows : public QObject {
    Q_OBJECT

private slots:
    void theFolderIsQuellinInLocalAppData() {
        QVERIFY(!LocalAppData().isEmpty());
        const QString folder = ConfigFolder();
        QCOMPARE(folder.toLower(), (LocalAppData() + QStringLiteral("/Quellin")).toLower());
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(SettingsFilePath(), folder + QStringLiteral("/qulnsettings.ini"));
        QCOMPARE(SavedHostsFilePath(), folder + QStringLiteral("/savedips.ini"));
        QCOMPARE(AlertSoundFilePath(), folder + QStringLiteral("/zerv.mp3"));
    }

    void aTestMovesTheFolderForItsLifetimeOnly() {
        const QString system = ConfigFolder();
        QString moved;
        {
            const TempConfigHome home;
            moved = home.AppFolder();
            QCOMPARE(ConfigFolder(), moved);
            QCOMPARE(SettingsFilePath(), moved + QStringLiteral("/qulnsettings.ini"));
            QVERIFY(QFileInfo(moved).isDir());
            // Each fixture has a folder of its own.
            const TempConfigHome other;
            QVERIFY(other.AppFolder() != moved);
        }
        QCOMPARE(ConfigFolder(), system);
        QVERIFY(!QFileInfo::exists(moved));
    }
};

QTEST_GUILESS_MAIN(TestConfigPathsWindows)
#include "tst_configpaths_windows.moc"
