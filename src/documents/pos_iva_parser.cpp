#include "documents/pos_iva_parser.h"

#include "documents/internal/pos_document_xml.h"
#include "documents/pos_field_map.h"
#include "documents/pos_fiscal_parser.h"
#include "soap/pos_error.h"

namespace pos {

namespace {

constexpr int kMaxDepth = 2;

// A child name that the row lookup can match: letters and digits only, compared without case.
bool isRowColumn(const QString &name)
{
    QString key;
    for (const QChar c : name) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9'))) {
            key.append(c.toLower());
        }
    }
    static const QStringList columns = {"impostos", "imposto", "incidencia", "taxa", "lei", "valor"};
    return columns.contains(key);
}

void readRows(const QString &text, int depth, QList<PosIvaSummary> &rows)
{
    const auto document = documentxml::parseNested(text, depth, kMaxDepth);
    if (!document) {
        return;
    }
    QStringList nested;
    documentxml::forEachElement(document->doc, [&](const pugi::xml_node &element) {
        if (documentxml::hasChildElements(element)) {
            PosFieldMap row;
            for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
                if (child.type() != pugi::node_element) {
                    continue;
                }
                // Only the columns of a VAT row are read: the text of any other child is never looked at.
                const QString name = documentxml::localName(child).trimmed();
                if (name.isEmpty() || row.contains(name) || !isRowColumn(name)) {
                    continue;
                }
                const QString value = documentxml::innerText(child);
                if (!value.isEmpty()) {
                    row.insert(name, value);
                }
            }
            const auto imposto = PosFiscalParser::first(row, {"Impostos", "Imposto"});
            const auto incidencia = PosFiscalParser::first(row, {"Incidencia"});
            const auto taxa = PosFiscalParser::first(row, {"Taxa"});
            const auto lei = PosFiscalParser::first(row, {"Lei"});
            const auto valor = PosFiscalParser::first(row, {"Valor"});
            if (imposto || incidencia || taxa || valor) {
                rows.append({imposto.value_or(QString()), incidencia.value_or(QString()), taxa.value_or(QString()),
                             lei.value_or(QString()), valor.value_or(QString())});
            }
        } else {
            // Payloads sent as text sit in elements without child elements; an ancestor's text only repeats
            // them, and reading it again would count the same rows twice.
            const QString elementText = documentxml::innerText(element);
            if (documentxml::looksLikeNestedXml(elementText)) {
                nested.append(elementText);
            }
        }
    });
    for (const QString &payload : std::as_const(nested)) {
        readRows(payload, depth + 1, rows);
    }
}

} // namespace

QList<PosIvaSummary> PosIvaParser::parse(const QString &reply)
{
    QList<PosIvaSummary> rows;
    readRows(reply, 0, rows);
    QList<PosIvaSummary> kept;
    for (const PosIvaSummary &row : std::as_const(rows)) {
        if (row.hasAnyValue()) {
            kept.append(row);
        }
    }
    return kept;
}

} // namespace pos
