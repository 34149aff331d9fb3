/*
 * Turns a back-office reply into a flat name-to-text map, then fills each PosFiscalData field from
 * ordered lists of alternative element names. flatten stores leaf texts through store, then
 * recurses into texts that look like embedded XML. Lookups try exact names first, then names
 * reduced to lower-case letters and digits. The money and fiscal lookups skip zero-like
 * placeholders.
 */
#include "documents/pos_fiscal_parser.h"

#include "documents/internal/pos_document_xml.h"
#include "money/money.h"
#include "soap/pos_error.h"

#include <QSet>

namespace pos {

namespace {

// The nesting limit handed to parseNested together with the current depth; the reply itself is
// depth 0.
constexpr int kMaxDepth = 2;

// Keeps the first meaningful value of a name. A blank stored text is always replaced, and a
// zero-like one only by a non-zero-like text. For example, "0" then "FT 1/5" stores "FT 1/5"; "FT
// 1/5" then "0" keeps "FT 1/5"; "0" then "0,00" keeps "0". A replaced name keeps its first place.
void store(PosFieldMap &fields, const QString &name, const QString &value)
{
    const auto existing = fields.value(name);
    if (existing && !existing->trimmed().isEmpty()) {
        const bool existingZero = PosFiscalParser::isZeroLike(*existing);
        if (!existingZero || PosFiscalParser::isZeroLike(value)) {
            return;
        }
    }
    fields.insert(name, value);
}

void flatten(const QString &text, int depth, PosFieldMap &fields)
{
    const auto document = documentxml::parseNested(text, depth, kMaxDepth);
    if (!document) {
        return;
    }
    QStringList nested;
    documentxml::forEachElement(document->doc, [&](const pugi::xml_node &element) {
        // Payloads sent as text sit in elements without child elements; an ancestor's text only repeats them.
        if (documentxml::hasChildElements(element)) {
            return;
        }
        const QString elementText = documentxml::innerText(element);
        const QString name = documentxml::localName(element);
        if (!name.isEmpty() && !elementText.isEmpty()) {
            store(fields, name, elementText);
        }
        // An embedded document is stored as text under its element's name and is also queued, so
        // its own leaves get flattened too.
        if (documentxml::looksLikeNestedXml(elementText)) {
            nested.append(elementText);
        }
    });
    // Recursing only after the walk stores every value of this level first, so under store's rule
    // an outer value wins over a nested one of the same name.
    for (const QString &payload : std::as_const(nested)) {
        flatten(payload, depth + 1, fields);
    }
}

// Keeps only ASCII letters and digits, lower-cased: "Numero_Documento" and "NUMERO-DOCUMENTO" both
// give "numerodocumento". "Cabeçalho" loses its "ç" but still matches, since both sides are
// reduced the same way.
QString normalizedName(const QString &name)
{
    QString result;
    for (const QChar c : name) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9'))) {
            result.append(c.toLower());
        }
    }
    return result;
}

// Collects each distinct non-blank trimmed value for the names. Exact-name hits come first, in
// list order, followed by map entries whose reduced name matches, in map order. A value found
// under two names appears once.
QStringList valuesFor(const PosFieldMap &fields, const QStringList &names)
{
    QStringList values;
    for (const QString &name : names) {
        const auto value = fields.value(name);
        if (value && !value->trimmed().isEmpty() && !values.contains(value->trimmed())) {
            values.append(value->trimmed());
        }
    }
    QSet<QString> wanted;
    for (const QString &name : names) {
        wanted.insert(normalizedName(name));
    }
    for (const PosFieldMap::Entry &entry : fields.entries()) {
        const QString value = entry.value.trimmed();
        if (!value.isEmpty() && wanted.contains(normalizedName(entry.name)) && !values.contains(value)) {
            values.append(value);
        }
    }
    return values;
}

std::optional<QString> firstMoney(const PosFieldMap &fields, const QStringList &names)
{
    const QStringList values = valuesFor(fields, names);
    for (const QString &value : values) {
        // The first value that reads greater than a default Money wins. Failing that, the first
        // value of any kind, such as "0,00", is still returned.
        if (Money::read(value) > Money()) {
            return value;
        }
    }
    if (values.isEmpty()) {
        return std::nullopt;
    }
    return values.constFirst();
}

std::optional<QString> firstFiscalValue(const PosFieldMap &fields, const QStringList &names)
{
    for (const QString &value : valuesFor(fields, names)) {
        // Unlike first, names holding only placeholders such as "0" or "ATCUD:0" yield nothing
        // rather than the placeholder.
        if (!PosFiscalParser::isZeroLike(value)) {
            return value;
        }
    }
    return std::nullopt;
}

const QStringList kCustomerNameNames = {"Nome",        "xNome",        "XNome",         "X_Nome",       "Nome_Cliente",
                                        "NomeCliente", "Cliente_Nome", "Nome_Entidade", "NomeEntidade", "Entidade_Nome",
                                        "Nome_Talao",  "NomeTalao",    "Cliente",       "CustomerName"};
const QStringList kCustomerVatNames = {"Contribuinte", "Contribuinte_Cliente", "Cliente_Contribuinte",
                                       "NIF_Cliente",  "Nif_Cliente",          "NIF",
                                       "Nif",          "CustomerVat"};

} // namespace

// "ATCUD:0" leaves "0" and "0,00" becomes "0.00", so both are zero. "" or ":" leaves nothing and
// counts as zero. "ABC" does not parse and is not zero.
bool PosFiscalParser::isZeroLike(const QString &value)
{
    QString rest = value.toUpper();
    rest.remove(QStringLiteral("ATCUD")).remove(QLatin1Char(':'));
    rest = rest.trimmed();
    if (rest.isEmpty()) {
        return true;
    }
    rest.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double number = rest.toDouble(&ok);
    return ok && number == 0;
}

std::optional<QDateTime> PosFiscalParser::parseDate(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty()) {
        return std::nullopt;
    }
    QString iso = text->trimmed();
    // Every space becomes "T", so a date and time separated by a blank parse as ISO.
    iso.replace(QLatin1Char(' '), QLatin1Char('T'));
    const QDateTime parsed = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        return std::nullopt;
    }
    // A value with a UTC marker or an offset is converted to local time; one without is already
    // local.
    return parsed.timeSpec() == Qt::LocalTime ? parsed : parsed.toLocalTime();
}

std::optional<QString> PosFiscalParser::first(const PosFieldMap &fields, const QStringList &names)
{
    // The exact pass honours the list's priority. The reduced pass follows the map's order
    // instead: an element "SERIE" is found for "Serie" only there.
    for (const QString &name : names) {
        const auto value = fields.value(name);
        if (value && !value->trimmed().isEmpty()) {
            return value->trimmed();
        }
    }
    QSet<QString> wanted;
    for (const QString &name : names) {
        wanted.insert(normalizedName(name));
    }
    for (const PosFieldMap::Entry &entry : fields.entries()) {
        if (!entry.value.trimmed().isEmpty() && wanted.contains(normalizedName(entry.name))) {
            return entry.value.trimmed();
        }
    }
    return std::nullopt;
}

PosFieldMap PosFiscalParser::parseFields(const QString &reply)
{
    PosFieldMap fields;
    flatten(reply, 0, fields);
    return fields;
}

QString PosFiscalParser::customerNameFromFields(const PosFieldMap &fields)
{
    return first(fields, kCustomerNameNames).value_or(QString());
}

QString PosFiscalParser::customerVatFromFields(const PosFieldMap &fields)
{
    return first(fields, kCustomerVatNames).value_or(QString());
}

PosFiscalData PosFiscalParser::parse(const QString &reply)
{
    PosFiscalData data;
    data.fields = parseFields(reply);
    const PosFieldMap &f = data.fields;
    // Each list is in priority order: an earlier name with a non-blank value wins over a later
    // one.
    data.documentNumber = first(f, {"Numero_Documento", "NumeroDocumento", "Num_Documento", "NumDocumento",
                                    "DocumentNumber", "InvoiceNo", "InvoiceNumber", "No"});
    data.documentId =
        first(f, {"Documento", "Documento_Id", "DocumentoID", "DocumentId", "ID_Documento", "IdDocumento"});
    data.documentType = first(f, {"Tipo_Documento", "TipoDocumento", "Doc_Type", "DocumentType"});
    data.series = first(f, {"Serie", "Series"});
    data.date = parseDate(first(f, {"Data_Documento", "DataDocumento", "Data_Talao", "Data", "Date", "IssueDate"}));
    data.atcud = first(f, {"ATCUD", "Atcud", "CodigoATCUD", "Codigo_ATCUD", "ATCUDCodigo", "ATCUD_Codigo"});
    // QR and hash use firstFiscalValue, so a "0" placeholder leaves them absent instead of being
    // printed.
    data.qrCode = firstFiscalValue(f, {"QRCode", "QR_Code", "QrCode", "QR", "CodigoQR", "QrData"});
    data.hash = firstFiscalValue(f, {"Hash", "HASH", "Assinatura", "Signature", "Chave", "ChaveDocumento"});
    data.uniqueId = first(f, {"uNike", "UNike", "Unique", "UniqueId"});
    data.companyName = first(f, {"Empresa_Nome", "Nome_Empresa", "Nome_Emitente", "Emitente_Nome", "Empresa",
                                 "CompanyName", "NomeComercial"});
    data.companyAddress = first(f, {"Morada", "Empresa_Morada", "Morada_Empresa", "Endereco", "Address"});
    data.companyNif =
        first(f, {"NIF_Empresa", "Nif_Empresa", "Empresa_NIF", "Contribuinte_Empresa", "NIF", "CompanyVat"});
    data.companyPhone = first(f, {"Telefone", "Empresa_Telefone", "Telefone_Empresa", "Phone"});
    data.companyHeader = first(f, {"Cabecalho", "Cabeçalho", "UE_Empresa_Cabecalho", "Ue_Empresa_Cabecalho",
                                   "ue_empresa_cabecalho", "UE.Empresa.Cabecalho", "ue.empresa.cabecalho",
                                   "Empresa.Cabecalho", "Empresa_Cabecalho", "Cabecalho_Empresa", "Header"});
    data.customerName = customerNameFromFields(f);
    data.customerNif = customerVatFromFields(f);
    data.customerAddress =
        first(f, {"Morada_Cliente", "Cliente_Morada", "MoradaCliente", "Endereco_Cliente", "CustomerAddress"});
    data.notes = first(f, {"Obs", "Observacao", "Observacoes"});
    data.netTotal = first(f, {"Valor_Liquido", "Valor_Incidencia", "Subtotal", "Valor_Subtotal"});
    // VAT and total prefer a value reading above a default Money, so a "0,00" under an earlier
    // name does not hide a real amount under a later one.
    data.vatTotal = firstMoney(f, {"Valor_Impostos", "Valor_Imposto", "Impostos", "IVA"});
    data.discountTotal = first(f, {"Valor_Descontos", "Valor_Desconto", "Descontos"});
    data.total = firstMoney(f, {"Valor_Total", "Total", "TotalDocumento"});
    data.certificationText = first(f, {"Certificacao", "Texto_Certificacao", "Processado"});
    data.atSubmissionText = first(f, {"EnvioAT", "EnviadoAT", "DataEnvioAT", "ComunicacaoAT"});
    return data;
}

} // namespace pos
