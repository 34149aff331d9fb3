#pragma once

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace pos {

namespace soapxml {
class RowBuilder;
}

// One row of a back-office answer: column names (local element names, case kept) mapped to their
// trimmed texts, in the order the columns first appeared. Writing a column again replaces its text
// but keeps its position.
class PosSoapRow
{
public:
    struct Column
    {
        QString name;
        QString text;
        friend bool operator==(const Column &, const Column &) = default;
    };

    PosSoapRow() = default;
    PosSoapRow(std::initializer_list<Column> columns);

    void set(QString name, QString text);
    void reserve(qsizetype columns) { m_columns.reserve(columns); }

    bool contains(QStringView name) const { return indexOf(name) >= 0; }
    // The text of the column, or an empty text when the row has no such column.
    QString value(QStringView name) const;
    // The first of the names that the row holds with a non-blank text, or an empty text.
    QString firstValue(const QStringList &names) const;

    const QList<Column> &columns() const noexcept { return m_columns; }
    QStringList names() const;
    qsizetype size() const noexcept { return m_columns.size(); }
    bool isEmpty() const noexcept { return m_columns.isEmpty(); }

    friend bool operator==(const PosSoapRow &a, const PosSoapRow &b) { return a.m_columns == b.m_columns; }

private:
    friend class soapxml::RowBuilder;

    // A row of columns whose names are all different.
    explicit PosSoapRow(QList<Column> columns);
    qsizetype indexOf(QStringView name) const;
    void buildIndex();

    QList<Column> m_columns;
    // Built only for wide rows, so that a row with very many columns stays linear to read.
    QHash<QString, qsizetype> m_index;
};

using PosSoapRows = QList<PosSoapRow>;

} // namespace pos

Q_DECLARE_METATYPE(pos::PosSoapRow)
