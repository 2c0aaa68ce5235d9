// The table of the settings file's keys and the one read of every section: each key written with
// its comment reads back, one read gives every section and its problems, and each kind of key
// reads its values as its kind says.
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include "core/allsettings.h"
#include "core/settings.h"
#include "core/settingskeys.h"
#include "tests/support/testfiles.h"

namespace {

using namespace SettingKeys;

// A value other than its default that `key` takes as it stands.
QByteArray OtherValue(const SettingKey& key) {
    switch (key.kind) {
        case SettingKind::Flag:
        case SettingKind::Switch:
            return key.byDefault != 0 ? "0" : "1";
        case SettingKind::Count:
            return QByteArray::number(key.byDefault == key.max ? key.min : key.max);
        case SettingKind::Text:
            break;
    }
    if (&key == &kNotifyScope) {
        return "all";
    }
    return "lists.example.org:8080";  // the update host
}

// The file with every key of the table set by `value`, each with its comment, section by section.
QByteArray FileWithEveryKey(QByteArray (*value)(const SettingKey&)) {
    QByteArray text;
    QByteArrayView section;
    for (const SettingKey* key : kSettingKeys) {
        if (key->section != section) {
            section = key->section;
            text += "[" + section.toByteArray() + "]\r\n";
        }
        text += SettingKeyLines(*key, value(*key));
    }
    return text;
}

QByteArray KeyName(const SettingKey& key) {
    return "[" + key.section.toByteArray() + "] " + key.key.toByteArray();
}

}  // namespace

class TestAllSettings : public QObject {
    Q_OBJECT

private slots:
    void tableIsConsistent();
    void everyKeyWrittenWithItsCommentReadsBack();
    void emptyFileGivesTheTablesDefaults();
    void oneReadGivesEverySection();
    void readsEachKind_data();
    void readsEachKind();

private:
    QString WriteSettingsFile(const QByteArray& text) {
        QString path = dir_.filePath(QStringLiteral("qulnsettings.ini"));
        WriteFile(path, text);
        return path;
    }

    QTemporaryDir dir_;
};

// Each key the program knows once, found by its names in any letter case, with a default its kind
// can hold.
void TestAllSettings::tableIsConsistent() {
    QSet<QByteArray> names;
    for (const SettingKey* key : kAllSettingKeys) {
        QVERIFY2(!names.contains(KeyName(*key).toLower()), KeyName(*key).constData());
        names.insert(KeyName(*key).toLower());
        QCOMPARE(
            FindSettingKey(key->section.toByteArray().toUpper(), key->key.toByteArray().toUpper()),
            key);
        QVERIFY2(!key->comment.isEmpty(), KeyName(*key).constData());
        // A check box's integer and the server window's values are read as they always were.
        QCOMPARE(TakesInlineComment(*key),
                 key->kind != SettingKind::Flag && key->section != kServersSection);
        if (key->kind == SettingKind::Count) {
            QVERIFY2(key->min <= key->byDefault && key->byDefault <= key->max,
                     KeyName(*key).constData());
        } else if (key->kind != SettingKind::Text) {
            QVERIFY2(key->byDefault == 0 || key->byDefault == 1, KeyName(*key).constData());
        }
    }
    QCOMPARE(FindSettingKey("settings", "nosuchkey"), nullptr);
    QCOMPARE(FindSettingKey("notify", "history"), nullptr);
}

// A file with every key of the table, each with a value other than its default and the comment
// the table gives it, reads back each value, with no problem.
void TestAllSettings::everyKeyWrittenWithItsCommentReadsBack() {
    const QByteArray text = FileWithEveryKey(OtherValue);
    const AllSettings all = ReadAllSettings(WriteSettingsFile(text));
    QVERIFY(all.refusal.isEmpty());
    for (const SettingKey* key : kSettingKeys) {
        QVERIFY2(text.contains(key->comment.toByteArray()), KeyName(*key).constData());
        QVERIFY2(OtherValue(*key) != SettingDefaultText(*key), KeyName(*key).constData());
        QCOMPARE(SettingValueText(all, *key), OtherValue(*key));
    }
    QCOMPARE(all.problems, SettingProblems());
}

// The table's defaults are the values in use when the file has none of the keys, and written
// out they read back as themselves.
void TestAllSettings::emptyFileGivesTheTablesDefaults() {
    const AllSettings none = ReadAllSettings(dir_.filePath(QStringLiteral("missing.ini")));
    const AllSettings written = ReadAllSettings(WriteSettingsFile(
        FileWithEveryKey([](const SettingKey& key) { return SettingDefaultText(key); })));
    for (const SettingKey* key : kSettingKeys) {
        QCOMPARE(SettingValueText(none, *key), SettingDefaultText(*key));
        QCOMPARE(SettingValueText(written, *key), SettingDefaultText(*key));
    }
    QCOMPARE(none.problems, SettingProblems());
    QCOMPARE(written.problems, SettingProblems());
}

// One read gives the check boxes, the update host, the history and the notifications, and every
// value it could not use, in the order of the table; each area's own reader gives the same
// values and its own share of the problems.
void TestAllSettings::oneReadGivesEverySection() {
    const QString path = WriteSettingsFile(
        "; written by hand\r\n"
        "[notify]\r\nenabled = yes ; on\r\nscope=everyone\r\nplayers=3\r\naway=0\r\n"
        "quiet=99999\r\n"
        "[settings]\r\nautocheck=0\r\nplaysound=0x0\r\nupdatehost=not a host\r\nhistory=off\r\n"
        "historydays=seven\r\nnoaudionoticed=1\r\n");
    const AllSettings all = ReadAllSettings(path);

    QCOMPARE(all.settings.autoCheck, false);
    QCOMPARE(all.settings.autoUpdate, kAutoUpdate.byDefault != 0);
    QCOMPARE(all.settings.autoStart, kAutoStart.byDefault != 0);
    QCOMPARE(all.settings.playSound, false);
    QCOMPARE(all.settings.updateHost, QStringLiteral("not a host"));
    QCOMPARE(all.noAudioNoticed, true);
    QCOMPARE(all.history, (HistorySettings{false, kHistoryDays.byDefault}));
    QCOMPARE(all.notify, (NotifySettings{true, NotifyScope::Favourites, 3, 0, kNotifyQuiet.max}));

    const auto problem = [](const SettingKey& key, const char* value, const QByteArray& used) {
        return SettingProblem{QString::fromLatin1(key.section), QString::fromLatin1(key.key),
                              QString::fromLatin1(value), QString::fromLatin1(used)};
    };
    const SettingProblems expected{
        problem(kUpdateHost, "not a host", {}),
        problem(kHistoryDays, "seven", SettingDefaultText(kHistoryDays)),
        problem(kNotifyScope, "everyone", SettingDefaultText(kNotifyScope)),
        problem(kNotifyQuiet, "99999", QByteArray::number(kNotifyQuiet.max)),
    };
    QCOMPARE(all.problems, expected);
    QCOMPARE(ProblemsOfKeys(all.problems, {&kHistory, &kHistoryDays}),
             SettingProblems{expected[1]});
    QCOMPARE(ProblemsOfSection(all.problems, "NOTIFY"), expected.mid(2));

    QString refusal;
    const Settings checkBoxes = ReadSettings(path, &refusal);
    QCOMPARE(checkBoxes.autoCheck, all.settings.autoCheck);
    QCOMPARE(checkBoxes.playSound, all.settings.playSound);
    QCOMPARE(checkBoxes.updateHost, all.settings.updateHost);
    QVERIFY(refusal.isEmpty());
}

void TestAllSettings::readsEachKind_data() {
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");     // as written in the file
    QTest::addColumn<QByteArray>("expected");  // the value in use
    QTest::addColumn<bool>("problem");         // the file's value is said not to be used

    const auto row = [](const char* name, const SettingKey& key, const QByteArray& value,
                        const QByteArray& expected, bool problem) {
        QTest::newRow(name) << key.section.toByteArray() << key.key.toByteArray() << value
                            << expected << problem;
    };
    const auto other = [](const SettingKey& key) { return OtherValue(key); };
    const auto byDefault = [](const SettingKey& key) { return SettingDefaultText(key); };

    // A check box: an integer as it always was, silently its default otherwise.
    row("flag: integer", kAutoStart, "7", "1", false);
    row("flag: hexadecimal zero", kAutoCheck, "0x0", "0", false);
    row("flag: no yes/no words", kAutoStart, "yes", byDefault(kAutoStart), false);
    row("flag: no comment after it", kAutoStart, "1 ; on", byDefault(kAutoStart), false);
    // One of Quellin's own yes/no keys.
    row("switch: word", kHistory, "Off", "0", false);
    row("switch: word and comment", kNotifyEnabled, "yes   # on", "1", false);
    row("switch: integer", kNotifyEnabled, "2", "1", false);
    row("switch: unknown word", kHistory, "maybe", byDefault(kHistory), true);
    // One of Quellin's own counts.
    row("count: in range, with comment", kHistoryDays, "30 ; a month", "30", false);
    row("count: largest", kNotifyAway, QByteArray::number(kNotifyAway.max),
        QByteArray::number(kNotifyAway.max), false);
    row("count: above the largest is cut", kHistoryDays,
        QByteArray::number(qint64(kHistoryDays.max) + 1), QByteArray::number(kHistoryDays.max),
        true);
    row("count: below the smallest", kNotifyPlayers, QByteArray::number(kNotifyPlayers.min - 1),
        byDefault(kNotifyPlayers), true);
    row("count: negative", kNotifyQuiet, "-5", byDefault(kNotifyQuiet), true);
    row("count: not a number", kNotifyAway, "1e3", byDefault(kNotifyAway), true);
    // One of Quellin's own texts.
    row("text: word in another case, with comment", kNotifyScope, "ALL ; everyone", "all", false);
    row("text: unknown word", kNotifyScope, "friends", byDefault(kNotifyScope), true);
    row("text: host with comment", kUpdateHost, "  lists.example:81 # ours", "lists.example:81",
        false);
    row("text: not a host", kUpdateHost, "lists example", "", true);
    row("text: comment only", kUpdateHost, "; none yet", "", false);
    row("text: the table's other value", kNotifyScope, other(kNotifyScope), "all", false);
}

void TestAllSettings::readsEachKind() {
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, expected);
    QFETCH(bool, problem);

    const SettingKey* known = FindSettingKey(section, key);
    QVERIFY(known != nullptr);
    const AllSettings all =
        SettingsFromText(IniBytes{IniEncoding::Plain, "[" + section + "]\r\n" + key + "=" + value});
    QCOMPARE(SettingValueText(all, *known), expected);
    QCOMPARE(all.problems.size(), problem ? 1 : 0);
    if (problem) {
        QCOMPARE(all.problems.front().section, QString::fromLatin1(section));
        QCOMPARE(all.problems.front().key, QString::fromLatin1(key));
        QCOMPARE(all.problems.front().value.toLatin1(), WithoutInlineComment(value).toByteArray());
        QCOMPARE(all.problems.front().usedInstead.toLatin1(), expected);
    }
}

QTEST_GUILESS_MAIN(TestAllSettings)
#include "tst_allsettings.moc"
