/*
 * Holds the sales screen's catalogue. load reads the layout from ClassicLayoutRepository,
 * setLayout resets to the first category, and selectCategory fills the article list for that
 * category. Two ClassicGridModel instances hold the category grid (10 slots, 2 columns) and the
 * article grid (25 slots, 5 columns); every change of layout, category or page rebuilds them from
 * ClassicPagination, which decides which slots navigate and which item each remaining slot shows.
 * A generation counter lets only the newest load change the state.
 */
#include "workspace/classic_catalog_state.h"

#include "soap/pos_error.h"

#include <QPointer>

namespace pos {

namespace {

bool isPlaceholder(const QString &description)
{
    // The descriptions the back office uses for unused buttons, matched exactly and
    // case-sensitively.
    return description.isEmpty() || description == u"?" || description == u"N/a";
}

} // namespace

ClassicCatalogState::ClassicCatalogState(QObject *parent)
    : QObject(parent)
    , m_categorySlots(new ClassicGridModel(categoryPageSize, categoryColumns, this))
    , m_articleSlots(new ClassicGridModel(articlePageSize, articleColumns, this))
{
    // Fills both grids at construction, so full pages of empty slots show before any layout
    // arrives.
    rebuildCategorySlots();
    rebuildArticleSlots();
}

void ClassicCatalogState::setSession(const GlobalData &session)
{
    if (session == m_session) {
        return;
    }
    m_session = session;
    emit sessionChanged();
}

QString ClassicCatalogState::serverKey() const
{
    return m_session.caminho + QLatin1Char('|') + m_session.empresa;
}

ClassicPagination ClassicCatalogState::categoryPagination() const
{
    return ClassicPagination(categoryCount(), categoryPageSize, m_categoryPageIndex);
}

ClassicPagination ClassicCatalogState::articlePagination() const
{
    return ClassicPagination(articleCount(), articlePageSize, m_articlePageIndex);
}

void ClassicCatalogState::load()
{
    // Fire-and-forget: the coroutine swallows the PosError that loadTask rethrows, because the
    // status already shows it; other exception types are not caught here.
    [](QPointer<ClassicCatalogState> self) -> QCoro::Task<void> {
        try {
            co_await self->loadTask();
        } catch (const PosError &) {
            // loadTask has shown the failure.
        }
    }(this);
}

QCoro::Task<void> ClassicCatalogState::loadTask()
{
    QPointer<ClassicCatalogState> self(this);
    // Each load gets a fresh generation, so a slower earlier load cannot overwrite a newer one.
    const quint64 generation = ++m_loadGeneration;
    const GlobalData session = m_session;
    setStatus(Loading);
    std::exception_ptr failure;
    QString failureText;
    std::optional<ClassicLayout> layout;
    try {
        layout = co_await ClassicLayoutRepository::readLayout(session);
    } catch (const PosError &error) {
        failure = std::current_exception();
        failureText = error.message();
    }
    // Checked after the await, since the object may be gone or a newer load may have started.
    const bool current = self && generation == m_loadGeneration;
    if (failure) {
        if (current) {
            setStatus(Failed, failureText);
        }
        // Rethrown even when stale, so a workspace job awaiting loadTask still sees the failure.
        std::rethrow_exception(failure);
    }
    if (current) {
        setLayout(std::move(*layout));
        setStatus(Ready);
    }
}

void ClassicCatalogState::setLayout(ClassicLayout layout)
{
    m_layout = std::move(layout);
    // Only the category page is reset here; selectCategory resets the article page.
    m_categoryPageIndex = 0;
    emit layoutChanged();
    selectCategory(m_layout.categories.isEmpty() ? QString() : m_layout.categories.constFirst().code);
}

void ClassicCatalogState::selectCategory(const QString &code)
{
    // Articles and both grids are rebuilt even for an unchanged code, so re-selecting a category
    // returns to its first article page; only selectedCategoryChanged depends on a change.
    const bool changed = code != m_selectedCategory;
    m_selectedCategory = code;
    m_articlePageIndex = 0;
    m_articles = m_layout.articlesOf(code);
    if (changed) {
        emit selectedCategoryChanged();
    }
    emit articlesChanged();
    emit pagesChanged();
    rebuildCategorySlots();
    rebuildArticleSlots();
}

void ClassicCatalogState::activateCategorySlot(int slot)
{
    const ClassicPagination pagination = categoryPagination();
    if (pagination.isNavigation(slot)) {
        // Slot 0 is the previous-page button and any other navigation slot is next; the new page's
        // first category, at index page × capacity, is then selected.
        const int page = slot == 0 ? pagination.previous() : pagination.next();
        setCategoryPageIndex(page);
        const qsizetype first = qsizetype(page) * pagination.capacity();
        // Skips the selection when the new page starts past the last category.
        if (first < m_layout.categories.size()) {
            selectCategory(m_layout.categories.at(first).code);
        }
        return;
    }
    const std::optional<int> item = pagination.item(slot);
    // Empty slots and placeholder categories ignore taps.
    if (!item || !isCategoryEnabled(m_layout.categories.at(*item))) {
        return;
    }
    selectCategory(m_layout.categories.at(*item).code);
}

QVariantMap ClassicCatalogState::activateArticleSlot(int slot)
{
    const ClassicPagination pagination = articlePagination();
    if (pagination.isNavigation(slot)) {
        // Navigation only turns the page and returns an empty map, so the screen adds no article.
        setArticlePageIndex(slot == 0 ? pagination.previous() : pagination.next());
        return {};
    }
    const std::optional<ClassicArticle> article = articleAt(slot);
    return article ? toVariant(*article) : QVariantMap();
}

std::optional<ClassicArticle> ClassicCatalogState::articleAt(int slot) const
{
    const std::optional<int> item = articlePagination().item(slot);
    // A disabled article yields nothing, the same as an empty slot.
    if (!item || !isArticleEnabled(m_articles.at(*item))) {
        return std::nullopt;
    }
    return m_articles.at(*item);
}

QVariantMap ClassicCatalogState::toVariant(const ClassicArticle &article)
{
    return {
        {QStringLiteral("reference"), article.reference},
        {QStringLiteral("description"), article.description},
        {QStringLiteral("categoryCode"), article.categoryCode},
        {QStringLiteral("imageUri"), article.imageUri.text()}};
}

bool ClassicCatalogState::isCategoryEnabled(const ClassicCategory &category)
{
    return !isPlaceholder(category.description);
}

bool ClassicCatalogState::isArticleEnabled(const ClassicArticle &article)
{
    // Reference "0" disables an article even when its description is real.
    return article.reference != u"0" && !isPlaceholder(article.description);
}

QString ClassicCatalogState::rowSprite(int row, bool small)
{
    // The row is clamped to 0..4, giving letters a to e; category slot 5 with 2 columns is row 2,
    // so "pos_botoes_linha_c_peq.png".
    const QChar letter(char16_t(u'a' + std::clamp(row, 0, 4)));
    return QStringLiteral("pos_botoes_linha_") + letter + (small ? QStringLiteral("_peq.png") : QStringLiteral(".png"));
}

void ClassicCatalogState::setStatus(Status status, const QString &errorText)
{
    // Both values are compared, so a new error text under the same Failed status still notifies.
    if (status == m_status && errorText == m_errorText) {
        return;
    }
    m_status = status;
    m_errorText = errorText;
    emit statusChanged();
}

void ClassicCatalogState::setCategoryPageIndex(int index)
{
    m_categoryPageIndex = index;
    rebuildCategorySlots();
    emit pagesChanged();
}

void ClassicCatalogState::setArticlePageIndex(int index)
{
    m_articlePageIndex = index;
    rebuildArticleSlots();
    emit pagesChanged();
}

void ClassicCatalogState::rebuildCategorySlots()
{
    const ClassicPagination pagination = categoryPagination();
    QList<ClassicGridSlot> cells;
    cells.reserve(categoryPageSize);
    for (int slot = 0; slot < categoryPageSize; ++slot) {
        ClassicGridSlot out;
        // Every slot first gets its row's sprite; navigation slots switch to the last-row sprite,
        // and slots with neither navigation nor an item keep ClassicGridSlot's defaults otherwise.
        out.sprite = rowSprite(slot / categoryColumns, true);
        if (pagination.isNavigation(slot)) {
            out.kind = ClassicGridSlot::Navigation;
            out.label = pagination.label(slot);
            out.sprite = rowSprite(4, true);
            out.enabled = true;
        } else if (const std::optional<int> item = pagination.item(slot)) {
            const ClassicCategory &category = m_layout.categories.at(*item);
            out.kind = ClassicGridSlot::Item;
            out.label = category.description;
            out.code = category.code;
            out.enabled = isCategoryEnabled(category);
            out.selected = category.code == m_selectedCategory;
        }
        cells.append(std::move(out));
    }
    m_categorySlots->setSlots(std::move(cells));
}

void ClassicCatalogState::rebuildArticleSlots()
{
    const ClassicPagination pagination = articlePagination();
    QList<ClassicGridSlot> cells;
    cells.reserve(articlePageSize);
    for (int slot = 0; slot < articlePageSize; ++slot) {
        ClassicGridSlot out;
        out.sprite = rowSprite(slot / articleColumns, false);
        if (pagination.isNavigation(slot)) {
            out.kind = ClassicGridSlot::Navigation;
            out.label = pagination.label(slot);
            out.sprite = rowSprite(4, false);
            out.enabled = true;
        } else if (const std::optional<ClassicArticle> article = articleAt(slot)) {
            // A disabled article shows as a blank button, like an empty slot.
            out.kind = ClassicGridSlot::Item;
            out.label = article->description;
            out.article = *article;
            // Always enabled, because articleAt has already filtered out disabled articles.
            out.enabled = true;
        }
        cells.append(std::move(out));
    }
    m_articleSlots->setSlots(std::move(cells));
}

} // namespace pos
