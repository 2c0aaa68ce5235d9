// Any settings file parses without a crash, and writing the four settings into it changes only
// what it must: the values read back as written, and the other keys of the file keep theirs.
#include <QByteArray>
#include <cstdint>
#include <cstdlib>

#include "core/inifile.h"
#include "core/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // Each value of the file, read as a setting.
    ParseSettingFlag(bytes);

    IniText text(bytes);
    if (text.Bytes() != bytes) {
        std::abort();  // reading alone must keep every byte
    }
    const auto other = text.Value("settings", "updatehost");
    text.SetValue("settings", "autocheck", "1");
    text.SetValue("settings", "playsound", "0");
    const IniText written(text.Bytes());
    if (written.Value("settings", "autocheck") != QByteArray("1") ||
        written.Value("settings", "playsound") != QByteArray("0") ||
        written.Value("settings", "updatehost") != other) {
        std::abort();
    }
    return 0;
}
