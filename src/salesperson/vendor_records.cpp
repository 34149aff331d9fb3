/*
 * Reads the XML answers of the salesperson calls into rows of named columns, then turns them into
 * customers, lookup items, addresses and close summaries. rows parses the text with pugixml and
 * gathers Table elements, then Empresa elements that have children, then XML embedded as text in
 * leaves. Each matched element becomes a VendorRow of its child elements' local names and trimmed
 * texts. The typed readers pick each field with first, which tries several column names, and cap
 * their lists by the header's limits. offered and VendorEntity::mergedWith work on values that
 * were already read.
 */
#include "salesperson/vendor_records.h"

#include "soap/entity_search_response.h"
#include "soap/pos_error.h"

#include <QSet>

#include <pugixml.hpp>

#include <algorithm>

namespace pos {

namespace {

// Drops any namespace prefix, so "x:Table" and "Table" match the same name; a name without a colon
// is returned as is.
QString localName(const pugi::xml_node &node)
{
    const QString name = QString::fromUtf8(node.name());
    const qsizetype colon = name.lastIndexOf(QLatin1Char(':'));
    return colon >= 0 ? name.mid(colon + 1) : name;
}

// Only element children count; text, CDATA and comments do not, so an element holding only text is
// a leaf here.
bool hasChildElement(const pugi::xml_node &node)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element) {
            return true;
        }
    }
    return false;
}

// Every text below the node, one after the other.
QString innerText(const pugi::xml_node &node)
{
    // Texts of nested elements are joined with no separator: <a>1<b>2</b>3</a> gives "123".
    QString text;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            text += QString::fromUtf8(child.value());
        } else if (child.type() == pugi::node_element) {
            text += innerText(child);
        }
    }
    return text;
}

VendorRow rowOf(const pugi::xml_node &element)
{
    VendorRow row;
    // Non-element children are skipped, and repeated child names each give their own column, in
    // document order.
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element) {
            row.append({localName(child), innerText(child).trimmed()});
        }
    }
    return row;
}

void collect(const pugi::xml_node &node, const QString &name, bool needChildren, QList<VendorRow> &out)
{
    // Walks depth-first in document order and keeps recursing inside a matching element, so a
    // Table nested in a Table yields both rows, outer first.
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) {
            continue;
        }
        if (localName(child) == name && (!needChildren || hasChildElement(child))) {
            out.append(rowOf(child));
        }
        collect(child, name, needChildren, out);
    }
}

// Declared ahead because nested and rowsOf call each other.
QList<VendorRow> rowsOf(const QString &text, int depth);

// Leaf texts that look like an embedded answer, up to `depth` levels below the node.
void nested(const pugi::xml_node &node, int level, int depth, QList<VendorRow> &out)
{
    // level starts at 0 on the document and grows by one per element step; calls past depth return
    // at once, which bounds how deep leaf texts are examined.
    if (level > depth) {
        return;
    }
    // The loop stops as soon as out holds rows, so the first embedded answer that yields rows wins
    // and later siblings are not read.
    for (pugi::xml_node child = node.first_child(); child && out.isEmpty(); child = child.next_sibling()) {
        if (child.type() != pugi::node_element) {
            continue;
        }
        if (!hasChildElement(child)) {
            const QString text = innerText(child).trimmed();
            if (text.startsWith(QLatin1Char('<')) &&
                (text.contains(QLatin1String("<Table")) || text.contains(QLatin1String("<Empresa")))) {
                // Parsed with depth 0, so an embedded answer is not searched for a further
                // embedded one; if it gives no rows, the scan moves on.
                out = rowsOf(text, 0);
            }
        } else {
            nested(child, level + 1, depth, out);
        }
    }
}

QList<VendorRow> rowsOf(const QString &text, int depth)
{
    pugi::xml_document document;
    const QByteArray utf8 = text.toUtf8();
    // The text is re-encoded as UTF-8 and parsed as such; text that does not parse gives no rows
    // rather than an error.
    if (!document.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default, pugi::encoding_utf8)) {
        return {};
    }
    QList<VendorRow> out;
    // Empresa is tried only when no Table was found, and it must have child elements, while a
    // Table without children still adds an empty row.
    collect(document, QStringLiteral("Table"), false, out);
    if (out.isEmpty()) {
        collect(document, QStringLiteral("Empresa"), true, out);
    }
    // Embedded answers are searched only when both element searches found nothing and depth is
    // above zero.
    if (out.isEmpty() && depth > 0) {
        nested(document, 0, depth, out);
    }
    return out;
}

} // namespace

QList<VendorRow> VendorReader::rows(const QString &text)
{
    return rowsOf(text, 3);
}

QString VendorReader::first(const VendorRow &row, const QStringList &names)
{
    // Columns are the outer loop, so the earliest matching column in the row wins, not the
    // earliest name in the list. With Name before Nome in the row, {"Nome", "Name"} gives Name's
    // text.
    for (const PosSoapRow::Column &column : row) {
        for (const QString &name : names) {
            if (column.name.compare(name, Qt::CaseInsensitive) == 0) {
                return column.text;
            }
        }
    }
    return {};
}

bool VendorReader::isFault(const std::optional<QString> &answer)
{
    // An absent answer counts as a fault.
    if (!answer) {
        return true;
    }
    // Lowering first makes the marker search case-insensitive; a marker anywhere in the text, data
    // included, marks the answer.
    const QString lower = answer->toLower();
    for (const char *marker : {"<soap:fault", "<faultstring>", "exception", "<error>"}) {
        if (lower.contains(QLatin1String(marker))) {
            return true;
        }
    }
    return false;
}

VendorEntity VendorEntity::fromRow(const VendorRow &row)
{
    // Builds the QStringList that first needs from the Latin-1 literals; a field with no matching
    // column stays empty.
    auto f = [&row](std::initializer_list<const char *> names) {
        QStringList list;
        for (const char *name : names) {
            list.append(QString::fromLatin1(name));
        }
        return VendorReader::first(row, list);
    };
    VendorEntity e;
    e.entity = f({"Entidade", "Entity"});
    e.name = f({"Nome", "Name"});
    e.alias = f({"Alias"});
    e.vat = f({"Contribuinte", "VatNumber", "NIF"});
    e.country = f({"Pais", "PAIS", "Country"});
    e.activity = f({"Actividade", "Atividade", "Activity"});
    e.color = f({"Cor", "Color"});
    e.address = f({"Morada1", "Morada", "Address"});
    e.number = f({"Numero", "Number"});
    e.locality = f({"Localidade", "District"});
    e.state = f({"Estado_Descricao", "StateDescription", "Estado", "State"});
    e.city = f({"Municipio_Descricao", "Cidade_Descricao", "CityDescription", "Municipio", "Cidade", "City"});
    e.zipCode = f({"Codigo_Postal", "ZipCode", "CP"});
    e.zipDescription = f({"Descricao_Postal", "Zip"});
    e.contact = f({"Nome_Contacto", "Contact"});
    e.phone = f({"Telefone", "Phone"});
    e.mobile = f({"Telemovel", "Mobile"});
    e.email = f({"E_Mail", "Email"});
    e.notes = f({"Observacoes", "Note"});
    return e;
}

VendorEntity VendorEntity::mergedWith(const VendorEntity &other) const
{
    VendorEntity out = *this;
    // Blank means empty or whitespace only; a non-blank value is copied as it is, untrimmed.
    auto take = [](QString &mine, const QString &theirs) {
        if (!theirs.trimmed().isEmpty()) {
            mine = theirs;
        }
    };
    take(out.entity, other.entity);
    take(out.name, other.name);
    take(out.alias, other.alias);
    take(out.vat, other.vat);
    take(out.country, other.country);
    take(out.activity, other.activity);
    take(out.color, other.color);
    take(out.address, other.address);
    take(out.number, other.number);
    take(out.locality, other.locality);
    take(out.state, other.state);
    take(out.city, other.city);
    take(out.zipCode, other.zipCode);
    take(out.zipDescription, other.zipDescription);
    take(out.contact, other.contact);
    take(out.phone, other.phone);
    take(out.mobile, other.mobile);
    take(out.email, other.email);
    take(out.notes, other.notes);
    return out;
}

QList<VendorLookup> VendorReader::lookups(VendorLookupKind kind, const QString &text)
{
    QStringList codeNames;
    switch (kind) {
    case VendorLookupKind::countries:
        codeNames = {QStringLiteral("Pais"), QStringLiteral("PAIS"), QStringLiteral("Country")};
        break;
    case VendorLookupKind::activities:
        codeNames = {QStringLiteral("Actividade"), QStringLiteral("Atividade"), QStringLiteral("Activity")};
        break;
    case VendorLookupKind::states:
        codeNames = {QStringLiteral("Estado"), QStringLiteral("State")};
        break;
    case VendorLookupKind::cities:
        codeNames = {QStringLiteral("Cidade"), QStringLiteral("City"), QStringLiteral("Municipio")};
        break;
    }
    // The generic Codigo and Code are appended for every kind. Because first goes by column order,
    // a Codigo column ahead of the kind's own column is the one used.
    codeNames << QStringLiteral("Codigo") << QStringLiteral("Code");
    static const QStringList descriptionNames{QStringLiteral("Descricao"), QStringLiteral("Description"),
                                              QStringLiteral("Nome"), QStringLiteral("Name")};
    QList<VendorLookup> out;
    // Cities are never capped; the other kinds stop at maxLookups (250) items.
    const bool limited = kind != VendorLookupKind::cities;
    for (const VendorRow &row : rows(text)) {
        const QString code = first(row, codeNames);
        // Rows with no code are dropped and do not count towards the cap.
        if (code.isEmpty()) {
            continue;
        }
        const QString description = first(row, descriptionNames);
        // A row without a description shows its code instead, so an item's description is never
        // empty.
        out.append({code, description.isEmpty() ? code : description});
        if (limited && out.size() >= maxLookups) {
            break;
        }
    }
    // Sorting happens after the cap, so the 250 kept are the first in the answer, then ordered by
    // code. The stable sort keeps equal codes in answer order.
    if (kind == VendorLookupKind::activities) {
        std::stable_sort(out.begin(), out.end(), [](const VendorLookup &a, const VendorLookup &b) {
            return a.code.compare(b.code, Qt::CaseInsensitive) < 0;
        });
    }
    return out;
}

QList<VendorAddress> VendorReader::addresses(const QString &text)
{
    static const QStringList codes{QStringLiteral("Codigo_Morada"), QStringLiteral("AddressCode"),
                                   QStringLiteral("Codigo")};
    static const QStringList descriptions{QStringLiteral("Address"), QStringLiteral("Morada"),
                                          QStringLiteral("Descricao")};
    QList<VendorAddress> out;
    for (const VendorRow &row : rows(text)) {
        const QString code = first(row, codes);
        // Rows without a code are dropped; a kept address may still have an empty description. At
        // most 30 are returned.
        if (code.isEmpty()) {
            continue;
        }
        out.append({code, first(row, descriptions)});
        if (out.size() >= maxAddresses) {
            break;
        }
    }
    return out;
}

QList<VendorEntity> VendorReader::customers(const QString &text)
{
    QList<VendorEntity> out;
    QList<PosSoapElement> elements;
    // Only PosError is caught, and it gives an empty list.
    try {
        elements = entitySearchRows(text);
    } catch (const PosError &) {
        return out;
    }
    for (const PosSoapElement &element : elements) {
        // A row is kept only when both its code and its name are non-empty, and the list stops at
        // maxCustomers.
        const VendorEntity entity = VendorEntity::fromRow(element.children);
        if (entity.entity.isEmpty() || entity.name.isEmpty()) {
            continue;
        }
        out.append(entity);
        if (out.size() >= maxCustomers) {
            break;
        }
    }
    return out;
}

QString VendorReader::closeSummary(const QString &text, const QString &generated, const QString &totalWord)
{
    const QList<VendorRow> found = rows(text);
    if (found.isEmpty()) {
        // An answer with no rows, including text that is not XML, still yields the generated text,
        // ended with a full stop.
        return generated + QLatin1Char('.');
    }
    const VendorRow &row = found.first();
    const QString number = first(row, {QStringLiteral("Documento"), QStringLiteral("Document"), QStringLiteral("Talao"),
                                       QStringLiteral("Talão"), QStringLiteral("Numero"), QStringLiteral("Number"),
                                       QStringLiteral("NFe")});
    const QString type = first(row, {QStringLiteral("Tipo_Documento"), QStringLiteral("Tipo"), QStringLiteral("Type"),
                                     QStringLiteral("Descricao"), QStringLiteral("Description")});
    const QString total = first(row, {QStringLiteral("Total"), QStringLiteral("Valor"), QStringLiteral("Value")});
    // Example: generated "Saved", type "FT", number "12", totalWord "Total" and total "9.90" give
    // "Saved · FT · 12 · Total 9.90"; with no type it becomes "Saved · 12 · Total 9.90".
    QStringList parts{generated};
    for (const QString &part : {type, number}) {
        if (!part.isEmpty()) {
            parts.append(part);
        }
    }
    if (!total.isEmpty()) {
        parts.append(totalWord + QLatin1Char(' ') + total);
    }
    return parts.join(QStringLiteral(" · "));
}

QList<VendorLookup> VendorReader::offered(const QList<VendorLookup> &items)
{
    QList<VendorLookup> out;
    QSet<QString> seen;
    // The trimmed code is marked as seen before the description check, so a first item that is
    // skipped also hides later items with that code: [{"PT","PT"}, {"PT","Portugal"}] gives
    // nothing.
    for (const VendorLookup &item : items) {
        const QString code = item.code.trimmed();
        if (seen.contains(code)) {
            continue;
        }
        seen.insert(code);
        // The description is compared with the untrimmed code, ignoring case.
        if (item.description.isEmpty() || item.description.compare(item.code, Qt::CaseInsensitive) == 0) {
            continue;
        }
        out.append(item);
    }
    return out;
}

} // namespace pos
