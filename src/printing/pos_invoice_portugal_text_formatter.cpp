/*
 * Builds the fixed-width text of a Portuguese invoice, checks whether a fiscal document may be
 * printed, and supplies the footer lines that other renderers reuse. For each call, layout()
 * creates a Composer that appends lines to its list in printed order: header, identification,
 * customer, items, notes, totals with payment, then footer. While doing so it records the index of
 * the total line. format() keeps only the lines. validateFiscalPrint throws the message that
 * fiscalPrintProblem builds. The static footer helpers serve both this footer and the 80 mm
 * receipt, which passes its own width.
 */
#include "printing/pos_invoice_portugal_text_formatter.h"

#include "documents/pos_certification.h"
#include "documents/pos_document_brand.h"
#include "documents/pos_invoice_labels.h"
#include "locale/pos_text.h"
#include "money/money.h"
#include "printing/pos_fixed_width_text.h"
#include "printing/pos_receipt_text.h"
#include "soap/pos_error.h"

#include <QRegularExpression>

namespace pos {

namespace {

using Text = PosFixedWidthText;
using Receipt = PosReceiptText;

// Decides whether an optional amount row appears: the service fee and the discount rows are added
// only when this holds, so zero or negative amounts leave no line.
bool positive(const QString &text)
{
    return Money::read(text) > Money();
}

// A blank or whitespace-only value prints as "0,00", so every quantity, price and tax column has a
// figure. Other values are only trimmed, not reformatted, e.g. " 2 " becomes "2".
QString orZero(const QString &value)
{
    return value.trimmed().isEmpty() ? QStringLiteral("0,00") : value.trimmed();
}

// Holds the invoice by reference and accumulates its lines in m_lines, so it must not outlive the
// invoice. A second build() call would append every line again and move m_totalLine.
class Composer
{
public:
    // m_translated is set for any language other than none and gates every second-language line
    // below.
    Composer(const PosInvoice &invoice, PosDocumentLanguage language)
        : m_invoice(invoice)
        , m_labels(language)
        , m_translated(language != PosDocumentLanguage::none)
    {}

    PosInvoicePortugalTextFormatter::Layout build();

private:
    void add(const QString &line) { m_lines.append(line); }
    void add(const QStringList &lines) { m_lines.append(lines); }
    // Appends a full-width dashed line unless the last line already is a rule, as Text::isRule
    // judges. Adjacent sections therefore print one separator, not two, e.g. when the notes block
    // ends with rule() and the tax summary opens with one.
    void rule()
    {
        if (m_lines.isEmpty() || !Text::isRule(m_lines.constLast())) {
            m_lines.append(QString(Text::kWidth, QLatin1Char('-')));
        }
    }
    // Produces "label: value" wrapped to the text width, so long values continue on further lines.
    void labelled(const QString &label, const QString &value) { add(Text::wrap(label + QStringLiteral(": ") + value)); }
    // An amount line whose label may carry a second language after " / ".
    void amount(const QString &label, const QString &value, bool currency = false, bool split = false)
    {
        // A label no wider than kLabelWidth shares one amount line with its value, unless split
        // forces the multi-line form below.
        if (label.size() <= Text::kLabelWidth && !split) {
            add(Text::amountLine(label, value, currency));
            return;
        }
        // Only the first part shares the row with the value; each further part is wrapped onto its
        // own line behind "/ ". For example, "Total / Grand total" with split set gives "Total …
        // value" and then "/ Grand total". A label without " / " yields just the amount line.
        const QStringList parts = label.split(QStringLiteral(" / "));
        add(Text::amountLine(parts.constFirst(), value, currency));
        for (qsizetype i = 1; i < parts.size(); ++i) {
            add(Text::wrap(QStringLiteral("/ ") + parts.at(i)));
        }
    }
    // Joins the fixed Portuguese text with the second-language label stored under key, as
    // PosInvoiceLabels::dual decides. The Portuguese literal is read as UTF-8 so accented words
    // keep their characters.
    QString dual(const char *portuguese, const char *key) const
    {
        return PosInvoiceLabels::dual(QString::fromUtf8(portuguese), m_labels.invoice(QString::fromLatin1(key)));
    }
    // Returns the second-language label for key, or nothing when it is absent or equals the
    // Portuguese text. Callers add an extra line only when at least one of their labels is
    // present.
    std::optional<QString> translated(const char *key, const char *portuguese) const
    {
        return Receipt::translatedLabel(m_labels, QString::fromLatin1(key), QString::fromUtf8(portuguese));
    }
    // Adds the legal-basis line only when law has a value; callers pass text already cleaned by
    // cleanDetail.
    void lawLine(const QString &law)
    {
        if (Receipt::hasValue(law)) {
            add(Text::wrap(dual("Lei", "invoiceLaw") + QStringLiteral(": ") + law));
        }
    }

    void header();
    void identification();
    void customer();
    void items();
    void totals();
    void payment();
    void footer();

    const PosInvoice &m_invoice;
    PosInvoiceLabels m_labels;
    bool m_translated;
    QStringList m_lines;
    // Index in m_lines of the total's first line. It stays -1 when totals() never runs, as for
    // delivery notes, and receipt58 relies on that to print no large total.
    qsizetype m_totalLine = -1;
};

// Sections run in the printed order. The notes block sits between the items and the totals,
// trimmed and framed by rules. Delivery notes skip totals and payment entirely.
PosInvoicePortugalTextFormatter::Layout Composer::build()
{
    header();
    identification();
    customer();
    items();
    if (!m_invoice.notes.trimmed().isEmpty()) {
        rule();
        labelled(QStringLiteral("Obs."), m_invoice.notes.trimmed());
        rule();
    }
    if (!Receipt::isDeliveryNote(m_invoice)) {
        totals();
    }
    footer();
    return {m_lines, m_totalLine};
}

// Company header lines come first, each centred. Then come the title, an optional second-language
// title, the working-document notice for table views and the copy mark, with a rule on either
// side.
void Composer::header()
{
    for (const QString &line : m_invoice.company.displayHeaderLines()) {
        add(Text::wrapCenter(line));
    }
    rule();
    const QString title = Receipt::documentTitle(m_invoice);
    add(Text::wrapCenter(title));
    if (m_translated) {
        const QString second = m_labels.documentTitle(title).trimmed();
        // The translated title is added only when it says something new: an empty title, or one
        // equal to the Portuguese title ignoring case, is dropped.
        if (!second.isEmpty() && second.compare(title, Qt::CaseInsensitive) != 0) {
            add(Text::wrapCenter(second));
        }
    }
    // Table views carry the non-fiscal notice and the working-document phrase so they cannot be
    // taken for an invoice.
    if (Receipt::isTableView(m_invoice)) {
        add(Text::center(QStringLiteral("NAO E DOCUMENTO FISCAL")));
        add(Text::wrapCenter(PosInvoicePortugalTextFormatter::workingDocumentPhrase()));
    }
    if (const QString mark = Receipt::copyMark(m_invoice); !mark.isEmpty()) {
        add(Text::center(mark));
    }
    rule();
}

void Composer::identification()
{
    // The unique id may be empty, in which case the line reads "Documento: " with no value.
    labelled(QStringLiteral("Documento"), Receipt::documentLabel(m_invoice));
    labelled(dual("Data", "invoiceDate"), m_invoice.date.toString(QStringLiteral("dd/MM/yyyy")));
    // A table number of "0" or blank is treated as no table, and the line is left out.
    if (Receipt::tableNumberShown(m_invoice.tableNumber)) {
        add(QStringLiteral("Mesa/Comanda: ") + m_invoice.tableNumber.trimmed());
    }
    rule();
}

// The customer block always prints its heading and name. Address and NIF follow only when present.
// A credit note also names the document it corrects and the reason, each only when given.
void Composer::customer()
{
    add(Text::wrap(dual("CLIENTE", "invoiceCustomer")));
    add(Text::wrap(Receipt::customerName(m_invoice)));
    if (Receipt::hasValue(m_invoice.customer.address)) {
        add(Text::wrap(m_invoice.customer.address.trimmed()));
    }
    if (Receipt::hasValue(m_invoice.customer.nif)) {
        add(QStringLiteral("NIF: ") + m_invoice.customer.nif.trimmed());
    }
    if (Receipt::isCreditNote(m_invoice)) {
        if (!m_invoice.creditReference.trimmed().isEmpty()) {
            labelled(QStringLiteral("Doc. origem"), m_invoice.creditReference.trimmed());
        }
        if (!m_invoice.creditReason.trimmed().isEmpty()) {
            labelled(QStringLiteral("Motivo"), m_invoice.creditReason.trimmed());
        }
    }
    rule();
}

void Composer::items()
{
    // The four labels are looked up once, before the loop, and reused for every item.
    const bool deliveryNote = Receipt::isDeliveryNote(m_invoice);
    const auto qtyLabel = translated("invoiceQty", "Qtd.");
    const auto priceLabel = translated("invoicePrice", "Preço");
    const auto vatLabel = translated("invoiceVat", "IVA");
    const auto amountLabel = translated("invoiceAmount", "Valor");
    for (const PosInvoiceItem &item : m_invoice.items) {
        // The reference prefixes the description only when it has a value after cleaning.
        const QString name = Receipt::hasValue(item.reference)
                                 ? item.reference + QStringLiteral(" - ") + item.description
                                 : item.description;
        add(Text::wrap(name));
        const QString quantity = orZero(item.quantity);
        // Delivery notes show quantities only: no price, VAT, amount or law line.
        if (deliveryNote) {
            add(QStringLiteral("Qtd. ") + quantity);
            if (m_translated && qtyLabel) {
                add(*qtyLabel + QLatin1Char(' ') + quantity);
            }
        } else {
            const QString price = orZero(item.unitPrice);
            const QString amount = orZero(item.amount);
            add(Text::pair(QStringLiteral("Qtd. ") + quantity, QStringLiteral("Preco ") + price));
            // The second-language row is added when either of its two labels exists; the missing
            // one falls back to the plain Portuguese text. For example, with only a price label,
            // the row reads "Qtd. 2" on the left and the translated price on the right.
            if (m_translated && (qtyLabel || priceLabel)) {
                add(Text::pair(qtyLabel.value_or(QStringLiteral("Qtd.")) + QLatin1Char(' ') + quantity,
                               priceLabel.value_or(QStringLiteral("Preco")) + QLatin1Char(' ') + price));
            }
            // Without a VAT rate the left column is empty, so the amount still sits on the right
            // instead of taking the rate's place.
            const bool hasRate = Receipt::hasValue(item.vatRate);
            add(Text::pair(hasRate ? QStringLiteral("IVA ") + item.vatRate.trimmed() + QLatin1Char('%') : QString(),
                           QStringLiteral("Valor ") + amount));
            if (m_translated && (vatLabel || amountLabel)) {
                add(Text::pair(hasRate ? vatLabel.value_or(QStringLiteral("IVA")) + QLatin1Char(' ') +
                                             item.vatRate.trimmed() + QLatin1Char('%')
                                       : QString(),
                               amountLabel.value_or(QStringLiteral("Valor")) + QLatin1Char(' ') + amount));
            }
        }
        // Item notes are cleaned before the emptiness test, so a note that cleans to nothing
        // prints no line.
        const QString note = Receipt::cleanDetail(item.note);
        if (!note.isEmpty()) {
            add(Text::wrap(note));
        }
        if (!deliveryNote) {
            lawLine(Receipt::cleanDetail(item.law));
        }
    }
}

void Composer::totals()
{
    // The tax summary appears only when the invoice has rows. Its heading is the dual Portuguese
    // and translated title, or just "IVA" untranslated.
    if (!m_invoice.taxSummary.isEmpty()) {
        rule();
        add(Text::wrap(m_translated ? dual("RESUMO DE IMPOSTOS", "invoiceTaxSummary") : QStringLiteral("IVA")));
        // Widths 12, 8 and 12 add up to the 32 columns of this layout. The data rows use the same
        // widths, so figures line up under the headings.
        add(Text::left(QStringLiteral("Incid."), 12) + Text::right(QStringLiteral("Taxa%"), 8) +
            Text::right(QStringLiteral("IVA"), 12));
        const auto taxable = translated("invoiceTaxable", "Incidência");
        const auto rate = translated("invoiceRate", "Taxa");
        const auto vat = translated("invoiceVat", "IVA");
        if (m_translated && (taxable || rate || vat)) {
            add(Text::left(taxable.value_or(QStringLiteral("Incidencia")), 12) +
                Text::right(rate.value_or(QStringLiteral("Taxa")) + QLatin1Char('%'), 8) +
                Text::right(vat.value_or(QStringLiteral("IVA")), 12));
        }
        for (const PosInvoiceTaxSummary &row : m_invoice.taxSummary) {
            add(Text::left(orZero(row.taxable), 12) + Text::right(orZero(row.rate), 8) +
                Text::right(orZero(row.vat), 12));
            lawLine(Receipt::cleanDetail(row.law));
        }
        // A blank line separates the tax summary from the amount rows that follow.
        add(QString());
    }
    amount(m_labels.netTotal(), m_invoice.netSubtotal);
    amount(m_translated ? dual("Impostos", "invoiceTaxes") : QStringLiteral("IVA"), m_invoice.vatTotal);
    if (positive(m_invoice.serviceFee)) {
        amount(QStringLiteral("Taxa servico"), m_invoice.serviceFee);
    }
    // The gross subtotal and the discount are shown together, and only when the discount is above
    // zero.
    if (positive(m_invoice.discount)) {
        amount(m_labels.grossBeforeDiscount(), m_invoice.grossSubtotal);
        amount(m_labels.discount(), m_invoice.discount);
    }
    // Recorded before the total is added, so it points at the total's first line even when the
    // label spills onto "/ " lines; receipt58 swaps that line for its large total row.
    m_totalLine = m_lines.size();
    // split follows m_translated, so a translated total label always breaks at " / " whatever its
    // length.
    amount(m_labels.thermalTotal(), m_invoice.total, true, m_translated);
    if (m_invoice.payment) {
        payment();
    }
    rule();
}

void Composer::payment()
{
    const PosInvoicePayment &paid = *m_invoice.payment;
    rule();
    add(Text::wrap(dual("PAGAMENTO", "invoicePayment")));
    // A single method is named in a labelled line. Split payments list each part with its amount,
    // re-read through Money so it prints in the same form as the other amounts.
    if (paid.paymentParts.isEmpty()) {
        labelled(dual("Forma", "invoicePaymentMethod"), m_labels.paymentMethodName(paid.methodName));
    } else {
        for (const PosInvoicePaymentPart &part : paid.paymentParts) {
            amount(m_labels.paymentMethodName(part.methodName), Money::read(part.amount).toText());
        }
    }
    amount(dual("Valor pago", "invoicePaidAmount"), paid.paidAmount);
    // Change is printed only when cashChange() yields a value.
    if (const auto change = m_invoice.cashChange()) {
        amount(dual("Troco", "invoiceChange"), *change);
    }
    labelled(dual("Estado", "invoicePaymentStatus"), m_labels.paymentStatusValue(paid.status));
}

// The fiscal identity comes first, then the issuer: ATCUD, the QR line, certification and AT
// submission lines at full width, emitter name, NIF and address, and finally thanks and the brand
// tag.
void Composer::footer()
{
    if (Receipt::hasValue(m_invoice.atcud)) {
        add(Text::wrapCenter(Receipt::atcudLine(*m_invoice.atcud)));
    }
    if (Receipt::hasValue(m_invoice.qrCode)) {
        // Renderers look for this exact line and print the QR code in its place, as receipt58
        // does.
        add(QString::fromLatin1(PosInvoicePortugalTextFormatter::kQrCodeMarker));
    }
    if (Receipt::hasValue(m_invoice.certificationText)) {
        add(PosInvoicePortugalTextFormatter::footerCertificationLines(m_invoice.certificationText, Text::kWidth));
    }
    if (Receipt::hasValue(m_invoice.atSubmissionText)) {
        add(PosInvoicePortugalTextFormatter::footerAtSubmissionLines(m_invoice.atSubmissionText, Text::kWidth));
    }
    const QString emitter = Receipt::emitterName(m_invoice);
    if (Receipt::hasValue(emitter)) {
        add(Text::wrapCenter(QStringLiteral("Emitente: ") + emitter.trimmed()));
    }
    if (Receipt::hasValue(m_invoice.company.nif)) {
        add(Text::wrapCenter(QStringLiteral("NIF do emitente: ") + m_invoice.company.nif.trimmed()));
    }
    if (Receipt::hasValue(m_invoice.company.address)) {
        add(Text::wrapCenter(m_invoice.company.address.trimmed()));
    }
    add(Text::wrapCenter(QStringLiteral("Obrigado pela sua visita")));
    add(Text::center(PosDocumentBrand::webTag()));
}

} // namespace

// Returns the lines only; callers that need to know where the total sits use layout().
QStringList PosInvoicePortugalTextFormatter::format(const PosInvoice &invoice, PosDocumentLanguage language)
{
    return layout(invoice, language).lines;
}

PosInvoicePortugalTextFormatter::Layout PosInvoicePortugalTextFormatter::layout(const PosInvoice &invoice,
                                                                                PosDocumentLanguage language)
{
    return Composer(invoice, language).build();
}

// Only documents whose QR payload starts with "A:" (after trimming and upper-casing) are checked;
// any other document, and every table view, passes with no message. For the rest, a label is
// collected for each missing item, and the labels are joined with ", " into the blocked message.
std::optional<QString> PosInvoicePortugalTextFormatter::fiscalPrintProblem(const PosInvoice &invoice)
{
    const bool portugueseFiscal = invoice.qrCode && invoice.qrCode->trimmed().toUpper().startsWith(QLatin1String("A:"));
    if (!portugueseFiscal || Receipt::isTableView(invoice)) {
        return std::nullopt;
    }
    QStringList missing;
    if (!Receipt::hasValue(Receipt::documentLabel(invoice))) {
        missing.append(QStringLiteral("uNike"));
    }
    if (invoice.company.displayHeaderLines().isEmpty()) {
        missing.append(uiText("fiscalMissingHeader"));
    }
    if (!Receipt::hasValue(invoice.company.nif)) {
        missing.append(uiText("fiscalMissingIssuerTaxNumber"));
    }
    if (!Receipt::hasValue(invoice.customer.displayName())) {
        missing.append(uiText("fiscalMissingCustomerName"));
    }
    // The hash characters and the certificate number are both read from the certification text
    // through PosCertification::fromText.
    const PosCertification certification = PosCertification::fromText(invoice.certificationText);
    if (certification.hashCharacters.isEmpty()) {
        missing.append(uiText("fiscalMissingHash"));
    }
    if (certification.certificateNumber.isEmpty()) {
        missing.append(uiText("fiscalMissingCertificate"));
    }
    if (missing.isEmpty()) {
        return std::nullopt;
    }
    return uiText("fiscalPrintBlocked", {{QStringLiteral("missing"), missing.join(QStringLiteral(", "))}});
}

// Throws PosError carrying the message that fiscalPrintProblem gives; returns quietly otherwise.
void PosInvoicePortugalTextFormatter::validateFiscalPrint(const PosInvoice &invoice)
{
    if (const auto problem = fiscalPrintProblem(invoice)) {
        throw PosError(*problem);
    }
}

// The text is first collapsed to single spaces. It stays whole when it fits the width or lacks "
// certificado " (matched in any case). Otherwise it breaks before that word, e.g. a long "X Y
// certificado Z" gives "X Y" and "certificado Z", each centred and wrapped.
QStringList PosInvoicePortugalTextFormatter::footerCertificationLines(const QString &text, int width)
{
    const QString line = text.simplified();
    const qsizetype cut = line.indexOf(QStringLiteral(" certificado "), 0, Qt::CaseInsensitive);
    if (line.size() <= width || cut < 0) {
        return Text::wrapCenter(line, width);
    }
    return Text::wrapCenter(line.left(cut), width) + Text::wrapCenter(line.mid(cut + 1), width);
}

// Returns date and time joined by one space when either pattern matches, or else the text without
// the leading phrase.
QString PosInvoicePortugalTextFormatter::submissionMoment(const QString &text)
{
    static const QRegularExpression isoMoment(
        QStringLiteral("(\\d{4}-\\d{1,2}-\\d{1,2})\\s+(\\d{1,2}:\\d{1,2}:\\d{1,2})"));
    static const QRegularExpression dayFirstMoment(
        QStringLiteral("(\\d{1,2}/\\d{1,2}/\\d{4})\\s+(\\d{1,2}:\\d{1,2}:\\d{1,2})"));
    // The leading phrase is stripped case-insensitively, with either spelling of "as", only when
    // no date and time was found. For example, "Enviado para a AT as pendente." becomes
    // "pendente".
    static const QRegularExpression leadingPhrase(QStringLiteral("^enviado\\s+para\\s+a\\s+at\\s+(as|às)\\s*"),
                                                  QRegularExpression::CaseInsensitiveOption);
    // A trailing full stop is dropped first, so a sentence ending in the time still yields a clean
    // moment.
    QString moment = text.trimmed();
    if (moment.endsWith(QLatin1Char('.'))) {
        moment.chop(1);
    }
    // The year-first pattern is tried before the day-first one, and the first match wins; the
    // captured date and time are rejoined with a single space whatever whitespace separated them.
    for (const QRegularExpression *pattern : {&isoMoment, &dayFirstMoment}) {
        const QRegularExpressionMatch match = pattern->match(moment);
        if (match.hasMatch()) {
            return match.captured(1) + QLatin1Char(' ') + match.captured(2);
        }
    }
    moment.remove(leadingPhrase);
    return moment.trimmed();
}

QStringList PosInvoicePortugalTextFormatter::footerAtSubmissionLines(const QString &text, int width, bool singleLine)
{
    // Repairs text that was once decoded with the wrong character set.
    QString cleaned = text;
    cleaned.replace(QStringLiteral("n.\u00C2\u00BA"), QStringLiteral("n.\u00BA"));
    cleaned.replace(QStringLiteral("\u00C3\u00A0s"), QStringLiteral("\u00E0s"));
    // The moment is taken from the repaired text, so the stripped phrase and the patterns see the
    // intended characters.
    const QString moment = submissionMoment(cleaned);
    const QString phrase = QStringLiteral("Enviado para a AT às");
    // One centred line: the phrase alone when no moment was found, else phrase and moment
    // together.
    if (singleLine) {
        return {Text::center(moment.isEmpty() ? phrase : phrase + QLatin1Char(' ') + moment, width)};
    }
    // Two centred lines, the second added only when a moment exists.
    QStringList lines = {Text::center(phrase, width)};
    if (!moment.isEmpty()) {
        lines.append(Text::center(moment, width));
    }
    return lines;
}

} // namespace pos
