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

PosSoapElement copyElement(const std::vector<ElementInfo> &all, const ElementInfo &element, NameCache &names,
                           std::string &scratch)
{
    PosSoapElement out;
    out.name = names(element.name);
    for (int c = element.firstChild; c >= 0; c = all[static_cast<size_t>(c)].nextSibling) {
        const ElementInfo &child = all[static_cast<size_t>(c)];
        out.children.append({names(child.name), trimmedText(textOf(child, scratch))});
    }
    return out;
}

bool looksLikeEntity(const std::vector<ElementInfo> &all, const ElementInfo &element)
{
    bool entity = false;
    bool named = false;
    for (int c = element.firstChild; c >= 0; c = all[static_cast<size_t>(c)].nextSibling) {
        const QString name = toQString(all[static_cast<size_t>(c)].name).toLower();
        entity = entity || name == u"entidade" || name == u"entity";
        named = named || name == u"nome" || name == u"name" || name == u"contribuinte" || name == u"vatnumber" ||
                name == u"nif";
    }
    return entity && named;
}

QList<PosSoapElement> search(const Document &document, int depth)
{
    const std::vector<ElementInfo> all = elements(document);
    NameCache names;
    std::string scratch;
    QList<PosSoapElement> rows;
    for (const ElementInfo &info : all) {
        if (info.name == "Table") {
            rows.append(copyElement(all, info, names, scratch));
        }
    }
    if (rows.isEmpty()) {
        for (const ElementInfo &info : all) {
            if (info.name == "Empresa" && looksLikeEntity(all, info)) {
                rows.append(copyElement(all, info, names, scratch));
            }
        }
    }
    if (!rows.isEmpty() || depth > maxDepth) {
        return rows;
    }
    for (const ElementInfo &info : all) {
        if (!info.leaf) {
            continue;
        }
        const std::string_view text = skipLeadingSpace(textOf(info, scratch));
        if (!hasPrefix(text, "<") ||
            (text.find("<Table") == std::string_view::npos && text.find("<Empresa") == std::string_view::npos)) {
            continue;
        }
        const auto nested = tryParse(QByteArray(text.data(), static_cast<qsizetype>(text.size())).trimmed());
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
