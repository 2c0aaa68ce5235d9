// The history's two keys in the settings file's [settings] section, beside the program's own:
// "history" (0 turns recording off; on when missing) and "historydays" (how many days of passes
// are kept; 90 when missing). Their names, ranges and defaults are in core/settingskeys, their
// value type (HistorySettings) and reading in core/allsettings. The program reads them once and
// hands them to the recorder; zerv-history and zerv-query read them too; the Settings dialog
// writes them.
#pragma once

#include <QString>

#include "core/allsettings.h"
#include "core/inifile.h"
#include "core/settings.h"

// Reads both keys from the settings file at `path`, as Quellin's own keys are read (see
// core/settings.h): an inline comment after a value is not part of it, and "history" takes
// 0/1, false/true, off/on, no/yes. A missing, unreadable or oversized file and a missing key
// each give the default; a value that cannot be used gives the default too ("historydays" must
// be a whole number of days from 1; a larger one than kMaxHistoryDays is cut to it) and is a
// problem: added to `problems` when given, and said once on stderr. The history's part of
// ReadAllSettings.
HistorySettings ReadHistorySettings(const QString& path, SettingProblems* problems = nullptr);

// Sets in `ini` the keys whose value differs between `before` and `now`, keeping any inline
// comment of their lines; the other key is left as the file has it.
void SetChangedHistorySettings(IniText& ini, const HistorySettings& before,
                               const HistorySettings& now);
