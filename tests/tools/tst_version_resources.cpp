// The Windows version information of each program: the numbers and texts Windows shows in the
// file's properties are the program's own version, and the window program carries its icon.
#include <QFileInfo>
#include <QtTest>

// windows.h first: the version functions build on its types.
#include <windows.h>
//
#include <shellapi.h>
#include <winver.h>

#include "sources/programversion.h"

namespace {

const wchar_t* Wide(const QString& text) {
    return reinterpret_cast<const wchar_t*>(text.utf16());
}

// The version resource of `path`, empty when it has none.
QByteArray VersionResource(const QString& path) {
    const QString native = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(Wide(native), &ignored);
    QByteArray data(static_cast<qsizetype>(size), '\0');
    if (size == 0 || !GetFileVersionInfoW(Wide(native), 0, size, data.data())) {
        return {};
    }
    return data;
}

// A text of the U.S. English, Unicode string table.
QString VersionText(const QByteArray& resource, const QString& key) {
    void* value = nullptr;
    UINT length = 0;
    const QString block = QStringLiteral("\\StringFileInfo\\040904B0\\") + key;
    if (!VerQueryValueW(resource.constData(), Wide(block), &value, &length) || length == 0) {
        return {};
    }
    // The length counts the closing NUL.
    return QString::fromWCharArray(static_cast<const wchar_t*>(value), length - 1);
}

}  // namespace

class TestVersionResources : public QObject {
    Q_OBJECT

private slots:
    void carriesTheProgramsVersion_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("hasIcon");
        QTest::newRow("zerv") << QStringLiteral(ZERV_PATH) << "zerv" << true;
        QTest::newRow("zerv-query") << QStringLiteral(ZERV_QUERY_PATH) << "zerv-query" << false;
        QTest::newRow("zerv-emulator")
            << QStringLiteral(ZERV_EMULATOR_PATH) << "zerv-emulator" << false;
    }

    void carriesTheProgramsVersion() {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(bool, hasIcon);
        const QByteArray resource = VersionResource(path);
        QVERIFY2(!resource.isEmpty(), qPrintable(path));

        void* value = nullptr;
        UINT length = 0;
        QVERIFY(VerQueryValueW(resource.constData(), L"\\", &value, &length));
        QVERIFY(length >= sizeof(VS_FIXEDFILEINFO));
        const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
        QCOMPARE(fixed->dwSignature, DWORD{0xFEEF04BD});
        QCOMPARE(HIWORD(fixed->dwFileVersionMS), kProgramVersionMajor);
        QCOMPARE(LOWORD(fixed->dwFileVersionMS), kProgramVersionMinor);
        QCOMPARE(HIWORD(fixed->dwFileVersionLS), kProgramVersionPatch);
        QCOMPARE(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
        QCOMPARE(fixed->dwProductVersionLS, fixed->dwFileVersionLS);

        const QString version = QString::fromLatin1(kProgramVersionText);
        QCOMPARE(VersionText(resource, QStringLiteral("FileVersion")), version);
        QCOMPARE(VersionText(resource, QStringLiteral("ProductVersion")), version);
        QCOMPARE(VersionText(resource, QStringLiteral("ProductName")), QStringLiteral("Quellin"));
        QCOMPARE(VersionText(resource, QStringLiteral("OriginalFilename")), name + ".exe");
        QVERIFY(!VersionText(resource, QStringLiteral("FileDescription")).isEmpty());

        // The icon Explorer shows for the file.
        const QString native = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
        QCOMPARE(ExtractIconExW(Wide(native), -1, nullptr, nullptr, 0) > 0, hasIcon);
    }
};

QTEST_GUILESS_MAIN(TestVersionResources)
#include "tst_version_resources.moc"
