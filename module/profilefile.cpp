/*
 * Writes a module configuration as a JSON profile and reads one back. Saving goes from ToJson to a
 * file that is replaced as a whole. Loading goes from a size-limited read through the JSON parser
 * and the scan for repeated keys to Parser, which checks format, version and keys before it takes
 * any value. The first fault ends a load with one sentence in *error and no configuration. Fields
 * may be absent: they stay missing in the configuration, and missing values are not written as
 * numbers.
 */
#include "profilefile.h"

#include "isotime.h"
#include "jsonduplicatekeys.h"

#include "modulelists.h"
#include "valuepolicy.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSaveFile>
#include <QStringList>

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace ProfileFile {

namespace {

using Kind = ConfigurationField::Kind;

// ToJson and Parser share these keys, so a renamed key changes what is written and what is
// accepted together, and profiles saved earlier would then be refused.
const QString FormatKey = QStringLiteral("format");
const QString VersionKey = QStringLiteral("version");
const QString ReadAtKey = QStringLiteral("read_at");
const QString InputTypesKey = QStringLiteral("input_types");
const QString OffsetsKey = QStringLiteral("offsets");
const QString NameKey = QStringLiteral("name");
const QString CodeKey = QStringLiteral("code");

// Stop bits and parity as the file writes them, by the module's list
// position.
constexpr std::array<const char *, 3> StopBitsValues{"1", "1.5", "2"};
// The place in the list is the value the configuration holds: "even" is read as 2, and 2 is
// written as "even". Reordering the entries would change the meaning of saved profiles.
constexpr std::array<const char *, 3> ParityValues{"none", "odd", "even"};

// ToJson, CheckKeys and Parse all run through this list. A module-wide kind left out of it would
// not be saved, and its key would be refused as unknown. The order also decides which of several
// wrong fields is reported first.
constexpr Kind ModuleWideKinds[] = {Kind::StationAddress, Kind::BaudRate, Kind::StopBits, Kind::Parity,
                                    Kind::HardwareNumber};

// The file gives offsets in degrees, the configuration in whole tenths: -1.5 in the file is -15 in
// memory.
constexpr int TenthsPerDegree = 10;
// A number written as tenths ("0.3") comes back from its double within this.
constexpr double TenthTolerance = 1e-6;
using ValuePolicy::HighestHardwareNumber;
using ValuePolicy::HighestOffsetTenths;
using ValuePolicy::LowestOffsetTenths;
// A profile is a few kilobytes; anything much larger is some other file.
constexpr qint64 LargestProfileBytes = 1024 * 1024;

// "1.5", "13.0", or as many decimals as the number has when it is no whole
// number of tenths.
QString degreesText(double degrees)
{
    // For messages only: 13 degrees are 130 tenths and show as "13.0", while 0.25 is 2.5 tenths
    // and shows as "0.25", so a refused value appears as finely as the user wrote it.
    const double tenths = degrees * TenthsPerDegree;
    if (std::abs(tenths - std::round(tenths)) < TenthTolerance)
        return QString::number(degrees, 'f', 1);
    return QString::number(degrees, 'g', QLocale::FloatingPointShortest);
}

QString quoted(const char *text)
{
    return u'"' + QLatin1String(text) + u'"';
}

// Joins the quoted names for the message that tells the user what a field accepts.
template <std::size_t N>
QString choices(const std::array<const char *, N> &names)
{
    QStringList quotedNames;
    for (const char *name : names)
        quotedNames << quoted(name);
    return quotedNames.join(QStringLiteral(", "));
}

QString ratesText()
{
    QStringList rates;
    for (std::int32_t rate : ModuleLists::BaudRates)
        rates << QString::number(rate);
    return rates.join(QStringLiteral(", "));
}

QString jsonTypeName(const QJsonValue &value)
{
    // QJsonObject::value returns Undefined for a key that is not there, so a required key left out
    // is reported as missing by the same sentences that report a wrong type.
    switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QCoreApplication::translate("ProfileFile", "true 或 false");
    case QJsonValue::Double: return QCoreApplication::translate("ProfileFile", "数字");
    case QJsonValue::String: return QCoreApplication::translate("ProfileFile", "字符串");
    case QJsonValue::Array: return QCoreApplication::translate("ProfileFile", "数组");
    case QJsonValue::Object: return QCoreApplication::translate("ProfileFile", "对象");
    case QJsonValue::Undefined: break;
    }
    return QCoreApplication::translate("ProfileFile", "缺失");
}

QJsonValue listJson(const std::array<const char *, 3> &names, std::int32_t position)
{
    // A position the list does not have is written as the bare number, so the file still shows
    // what was held. ListEntry takes only the listed strings, so such a profile is refused when it
    // is read.
    if (position < 0 || position >= static_cast<std::int32_t>(names.size()))
        return position;
    return QLatin1String(names[static_cast<std::size_t>(position)]);
}

QJsonValue moduleWideJson(Kind kind, std::int32_t value)
{
    // Only stop bits and parity are list positions with names; the other kinds are written as the
    // numbers they are.
    switch (kind) {
    case Kind::StopBits: return listJson(StopBitsValues, value);
    case Kind::Parity: return listJson(ParityValues, value);
    default: return value;
    }
}

QJsonValue inputTypeJson(std::int32_t code)
{
    QJsonObject entry;
    // The range is checked before the cast, because a code of 272 cut to 8 bits would be 16 and be
    // named "K".
    if (code >= 0 && code <= std::numeric_limits<std::uint8_t>::max()) {
        if (const auto position = ModuleLists::InputTypePosition(static_cast<std::uint8_t>(code)))
            entry[NameKey] = QLatin1String(ModuleLists::InputTypes[static_cast<std::size_t>(*position)].Name);
    }
    // The code is written even when the table has no name for it. The entry then lacks "name",
    // which Parser's InputType requires.
    entry[CodeKey] = code;
    return entry;
}

// The channels' values as an array of ten, null where a value is missing;
// none when all are.
std::optional<QJsonArray> channelsJson(const ModuleConfiguration &configuration, Kind kind)
{
    QJsonArray entries;
    bool any = false;
    for (int channel = 1; channel <= ModuleConfiguration::ChannelCount; ++channel) {
        const ConfigurationValue &value = configuration.At({kind, channel});
        any = any || value.Present();
        if (!value.Present())
            entries.append(QJsonValue::Null);
        else if (kind == Kind::InputType)
            entries.append(inputTypeJson(*value.Value));
        else
            entries.append(static_cast<double>(*value.Value) / TenthsPerDegree);
    }
    // With all ten missing the key is left out of the file. ReadChannels treats an absent key and
    // ten nulls alike, so nothing is lost by it.
    return any ? std::optional<QJsonArray>(entries) : std::nullopt;
}

// Reads a profile's object into a configuration; the first thing wrong ends
// it with a sentence that names the field.
class Parser
{
public:
    // The format is checked before the keys, so that some other JSON file is reported as not being
    // a profile and not by its first unknown key. Values gather in m_Configuration along the way,
    // so each object needs a Parser of its own.
    std::optional<ModuleConfiguration> Parse(const QJsonObject &root)
    {
        if (!CheckFormat(root) || !CheckKeys(root) || !ReadTime(root))
            return std::nullopt;
        for (Kind kind : ModuleWideKinds) {
            if (!ReadModuleWide(root, kind))
                return std::nullopt;
        }
        if (!ReadChannels(root, Kind::InputType) || !ReadChannels(root, Kind::Offset))
            return std::nullopt;
        return m_Configuration;
    }

    // Set by Fail; it has a meaning only after Parse has returned none.
    QString Error;

private:
    // Returns false so that the bool readers can end with it directly; readers that return an
    // optional call it and then return none themselves.
    bool Fail(const QString &error)
    {
        Error = error;
        return false;
    }

    bool CheckFormat(const QJsonObject &root)
    {
        const QJsonValue format = root.value(FormatKey);
        if (format.toString() != QLatin1String(FormatName)) {
            // A string is shown in quotes as it was found, any other value by its JSON type.
            const QString found = format.isString() ? u'"' + format.toString() + u'"' : jsonTypeName(format);
            return Fail(QCoreApplication::translate("ProfileFile", "不是 HTX7520 配置文件: format 为 %1，而不是 %2").arg(found, quoted(FormatName)));
        }
        const QJsonValue version = root.value(VersionKey);
        const auto number = WholeNumber(VersionKey, version);
        // WholeNumber has already left its sentence in Error, so this only passes the failure on.
        if (!number)
            return false;
        // Only a version equal to Version gets through. A newer one has its own sentence, since
        // the file may be in order and the tool too old for it.
        if (*number > Version)
            return Fail(QCoreApplication::translate("ProfileFile", "版本 %1 比本工具能读取的版本 (%2) 新").arg(*number).arg(Version));
        if (*number < Version)
            return Fail(QCoreApplication::translate("ProfileFile", "version: %1 不是配置文件的版本").arg(*number));
        return true;
    }

    // A misspelt name would otherwise leave its value out of the profile
    // without a word.
    bool CheckKeys(const QJsonObject &root)
    {
        QStringList known{FormatKey, VersionKey, ReadAtKey, InputTypesKey, OffsetsKey};
        for (Kind kind : ModuleWideKinds)
            known << ConfigurationField(kind).Name();
        // The check covers the top level only; the keys inside an input type's entry are checked
        // by InputType.
        for (const QString &key : root.keys()) {
            if (!known.contains(key))
                return Fail(QCoreApplication::translate("ProfileFile", "未知字段 \"%1\"").arg(key));
        }
        return true;
    }

    bool ReadTime(const QJsonObject &root)
    {
        // The time is optional: without it ReadAt stays invalid, which stands for not known, and
        // ToJson leaves the key out again.
        if (!root.contains(ReadAtKey))
            return true;
        const QJsonValue value = root.value(ReadAtKey);
        const QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODate);
        // Both tests are needed: toString turns a value of another type into an empty string, and
        // a string may still not be a time.
        if (!value.isString() || !time.isValid()) {
            const QString found = value.isString() ? u'"' + value.toString() + u'"' : jsonTypeName(value);
            return Fail(QCoreApplication::translate("ProfileFile", "%1: %2 不是 ISO 8601 时间").arg(ReadAtKey, found));
        }
        m_Configuration.ReadAt = time;
        return true;
    }

    // JSON has one number type, so 3 and 3.0 both give 3, while 1.5 and "3" are refused. The name
    // goes into the message only.
    std::optional<std::int32_t> WholeNumber(const QString &name, const QJsonValue &value)
    {
        const double number = value.toDouble();
        // The size is tested before the cast below, because converting a double outside the range
        // of int32 is undefined. Comparing the absolute value makes the range symmetric:
        // -2147483647 passes and -2147483648 does not.
        if (!value.isDouble() || std::floor(number) != number
            || std::abs(number) > std::numeric_limits<std::int32_t>::max()) {
            const QString found = value.isDouble() ? QString::number(number, 'g', QLocale::FloatingPointShortest)
                                                   : jsonTypeName(value);
            Fail(QCoreApplication::translate("ProfileFile", "%1: 应为整数，而不是 %2").arg(name, found));
            return std::nullopt;
        }
        return static_cast<std::int32_t>(number);
    }

    std::optional<std::int32_t> InRange(const QString &name, const QJsonValue &value, std::int32_t lowest,
                                        std::int32_t highest)
    {
        // Both limits are allowed. When WholeNumber fails, the empty result is passed on with its
        // sentence left in place.
        const auto number = WholeNumber(name, value);
        if (number && (*number < lowest || *number > highest)) {
            Fail(QCoreApplication::translate("ProfileFile", "%1: %2 不在 %3 到 %4 之间").arg(name).arg(*number).arg(lowest).arg(highest));
            return std::nullopt;
        }
        return number;
    }

    template <std::size_t N>
    std::optional<std::int32_t> ListEntry(const QString &name, const QJsonValue &value,
                                          const std::array<const char *, N> &names)
    {
        for (std::size_t i = 0; i < N; ++i) {
            // The match is exact, case included, and only strings count: for stop bits "1.5" gives
            // 1, but a number 1 without quotes is refused.
            if (value.isString() && value.toString() == QLatin1String(names[i]))
                return static_cast<std::int32_t>(i);
        }
        const QString found = value.isString() ? u'"' + value.toString() + u'"' : jsonTypeName(value);
        Fail(QCoreApplication::translate("ProfileFile", "%1: %2 不是 %3 之一").arg(name, found, choices(names)));
        return std::nullopt;
    }

    std::optional<std::int32_t> BaudRate(const QString &name, const QJsonValue &value)
    {
        const auto rate = WholeNumber(name, value);
        // The lookup serves only as a test. The configuration keeps the rate itself, such as 9600,
        // and not its index 5.
        if (rate && !ModuleLists::BaudIndexOf(*rate)) {
            Fail(QCoreApplication::translate("ProfileFile", "%1: %2 不是模块的波特率 (%3)").arg(name).arg(*rate).arg(ratesText()));
            return std::nullopt;
        }
        return rate;
    }

    bool ReadModuleWide(const QJsonObject &root, Kind kind)
    {
        const ConfigurationField field(kind);
        const QString name = field.Name();
        // An absent field is no error; it stays missing in the configuration with
        // RequestError::None. A null is refused, unlike in the channel arrays, where it has to
        // hold a place.
        if (!root.contains(name))
            return true;
        const QJsonValue value = root.value(name);
        std::optional<std::int32_t> read;
        switch (kind) {
        case Kind::StationAddress:
            read = InRange(name, value, ValuePolicy::LowestStation, ValuePolicy::HighestStation);
            break;
        case Kind::BaudRate: read = BaudRate(name, value); break;
        case Kind::StopBits: read = ListEntry(name, value, StopBitsValues); break;
        case Kind::Parity: read = ListEntry(name, value, ParityValues); break;
        case Kind::HardwareNumber: read = InRange(name, value, 0, HighestHardwareNumber); break;
        // Not reached from Parse, since ModuleWideKinds has no channel kind; ReadChannels reads
        // these two.
        case Kind::InputType:
        case Kind::Offset: break;
        }
        // Each reader that returned none has already put the field's name and the reason into
        // Error.
        if (!read)
            return false;
        m_Configuration.Set(field, *read);
        return true;
    }

    // Reads both channel arrays: the kind chooses the key and the reader for one entry, the rest
    // is common to them.
    bool ReadChannels(const QJsonObject &root, Kind kind)
    {
        const QString name = kind == Kind::InputType ? InputTypesKey : OffsetsKey;
        if (!root.contains(name))
            return true;
        const QJsonValue value = root.value(name);
        if (!value.isArray())
            return Fail(QCoreApplication::translate("ProfileFile", "%1: 应为含 %2 项的数组，而不是 %3")
                            .arg(name)
                            .arg(ModuleConfiguration::ChannelCount)
                            .arg(jsonTypeName(value)));
        const QJsonArray entries = value.toArray();
        // The length must match exactly, because an entry's place alone says which channel it
        // belongs to. A channel without a value needs a null to keep the later ones in place.
        if (entries.size() != ModuleConfiguration::ChannelCount)
            return Fail(QCoreApplication::translate("ProfileFile", "%1: 有 %2 项，而模块有 %3 个通道")
                            .arg(name)
                            .arg(entries.size())
                            .arg(ModuleConfiguration::ChannelCount));
        for (int channel = 1; channel <= ModuleConfiguration::ChannelCount; ++channel) {
            const ConfigurationField field(kind, channel);
            const QJsonValue entry = entries.at(channel - 1);
            // The counterpart of channelsJson: the channel stays missing, and the others are still
            // read.
            if (entry.isNull())
                continue;
            // InputType and Offset are the member functions below; both give a value in the unit
            // the configuration holds.
            const auto read = kind == Kind::InputType ? InputType(field, entry) : Offset(field, entry);
            if (!read)
                return false;
            m_Configuration.Set(field, *read);
        }
        return true;
    }

    // "offsets[3] (CH4)": the array's place and the channel the user knows.
    static QString EntryName(const ConfigurationField &field)
    {
        return QStringLiteral("%1 (CH%2)").arg(field.Name()).arg(field.Channel());
    }

    std::optional<std::int32_t> Offset(const ConfigurationField &field, const QJsonValue &entry)
    {
        const QString name = EntryName(field);
        if (!entry.isDouble()) {
            Fail(QCoreApplication::translate("ProfileFile", "%1: 应为度数或 null，而不是 %2").arg(name, jsonTypeName(entry)));
            return std::nullopt;
        }
        const double degrees = entry.toDouble();
        const double tenths = degrees * TenthsPerDegree;
        // The tolerance lets a limit written in decimals pass even when its double falls a hair
        // outside. The test also keeps the value small enough for the conversion at the end.
        if (tenths < LowestOffsetTenths - TenthTolerance || tenths > HighestOffsetTenths + TenthTolerance) {
            Fail(QCoreApplication::translate("ProfileFile", "%1: %2 °C 不在 %3 到 %4 之间")
                     .arg(name, degreesText(degrees), degreesText(static_cast<double>(LowestOffsetTenths) / TenthsPerDegree),
                          degreesText(static_cast<double>(HighestOffsetTenths) / TenthsPerDegree)));
            return std::nullopt;
        }
        // The module keeps tenths: a finer value would be rounded on the way,
        // and what the user wrote would not be what is applied.
        if (std::abs(tenths - std::round(tenths)) >= TenthTolerance) {
            Fail(QCoreApplication::translate("ProfileFile", "%1: %2 °C 不是 0.1 的整数倍").arg(name, degreesText(degrees)));
            return std::nullopt;
        }
        // Rounds instead of cutting off: a product of 2.9999999 passes the test above and must
        // become 3, where a plain cast would give 2.
        return static_cast<std::int32_t>(std::lround(tenths));
    }

    // An entry needs both "name" and "code", and they must agree. The name is what a person reads
    // and the code is what is kept.
    std::optional<std::int32_t> InputType(const ConfigurationField &field, const QJsonValue &entry)
    {
        const QString name = EntryName(field);
        if (!entry.isObject()) {
            Fail(QCoreApplication::translate("ProfileFile", "%1: 应为含 \"name\" 和 \"code\" 的对象或 null，而不是 %2")
                     .arg(name, jsonTypeName(entry)));
            return std::nullopt;
        }
        const QJsonObject object = entry.toObject();
        // Refused for the same reason as at the top level: a misspelt key should be named itself,
        // not show up as a missing "name" or "code".
        for (const QString &key : object.keys()) {
            if (key != NameKey && key != CodeKey) {
                Fail(QCoreApplication::translate("ProfileFile", "%1: 未知字段 \"%2\"").arg(name, key));
                return std::nullopt;
            }
        }
        const QJsonValue typeName = object.value(NameKey);
        if (!typeName.isString()) {
            Fail(QCoreApplication::translate("ProfileFile", "%1: name 应为字符串，而不是 %2").arg(name, jsonTypeName(typeName)));
            return std::nullopt;
        }
        // The key is added to the entry's name, so the message points at the code inside the entry
        // and not at the entry as a whole.
        const auto code = WholeNumber(name + QStringLiteral(": code"), object.value(CodeKey));
        if (!code)
            return std::nullopt;
        // Holds the list position, not the code: for "K" that is 11, from which the code 16 is
        // taken below.
        std::optional<std::size_t> byName;
        for (std::size_t i = 0; i < ModuleLists::InputTypes.size(); ++i) {
            if (typeName.toString() == QLatin1String(ModuleLists::InputTypes[i].Name))
                byName = i;
        }
        if (!byName) {
            Fail(QCoreApplication::translate("ProfileFile", "%1: \"%2\" 不是模块的输入类型").arg(name, typeName.toString()));
            return std::nullopt;
        }
        const std::int32_t codeOfName = ModuleLists::InputTypes[*byName].Code;
        // "K" with code 17, which is J, is refused: after an edit of only one of the two there is
        // no telling which was meant.
        if (*code != codeOfName) {
            Fail(QCoreApplication::translate("ProfileFile", "%1: name \"%2\" 与 code %3 不一致 (%2 的 code 为 %4)")
                     .arg(name, typeName.toString(), QString::number(*code), QString::number(codeOfName)));
            return std::nullopt;
        }
        // The code is returned, as the configuration keeps codes and not list positions.
        return code;
    }

    ModuleConfiguration m_Configuration;
};

} // namespace

QString WithSuffix(const QString &path)
{
    // Any suffix is left alone, so "a.txt" stays as it is. "profile" and "profile." both become
    // "profile.json"; the second already has its dot.
    if (!QFileInfo(path).suffix().isEmpty())
        return path;
    return path.endsWith(u'.') ? path + QStringLiteral("json") : path + QStringLiteral(".json");
}

// Writes what is present and leaves out the rest. QJsonObject sorts its keys, so the order of the
// steps here does not show in the file.
QByteArray ToJson(const ModuleConfiguration &configuration)
{
    QJsonObject root;
    root[FormatKey] = QLatin1String(FormatName);
    root[VersionKey] = Version;
    if (configuration.ReadAt.isValid())
        root[ReadAtKey] = IsoTime::Text(configuration.ReadAt, IsoTime::Precision::Seconds);
    for (Kind kind : ModuleWideKinds) {
        const ConfigurationField field(kind);
        // A missing value leaves its key out altogether; writing null would make ReadModuleWide
        // refuse the profile.
        if (const ConfigurationValue &value = configuration.At(field); value.Present())
            root[field.Name()] = moduleWideJson(kind, *value.Value);
    }
    if (const auto types = channelsJson(configuration, Kind::InputType))
        root[InputTypesKey] = *types;
    if (const auto offsets = channelsJson(configuration, Kind::Offset))
        root[OffsetsKey] = *offsets;
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// On failure the reason goes to *error, which must not be null; on success *error is left
// untouched.
bool Save(const QString &path, const ModuleConfiguration &configuration, QString *error)
{
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failed save leaves
    // an earlier profile as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QCoreApplication::translate("ProfileFile", "无法写入 %1: %2").arg(path, file.errorString());
        return false;
    }
    // The result needs no test here: QSaveFile remembers a failed write, and commit then returns
    // false.
    file.write(ToJson(configuration));
    if (!file.commit()) {
        *error = QCoreApplication::translate("ProfileFile", "无法写入 %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// Takes the bytes of a whole profile. *error is set only when none is returned and must not be
// null.
std::optional<ModuleConfiguration> FromJson(const QByteArray &json, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (document.isNull()) {
        *error = QCoreApplication::translate("ProfileFile", "不是 JSON 文档: %1 (第 %2 字节)").arg(parseError.errorString()).arg(parseError.offset);
        return std::nullopt;
    }
    if (!document.isObject()) {
        *error = QCoreApplication::translate("ProfileFile", "不是 HTX7520 配置文件: 文档不是 JSON 对象");
        return std::nullopt;
    }
    // The scan needs the original text, because the parsed document has already dropped the first
    // of two equal keys. It comes after the parse since First expects valid JSON.
    if (const auto duplicate = JsonDuplicateKeys::First(json)) {
        *error = QCoreApplication::translate("ProfileFile", "%1 出现了两次；配置文件中每个字段只能出现一次").arg(*duplicate);
        return std::nullopt;
    }
    Parser parser;
    auto configuration = parser.Parse(document.object());
    // Parse stops at the first fault, so this is one sentence and not a list.
    if (!configuration)
        *error = parser.Error;
    return configuration;
}

std::optional<ModuleConfiguration> Load(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QCoreApplication::translate("ProfileFile", "无法打开 %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    // A pipe or a device (/dev/zero) has no size to look at beforehand and
    // may never end: the bytes are counted as they come, one more than the
    // limit is enough to know.
    QByteArray json;
    // A read may bring fewer bytes than asked for, so the pieces are added up. Each request is cut
    // to what is left, so at most 1048577 bytes are ever held.
    while (json.size() <= LargestProfileBytes) {
        const QByteArray piece = file.read(LargestProfileBytes + 1 - json.size());
        // An empty piece means the end or a failure; file.error() below tells the two apart.
        if (piece.isEmpty())
            break;
        json += piece;
    }
    // Looked at before the contents, so that a read broken off midway is reported as such and not
    // as faulty JSON.
    if (file.error() != QFileDevice::NoError) {
        *error = QCoreApplication::translate("ProfileFile", "无法读取 %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    // Exactly 1048576 bytes are still accepted; the one byte more that the loop allows is what
    // shows a larger file.
    if (json.size() > LargestProfileBytes) {
        *error = QCoreApplication::translate("ProfileFile", "不是 HTX7520 配置文件: %1 超过 %2 字节").arg(path).arg(LargestProfileBytes);
        return std::nullopt;
    }
    return FromJson(json, error);
}

// Lists the fields whose value is there but fails ValuePolicy, in the order of
// ConfigurationField::All. Missing values are passed over, so an empty result does not mean that
// the configuration is complete.
std::vector<ConfigurationField> FieldsNotApplicable(const ModuleConfiguration &configuration)
{
    std::vector<ConfigurationField> fields;
    for (const ConfigurationField &field : ConfigurationField::All()) {
        const ConfigurationValue &value = configuration.At(field);
        if (value.Present() && !ValuePolicy::IsValid(field, *value.Value))
            fields.push_back(field);
    }
    return fields;
}

} // namespace ProfileFile
