#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace pos {

// Element names mapped to trimmed texts, in the order the names first appeared. Writing a name again
// replaces its text and keeps its place.
class PosFieldMap
{
public:
    struct Entry
    {
        QString name;
        QString value;
        bool operator==(const Entry &) const = default;
    };

    PosFieldMap() = default;
    PosFieldMap(std::initializer_list<Entry> entries);

    void insert(const QString &name, const QString &value);
    std::optional<QString> value(const QString &name) const;
    bool contains(const QString &name) const { return m_index.contains(name); }

    const QList<Entry> &entries() const { return m_entries; }
    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }

    bool operator==(const PosFieldMap &other) const { return m_entries == other.m_entries; }

private:
    QList<Entry> m_entries;
    QHash<QString, qsizetype> m_index;
};

} // namespace pos
