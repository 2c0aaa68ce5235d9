// Autostart on Windows: the value "Quellin" under the current user's Run key, which Windows
// starts at logon.
#include <QDir>
#include <QSettings>

#include "app/autostart.h"

namespace {

const QString kRunKey =
    QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString kValueName = QStringLiteral("Quellin");

// Opens the Run key, creating it when it is missing, changes it through `change` and writes the
// change to the registry at once.
template <typename Change>
void ChangeRunKey(Change change) {
    QSettings run(kRunKey, QSettings::NativeFormat);
    if (run.status() != QSettings::NoError) {
        throw AutostartError();
    }
    change(run);
    run.sync();
    if (run.status() != QSettings::NoError) {
        throw AutostartError();
    }
}

}  // namespace

namespace Autostart {

void Enable(const QString& executablePath) {
    // "C:\Games\Quellin\zerv.exe" hide
    const QString data =
        QStringLiteral("\"%1\" hide").arg(QDir::toNativeSeparators(executablePath));
    ChangeRunKey([&data](QSettings& run) { run.setValue(kValueName, data); });
}

void Disable() {
    // Removing a value that does not exist is no error.
    ChangeRunKey([](QSettings& run) { run.remove(kValueName); });
}

}  // namespace Autostart
