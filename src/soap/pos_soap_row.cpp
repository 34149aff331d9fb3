/*
 * Stores a row as a list of name and text pairs kept in first-insertion order. Up to 16 columns, a
 * lookup scans the list. Once a row grows past that, a hash from name to list position is built
 * and set() keeps it in step with every append.
 */
#include "soap/pos_soap_row.h"

namespace pos {

namespace {
// A row is indexed from its 17th column on: adding the 16th still leaves it linear.
constexpr qsizetype indexThreshold = 16;
}

PosSoapRow::PosSoapRow(std::initializer_list<Column> columns)
{
    // Goes through set(), so a repeated name replaces the text while keeping the position of its
    // first occurrence.
    for (const Column &c : columns) {
        set(c.name, c.text);
    }
}

PosSoapRow::PosSoapRow(QList<Column> columns)
    : m_columns(std::move(columns))
{
    if (m_columns.size() > indexThreshold) {
        buildIndex();
    }
}

void PosSoapRow::buildIndex()
{
    m_index.reserve(m_columns.size());
    for (qsizetype i = 0; i < m_columns.size(); ++i) {
        // insert replaces an existing key, so with a repeated name the index would point at its
        // last position. The private constructor relies on its names all being different.
        m_index.insert(m_columns[i].name, i);
    }
}

qsizetype PosSoapRow::indexOf(QStringView name) const
{
    if (!m_index.isEmpty()) {
        // A hash lookup needs a QString, so the view is copied here.
        const auto it = m_index.constFind(name.toString());
        return it == m_index.cend() ? -1 : it.value();
    }
    for (qsizetype i = 0; i < m_columns.size(); ++i) {
        const QString &candidate = m_columns[i].name;
        // Readers hand out one shared text per name, so the same name is usually the same data.
        if (candidate.constData() == name.data() || candidate == name) {
            return i;
        }
    }
    return -1;
}

void PosSoapRow::set(QString name, QString text)
{
    const qsizetype at = indexOf(name);
    if (at >= 0) {
        m_columns[at].text = std::move(text);
        return;
    }
    // On an indexed row the new entry gets the position the column is about to take, which is the
    // list size before the append.
    if (!m_index.isEmpty()) {
        m_index.insert(name, m_columns.size());
        m_columns.append(Column{std::move(name), std::move(text)});
        return;
    }
    m_columns.append(Column{std::move(name), std::move(text)});
    if (m_columns.size() > indexThreshold) {
        buildIndex();
    }
}

QString PosSoapRow::value(QStringView name) const
{
    const qsizetype at = indexOf(name);
    return at >= 0 ? m_columns[at].text : QString();
}

QString PosSoapRow::firstValue(const QStringList &names) const
{
    for (const QString &name : names) {
        const QString text = value(name);
        // A text of only whitespace counts as blank and is skipped; the text returned is not
        // trimmed.
        if (!text.trimmed().isEmpty()) {
            return text;
        }
    }
    return {};
}

QStringList PosSoapRow::names() const
{
    QStringList out;
    out.reserve(m_columns.size());
    for (const Column &c : m_columns) {
        out << c.name;
    }
    return out;
}

} // namespace pos
