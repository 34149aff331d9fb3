/*
 * Turns a SOAP answer into entity row elements. entitySearchRows parses the text, and search walks
 * every element, copying Table elements, or else Empresa elements that look like an entity, into
 * PosSoapElement values through one RowBuilder per search call. Table rows win over Empresa rows.
 * When neither appears, leaf texts that hold markup are parsed in place inside the document's own
 * buffer and searched one depth further, and the first nested document that yields rows is
 * returned. The lookups of PosSoapElement scan the children in order and compare names exactly.
 */
#include "soap/entity_search_response.h"

#include "soap/internal/soap_xml.h"

#include <algorithm>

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

// Empty texts are skipped: with Email empty and E_mail holding a@b, the names {Email, E_mail} give
// a@b.
QString PosSoapElement::firstChildText(const QStringList &localNames) const
{
    for (const QString &name : localNames) {
        const QString text = childText(name);
        if (!text.isEmpty()) {
            return text;
        }
    }
    return {};
}

const QStringList &entityEmailFields()
{
    static const QStringList names{QStringLiteral("Email"), QStringLiteral("E_mail"), QStringLiteral("E-mail"),
                                   QStringLiteral("Mail"), QStringLiteral("Correio_Electronico"),
                                   QStringLiteral("Correio_Eletronico")};
    return names;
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

// Depth 0 is the outer answer. A nested search at depth 3 still collects rows but reads no leaf
// texts further down.
constexpr int maxDepth = 2;

// The shared builder interns the element and column names and reuses the name lookups of earlier
// rows for each new row.
PosSoapElement copyElement(const Element &element, std::span<const Element> children, RowBuilder &names)
{
    PosSoapElement out;
    out.name = names.elementName(element.name);
    names.begin(static_cast<qsizetype>(children.size()));
    for (const Element &child : children) {
        names.append(child.name, textOf(child, names.scratch()));
    }
    out.children = names.finishColumns();
    return out;
}

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The name in lower case: ASCII names (nearly all) without decoding them.
std::string lowerName(std::string_view name)
{
    if (isAscii(name)) {
        std::string lower(name);
        for (char &c : lower) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return lower;
    }
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toLower().toStdString();
}

// Both kinds of child must be present: Entidade plus Nome passes, while Entidade alone or Nome
// alone does not.
bool looksLikeEntity(std::span<const Element> children)
{
    bool entity = false;
    bool named = false;
    for (const Element &child : children) {
        const std::string name = lowerName(child.name);
        entity = entity || name == "entidade" || name == "entity";
        named =
            named || name == "nome" || name == "name" || name == "contribuinte" || name == "vatnumber" || name == "nif";
    }
    return entity && named;
}

QList<PosSoapElement> search(const pugi::xml_document &doc, int depth)
{
    RowBuilder names;
    std::vector<Element> pool;
    QList<PosSoapElement> tables;
    QList<PosSoapElement> entities;
    walkElements(
        doc, pool,
        [&](const Element &element, std::span<const Element> children) {
            if (element.name == "Table") {
                tables.append(copyElement(element, children, names));
            } else if (element.name == "Empresa" && tables.isEmpty() && looksLikeEntity(children)) {
                // Empresa elements met after the first Table are not copied, since the Table rows
                // are returned anyway.
                entities.append(copyElement(element, children, names));
            }
        },
        [&](const Element &leaf) {
            // A leaf Table is a row without columns; a leaf Empresa has no entity columns.
            if (leaf.name == "Table") {
                tables.append(copyElement(leaf, {}, names));
            }
        });
    if (!tables.isEmpty()) {
        return tables;
    }
    if (!entities.isEmpty() || depth > maxDepth) {
        return entities;
    }
    QList<PosSoapElement> found;
    walkElements(
        doc, pool, [](const Element &, std::span<const Element>) {},
        [&](const Element &leaf) {
            // Leaves after the first nested document that gave rows are ignored. A nested document
            // with no rows leaves found empty, so the next leaf is tried.
            if (!found.isEmpty()) {
                return;
            }
            const std::string_view text = skipLeadingSpace(textOf(leaf, names.scratch()));
            // Only raw markup is tried here; a text starting with &lt; does not pass.
            if (!hasPrefix(text, "<") ||
                (text.find("<Table") == std::string_view::npos && text.find("<Empresa") == std::string_view::npos)) {
                return;
            }
            // Nothing reads this text again: it is parsed where it lies.
            names.forgetTexts();
            const auto nested = tryParseInPlace(writableText(text));
            // A nested text that is not well-formed yields no document and is skipped without an
            // error.
            if (nested) {
                found = search(nested->doc, depth + 1);
            }
        });
    return found;
}

} // namespace

QList<PosSoapElement> entitySearchRows(const QString &text)
{
    const auto document = parse(utf8(text));
    return search(document->doc, 0);
}

} // namespace pos
