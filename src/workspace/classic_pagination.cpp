/*
 * Maps the slots of one grid page to item indexes. When the grid pages, its first two slots are
 * reserved for the previous and next buttons. The constructor clamps the counts, derives the
 * capacity per page and the page count, and wraps the page index into range.
 */
#include "workspace/classic_pagination.h"

#include "locale/pos_text.h"

#include <algorithm>

namespace pos {

ClassicPagination::ClassicPagination(int itemCount, int pageSize, int pageIndex)
    : m_itemCount(std::max(itemCount, 0))
    , m_pageSize(std::max(pageSize, 0))
    , m_pageIndex(pageIndex)
{
    // A grid of one or two slots cannot page; it still shows one item per page.
    m_capacity = std::max(paged() ? m_pageSize - 2 : m_pageSize, 1);
    // For example, 25 items on a paged 12-slot grid: capacity 10, so 3 pages; no items still gives
    // one page.
    m_pages = m_itemCount == 0 ? 1 : (m_itemCount + m_capacity - 1) / m_capacity;
    // Wraps in both directions: with 3 pages, index -1 gives page 2 and index 3 gives page 0.
    m_page = ((m_pageIndex % m_pages) + m_pages) % m_pages;
}

std::optional<int> ClassicPagination::item(int slot) const
{
    if (slot < 0 || slot >= m_pageSize || isNavigation(slot)) {
        return std::nullopt;
    }
    // Slot 5 on page 1 of a paged 12-slot grid gives 5 + 10 - 2 = item 13.
    const qint64 index = qint64(slot) + qint64(m_page) * m_capacity - (paged() ? 2 : 0);
    if (index < 0 || index >= m_itemCount) {
        return std::nullopt;
    }
    return int(index);
}

QString ClassicPagination::label(int slot) const
{
    // Page numbers in the labels are one-based.
    if (slot == 0) {
        return uiText("previousPage", {{QStringLiteral("page"), previous() + 1}});
    }
    if (slot == 1) {
        return uiText("nextPage", {{QStringLiteral("page"), next() + 1}});
    }
    return QString();
}

} // namespace pos
