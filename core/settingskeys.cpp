/*
 * Looks up entries of the key table and spells them, with their values and comments, as lines of
 * the settings file.
 */
#include "core/settingskeys.h"

#include <algorithm>

namespace {

// Where the comment of "key=value" begins, so that the comments of a section line up.
constexpr qsizetype kCommentColumn = 20;

}  // namespace

bool TakesInlineComment(const SettingKey& key) {
    return key.inlineComment;
}

QByteArray SettingKeyLines(const SettingKey& key, QByteArrayView value) {
    QByteArray line = key.key.toByteArray() + '=' + value.toByteArray();
    if (key.comment.isEmpty()) {
        return line + "\r\n";
    }
    if (!TakesInlineComment(key)) {
        return "; " + key.comment.toByteArray() + "\r\n" + line + "\r\n";
    }
    // "historydays=90" has 14 characters and gets 6 spaces. A line of 20 or more still gets one,
    // since a ";" directly after the value would be read as part of it.
    line += QByteArray(std::max<qsizetype>(1, kCommentColumn - line.size()), ' ');
    return line + "; " + key.comment.toByteArray() + "\r\n";
}

QByteArray SettingDefaultText(const SettingKey& key) {
    if (key.kind == SettingKind::Text) {
        return key.textByDefault.toByteArray();
    }
    return QByteArray::number(key.byDefault);
}

const SettingKey* FindSettingKey(QByteArrayView section, QByteArrayView key) {
    // A linear search through both key lists; the pointer returned refers to a constant of the
    // program, so nobody frees it.
    for (const SettingKey* known : kAllSettingKeys) {
        if (known->section.compare(section, Qt::CaseInsensitive) == 0 &&
            known->key.compare(key, Qt::CaseInsensitive) == 0) {
            return known;
        }
    }
    return nullptr;
}
