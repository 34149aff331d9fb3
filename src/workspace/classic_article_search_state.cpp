/*
 * Runs the sales screen's free-text product search and turns each found product into a map for the
 * result rows. search and searchCode both start searchTask, which numbers the request with
 * m_searchCounter, awaits the service, parses the XML answer, and applies the outcome only when
 * the object still exists and no later search has started. Results, message and the searching flag
 * change through setters that emit only on a real change, so bindings do not refire for equal
 * values.
 */
#include "workspace/classic_article_search_state.h"

#include "locale/pos_text.h"
#include "soap/pos_error.h"
#include "soap/pos_service.h"
#include "workspace/pos_produto_parsers.h"

#include <QPointer>

#include <cmath>

namespace pos {

namespace {

// "#,##0.###": grouped, at most three decimals, no trailing zeros.
QString formatQuantity(double quantity, const QLocale &locale)
{
    // Rounds to three decimals first; the zero test turns a negative zero (for example -0.0004
    // rounded) into 0 so no "-0" appears. Example: 2.5004 becomes 2.5, is formatted "2.500", then
    // trimmed to "2.5".
    const double rounded = std::round(quantity * 1000.0) / 1000.0;
    QString text = locale.toString(rounded == 0.0 ? 0.0 : rounded, 'f', 3);
    const QString decimal = locale.decimalPoint();
    // Zeros are stripped only after a decimal point, so integer zeros stay: 1000 gives "1.000,000"
    // in a locale with "," as the decimal point, then "1.000".
    if (text.contains(decimal)) {
        while (text.endsWith(locale.zeroDigit())) {
            text.chop(locale.zeroDigit().size());
        }
        if (text.endsWith(decimal)) {
            text.chop(decimal.size());
        }
    }
    return text;
}

} // namespace

ClassicArticleSearchState::ClassicArticleSearchState(QObject *parent)
    : QObject(parent)
{}

void ClassicArticleSearchState::setSession(const GlobalData &session)
{
    if (session == m_session) {
        return;
    }
    m_session = session;
    emit sessionChanged();
}

void ClassicArticleSearchState::setEntityCode(const QString &code)
{
    if (code == m_entityCode) {
        return;
    }
    m_entityCode = code;
    emit entityCodeChanged();
}

void ClassicArticleSearchState::setText(const QString &text)
{
    if (text == m_text) {
        return;
    }
    m_text = text;
    emit textChanged();
}

QVariantList ClassicArticleSearchState::results() const
{
    // Texts and locale are read on every call, so the rows follow the current language each time
    // results is read.
    const PosText texts = PosText::current();
    const QLocale locale = texts.locale().toQLocale();
    QVariantList out;
    out.reserve(m_products.size());
    for (const ProdutoPos &product : m_products) {
        out.append(toVariant(product, texts, locale));
    }
    return out;
}

void ClassicArticleSearchState::search()
{
    searchTask();
}

void ClassicArticleSearchState::searchCode(const QString &code)
{
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty()) {
        return;
    }
    setText(trimmed);
    search();
}

QCoro::Task<void> ClassicArticleSearchState::searchTask()
{
    // Lets the coroutine notice after the await that the object was destroyed.
    QPointer<ClassicArticleSearchState> self(this);
    const QString query = m_text.trimmed();
    if (query.isEmpty()) {
        // A search still on its way no longer answers anything.
        ++m_searchCounter;
        setSearching(false);
        setProducts({});
        setMessage(PosText::current().ui(QStringLiteral("articleSearchRequired")));
        co_return;
    }
    // The new id makes any earlier request still in flight stale.
    const quint64 id = ++m_searchCounter;
    setSearching(true);
    setMessage(QString());
    // Session and entity are copied before the await, so the request uses the values from when the
    // search started.
    const GlobalData session = m_session;
    const QString entity = m_entityCode;
    std::optional<QString> body;
    std::optional<QString> failure;
    try {
        body = co_await PosService::searchProdutos(session, entity, query);
    } catch (const PosError &error) {
        failure = error.message();
    }
    // A stale answer is dropped without touching state; the searching flag belongs to the newer
    // search.
    if (!self || id != m_searchCounter) {
        co_return;
    }
    QList<ProdutoPos> products;
    if (!failure) {
        try {
            // A missing or blank body is raised as a PosError so it reaches the same error message
            // as a service failure.
            if (!body || body->trimmed().isEmpty()) {
                throw PosError(PosText::current().ui(QStringLiteral("serverNoResponse")));
            }
            products = parseProdutosFromXml(*body);
        } catch (const PosError &error) {
            failure = error.message();
        }
    }
    if (failure) {
        setProducts({});
        setMessage(PosText::current().ui(QStringLiteral("productSearchError"), {{QStringLiteral("error"), *failure}}));
    } else {
        // Keeps only the first maxResults (100) products.
        if (products.size() > maxResults) {
            products.resize(maxResults);
        }
        // Read before the list is moved into m_products.
        const bool none = products.isEmpty();
        setProducts(std::move(products));
        setMessage(none ? PosText::current().ui(QStringLiteral("noProductsFound")) : QString());
    }
    // Reached only by the current search, so the flag clears only when the newest request ends.
    setSearching(false);
}

QVariantMap ClassicArticleSearchState::toVariant(const ProdutoPos &product, const PosText &texts, const QLocale &locale)
{
    // title is the description with underscores shown as spaces; stockLine and priceText are
    // derived here so QML does no formatting.
    return {{QStringLiteral("referencia"), product.referencia},
            {QStringLiteral("code"), product.code},
            {QStringLiteral("descricao"), product.descricao},
            {QStringLiteral("precoVenda"), product.precoVenda},
            {QStringLiteral("unidade"), product.unidade},
            {QStringLiteral("stock"), product.stock},
            {QStringLiteral("servico"), product.servico},
            {QStringLiteral("existencias"), product.existencias},
            {QStringLiteral("title"), QString(product.descricao).replace(QLatin1Char('_'), QLatin1Char(' '))},
            {QStringLiteral("stockLine"), stockLine(product, texts, locale)},
            {QStringLiteral("priceText"), priceText(product)}};
}

QString ClassicArticleSearchState::stockLine(const ProdutoPos &product, const PosText &texts, const QLocale &locale)
{
    const std::optional<double> quantity = product.stockQuantity();
    if (!quantity) {
        return QString();
    }
    // The trim drops the trailing space when the product has no unit.
    return (texts.ui(QStringLiteral("stock")) + QStringLiteral(": ") + formatQuantity(*quantity, locale) +
            QLatin1Char(' ') + product.unidade)
        .trimmed();
}

QString ClassicArticleSearchState::priceText(const ProdutoPos &product)
{
    // Only the separator changes, with no rounding: "3.50" gives "3,50".
    return QString(product.precoVenda).replace(QLatin1Char('.'), QLatin1Char(','));
}

void ClassicArticleSearchState::setProducts(QList<ProdutoPos> products)
{
    // The whole list is compared, so repeating a search with identical results emits nothing.
    if (products == m_products) {
        return;
    }
    m_products = std::move(products);
    emit resultsChanged();
}

void ClassicArticleSearchState::setMessage(const QString &message)
{
    if (message == m_message) {
        return;
    }
    m_message = message;
    emit messageChanged();
}

void ClassicArticleSearchState::setSearching(bool searching)
{
    if (searching == m_searching) {
        return;
    }
    m_searching = searching;
    emit searchingChanged();
}

} // namespace pos
