/*
 * Builds a printable PosInvoice from a closed ticket's loose text values, taking each field from
 * the first usable source among the back office's fiscal data, its VAT summary rows, the session
 * and the operator's options. fromPedido drives the whole path: it turns order lines into items,
 * then derives discount, VAT, net base and total in that order, because each later figure falls
 * back on the earlier ones. It then fills customer, company, document identity, tax summary and
 * payment. The helpers are stateless; firstNonEmpty and preferPositive encode the precedence, and
 * taxSummary and payment read the items and total already computed, so they must run after them.
 */
#include "documents/pos_invoice_builder.h"

#include "documents/pos_certification.h"
#include "money/money.h"
#include "documents/pos_document_reference.h"
#include "documents/pos_document_types.h"
#include "entities/final_consumer.h"
#include "documents/pos_payment_names.h"

#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace pos {

namespace {

// Returns the first candidate that is present and not blank, trimmed, or empty text when none
// qualifies, so the order of the list is the order of precedence.
QString firstNonEmpty(std::initializer_list<std::optional<QString>> candidates)
{
    for (const auto &candidate : candidates) {
        if (candidate && !candidate->trimmed().isEmpty()) {
            return candidate->trimmed();
        }
    }
    return {};
}

// Looks up one raw fiscal field by its exact name; "Nome" and "nome" are different keys.
std::optional<QString> field(const PosFiscalData &fiscal, const char *name)
{
    return fiscal.fields.value(QString::fromLatin1(name));
}

// Tries several spellings of one field in the listed order; the first that is non-blank wins,
// trimmed, and empty text means none matched.
QString firstField(const PosFiscalData &fiscal, std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        const auto value = field(fiscal, name);
        if (value && !value->trimmed().isEmpty()) {
            return value->trimmed();
        }
    }
    return {};
}

// `a` when it holds an amount above zero, else `b`.
QString preferPositive(const QString &a, const QString &b)
{
    // A blank or zero or negative `a` falls through, so a="0,00", b="5,00" gives "5,00"; `b` is
    // returned as given, without trimming or checking.
    if (!a.trimmed().isEmpty() && Money::read(a) > Money()) {
        return a.trimmed();
    }
    return b;
}

QString sumMoney(const QString &a, const QString &b)
{
    // Adds the two amounts as Money and returns the sum as text; a blank side is read like any
    // other text.
    return (Money::read(a) + Money::read(b)).toText();
}

// Keeps only ASCII 0–9 in their order, so "NIF: 123 456 789" gives "123456789"; other characters
// are dropped.
QString digits(const QString &text)
{
    QString result;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            result.append(c);
        }
    }
    return result;
}

// Lower case, words of a–z and 0–9 separated by one blank.
QString normalizeKey(const QString &text)
{
    // Static, so the pattern is compiled once; after lowering, each run of other characters,
    // accented letters included, becomes one blank, so "Consumidor_Final" gives "consumidor
    // final".
    static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
    QString key = text.toLower();
    key.replace(others, QStringLiteral(" "));
    return key.simplified();
}

QString clean(const QString &text)
{
    // Underscores become blanks, so "Coca_Cola" prints as "Coca Cola".
    QString result = text;
    result.replace(QLatin1Char('_'), QLatin1Char(' '));
    return result.trimmed();
}

// The line's own rate wins when above zero. Otherwise a rate is borrowed from the VAT summary only
// when exactly one distinct positive rate appears there, since with several the line's cannot be
// told; rates are compared as trimmed text, so "23" and "23,00" count as two and give empty text.
QString lineRate(const LinhaPos &line, const QList<PosIvaSummary> &ivaRows)
{
    const double own = number::readDecimal(line.percentagemImposto);
    if (own > 0) {
        return PosInvoiceBuilder::formatRate(own);
    }
    QStringList distinct;
    for (const PosIvaSummary &row : ivaRows) {
        const QString rate = row.taxa.trimmed();
        if (number::readDecimal(rate) > 0 && !distinct.contains(rate)) {
            distinct.append(rate);
        }
    }
    return distinct.size() == 1 ? PosInvoiceBuilder::formatRate(number::readDecimal(distinct.constFirst())) : QString();
}

// Checks the stored line total against quantity × unit price: the computed value is used when the
// stored total is blank, when the price is zero but the stored total is not, or when they differ
// by more than one cent. E.g. quantity 2, price 1,50: stored 3,01 is kept, stored 3,10 gives 3,00.
// A computed zero never overrides a stored total.
QString lineTotal(const LinhaPos &line)
{
    const double quantity = number::readDecimal(line.quantidade);
    const Money price = Money::read(line.valor);
    const Money computed = price.times(quantity);
    if (line.valorLinhaTotal.trimmed().isEmpty()) {
        return computed.toText();
    }
    const Money own = Money::read(line.valorLinhaTotal);
    if (price.isZero() && !own.isZero()) {
        return computed.toText();
    }
    if (!computed.isZero() && std::abs(computed.cents() - own.cents()) > 1) {
        return computed.toText();
    }
    return line.valorLinhaTotal;
}

// A customer name that says something: not blank and not a placeholder written as one word.
QString meaningful(const QString &candidate)
{
    const QString trimmed = candidate.trimmed();
    const QString key = normalizeKey(trimmed);
    // Matching is on the normalized key, so "NULL", " none " and "ConsumidorFinal" are rejected,
    // while "Consumidor Final" normalizes to two words and is kept.
    if (key.isEmpty() || key == QLatin1String("none") || key == QLatin1String("null") ||
        key == QLatin1String("consumidorfinal") || key == QLatin1String("contribuintefinal")) {
        return {};
    }
    return trimmed;
}

// When the fiscal data names a customer entity whose digits are not exactly "0", the fiscal
// customerName is preferred over the xNome-style fields; otherwise the xNome-style fields come
// first. The operator's name and then "Consumidor final" follow in both orders, so the result is
// never empty.
QString customerName(const PosFiscalData &fiscal, const QString &given)
{
    const QString xName = meaningful(
        firstField(fiscal, {"xNome", "XNome", "X_Nome", "Nome", "Nome_Cliente", "NomeCliente", "Cliente_Nome",
                            "Nome_Entidade", "NomeEntidade", "Entidade_Nome", "Nome_Talao", "NomeTalao"}));
    const QString fiscalName = meaningful(fiscal.customerName.value_or(QString()));
    const QString givenName = meaningful(given);
    const QString entity = firstField(fiscal, {"Entidade", "Entity", "Entidade_Cliente", "Cliente_Entidade",
                                               "Numero_Entidade", "NumeroEntidade", "CustomerId"});
    const QString fallback = QStringLiteral("Consumidor final");
    if (!entity.isEmpty() && digits(entity) != QLatin1String("0")) {
        return firstNonEmpty({fiscalName, xName, givenName, fallback});
    }
    return firstNonEmpty({xName, fiscalName, givenName, fallback});
}

// Two passes: first, a line that starts with a tax id label and holds at least eight digits gives
// all its digits, e.g. "NIF: 501 234 567" gives "501234567"; only when none does is the first line
// with exactly 9 or 14 digits taken. Empty text when neither pass finds one.
QString nifFromHeader(const QStringList &lines)
{
    for (const QString &line : lines) {
        const QString key = normalizeKey(line);
        if (key.startsWith(QLatin1String("nif")) || key.startsWith(QLatin1String("contribuinte")) ||
            key.startsWith(QLatin1String("cnpj"))) {
            const QString found = digits(line);
            if (found.size() >= 8) {
                return found;
            }
        }
    }
    for (const QString &line : lines) {
        const QString found = digits(line);
        if (found.size() == 9 || found.size() == 14) {
            return found;
        }
    }
    return {};
}

// Rebuilds an address from the header lines, dropping blank lines, the company name, tax id label
// lines and any line whose digits contain the company's tax id digits, and joins the rest with ",
// ". The longer of that and the fiscal address wins; on a tie the fiscal address is kept.
QString bestAddress(const QString &fiscalAddress, const QStringList &headerLines, const QString &companyName,
                    const QString &companyNif)
{
    const QString nameKey = normalizeKey(companyName);
    const QString nifDigits = digits(companyNif);
    QStringList parts;
    for (const QString &line : headerLines) {
        const QString key = normalizeKey(line);
        if (key.isEmpty() || key == nameKey || key.startsWith(QLatin1String("nif")) ||
            key.startsWith(QLatin1String("contribuinte"))) {
            continue;
        }
        if (!nifDigits.isEmpty() && digits(line).contains(nifDigits)) {
            continue;
        }
        parts.append(line);
    }
    const QString derived = parts.join(QStringLiteral(", "));
    const QString own = fiscalAddress.trimmed();
    return derived.size() > own.size() ? derived : own;
}

// The back office's VAT rows are copied with numbers reformatted and blanks kept blank. Only when
// there are none, and net and VAT are both above zero, one row is built from the document totals,
// with a rate only when all positive item rates agree; otherwise the summary is empty.
QList<PosInvoiceTaxSummary> taxSummary(const QList<PosIvaSummary> &ivaRows, const QList<PosInvoiceItem> &items,
                                       const QString &netSubtotal, const QString &vatTotal)
{
    QList<PosInvoiceTaxSummary> rows;
    auto formatted = [](const QString &text) {
        return text.trimmed().isEmpty() ? QString() : number::decimalText(number::readDecimal(text));
    };
    for (const PosIvaSummary &row : ivaRows) {
        rows.append({formatted(row.taxa), row.lei.trimmed(), formatted(row.incidencia), formatted(row.valor)});
    }
    if (!rows.isEmpty()) {
        return rows;
    }
    if (Money::read(vatTotal) <= Money() || Money::read(netSubtotal) <= Money()) {
        return rows;
    }
    // Rates go through readDecimal and decimalText before entering the set, so equal rates written
    // differently count once.
    QSet<QString> rates;
    for (const PosInvoiceItem &item : items) {
        if (number::readDecimal(item.vatRate) > 0) {
            rates.insert(number::decimalText(number::readDecimal(item.vatRate)));
        }
    }
    const QString rate = rates.size() == 1 ? *rates.constBegin() : QString();
    rows.append({rate, QString(), Money::read(netSubtotal).toText(), Money::read(vatTotal).toText()});
    return rows;
}

// Paid equal to or above the total counts as full; PosInvoiceLabels::paymentStatusValue recognizes
// exactly these two Portuguese texts, so they must change together.
QString paymentStatus(Money total, Money paid)
{
    return total <= paid ? QStringLiteral("Totalmente pago") : QStringLiteral("Pagamento parcial");
}

// Split payments from the operator take precedence and paid is their sum. Otherwise method and
// amount come from the arguments, then fiscal fields; nothing is returned when both are blank, or
// when the method has no Portuguese name and the amount is not above zero.
std::optional<PosInvoicePayment> payment(const PosFiscalData &fiscal, const QString &paidAmount,
                                         const QString &paymentType, const QList<PosInvoicePaymentPart> &parts,
                                         const QString &total)
{
    const Money due = Money::read(total);
    if (!parts.isEmpty()) {
        Money paid;
        for (const PosInvoicePaymentPart &part : parts) {
            paid += Money::read(part.amount);
        }
        // The operator's labels are in the interface's language; the document names each part in Portuguese.
        QList<PosInvoicePaymentPart> named = parts;
        for (PosInvoicePaymentPart &part : named) {
            part.methodName = PosPaymentNames::portuguese(part.methodCode);
        }
        PosInvoicePayment result;
        // One part keeps its own code and name; several parts print as code "X" with
        // PosPaymentNames::several(), the parts listed below it.
        if (named.size() == 1) {
            result.methodCode = named.constFirst().methodCode;
            result.methodName = named.constFirst().methodName;
        } else {
            result.methodCode = QStringLiteral("X");
            result.methodName = PosPaymentNames::several();
        }
        result.paidAmount = paid.toText();
        result.status = paymentStatus(due, paid);
        result.paymentParts = named;
        return result;
    }
    const QString type = firstNonEmpty(
        {paymentType, firstField(fiscal, {"Payment_Type", "Tipo_Pagamento", "TipoPagamento", "Forma_Pagamento",
                                          "FormaPagamento", "Metodo_Pagamento", "MetodoPagamento"})});
    const QString amount =
        firstNonEmpty({paidAmount, firstField(fiscal, {"Valor_Pago", "ValorPago", "Pago", "Amount", "Payment_Amount",
                                                       "Valor_Recebido", "ValorRecebido"})});
    if (type.isEmpty() && amount.isEmpty()) {
        return std::nullopt;
    }
    const QString name = PosPaymentNames::portuguese(type);
    const Money paid = Money::read(amount);
    if (name.isEmpty() && paid <= Money()) {
        return std::nullopt;
    }
    PosInvoicePayment result;
    result.methodCode = type;
    // A method with no Portuguese name is printed by its raw code rather than dropped.
    result.methodName = name.isEmpty() ? type : name;
    result.paidAmount = paid.toText();
    result.status = paymentStatus(due, paid);
    return result;
}

} // namespace

QString PosInvoiceBuilder::formatRate(double rate)
{
    // The tolerance absorbs binary rounding, so 23.0000000001 prints "23"; 13.5 prints "13.50"
    // with a point, not a comma.
    if (std::abs(rate - std::round(rate)) < 1e-9) {
        return QString::number(static_cast<qlonglong>(std::llround(rate)));
    }
    return QString::number(rate, 'f', 2);
}

QString PosInvoiceBuilder::titleForType(const QString &documentType)
{
    return PosDocumentTypes::fiscalTitle(documentType);
}

// Order matters: items first, since taxSummary reads them, then VAT, the net candidate, the total
// and a corrected net, each later amount falling back on earlier ones; payment reads the final
// total.
PosInvoice PosInvoiceBuilder::fromPedido(const QString &customerVat, const GlobalData &session, const QString &discount,
                                         const QString &documentType, const PosFiscalData &fiscal,
                                         const QString &vatTotal, const QList<PosIvaSummary> &ivaRows,
                                         const QList<LinhaPos> &lines, const QString &tableNumber,
                                         const QString &paidAmount, const QString &paymentType,
                                         const QString &netSubtotal, const QString &internalIdCandidate,
                                         const QString &serviceFee, const QString &total,
                                         const PosInvoiceBuilderOptions &options)
{
    PosInvoice invoice;
    // The fiscal type wins over the caller's; a delivery note gets no prices, VAT or totals, and a
    // table view gets no QR code or payment.
    const QString type = firstNonEmpty({fiscal.documentType, documentType});
    const QString upperType = type.toUpper();
    const bool deliveryNote = PosDocumentTypes::isDeliveryNote(type);
    const bool tableView = PosDocumentTypes::isTableView(type);
    // Printed in place of every amount a delivery note must not show.
    const QString zero = QStringLiteral("0,00");

    for (const LinhaPos &line : lines) {
        // Lines with zero or negative quantity are left off the document.
        if (number::readDecimal(line.quantidade) <= 0) {
            continue;
        }
        PosInvoiceItem item;
        item.reference = line.referencia;
        item.description = clean(line.descricao);
        item.quantity = line.quantidade.trimmed().isEmpty() ? QStringLiteral("0") : line.quantidade.trimmed();
        item.note = clean(line.flavours);
        if (!deliveryNote) {
            item.unitPrice = Money::read(line.valor).toText();
            item.vatRate = lineRate(line, ivaRows);
            item.amount = Money::read(lineTotal(line)).toText();
            item.law = clean(line.lei);
        }
        invoice.items.append(item);
    }

    // A present fiscal discount wins even when zero, unlike the fields chosen with preferPositive.
    const QString discountText = Money::read(fiscal.discountTotal ? *fiscal.discountTotal : discount).toText();
    const QString vatText =
        deliveryNote ? zero : Money::read(preferPositive(fiscal.vatTotal.value_or(QString()), vatTotal)).toText();

    // The official net base is the sum of the summary rows' taxable amounts, used only when at
    // least one is filled and the sum is above zero; it outranks the caller's net, which outranks
    // the fiscal net.
    Money officialBase;
    bool baseCounted = false;
    for (const PosIvaSummary &row : ivaRows) {
        if (!row.incidencia.trimmed().isEmpty()) {
            officialBase += Money::read(row.incidencia);
            baseCounted = true;
        }
    }
    const QString official = baseCounted && officialBase > Money() ? officialBase.toText() : QString();
    const QString netCandidate =
        Money::read(preferPositive(official, preferPositive(netSubtotal, fiscal.netTotal.value_or(QString())))).toText();
    // Total precedence: fiscal total, caller's total, then net plus VAT; the first two must be
    // above zero to win.
    const QString totalText =
        deliveryNote ? zero
                     : Money::read(preferPositive(fiscal.total.value_or(QString()),
                                                  preferPositive(total, sumMoney(netCandidate, vatText))))
                           .toText();

    QString netText = zero;
    if (!deliveryNote) {
        Money net = Money::read(netCandidate);
        const Money totalValue = Money::read(totalText);
        const Money withoutVat = totalValue - Money::read(vatText);
        // With a positive total not below VAT, net is replaced by total − VAT when net is not
        // positive or exceeds it by more than two cents. E.g. total 12,30, VAT 2,30: net 10,05
        // becomes 10,00, net 10,02 stays.
        if (totalValue > Money() && withoutVat >= Money()) {
            if (net <= Money() || net > withoutVat + Money::fromCents(2)) {
                net = withoutVat;
            }
        }
        netText = net.toText();
    }

    QString customerNif = firstNonEmpty({fiscal.customerNif, customerVat});
    invoice.customer.name = customerName(fiscal, options.clienteNome);
    // A NIF that finalConsumer::hasPlaceholderDigits accepts is cleared, so no tax id prints for
    // it.
    if (finalConsumer::hasPlaceholderDigits(customerNif)) {
        customerNif.clear();
    }
    invoice.customer.nif = customerNif;
    invoice.customer.address = fiscal.customerAddress.value_or(QString()).simplified();

    invoice.company.headerHtml = firstNonEmpty({fiscal.companyHeader, session.cabecalho});
    invoice.company.name = firstNonEmpty({fiscal.companyName, session.descricao, session.empresa});
    // The header HTML is split once and feeds both the NIF fallback and the address, so company
    // name and NIF must be set before bestAddress runs.
    const QStringList headerLines = PosInvoiceCompany::htmlToLines(invoice.company.headerHtml);
    invoice.company.nif = firstNonEmpty({fiscal.companyNif, nifFromHeader(headerLines)});
    invoice.company.address =
        bestAddress(fiscal.companyAddress.value_or(QString()), headerLines, invoice.company.name, invoice.company.nif);

    if (!deliveryNote) {
        invoice.taxSummary = taxSummary(ivaRows, invoice.items, netText, vatText);
    }

    invoice.documentTitle = titleForType(type);
    invoice.internalId = PosDocumentReference::resolveInternalId(fiscal.documentId, internalIdCandidate);
    invoice.documentType = type;
    invoice.documentNumber = fiscal.documentNumber;
    const QString series = fiscal.series.value_or(QString()).trimmed();
    const QString number = fiscal.documentNumber.value_or(QString()).trimmed();
    const QString uniqueId = fiscal.uniqueId.value_or(QString()).trimmed();
    // An explicit unique id wins; otherwise one is composed only when type, series and number are
    // all present, e.g. type "fs", series "A", number "12" gives "FS A/12".
    if (!uniqueId.isEmpty()) {
        invoice.documentUniqueId = uniqueId;
    } else if (!upperType.isEmpty() && !series.isEmpty() && !number.isEmpty()) {
        invoice.documentUniqueId = upperType + QLatin1Char(' ') + series + QLatin1Char('/') + number;
    }

    invoice.creditReference = firstNonEmpty(
        {options.creditReference, firstField(fiscal, {"Documento_Origem", "DocumentoOrigem", "Referencia_Documento",
                                                      "ReferenciaDocumento", "uNike"})});
    invoice.creditReason = firstNonEmpty({options.creditReason, firstField(fiscal, {"Motivo", "Raison", "Reason"})});

    invoice.date = fiscal.date ? *fiscal.date : options.now.value_or(QDateTime::currentDateTime());
    invoice.notes = fiscal.notes.value_or(QString()).trimmed();
    invoice.tableNumber = tableNumber;

    invoice.discount = deliveryNote ? zero : discountText;
    invoice.netSubtotal = netText;
    // The back office's discount includes VAT, as the total does: the total before the discount is on the
    // same base, so that it less the discount is the total.
    invoice.grossSubtotal = deliveryNote ? zero : sumMoney(totalText, discountText);
    invoice.serviceFee = deliveryNote ? zero : Money::read(serviceFee).toText();
    invoice.vatTotal = vatText;
    invoice.total = totalText;

    invoice.atcud = fiscal.atcud;
    if (!deliveryNote && !tableView) {
        invoice.qrCode = fiscal.qrCode;
        // Payment status is compared against the printed total, not the caller's raw total.
        invoice.payment = payment(fiscal, paidAmount, paymentType, options.paymentParts, totalText);
    }

    invoice.footerMessage = QStringLiteral("Obrigado pela sua visita");
    // The certification line of the document's own signature and certificate (its QR code, also when the
    // QR code itself is not printed); empty when the back office gave neither.
    invoice.certificationText = PosCertification::resolve(fiscal.qrCode, fiscal.hash, fiscal.certificationText).line();
    // A document reaches the tax authority after it is issued: only the back office knows when.
    invoice.atSubmissionText = firstNonEmpty({fiscal.atSubmissionText});
    return invoice;
}

} // namespace pos
