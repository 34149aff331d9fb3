/*
 * Keeps entries in a list, for order, and a hash from name to list position, for lookup. Iteration
 * therefore follows first insertion.
 */
#include "documents/pos_field_map.h"

namespace pos {

PosFieldMap::PosFieldMap(std::initializer_list<Entry> entries)
{
    for (const Entry &entry : entries) {
        insert(entry.name, entry.value);
    }
}

void PosFieldMap::insert(const QString &name, const QString &value)
{
    // A repeated name overwrites its text in place. Stored positions stay valid because entries
    // are only appended.
    const auto found = m_index.constFind(name);
    if (found != m_index.constEnd()) {
        m_entries[*found].value = value;
        return;
    }
    m_index.insert(name, m_entries.size());
    m_entries.append(Entry{name, value});
}

std::optional<QString> PosFieldMap::value(const QString &name) const
{
    const auto found = m_index.constFind(name);
    if (found == m_index.constEnd()) {
        return std::nullopt;
    }
    return m_entries.at(*found).value;
}

} // namespace pos
