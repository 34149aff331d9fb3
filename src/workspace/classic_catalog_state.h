#pragma once

#include "config/global_data.h"
#include "workspace/classic_grid_model.h"
#include "workspace/classic_layout_repository.h"
#include "workspace/classic_pagination.h"

#include <QObject>
#include <QVariantMap>
#include <QtQmlIntegration>

#include <QCoro/QCoroTask>

#include <optional>

namespace pos {

// The article catalogue of the sales screen: the layout read from the back office, the selected
// category, the category and article pages, and the slots of both grids as the screen draws them.
// A tap on an article slot is the screen's to handle (the article goes to the workspace); the
// navigation and category slots are handled here.
class ClassicCatalogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pos::GlobalData session READ session WRITE setSession NOTIFY sessionChanged)
    // The picture cache's name for this server and company: caminho + "|" + empresa.
    Q_PROPERTY(QString serverKey READ serverKey NOTIFY sessionChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY statusChanged)
    Q_PROPERTY(int categoryCount READ categoryCount NOTIFY layoutChanged)
    Q_PROPERTY(QString selectedCategory READ selectedCategory NOTIFY selectedCategoryChanged)
    Q_PROPERTY(int articleCount READ articleCount NOTIFY articlesChanged)
    Q_PROPERTY(int categoryPage READ categoryPage NOTIFY pagesChanged)
    Q_PROPERTY(int categoryPages READ categoryPages NOTIFY pagesChanged)
    Q_PROPERTY(int articlePage READ articlePage NOTIFY pagesChanged)
    Q_PROPERTY(int articlePages READ articlePages NOTIFY pagesChanged)
    Q_PROPERTY(pos::ClassicGridModel *categorySlots READ categorySlots CONSTANT)
    Q_PROPERTY(pos::ClassicGridModel *articleSlots READ articleSlots CONSTANT)

public:
    enum Status { Idle, Loading, Ready, Failed };
    Q_ENUM(Status)

    static constexpr int categoryPageSize = 10;
    static constexpr int categoryColumns = 2;
    static constexpr int articlePageSize = 25;
    static constexpr int articleColumns = 5;

    explicit ClassicCatalogState(QObject *parent = nullptr);

    GlobalData session() const { return m_session; }
    void setSession(const GlobalData &session);
    QString serverKey() const;
    Status status() const { return m_status; }
    QString errorText() const { return m_errorText; }

    const ClassicLayout &layout() const { return m_layout; }
    int categoryCount() const { return int(m_layout.categories.size()); }
    QString selectedCategory() const { return m_selectedCategory; }
    // The articles of the selected category.
    const QList<ClassicArticle> &articles() const { return m_articles; }
    int articleCount() const { return int(m_articles.size()); }

    ClassicPagination categoryPagination() const;
    ClassicPagination articlePagination() const;
    int categoryPage() const { return categoryPagination().page(); }
    int categoryPages() const { return categoryPagination().pages(); }
    int articlePage() const { return articlePagination().page(); }
    int articlePages() const { return articlePagination().pages(); }

    ClassicGridModel *categorySlots() const { return m_categorySlots; }
    ClassicGridModel *articleSlots() const { return m_articleSlots; }

    // Reads the layout (status Loading, then Ready or Failed with the error's text).
    Q_INVOKABLE void load();
    // The same, for a workspace job: throws the PosError of the layout read (POS.XML failures).
    QCoro::Task<void> loadTask();
    // Shows a layout: the first category (or category "" when there is none) selected, first pages.
    void setLayout(ClassicLayout layout);

    // Shows the articles of a category from its first page.
    Q_INVOKABLE void selectCategory(const QString &code);
    // A tap on a category slot: the previous or next page (selecting the page's first category), or
    // the slot's category. Slots without a category do nothing.
    Q_INVOKABLE void activateCategorySlot(int slot);
    // A tap on an article slot: the previous or next page for the navigation slots. Returns the
    // slot's article ({reference, description, categoryCode, imageUri}) when it is enabled, else an
    // empty map.
    Q_INVOKABLE QVariantMap activateArticleSlot(int slot);

    // The enabled article of a slot.
    std::optional<ClassicArticle> articleAt(int slot) const;
    static QVariantMap toVariant(const ClassicArticle &article);

    // The button rules of the grids.
    static bool isCategoryEnabled(const ClassicCategory &category);
    static bool isArticleEnabled(const ClassicArticle &article);
    // "pos_botoes_linha_" + row letter ("a" for the first row) + ".png", "_peq.png" when small.
    static QString rowSprite(int row, bool small);

signals:
    void sessionChanged();
    void statusChanged();
    void layoutChanged();
    void selectedCategoryChanged();
    void articlesChanged();
    void pagesChanged();

private:
    void setStatus(Status status, const QString &errorText = QString());
    void setCategoryPageIndex(int index);
    void setArticlePageIndex(int index);
    void rebuildCategorySlots();
    void rebuildArticleSlots();

    GlobalData m_session;
    Status m_status = Idle;
    QString m_errorText;
    ClassicLayout m_layout;
    QString m_selectedCategory;
    QList<ClassicArticle> m_articles;
    int m_categoryPageIndex = 0;
    int m_articlePageIndex = 0;
    quint64 m_loadGeneration = 0;
    ClassicGridModel *m_categorySlots;
    ClassicGridModel *m_articleSlots;
};

} // namespace pos
