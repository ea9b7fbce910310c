#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

// What a command prints on standard output: rows of named columns, as an
// aligned table for a reader, as JSON or CSV for a script. A null value is a
// value the module did not give: blank in a table or CSV, null in JSON.
class OutputTable
{
public:
    enum class Format { Table, Json, Csv };
    // A single object in JSON instead of an array of one (the answer of one
    // module to one question: its hardware number).
    enum class Shape { Rows, SingleObject };

    explicit OutputTable(QStringList columns, Shape shape = Shape::Rows);

    void AddRow(QVariantList values);
    bool IsEmpty() const { return m_Rows.isEmpty(); }
    QString Render(Format format) const;

private:
    QString RenderTable() const;
    QString RenderCsv() const;
    QString RenderJson() const;

    QStringList m_Columns;
    QList<QVariantList> m_Rows;
    Shape m_Shape;
};
