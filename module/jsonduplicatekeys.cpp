/*
 * Scans JSON text once and names the first key that stands twice in the same object, with the path
 * to that object. A stack holds a level for each open object or array, with its path and the keys
 * met so far. Strings are stepped over as whole tokens, so brackets and commas inside them do not
 * count as structure. Whether the text is valid JSON is not checked.
 */
#include "jsonduplicatekeys.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <vector>

namespace JsonDuplicateKeys {

namespace {

// An object or array the scan is inside of.
struct Level
{
    bool object = false;
    QString path;
    QSet<QString> keys;
    QString lastKey;
    int index = 0;
    // True after an object's opening brace or a comma in it, where a string is a key; false once
    // the key is read, so that a string value is not taken for one.
    bool keyNext = false;
};

// A string's text as JSON means it: escapes ("\u0073" is "s") decoded by
// Qt's own parser, so that two spellings of one key are one key.
QString decoded(const QByteArray &token)
{
    return QJsonDocument::fromJson('[' + token + ']').array().at(0).toString();
}

// The string token starting at the quote at `start`, quotes included.
QByteArray stringToken(const QByteArray &json, qsizetype &position)
{
    const qsizetype start = position;
    for (++position; position < json.size() && json[position] != '"'; ++position) {
        // An escaped character is skipped, so \" does not end the string. Without a closing quote,
        // position ends past the text and the scan stops.
        if (json[position] == '\\')
            ++position;
    }
    ++position;
    return json.mid(start, position - start);
}

// An array element is named by its index, a member by its key: the object under "b" in the third
// element of "a" is a[2].b.
QString childPath(const Level &parent)
{
    if (!parent.object)
        return QStringLiteral("%1[%2]").arg(parent.path).arg(parent.index);
    return parent.path.isEmpty() ? parent.lastKey : parent.path + u'.' + parent.lastKey;
}

QString place(const Level &level, const QString &key)
{
    const QString field = QCoreApplication::translate("JsonDuplicateKeys", "字段 \"%1\"").arg(key);
    return level.path.isEmpty() ? field : level.path + QStringLiteral(": ") + field;
}

} // namespace

std::optional<QString> First(const QByteArray &json)
{
    std::vector<Level> levels;
    for (qsizetype position = 0; position < json.size();) {
        const char c = json[position];
        if (c == '"') {
            const QByteArray token = stringToken(json, position);
            if (levels.empty() || !levels.back().object || !levels.back().keyNext)
                continue;
            Level &level = levels.back();
            const QString key = decoded(token);
            if (level.keys.contains(key))
                return place(level, key);
            level.keys.insert(key);
            level.lastKey = key;
            level.keyNext = false;
            continue;
        }
        if (c == '{' || c == '[') {
            Level inner;
            inner.object = c == '{';
            inner.keyNext = inner.object;
            // Worked out before the push, while the parent is still the last level.
            inner.path = levels.empty() ? QString() : childPath(levels.back());
            levels.push_back(inner);
        } else if ((c == '}' || c == ']') && !levels.empty()) {
            levels.pop_back();
        } else if (c == ',' && !levels.empty()) {
            Level &level = levels.back();
            level.keyNext = level.object;
            ++level.index;
        }
        ++position;
    }
    return std::nullopt;
}

} // namespace JsonDuplicateKeys
