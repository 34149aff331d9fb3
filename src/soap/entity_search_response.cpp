#include "entity_search_response.h"

#include "soap_xml.h"

namespace pos {

bool PosSoapElement::hasChild(QStringView localName) const
{
    for (const PosSoapRow::Column &c : children) {
        if (c.name == localName) {
            return true;
        }
    }
    return false;
}

QString PosSoapElement::childText(QStringView localName) const
{
    for (const PosSoapRow::Column &c : children) {
        if (c.name == localName) {
            return c.text;
        }
    }
    return {};
}

PosSoapRow PosSoapElement::toRow() const
{
    PosSoapRow row;
    for (const PosSoapRow::Column &c : children) {
        row.set(c.name, c.text);
    }
    return row;
}

namespace {

using namespace soapxml;

constexpr int maxDepth = 2;

QString toQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

PosSoapElement copyElement(const pugi::xml_node &element)
{
    PosSoapElement out;
    out.name = toQString(localName(element));
    for (const pugi::xml_node &child : childElements(element)) {
        out.children.append({toQString(localName(child)), trimmedText(innerText(child))});
    }
    return out;
}

bool looksLikeEntity(const pugi::xml_node &element)
{
    bool entity = false;
    bool named = false;
    for (const pugi::xml_node &child : childElements(element)) {
        const QString name = toQString(localName(child)).toLower();
        entity = entity || name == u"entidade" || name == u"entity";
        named = named || name == u"nome" || name == u"name" || name == u"contribuinte" || name == u"vatnumber" ||
                name == u"nif";
    }
    return entity && named;
}

QList<PosSoapElement> search(const Document &document, int depth)
{
    const std::vector<pugi::xml_node> all = elements(document.doc);
    QList<PosSoapElement> rows;
    for (const pugi::xml_node &element : all) {
        if (localName(element) == "Table") {
            rows.append(copyElement(element));
        }
    }
    if (rows.isEmpty()) {
        for (const pugi::xml_node &element : all) {
            if (localName(element) == "Empresa" && looksLikeEntity(element)) {
                rows.append(copyElement(element));
            }
        }
    }
    if (!rows.isEmpty() || depth > maxDepth) {
        return rows;
    }
    for (const pugi::xml_node &element : all) {
        if (!isLeaf(element)) {
            continue;
        }
        const QByteArray inner = innerText(element).trimmed();
        if (!inner.startsWith('<') || !(inner.contains("<Table") || inner.contains("<Empresa"))) {
            continue;
        }
        const auto nested = tryParse(inner);
        if (!nested) {
            continue;
        }
        QList<PosSoapElement> found = search(*nested, depth + 1);
        if (!found.isEmpty()) {
            return found;
        }
    }
    return {};
}

} // namespace

QList<PosSoapElement> entitySearchRows(const QString &text)
{
    const auto document = parse(text.toUtf8());
    return search(*document, 0);
}

} // namespace pos
