#pragma once

#include <QString>

#include <optional>

namespace pos {

// The paging of a grid of buttons, computed at each build from the item count, the page size (the
// slots of the grid) and the page index the screen keeps (which may grow without bound). When the
// items do not fit, the first two slots become the previous and next page buttons.
class ClassicPagination
{
public:
    ClassicPagination(int itemCount, int pageSize, int pageIndex);

    int itemCount() const { return m_itemCount; }
    int pageSize() const { return m_pageSize; }
    int pageIndex() const { return m_pageIndex; }

    bool paged() const { return m_pageSize < m_itemCount; }
    // Item slots per page.
    int capacity() const { return m_capacity; }
    int pages() const { return m_pages; }
    // The page shown: the page index modulo pages, never negative.
    int page() const { return m_page; }
    int next() const { return (m_page + 1) % m_pages; }
    int previous() const { return (m_page - 1 + m_pages) % m_pages; }

    bool isNavigation(int slot) const { return paged() && (slot == 0 || slot == 1); }
    // The item shown in a slot, or nothing (navigation slots, slots past the items).
    std::optional<int> item(int slot) const;
    // "< Pag N" for slot 0 and "Pag N >" for slot 1 (N counted from 1); "" for other slots.
    QString label(int slot) const;

private:
    int m_itemCount;
    int m_pageSize;
    int m_pageIndex;
    int m_capacity;
    int m_pages;
    int m_page;
};

} // namespace pos
