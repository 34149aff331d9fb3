#pragma once

#include "config/global_data.h"
#include "soap/classic_layout_reader.h"
#include "workspace/classic_article.h"
#include "workspace/classic_category.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

namespace pos {

// The button layout of the workspace: the families in layout order and every article of them.
struct ClassicLayout
{
    QList<ClassicCategory> categories;
    QList<ClassicArticle> articles;

    // The articles of one category, in layout order.
    QList<ClassicArticle> articlesOf(const QString &categoryCode) const;

    friend bool operator==(const ClassicLayout &, const ClassicLayout &) = default;
};

// The sales layout of one workspace: read from POS.XML, its pictures completed from POS.Catalog.
class ClassicLayoutRepository
{
public:
    explicit ClassicLayoutRepository(GlobalData session = {});

    const GlobalData &session() const { return m_session; }
    void setSession(GlobalData session) { m_session = std::move(session); }

    // Reads the layout and replaces the categories and articles. Throws PosError with "Sem resposta
    // do servidor SOAP.", "Erro SOAP ao ler o XML do POS." or "O Soap_Mob não devolveu Familias de
    // S_POS_XML." (or PosXmlParseError); the catalogue read never fails it. The repository must
    // outlive the call.
    QCoro::Task<void> loadLayout();
    const QList<ClassicCategory> &categories() const { return m_layout.categories; }
    QList<ClassicArticle> articles(const QString &categoryCode) const { return m_layout.articlesOf(categoryCode); }
    const ClassicLayout &layout() const { return m_layout; }

    // The layout of a session, read as loadLayout does.
    static QCoro::Task<ClassicLayout> readLayout(GlobalData session);

    // Picture addresses by Referencia from the rows of a POS.Catalog answer (a later row wins).
    static QHash<QString, QString> catalogueImages(const QString &body);

    // Categories and articles from the families; an article's picture is its layout Imagem when not
    // blank, else the catalogue's for its reference.
    static ClassicLayout buildLayout(QList<ClassicLayoutFamily> families,
                                     const QHash<QString, QString> &catalogueImages, const QString &caminho);

    // The https address of a picture: absolute http(s) addresses become https, other schemes give
    // nothing; a relative path is resolved against the host (and explicit port) of the server
    // address caminho. The result always passes safeImageUri.
    static std::optional<QUrl> imageUri(const QString &text, const QString &caminho);
    // The same address as imageUri(), always parsed, resolved and rebuilt through QUrl; imageUri()
    // writes a plain relative path ("images/agua 33cl.png") out directly.
    static std::optional<QUrl> resolvedImageUri(const QString &text, const QString &caminho);

    // The address rebuilt from its parts without user information, its path segments encoded again
    // and the query and fragment kept (the fragment only when not empty); when that cannot be
    // rebuilt, its text with blanks written as %20, or nothing.
    static std::optional<QUrl> safeImageUri(const QUrl &address);

private:
    GlobalData m_session;
    ClassicLayout m_layout;
};

} // namespace pos
