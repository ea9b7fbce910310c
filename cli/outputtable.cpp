/*
 * Collects rows of QVariant values under fixed column names and renders them as text in one of
 * three formats. Rows are fitted to the columns as they are added, and the renderers index by
 * column relying on that. The table and CSV share one conversion of values to text, while JSON
 * keeps numbers as numbers.
 */
#include "outputtable.h"

#include "csvrowfile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>

namespace {

const QString ColumnGap = QStringLiteral("  ");
// Temperatures and offsets are tenths of a degree: one decimal shows them
// whole.
constexpr int DegreeDecimals = 1;

QString cellText(const QVariant &value)
{
    // Tested before the type: a null QVariant can still carry the type double, and would otherwise
    // print as 0.0.
    if (value.isNull())
        return {};
    if (value.typeId() == QMetaType::Double)
        return QString::number(value.toDouble(), 'f', DegreeDecimals);
    return value.toString();
}

QJsonValue jsonValue(const QVariant &value)
{
    if (value.isNull())
        return QJsonValue::Null;
    return QJsonValue::fromVariant(value);
}

} // namespace

OutputTable::OutputTable(QStringList columns, Shape shape)
    : m_Columns(std::move(columns))
    , m_Shape(shape)
{
}

void OutputTable::AddRow(QVariantList values)
{
    // A short row is filled up with null values and a long one loses its surplus, so widths[k] and
    // row[k] stay in range when rendering.
    values.resize(m_Columns.size());
    m_Rows.append(std::move(values));
}

QString OutputTable::Render(Format format) const
{
    switch (format) {
    case Format::Json: return RenderJson();
    case Format::Csv: return RenderCsv();
    case Format::Table: break;
    }
    return RenderTable();
}

QString OutputTable::RenderTable() const
{
    QList<qsizetype> widths;
    for (const QString &column : m_Columns)
        widths.append(column.size());
    for (const QVariantList &row : m_Rows) {
        for (qsizetype k = 0; k < row.size(); ++k)
            widths[k] = std::max(widths[k], cellText(row[k]).size());
    }
    const auto line = [&](const QStringList &cells) {
        QStringList padded;
        // The last cell needs no padding, as nothing follows it. With widths 2 and 5, "1" becomes
        // "1 " and the next column starts at offset 4, after the gap.
        for (qsizetype k = 0; k < cells.size(); ++k)
            padded.append(k + 1 < cells.size() ? cells[k].leftJustified(widths[k]) : cells[k]);
        return padded.join(ColumnGap).trimmed() + u'\n';
    };
    QString text = line(m_Columns);
    for (const QVariantList &row : m_Rows) {
        QStringList cells;
        for (const QVariant &value : row)
            cells.append(cellText(value));
        text += line(cells);
    }
    return text;
}

QString OutputTable::RenderCsv() const
{
    QStringList header;
    for (const QString &column : m_Columns)
        header.append(CsvRowFile::Field(column));
    QString text = header.join(u',') + u'\n';
    for (const QVariantList &row : m_Rows) {
        QStringList cells;
        for (const QVariant &value : row)
            cells.append(CsvRowFile::Field(cellText(value)));
        text += cells.join(u',') + u'\n';
    }
    return text;
}

QString OutputTable::RenderJson() const
{
    QJsonArray rows;
    for (const QVariantList &row : m_Rows) {
        QJsonObject object;
        // QJsonObject orders its keys itself, so the column order is not kept here; a repeated
        // column name would keep only its last value.
        for (qsizetype k = 0; k < m_Columns.size(); ++k)
            object.insert(m_Columns[k], jsonValue(row[k]));
        rows.append(object);
    }
    // With no rows, or with several, even SingleObject gives an array.
    const QJsonDocument document = m_Shape == Shape::SingleObject && rows.size() == 1
        ? QJsonDocument(rows.first().toObject())
        : QJsonDocument(rows);
    return QString::fromUtf8(document.toJson(QJsonDocument::Indented));
}
