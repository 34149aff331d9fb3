/*
 * Reads Pos.Report answers into rows of named fields and lays them out as text for the screen and
 * for a fixed-width print. parseRows parses the XML with pugixml and tries, in order, elements
 * named "Empresa", then "Table", then the children of "Message", then any element whose children
 * are at least two leaves with a name containing total or documento. If none is found, it parses
 * again any leaf text that itself looks like XML. Values are looked up through key lists in
 * priority order, and document and payment codes become localised labels through rules matched on
 * a normalised token. Print widths are shares of the line width in 42nds, with totals
 * right-aligned.
 */
#include "history/pos_report.h"

#include "locale/pos_text.h"
#include "money/money.h"
#include "soap/pos_error.h"

#include <QRegularExpression>

#include <pugixml.hpp>

#include <cmath>
#include <cstring>

namespace pos {

namespace {

// Column names in priority order for reportValue; the print lists try more spellings than the
// screen lists.
const QStringList kDocScreen{QStringLiteral("Descricao_Tipo_Documento"), QStringLiteral("Descricao"),
                             QStringLiteral("Descrição"), QStringLiteral("Tipo_Documento"),
                             QStringLiteral("Documento")};
const QStringList kDocPrint{QStringLiteral("Descricao_Tipo_Documento"),  QStringLiteral("Descricao_Documento"),
                            QStringLiteral("Descrição_Tipo_Documento"), QStringLiteral("Descricao"),
                            QStringLiteral("Descrição"),                 QStringLiteral("Tipo_Documento"),
                            QStringLiteral("TipoDocumento"),             QStringLiteral("Documento")};
const QStringList kPayScreen{QStringLiteral("Descricao_Tipo_Pagamento"), QStringLiteral("Descricao_Pagamento"),
                             QStringLiteral("TP"),                       QStringLiteral("Tipo_Pagamento"),
                             QStringLiteral("TipoPagamento"),            QStringLiteral("Payment_Type")};
const QStringList kPayPrint{QStringLiteral("Descricao_Tipo_Pagamento"), QStringLiteral("Descricao_Pagamento"),
                            QStringLiteral("Descrição_Tipo_Pagamento"), QStringLiteral("Descrição_Pagamento"),
                            QStringLiteral("TP"),                       QStringLiteral("Tipo_Pagamento"),
                            QStringLiteral("TipoPagamento"),            QStringLiteral("Payment_Type")};
const QStringList kTotal{QStringLiteral("Total"), QStringLiteral("Valor_Total")};
const QStringList kCategory{QStringLiteral("Categoria"), QStringLiteral("Grupo"), QStringLiteral("Familia")};
const QStringList kQuantity{QStringLiteral("Qtd"), QStringLiteral("Qtd."), QStringLiteral("Quantidade")};
const QStringList kProduct{QStringLiteral("Descricao_Produto"), QStringLiteral("Descricao_Artigo"),
                           QStringLiteral("Descricao"), QStringLiteral("Descrição")};
const QStringList kReference{QStringLiteral("Referencia"), QStringLiteral("Referência")};

// simplified trims and turns every run of white space inside the text into one blank.
QString collapse(const QString &text)
{
    return text.simplified();
}

// ---- reading ---------------------------------------------------------------------------------------

QString localName(const pugi::xml_node &node)
{
    // Drops a namespace prefix, so "soap:Body" reads as "Body".
    const char *name = node.name();
    const char *colon = std::strrchr(name, ':');
    return QString::fromUtf8(colon ? colon + 1 : name);
}

// Joins the text and CDATA of all descendants depth-first; comments and processing instructions
// add nothing.
QString innerText(const pugi::xml_node &node)
{
    QString out;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            out += QString::fromUtf8(child.value());
        } else if (child.type() == pugi::node_element) {
            out += innerText(child);
        }
    }
    return out;
}

bool hasElementChildren(const pugi::xml_node &node)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element) {
            return true;
        }
    }
    return false;
}

// A row from an element's child elements; none when it has no child element.
std::optional<PosReportRow> rowOf(const pugi::xml_node &element)
{
    // A leaf element is a value, not a row.
    if (!hasElementChildren(element)) {
        return std::nullopt;
    }
    PosReportRow row;
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) {
            continue;
        }
        // Child elements with a blank name are skipped; each value is trimmed.
        const QString name = localName(child).trimmed();
        if (!name.isEmpty()) {
            row.insert(name, innerText(child).trimmed());
        }
    }
    return row;
}

// Visits every element below root in document order, a parent before its children; the recursion
// goes as deep as the XML nesting.
template<typename Visit>
void eachElement(const pugi::xml_node &root, Visit visit)
{
    for (pugi::xml_node node = root.first_child(); node; node = node.next_sibling()) {
        if (node.type() == pugi::node_element) {
            visit(node);
            eachElement(node, visit);
        }
    }
}

QList<PosReportRow> rowsNamed(const pugi::xml_node &root, const QString &name)
{
    QList<PosReportRow> rows;
    eachElement(root, [&](const pugi::xml_node &node) {
        // Names are compared without their prefix; nested elements of the same name each yield
        // their own row.
        if (localName(node) == name) {
            if (auto row = rowOf(node)) {
                rows.append(std::move(*row));
            }
        }
    });
    return rows;
}

QList<PosReportRow> rowsOf(const pugi::xml_node &root)
{
    // The strategies stop at the first one that finds any row, so "Empresa" rows hide any "Table"
    // rows in the same answer.
    QList<PosReportRow> rows = rowsNamed(root, QStringLiteral("Empresa"));
    if (!rows.isEmpty()) {
        return rows;
    }
    rows = rowsNamed(root, QStringLiteral("Table"));
    if (!rows.isEmpty()) {
        return rows;
    }
    // Each element child of a "Message" element that has element children of its own becomes a
    // row.
    eachElement(root, [&](const pugi::xml_node &node) {
        if (localName(node) != QLatin1String("Message")) {
            return;
        }
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element) {
                continue;
            }
            if (auto row = rowOf(child)) {
                rows.append(std::move(*row));
            }
        }
    });
    if (!rows.isEmpty()) {
        return rows;
    }
    // The return inside the loop skips only this node, not the walk. For example,
    // <Linha><Documento>FS</Documento><Total>3</Total></Linha> gives a row, while an element with
    // any nested child gives none.
    eachElement(root, [&](const pugi::xml_node &node) {
        int leaves = 0;
        bool named = false;
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element) {
                continue;
            }
            if (hasElementChildren(child)) {
                return;
            }
            ++leaves;
            const QString lower = localName(child).toLower();
            named = named || lower.contains(QLatin1String("total")) || lower.contains(QLatin1String("documento"));
        }
        if (leaves >= 2 && named) {
            // Cannot be empty here, because at least two leaf children were counted.
            rows.append(*rowOf(node));
        }
    });
    return rows;
}

void parse(pugi::xml_document &doc, const QByteArray &utf8)
{
    // On failure this throws PosXmlParseError with pugixml's description and the byte offset.
    const pugi::xml_parse_result result =
        doc.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default, pugi::encoding_utf8);
    if (!result) {
        throw PosXmlParseError(QString::fromUtf8(result.description()), result.offset);
    }
}

// ---- codes ---------------------------------------------------------------------------------------------

struct CodeRule
{
    // A rule matches a token equal to one of equals or containing one of contains; key is the
    // uiText label.
    QStringList equals;
    QStringList contains;
    const char *key;
};

QString localized(const QString &text, const QList<CodeRule> &rules)
{
    // A text with no letters or digits, such as "-", is returned collapsed and never matches a
    // rule.
    const QString token = PosReport::normalizeReportToken(text);
    if (token.isEmpty()) {
        return collapse(text);
    }
    // Rules are tried in list order and the first match wins, so order matters:
    // "FATURASIMPLIFICADA" contains "FATURA" but meets the FS rule first, and "FATURARECIBO" meets
    // FR before FT.
    for (const CodeRule &rule : rules) {
        if (rule.equals.contains(token)) {
            return uiText(rule.key);
        }
        for (const QString &part : rule.contains) {
            if (token.contains(part)) {
                return uiText(rule.key);
            }
        }
    }
    // When no rule matches, the text comes back exactly as it was given.
    return text;
}

const QList<CodeRule> &documentRules()
{
    // A function-local static, built once on first use and shared by every call.
    static const QList<CodeRule> rules{
        {{QStringLiteral("FS")}, {QStringLiteral("FATURASIMPLIFICADA"), QStringLiteral("FACTURASIMPLIFICADA")},
         "simplifiedInvoiceShort"},
        {{QStringLiteral("NC")}, {QStringLiteral("NOTACREDITO"), QStringLiteral("NOTADECREDITO"), QStringLiteral("CREDITNOTE")}, "creditNoteShort"},
        {{QStringLiteral("GT")}, {QStringLiteral("GUIATRANSPORTE"), QStringLiteral("TRANSPORT")}, "transportGuideShort"},
        {{QStringLiteral("GE")}, {QStringLiteral("GUIAENTRADA"), QStringLiteral("GUIADEENTRADA"), QStringLiteral("ENTRY")}, "entryGuideShort"},
        {{QStringLiteral("FR")},
         {QStringLiteral("FATURARECIBO"), QStringLiteral("FACTURARECIBO"), QStringLiteral("INVOICERECEIPT")},
         "invoiceReceiptShort"},
        {{QStringLiteral("FT"), QStringLiteral("FA"), QStringLiteral("FAC")},
         {QStringLiteral("FATURA"), QStringLiteral("FACTURA")},
         "invoice"},
        {{QStringLiteral("VB"), QStringLiteral("VD")},
         {QStringLiteral("VENDAAOBALCAO"), QStringLiteral("VENTAENMOSTRADOR"), QStringLiteral("COUNTERSALE")},
         "counterSale"},
    };
    return rules;
}

const QList<CodeRule> &paymentRules()
{
    static const QList<CodeRule> rules{
        {{QStringLiteral("NU"), QStringLiteral("NUM")},
         {QStringLiteral("NUMERARIO"), QStringLiteral("DINHEIRO"), QStringLiteral("EFECTIVO"), QStringLiteral("CASH")},
         "cash"},
        {{QStringLiteral("MB")}, {QStringLiteral("MULTIBANCO"), QStringLiteral("DEBIT")}, "debitCard"},
        {{QStringLiteral("VI")}, {QStringLiteral("VISA"), QStringLiteral("CREDIT")}, "creditCard"},
        {{QStringLiteral("CH")}, {QStringLiteral("CHEQUE")}, "cheque"},
    };
    return rules;
}

QString documentPrintText(const PosReportRow &row)
{
    return PosReport::localizedDocumentText(PosReport::reportValue(row, kDocPrint));
}

// A total as the rest of the program writes amounts ("1234,50"); a text that is not an amount as it is.
QString totalText(const PosReportRow &row)
{
    const QString text = PosReport::reportValue(row, kTotal);
    const std::optional<Money> amount = Money::tryRead(text);
    return amount ? amount->toText() : collapse(text);
}

// A quantity as the tickets show it ("3", "1,500"); a text that is not a number as it is.
QString quantityCell(const QString &text)
{
    // The quantity text is rewritten only when it reads as a decimal; otherwise it is only
    // collapsed.
    const std::optional<double> value = number::tryReadDecimal(text);
    return value ? number::quantityText(*value) : collapse(text);
}

// The room a number gets on a line `width` wide: all of it when that is more than its column but at
// most half the line (so a number is never cut in the middle), else its column (a text is cut).
int numberRoom(const QString &number, int column, int width)
{
    // For example, at width 42 a column of 5 and the number "12345,50" (8 characters): 8 > 5 and 8
    // <= 21, so the room is 8; a 30-character number gets 5 and is cut.
    return number.size() > column && number.size() <= width / 2 ? int(number.size()) : column;
}

// One printed line: the text cells fitted to their widths and the total right-aligned in the last
// `totalWidth` characters. A total wider than that takes the room it needs from the cell before it.
QString printLine(QList<QPair<QString, int>> cells, const QString &total, int totalWidth, int width)
{
    // For example, with a last cell of 10, a totalWidth of 5 and a room of 8, the last cell
    // shrinks to 7 and the total gets 8; that cell keeps at least one character.
    const int room = numberRoom(total, totalWidth, width);
    if (room > totalWidth && !cells.isEmpty()) {
        cells.last().second = std::max(1, cells.last().second - (room - totalWidth));
        totalWidth = room;
    }
    QString line;
    // Each cell is followed by one blank, so a line is the cell widths plus one per cell plus the
    // total's width.
    for (const auto &[text, width] : std::as_const(cells)) {
        line += PosReport::fit(text, width) + QLatin1Char(' ');
    }
    return line + PosReport::fitLeft(total, totalWidth);
}

} // namespace

const QList<PosReportDefinition> &PosReport::definitions()
{
    using K = ReportValueKind;
    // Each definition holds an id, the uiText key of its title, its columns (label key, relative
    // width, key list, kind) and a final value.
    static const QList<PosReportDefinition> all{
        {QStringLiteral("1"),
         QStringLiteral("reportDocument"),
         {{QStringLiteral("documentType"), 3, kDocScreen, K::documentType},
          {QStringLiteral("total"), 1.3, kTotal, K::normal}},
         360},
        {QStringLiteral("2"),
         QStringLiteral("reportPayment"),
         {{QStringLiteral("documentType"), 3, kDocScreen, K::documentType},
          {QStringLiteral("payment"), 2, kPayScreen, K::paymentType},
          {QStringLiteral("total"), 1.3, kTotal, K::normal}},
         360},
        {QStringLiteral("3"),
         QStringLiteral("reportCategory"),
         {{QStringLiteral("documentType"), 2.4, kDocScreen, K::documentType},
          {QStringLiteral("category"), 2.2, kCategory, K::normal},
          {QStringLiteral("total"), 1.2, kTotal, K::normal}},
         360},
        {QStringLiteral("4"),
         QStringLiteral("reportProduct"),
         {{QStringLiteral("quantityShort"), 1.1, kQuantity, K::normal},
          {QStringLiteral("description"), 2.3, kProduct, K::normal},
          {QStringLiteral("reference"), 1.7, kReference, K::normal},
          {QStringLiteral("total"), 1.2, kTotal, K::normal}},
         560},
    };
    return all;
}

// An unknown id falls back to the first definition, report "1".
const PosReportDefinition &PosReport::definition(const QString &id)
{
    for (const PosReportDefinition &report : definitions()) {
        if (report.id == id) {
            return report;
        }
    }
    return definitions().first();
}

QList<PosReportRow> PosReport::parseRows(const QString &body)
{
    pugi::xml_document doc;
    // The outer body must be XML; otherwise PosXmlParseError is thrown to the caller.
    parse(doc, body.toUtf8());
    QList<PosReportRow> rows = rowsOf(doc);
    if (!rows.isEmpty()) {
        return rows;
    }
    // A result sent as escaped XML: the rules again inside each element whose whole text is a document.
    QList<QString> payloads;
    eachElement(doc, [&](const pugi::xml_node &node) {
        if (hasElementChildren(node)) {
            return;
        }
        const QString text = innerText(node).trimmed();
        if (text.startsWith(QLatin1Char('<'))) {
            payloads.append(text);
        }
    });
    for (const QString &payload : std::as_const(payloads)) {
        pugi::xml_document inner;
        try {
            parse(inner, payload.toUtf8());
        } catch (const PosXmlParseError &) {
            continue;
        }
        rows += rowsOf(inner);
    }
    return rows;
}

// For each key in order, an exact name is tried first and then a case-insensitive match over all
// entries before the next key; blank values are skipped, results are trimmed, and an empty text
// means none was found.
QString PosReport::reportValue(const PosReportRow &row, const QStringList &keys)
{
    for (const QString &key : keys) {
        if (const auto exact = row.value(key); exact && !exact->trimmed().isEmpty()) {
            return exact->trimmed();
        }
        for (const PosFieldMap::Entry &entry : row.entries()) {
            if (entry.name.compare(key, Qt::CaseInsensitive) == 0 && !entry.value.trimmed().isEmpty()) {
                return entry.value.trimmed();
            }
        }
    }
    return {};
}

QString PosReport::normalizeReportToken(const QString &text)
{
    QString out;
    // Upper-cases, maps the listed accented vowels and Ç to plain letters, and keeps only A-Z and
    // 0-9: "Fatura-Recibo" gives "FATURARECIBO" and "Numerário" gives "NUMERARIO".
    for (const QChar c : text.toUpper()) {
        const char16_t u = c.unicode();
        QChar mapped = c;
        if (QStringView(u"ÁÀÂÃÄ").contains(c)) {
            mapped = u'A';
        } else if (QStringView(u"ÉÈÊË").contains(c)) {
            mapped = u'E';
        } else if (QStringView(u"ÍÌÎÏ").contains(c)) {
            mapped = u'I';
        } else if (QStringView(u"ÓÒÔÕÖ").contains(c)) {
            mapped = u'O';
        } else if (QStringView(u"ÚÙÛÜ").contains(c)) {
            mapped = u'U';
        } else if (u == u'Ç') {
            mapped = u'C';
        }
        const char16_t m = mapped.unicode();
        if ((m >= u'A' && m <= u'Z') || (m >= u'0' && m <= u'9')) {
            out += mapped;
        }
    }
    return out;
}

QString PosReport::localizedDocumentText(const QString &text)
{
    return localized(text, documentRules());
}

QString PosReport::localizedPaymentText(const QString &text)
{
    return localized(text, paymentRules());
}

QString PosReport::screenCell(const PosReportRow &row, const ReportColumn &column)
{
    // Compared by list content, so any column using exactly kTotal or kQuantity gets amount or
    // quantity formatting whatever its kind.
    if (column.keys == kTotal) {
        return totalText(row);
    }
    if (column.keys == kQuantity) {
        return quantityCell(reportValue(row, kQuantity));
    }
    const QString value = collapse(reportValue(row, column.keys));
    switch (column.kind) {
    case ReportValueKind::documentType:
        return localizedDocumentText(value);
    case ReportValueKind::paymentType:
        return localizedPaymentText(value);
    case ReportValueKind::normal:
        break;
    }
    return value;
}

QString PosReport::fit(const QString &text, int width)
{
    const QString t = collapse(text);
    // Cuts a longer text and pads a shorter one on the right; fitLeft below pads on the left,
    // right-aligning.
    return t.size() >= width ? t.left(width) : t.leftJustified(width, QLatin1Char(' '));
}

QString PosReport::fitLeft(const QString &text, int width)
{
    const QString t = collapse(text);
    return t.size() >= width ? t.left(width) : t.rightJustified(width, QLatin1Char(' '));
}

QString PosReport::centerPrint(const QString &text, int width)
{
    const QString t = collapse(text);
    // A longer text is returned whole, not cut, so the line can exceed width.
    if (t.size() >= width) {
        return t;
    }
    // Left padding only, rounded down: width 42 and a 5-character text give 18 blanks.
    return QString((width - int(t.size())) / 2, QLatin1Char(' ')) + t;
}

int PosReport::proportionalWidth(int width, int share)
{
    // The share is in 42nds: at width 42 share 18 gives 18; at width 32 it gives lround(13.71) =
    // 14; the result is clamped to at least 3 and at most the width.
    const int w = int(std::lround(double(width) * share / 42.0));
    return std::clamp(w, 3, std::max(3, width));
}

int PosReport::remainingWidth(int width, const QList<int> &widths, int separators)
{
    int used = separators;
    for (int w : widths) {
        used += w;
    }
    // What is left after the columns and separators: width 42, columns 18 and 13 and 2 separators
    // leave 9; it never goes below 3, so a narrow line can overflow.
    return std::clamp(width - used, 3, std::max(3, width));
}

QString PosReport::companyTaxCode(const QString &companyCode)
{
    const QString code = companyCode.trimmed();
    // A leading "PT", in any case, is removed and the rest kept as it is.
    return code.startsWith(QLatin1String("PT"), Qt::CaseInsensitive) ? code.mid(2) : code;
}

QStringList PosReport::buildTablePrintLines(const QString &id, const QList<PosReportRow> &rows, int width)
{
    if (rows.isEmpty()) {
        return {uiText("noResults")};
    }
    const auto sp = QStringLiteral(" ");
    QStringList lines;
    // Reports 2 and 3 share a three-column layout: document, then payment or category, then total.
    if (id == QLatin1String("2") || id == QLatin1String("3")) {
        const bool payment = id == QLatin1String("2");
        const int a = proportionalWidth(width, payment ? 18 : 14);
        const int b = proportionalWidth(width, payment ? 13 : 16);
        // The two separators account for the blanks printLine puts after each text cell.
        const int c = remainingWidth(width, {a, b}, 2);
        lines << fit(uiText(payment ? "documentType" : "document"), a) + sp +
                     fit(uiText(payment ? "payment" : "category"), b) + sp + fitLeft(uiText("total"), c);
        for (const PosReportRow &row : rows) {
            const QString middle = payment ? localizedPaymentText(reportValue(row, kPayPrint))
                                           : reportValue(row, kCategory);
            lines << printLine({{documentPrintText(row), a}, {middle, b}}, totalText(row), c, width);
        }
    } else if (id == QLatin1String("4")) {
        // For report 4 the description takes the remaining width c and the total takes b; at width
        // 42 that is a 4, b 10, c 26.
        const int a = proportionalWidth(width, 4);
        const int b = proportionalWidth(width, 10);
        const int c = remainingWidth(width, {a, b}, 2);
        lines << fit(uiText("quantityShort"), a) + sp +
                     fit(uiText("description") + QLatin1Char('/') + uiText("reference"), c) + sp +
                     fitLeft(uiText("total"), b);
        for (const PosReportRow &row : rows) {
            QString product = reportValue(row, kProduct);
            const QString reference = reportValue(row, kReference);
            if (!reference.isEmpty()) {
                product += QLatin1Char(' ') + reference;
            }
            // A quantity wider than its column takes the room from the description, never a digit.
            const QString quantity = quantityCell(reportValue(row, kQuantity));
            // extra is 0 unless the quantity is wider than its column but at most half the line.
            const int extra = numberRoom(quantity, a, width) - a;
            lines << printLine({{quantity, a + extra}, {product, std::max(1, c - extra)}}, totalText(row), b, width);
        }
    } else {
        // Report 1 and any other id use two columns: document type and total.
        const int a = proportionalWidth(width, 10);
        const int b = remainingWidth(width, {a}, 1);
        lines << fit(uiText("documentType"), b) + sp + fitLeft(uiText("total"), a);
        for (const PosReportRow &row : rows) {
            lines << printLine({{documentPrintText(row), b}}, totalText(row), a, width);
        }
    }
    return lines;
}

QStringList PosReport::buildPrintLines(const QString &id, const QList<PosReportRow> &rows, int width,
                                       const QString &companyLine, const QString &companyCode, const QDateTime &now)
{
    // A line of dashes as wide as the print, used to separate the sections.
    const QString rule(width, QLatin1Char('-'));
    QStringList lines;
    // The definition's title is a uiText key, converted to Latin-1 for the const char* lookup; an
    // unknown id prints report 1's title.
    lines << centerPrint(uiText(definition(id).title.toLatin1().constData()), width) << QString()
          << centerPrint(companyLine, width) << rule
          << centerPrint(uiText("taxId") + QStringLiteral(" : ") + companyTaxCode(companyCode), width)
          << centerPrint(QStringLiteral("POS"), width)
          << centerPrint(now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), width) << rule;
    // The table, or the single no-results line, goes between the header and the closing rule.
    lines << buildTablePrintLines(id, rows, width);
    lines << rule;
    return lines;
}

} // namespace pos
