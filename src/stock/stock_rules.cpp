/*
 * Stand-alone rules behind the stock screen: who may use it, turning a dictated or typed list into
 * items, normalising quantity fields, and reading product rows out of a ReadProduct answer.
 * parseStockProducts first looks for Table elements anywhere in the answer. Only when it finds
 * none does it parse the text of the holder elements as further documents, keeping those alive
 * while their nodes are read. Field lookups compare local names, so namespace prefixes do not
 * matter.
 */
#include "stock/stock_rules.h"

#include "config/pos_access_policy.h"

#include <QRegularExpression>

#include <pugixml.hpp>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

namespace pos {

QString StockVoiceItem::label() const
{
    // Reference "ABC" with detail "red" gives "ABC · red"; a blank detail gives just "ABC".
    return detail.trimmed().isEmpty() ? reference : reference + QStringLiteral(" · ") + detail;
}

namespace stock {

bool canUseStock(const GlobalData &session)
{
    // The level must parse as an integer from 0 to 2, so "3", "" or "x" refuse access, and so does
    // either access policy being enabled.
    bool number = false;
    const int level = session.nivel.trimmed().toInt(&number);
    return number && level >= 0 && level <= 2 && !PosAccessPolicy::enabled(session.posAccess) &&
           !PosAccessPolicy::enabled(session.vendedorAccess);
}

QList<StockVoiceItem> parseVoiceStock(const QString &text, const QString &idBase)
{
    static const QRegularExpression separators(QStringLiteral("\\s*[;\\n]\\s*"));
    static const QRegularExpression piecePattern(
        QStringLiteral("^([0-9]+(?:[,.][0-9]+)?)\\s+(?:do|da|de|dos|das|d)\\s+(.+)$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression blanks(QStringLiteral("\\s+"));

    // Semicolons and newlines, with the blanks around them, all become ";". For example "2 de ABC
    // red\n1,5 da XYZ" becomes "2 de ABC red;1,5 da XYZ", which yields {2, ABC, red} and {1.5,
    // XYZ, ""}.
    const QString joined = QString(text).replace(separators, QStringLiteral(";")).trimmed();
    QList<StockVoiceItem> items;
    if (joined.isEmpty()) {
        return items;
    }
    for (const QString &rawPiece : joined.split(QLatin1Char(';'))) {
        const QString piece = rawPiece.trimmed();
        const QRegularExpressionMatch match = piecePattern.match(piece);
        // A piece without the shape "number, linking word, words" (for example "ABC 2") is dropped
        // without notice.
        if (piece.isEmpty() || !match.hasMatch()) {
            continue;
        }
        QString quantity = match.captured(1).trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        quantity.toDouble(&ok);
        if (!ok) {
            quantity = QStringLiteral("1");
        }
        const QStringList words = match.captured(2).trimmed().split(blanks, Qt::SkipEmptyParts);
        if (words.isEmpty()) {
            continue;
        }
        StockVoiceItem item;
        item.quantity = quantity;
        item.reference = words.first();
        item.detail = words.mid(1).join(QLatin1Char(' '));
        // Numbering uses the count of items kept, so skipped pieces leave no gaps (base-0,
        // base-1). Ids are unique within one call only; uniqueness across lists depends on idBase.
        item.id = idBase + QLatin1Char('-') + QString::number(items.size());
        items.append(item);
    }
    return items;
}

std::optional<QString> quantityText(const QString &field)
{
    const QString text = field.trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = text.toDouble(&ok);
    // "1,5" gives "1.5". "", "abc", "inf" and "nan" give nothing: the last two parse but are not
    // finite.
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return text;
}

QString scanQuantity(const QString &field)
{
    const std::optional<QString> text = quantityText(field);
    const double value = text ? text->toDouble() : 0.0;
    // A missing, zero or negative quantity books one unit.
    if (!text || value <= 0.0) {
        return QStringLiteral("1");
    }
    // A whole value loses its decimals ("2.0" becomes "2"), while "2.50" is returned as typed. The
    // 1e15 bound keeps the qint64 cast in range.
    if (value == std::floor(value) && value < 1e15) {
        return QString::number(static_cast<qint64>(value));
    }
    return *text;
}

QString describe(const ProdutoPos &product)
{
    const QString description = QString(product.descricao).replace(QLatin1Char('_'), QLatin1Char(' ')).trimmed();
    // Underscores read as spaces, and a blank description falls back to the raw code.
    return description.isEmpty() ? product.code : description;
}

namespace {

QString firstOf(const pugi::xml_node &row, std::initializer_list<const char *> names)
{
    // Names are tried in the order given. For each name only the first element with that local
    // name counts: if it is empty, break moves on to the next name, so <Referencia/> followed by
    // <Produto>X</Produto> gives "X".
    for (const char *name : names) {
        // The first child element of that name, matched by local name.
        for (pugi::xml_node child = row.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element) {
                continue;
            }
            const char *full = child.name();
            // The part after the last colon is compared, so "a:Stock" matches "Stock".
            const char *colon = std::strrchr(full, ':');
            if (std::strcmp(colon ? colon + 1 : full, name) != 0) {
                continue;
            }
            const QString text = QString::fromUtf8(child.child_value()).trimmed();
            if (!text.isEmpty()) {
                return text;
            }
            break;
        }
    }
    return QString();
}

bool hasLocalName(const pugi::xml_node &node, const char *name)
{
    const char *full = node.name();
    const char *colon = std::strrchr(full, ':');
    return std::strcmp(colon ? colon + 1 : full, name) == 0;
}

void collect(const pugi::xml_node &root, const char *name, std::vector<pugi::xml_node> &out)
{
    struct Walker : pugi::xml_tree_walker
    {
        const char *wanted;
        std::vector<pugi::xml_node> *found;
        bool for_each(pugi::xml_node &node) override
        {
            if (node.type() == pugi::node_element && hasLocalName(node, wanted)) {
                found->push_back(node);
            }
            return true;
        }
    } walker;
    walker.wanted = name;
    walker.found = &out;
    // pugixml's traverse is not const, hence the cast; the walker only reads nodes.
    const_cast<pugi::xml_node &>(root).traverse(walker);
}

QString innerText(const pugi::xml_node &node)
{
    // The text of the element and of its descendants, in order.
    QString text;
    struct Walker : pugi::xml_tree_walker
    {
        QString *out;
        bool for_each(pugi::xml_node &node) override
        {
            if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
                *out += QString::fromUtf8(node.value());
            }
            return true;
        }
    } walker;
    walker.out = &text;
    const_cast<pugi::xml_node &>(node).traverse(walker);
    return text;
}

} // namespace

QList<ProdutoPos> parseStockProducts(const QString &body)
{
    QList<ProdutoPos> products;
    pugi::xml_document document;
    const QByteArray bytes = body.toUtf8();
    // An answer that does not parse yields an empty list, the same as an answer with no matches.
    if (!document.load_buffer(bytes.constData(), size_t(bytes.size()))) {
        return products;
    }
    std::vector<pugi::xml_node> rows;
    collect(document, "Table", rows);
    // Rows held as XML text inside the FOR XML column of the answer.
    std::vector<std::unique_ptr<pugi::xml_document>> inner;
    if (rows.empty()) {
        std::vector<pugi::xml_node> holders;
        collect(document, "XML_F52E2B61-18A1-11d1-B105-00805F49916B", holders);
        for (const pugi::xml_node &holder : holders) {
            const QString text = innerText(holder).trimmed();
            // Holders whose text does not start with '<' or lacks "<Table>" are skipped.
            if (!text.startsWith(QLatin1Char('<')) || !text.contains(QStringLiteral("<Table>"))) {
                continue;
            }
            auto doc = std::make_unique<pugi::xml_document>();
            // Wrapping the text in <root> gives a single root element, so several Table rows parse
            // as one document.
            const QByteArray innerBytes = (QStringLiteral("<root>") + text + QStringLiteral("</root>")).toUtf8();
            if (!doc->load_buffer(innerBytes.constData(), size_t(innerBytes.size()))) {
                continue;
            }
            collect(*doc, "Table", rows);
            // Each pugi node points into its document, so these documents must outlive the loop
            // below that reads rows.
            inner.push_back(std::move(doc));
        }
    }
    for (const pugi::xml_node &row : rows) {
        ProdutoPos product;
        product.code = firstOf(row, {"Referencia", "Reference", "Produto"});
        product.referencia = QString(product.code).replace(QLatin1Char('_'), QLatin1Char(' ')).trimmed();
        product.descricao = firstOf(row, {"Descricao", "Description"});
        product.precoVenda = firstOf(row, {"Preco_Venda"});
        product.unidade = firstOf(row, {"Unidade", "Type"});
        product.stock = firstOf(row, {"Stock", "stock", "TemStock", "Tem_Stock"});
        product.existencias = firstOf(row, {"Existencias"});
        // A row with neither code nor description is dropped, even if it has a price or stock.
        if (product.code.isEmpty() && product.descricao.isEmpty()) {
            continue;
        }
        products.append(product);
    }
    return products;
}

} // namespace stock

} // namespace pos
