/*
 * Turns SOAP history answers into documents and document lines, and filters documents by typed
 * text. Each SOAP row becomes a field map of trimmed column texts, and each document or line field
 * is read with PosFiscalParser::first over a list of alternative element names. parseHistory skips
 * empty and repeated rows. displayNumber and displayCustomer build the texts that are shown.
 * searchText and normalizeSearch put both sides into one form, so that filter can match a query
 * and return document indices.
 */
#include "history/pos_history_document.h"

#include "documents/pos_fiscal_parser.h"
#include "documents/pos_invoice.h"
#include "soap/pos_soap_rows.h"

#include <QRegularExpression>
#include <QSet>

namespace pos {

namespace {

// Each list holds the alternative element names for one field, in the order they are handed to
// PosFiscalParser::first.
const QStringList kTalao{QStringLiteral("Talao"), QStringLiteral("Documento"), QStringLiteral("Query")};
const QStringList kTipo{QStringLiteral("Tipo_Documento"), QStringLiteral("TipoDocumento"), QStringLiteral("Doc_Type"),
                        QStringLiteral("DocumentType")};
const QStringList kSerie{QStringLiteral("Serie"),           QStringLiteral("Series"),
                         QStringLiteral("Serial"),          QStringLiteral("Serie_Documento"),
                         QStringLiteral("SerieDocumento"),  QStringLiteral("DocumentSerie"),
                         QStringLiteral("DocumentSeries")};
const QStringList kNumero{QStringLiteral("Numero_Documento"), QStringLiteral("NumeroDocumento"),
                          QStringLiteral("Number"),           QStringLiteral("Numero"),
                          QStringLiteral("Num_Documento"),    QStringLiteral("Documento_Numero"),
                          QStringLiteral("DocumentoNumero"),  QStringLiteral("DocumentNumber"),
                          QStringLiteral("InvoiceNumber"),    QStringLiteral("InvoiceNo")};
const QStringList kData{QStringLiteral("Data_Talao"), QStringLiteral("DataDocumento"), QStringLiteral("Data"),
                        QStringLiteral("Date")};
const QStringList kTotal{QStringLiteral("Valor_Total"), QStringLiteral("ValorTotal"), QStringLiteral("Total"),
                         QStringLiteral("GrossTotal")};
const QStringList kNome{
    QStringLiteral("Nome"),          QStringLiteral("xNome"),        QStringLiteral("XNome"),
    QStringLiteral("X_Nome"),        QStringLiteral("Nome_Cliente"), QStringLiteral("NomeCliente"),
    QStringLiteral("Cliente_Nome"),  QStringLiteral("Nome_Entidade"), QStringLiteral("NomeEntidade"),
    QStringLiteral("Entidade_Nome"), QStringLiteral("Nome_Talao"),   QStringLiteral("NomeTalao"),
    QStringLiteral("Cliente"),       QStringLiteral("CustomerName")};
const QStringList kNif{QStringLiteral("Contribuinte"), QStringLiteral("Contribuinte_Cliente"),
                       QStringLiteral("Cliente_Contribuinte"), QStringLiteral("NIF_Cliente"),
                       QStringLiteral("Nif_Cliente"), QStringLiteral("NIF"), QStringLiteral("Nif"),
                       QStringLiteral("CustomerVat")};
const QStringList kMesa{QStringLiteral("Mesa"), QStringLiteral("Table")};
// "Documento" appears both here and in kTalao, so one element can feed both the talao field and
// the unique id.
const QStringList kUniqueId{QStringLiteral("uNike"), QStringLiteral("UNike"), QStringLiteral("UniqueId"),
                            QStringLiteral("Documento")};

// The column texts are trimmed here, so every later isEmpty check treats a value made only of
// whitespace as absent.
PosFieldMap fieldsOf(const PosSoapRow &row)
{
    PosFieldMap fields;
    for (const PosSoapRow::Column &column : row.columns()) {
        fields.insert(column.name, column.text.trimmed());
    }
    return fields;
}

// Only the non-empty parts are joined, so no doubled or dangling separator appears; when every
// part is empty, the result is an empty string.
QString joinPresent(const QStringList &parts, QChar separator)
{
    QStringList present;
    for (const QString &part : parts) {
        if (!part.isEmpty()) {
            present << part;
        }
    }
    return present.join(separator);
}

} // namespace

// When none of the names gives a value, the result is an empty string, so callers test isEmpty
// instead of handling an optional.
QString PosHistoryReader::first(const PosFieldMap &row, const QStringList &keys)
{
    return PosFiscalParser::first(row, keys).value_or(QString());
}

PosHistoryDocument PosHistoryDocument::fromRow(const PosFieldMap &row)
{
    PosHistoryDocument doc;
    doc.talao = PosHistoryReader::first(row, kTalao);
    doc.tipoDocumento = PosHistoryReader::first(row, kTipo);
    doc.serie = PosHistoryReader::first(row, kSerie);
    doc.numero = PosHistoryReader::first(row, kNumero);
    doc.data = PosHistoryReader::first(row, kData);
    doc.total = PosHistoryReader::first(row, kTotal);
    doc.clienteNome = PosHistoryReader::first(row, kNome);
    doc.clienteNif = PosHistoryReader::first(row, kNif);
    doc.mesa = PosHistoryReader::first(row, kMesa);
    // raw keeps the whole row, so value() can read fields that have no member of their own, such
    // as the unique id.
    doc.raw = row;
    return doc;
}

QString PosHistoryDocument::value(const QStringList &keys) const
{
    return PosHistoryReader::first(raw, keys);
}

QString PosHistoryDocument::displayNumber() const
{
    const QString uniqueId = value(kUniqueId);
    // A unique id takes precedence whenever the series or the number is missing. Example: serie
    // "", numero "12", uniqueId "X1" gives "X1".
    if ((serie.isEmpty() || numero.isEmpty()) && !uniqueId.isEmpty()) {
        return uniqueId;
    }
    if (!tipoDocumento.isEmpty() || !serie.isEmpty() || !numero.isEmpty()) {
        if (!tipoDocumento.isEmpty() && serie.isEmpty() && numero.isEmpty()) {
            // A type with no series and no number is shown with the talao, for example "FT Talao
            // 7", or alone when there is no talao.
            return talao.isEmpty() ? tipoDocumento : tipoDocumento + QStringLiteral(" Talao ") + talao;
        }
        // Example: tipo "FT", serie "A", numero "12" gives "FT A/12"; with only a number "12" the
        // result is "12".
        const QString shown =
            joinPresent({tipoDocumento, joinPresent({serie, numero}, QLatin1Char('/'))}, QLatin1Char(' ')).trimmed();
        if (!shown.isEmpty()) {
            return shown;
        }
    }
    // When there is no type, series or number, the talao is shown, for example "Talao 7", or the
    // fixed text "Documento" when the talao is empty too.
    return talao.isEmpty() ? QStringLiteral("Documento") : QStringLiteral("Talao ") + talao;
}

QString PosHistoryDocument::displayCustomer() const
{
    // When the normalized name is empty, the tax number is used; "Consumidor final" replaces a
    // blank tax number and the placeholders none, null or 0, compared in lower case.
    const QString name = PosInvoiceCustomer::normalizeName(clienteNome, clienteNif);
    if (!name.isEmpty()) {
        return name;
    }
    const QString lower = clienteNif.toLower();
    if (lower.isEmpty() || lower == QLatin1String("none") || lower == QLatin1String("null") ||
        lower == QLatin1String("0")) {
        return QStringLiteral("Consumidor final");
    }
    return clienteNif;
}

QString PosHistoryDocument::searchText() const
{
    // The display number is included, so a query typed the way it appears on screen also matches.
    // Example: "FT A/12" normalizes to "ft a 12", as does the query "A/12" to "a 12".
    return PosHistoryReader::normalizeSearch(QStringList{talao, tipoDocumento, serie, numero, displayNumber(), data,
                                                         total, clienteNome, clienteNif, mesa}
                                                 .join(QLatin1Char(' ')));
}

QList<PosHistoryDocument> PosHistoryReader::parseHistory(const QString &body)
{
    QList<PosHistoryDocument> documents;
    QSet<QString> seen;
    for (const PosSoapRow &row : readPosSoapRows(body)) {
        PosHistoryDocument doc = PosHistoryDocument::fromRow(fieldsOf(row));
        // A row with no talao, number, type or total is not treated as a document and is skipped.
        if (doc.talao.isEmpty() && doc.numero.isEmpty() && doc.tipoDocumento.isEmpty() && doc.total.isEmpty()) {
            continue;
        }
        // Rows with the same talao, type, series, number and date count as duplicates; only the
        // first is kept, and the answer's order is preserved.
        const QString key = QStringList{doc.talao, doc.tipoDocumento, doc.serie, doc.numero, doc.data}.join(u'|');
        if (seen.contains(key)) {
            continue;
        }
        seen.insert(key);
        documents.append(std::move(doc));
    }
    return documents;
}

QList<LinhaPos> PosHistoryReader::parseLines(const QString &body)
{
    QList<LinhaPos> lines;
    for (const PosSoapRow &soapRow : readPosSoapRows(body)) {
        const PosFieldMap row = fieldsOf(soapRow);
        const QString reference = first(row, {QStringLiteral("Referencia"), QStringLiteral("Reference")});
        const QString description = first(row, {QStringLiteral("Descricao"), QStringLiteral("Description")});
        const QString quantity = first(row, {QStringLiteral("Quantidade"), QStringLiteral("Quantity")});
        // A line needs at least a reference, a description or a quantity; any other row is
        // skipped.
        if (reference.isEmpty() && description.isEmpty() && quantity.isEmpty()) {
            continue;
        }
        LinhaPos line;
        line.numeroLinha = first(row, {QStringLiteral("Numero_Linha"), QStringLiteral("LineNumber")});
        line.numeroLinhaDocumento =
            first(row, {QStringLiteral("Numero_Linha_Documento"), QStringLiteral("NumeroLinhaDocumento"),
                        QStringLiteral("LineDocumentNumber"), QStringLiteral("DocumentLineNumber")});
        line.referencia = reference;
        line.descricao = description;
        line.quantidade = quantity;
        line.valor = first(row, {QStringLiteral("Valor"), QStringLiteral("Preco_Venda"), QStringLiteral("UnitPrice")});
        line.valorLinhaTotal = first(row, {QStringLiteral("Valor_Linha_Total"), QStringLiteral("Valor_Total"),
                                           QStringLiteral("Total"), QStringLiteral("CreditAmount")});
        line.percentagemImposto =
            first(row, {QStringLiteral("Taxa_Imposto"), QStringLiteral("IVA"), QStringLiteral("TaxPercentage")});
        line.flavours = first(row, {QStringLiteral("Flavours"), QStringLiteral("Flavor"), QStringLiteral("Flavour")});
        line.lei = first(row, {QStringLiteral("Lei"), QStringLiteral("Law")});
        lines.append(line);
    }
    return lines;
}

// Example: "FT-A/12,50" becomes "ft a 12.50". The comma becomes a dot, so decimal totals match
// whichever separator is typed, and runs of whitespace collapse to single spaces.
QString PosHistoryReader::normalizeSearch(const QString &text)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString out = text.toLower();
    out.replace(QLatin1Char('/'), QLatin1Char(' ')).replace(QLatin1Char('-'), QLatin1Char(' '));
    out.replace(QLatin1Char(','), QLatin1Char('.'));
    return out.replace(spaces, QStringLiteral(" ")).trimmed();
}

// Returns the indices into documents in their original order. An empty or whitespace-only search
// keeps every document. The match is a substring test on the normalized texts, so "a 12" also
// matches "ft a 123".
QList<qsizetype> PosHistoryReader::filter(const QList<PosHistoryDocument> &documents, const QString &search)
{
    const QString wanted = normalizeSearch(search);
    QList<qsizetype> out;
    for (qsizetype i = 0; i < documents.size(); ++i) {
        if (wanted.isEmpty() || documents.at(i).searchText().contains(wanted)) {
            out.append(i);
        }
    }
    return out;
}

} // namespace pos
