#include "pos_invoice_builder.h"

#include "pos_certification.h"
#include "pos_document_money.h"
#include "pos_document_reference.h"
#include "pos_payment_names.h"

#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace pos {

namespace {

using Money = PosDocumentMoney;

QString firstNonEmpty(std::initializer_list<std::optional<QString>> candidates)
{
    for (const auto &candidate : candidates) {
        if (candidate && !candidate->trimmed().isEmpty()) {
            return candidate->trimmed();
        }
    }
    return {};
}

std::optional<QString> field(const PosFiscalData &fiscal, const char *name)
{
    return fiscal.fields.value(QString::fromLatin1(name));
}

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
    if (!a.trimmed().isEmpty() && Money::parse(a) > 0) {
        return a.trimmed();
    }
    return b;
}

QString sumMoney(const QString &a, const QString &b)
{
    return Money::format(Money::parse(a) + Money::parse(b));
}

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
    static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
    QString key = text.toLower();
    key.replace(others, QStringLiteral(" "));
    return key.simplified();
}

QString clean(const QString &text)
{
    QString result = text;
    result.replace(QLatin1Char('_'), QLatin1Char(' '));
    return result.trimmed();
}

double roundCents(double value)
{
    return std::round(value * 100.0) / 100.0;
}

QString lineRate(const LinhaPos &line, const QList<PosIvaSummary> &ivaRows)
{
    const double own = Money::parse(line.percentagemImposto);
    if (own > 0) {
        return PosInvoiceBuilder::formatRate(own);
    }
    QStringList distinct;
    for (const PosIvaSummary &row : ivaRows) {
        const QString rate = row.taxa.trimmed();
        if (Money::parse(rate) > 0 && !distinct.contains(rate)) {
            distinct.append(rate);
        }
    }
    return distinct.size() == 1 ? PosInvoiceBuilder::formatRate(Money::parse(distinct.constFirst())) : QString();
}

QString lineTotal(const LinhaPos &line)
{
    const double quantity = Money::parse(line.quantidade);
    const double price = Money::parse(line.valor);
    const double computed = quantity * price;
    if (line.valorLinhaTotal.trimmed().isEmpty()) {
        return Money::format(computed);
    }
    const double own = Money::parse(line.valorLinhaTotal);
    if (price == 0 && own != 0) {
        return Money::format(computed);
    }
    if (computed != 0 && std::abs(computed - own) > 0.01 + 1e-9) {
        return Money::format(computed);
    }
    return line.valorLinhaTotal;
}

// A customer name that says something: not blank and not a placeholder written as one word.
QString meaningful(const QString &candidate)
{
    const QString trimmed = candidate.trimmed();
    const QString key = normalizeKey(trimmed);
    if (key.isEmpty() || key == QLatin1String("none") || key == QLatin1String("null") ||
        key == QLatin1String("consumidorfinal") || key == QLatin1String("contribuintefinal")) {
        return {};
    }
    return trimmed;
}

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

QList<PosInvoiceTaxSummary> taxSummary(const QList<PosIvaSummary> &ivaRows, const QList<PosInvoiceItem> &items,
                                       const QString &netSubtotal, const QString &vatTotal)
{
    QList<PosInvoiceTaxSummary> rows;
    auto formatted = [](const QString &text) {
        return text.trimmed().isEmpty() ? QString() : Money::format(Money::parse(text));
    };
    for (const PosIvaSummary &row : ivaRows) {
        rows.append({formatted(row.taxa), row.lei.trimmed(), formatted(row.incidencia), formatted(row.valor)});
    }
    if (!rows.isEmpty()) {
        return rows;
    }
    if (Money::parse(vatTotal) <= 0 || Money::parse(netSubtotal) <= 0) {
        return rows;
    }
    QSet<QString> rates;
    for (const PosInvoiceItem &item : items) {
        if (Money::parse(item.vatRate) > 0) {
            rates.insert(Money::format(Money::parse(item.vatRate)));
        }
    }
    const QString rate = rates.size() == 1 ? *rates.constBegin() : QString();
    rows.append({rate, QString(), Money::display(netSubtotal), Money::display(vatTotal)});
    return rows;
}

QString paymentStatus(double total, double paid)
{
    return total <= paid + 0.005 ? QStringLiteral("Totalmente pago") : QStringLiteral("Pagamento parcial");
}

std::optional<PosInvoicePayment> payment(const PosFiscalData &fiscal, const QString &paidAmount,
                                         const QString &paymentType, const QList<PosInvoicePaymentPart> &parts,
                                         const QString &total)
{
    const double due = Money::parse(total);
    if (!parts.isEmpty()) {
        double paid = 0;
        for (const PosInvoicePaymentPart &part : parts) {
            paid += Money::parse(part.amount);
        }
        // The operator's labels are in the interface's language; the document names each part in Portuguese.
        QList<PosInvoicePaymentPart> named = parts;
        for (PosInvoicePaymentPart &part : named) {
            part.methodName = PosPaymentNames::portuguese(part.methodCode);
        }
        PosInvoicePayment result;
        if (named.size() == 1) {
            result.methodCode = named.constFirst().methodCode;
            result.methodName = named.constFirst().methodName;
        } else {
            result.methodCode = QStringLiteral("X");
            result.methodName = PosPaymentNames::several();
        }
        result.paidAmount = Money::format(paid);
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
    const double paid = Money::parse(amount);
    if (name.isEmpty() && paid <= 0) {
        return std::nullopt;
    }
    PosInvoicePayment result;
    result.methodCode = type;
    result.methodName = name.isEmpty() ? type : name;
    result.paidAmount = Money::format(paid);
    result.status = paymentStatus(due, paid);
    return result;
}

} // namespace

QString PosInvoiceBuilder::formatRate(double rate)
{
    if (std::abs(rate - std::round(rate)) < 1e-9) {
        return QString::number(static_cast<qlonglong>(std::llround(rate)));
    }
    return QString::number(rate, 'f', 2);
}

QString PosInvoiceBuilder::titleForType(const QString &documentType)
{
    const QString type = documentType.trimmed().toUpper();
    if (type == QLatin1String("DB") || type == QLatin1String("NC")) {
        return QStringLiteral("DEVOLUCAO BALCAO");
    }
    if (type == QLatin1String("TL")) {
        return QStringLiteral("TALAO DE ENTREGA");
    }
    if (type == QLatin1String("VM")) {
        return QStringLiteral("VISUALIZACAO DE MESA");
    }
    if (type == QLatin1String("VR") || type == QLatin1String("FR")) {
        return QStringLiteral("FACTURA RECIBO");
    }
    // Transport and entry guides and full invoices are not simplified invoices.
    if (type == QLatin1String("GT")) {
        return QStringLiteral("GUIA DE TRANSPORTE");
    }
    if (type == QLatin1String("GE")) {
        return QStringLiteral("GUIA DE ENTRADA");
    }
    if (type == QLatin1String("FT")) {
        return QStringLiteral("FATURA");
    }
    return QStringLiteral("FATURA SIMPLIFICADA");
}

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
    const QString type = firstNonEmpty({fiscal.documentType, documentType});
    const QString upperType = type.toUpper();
    const bool deliveryNote = upperType == QLatin1String("TL");
    const bool tableView = upperType == QLatin1String("VM");
    const QString zero = QStringLiteral("0,00");

    for (const LinhaPos &line : lines) {
        if (Money::parse(line.quantidade) <= 0) {
            continue;
        }
        PosInvoiceItem item;
        item.reference = line.referencia;
        item.description = clean(line.descricao);
        item.quantity = line.quantidade.trimmed().isEmpty() ? QStringLiteral("0") : line.quantidade.trimmed();
        item.note = clean(line.flavours);
        if (!deliveryNote) {
            item.unitPrice = Money::display(line.valor);
            item.vatRate = lineRate(line, ivaRows);
            item.amount = Money::display(lineTotal(line));
            item.law = clean(line.lei);
        }
        invoice.items.append(item);
    }

    const QString discountText = Money::display(fiscal.discountTotal ? *fiscal.discountTotal : discount);
    const QString vatText =
        deliveryNote ? zero : Money::display(preferPositive(fiscal.vatTotal.value_or(QString()), vatTotal));

    double officialBase = 0;
    bool baseCounted = false;
    for (const PosIvaSummary &row : ivaRows) {
        if (!row.incidencia.trimmed().isEmpty()) {
            officialBase += Money::parse(row.incidencia);
            baseCounted = true;
        }
    }
    const QString official = baseCounted && officialBase > 0 ? Money::format(officialBase) : QString();
    const QString netCandidate =
        Money::display(preferPositive(official, preferPositive(netSubtotal, fiscal.netTotal.value_or(QString()))));
    const QString totalText =
        deliveryNote ? zero
                     : Money::display(preferPositive(fiscal.total.value_or(QString()),
                                                     preferPositive(total, sumMoney(netCandidate, vatText))));

    QString netText = zero;
    if (!deliveryNote) {
        double net = Money::parse(netCandidate);
        const double totalValue = Money::parse(totalText);
        const double withoutVat = roundCents(totalValue - Money::parse(vatText));
        if (totalValue > 0 && withoutVat >= 0) {
            if (net <= 0 || net > withoutVat + 0.02 + 1e-9) {
                net = withoutVat;
            }
        }
        netText = Money::format(net);
    }

    QString customerNif = firstNonEmpty({fiscal.customerNif, customerVat});
    invoice.customer.name = customerName(fiscal, options.clienteNome);
    static const QStringList finalConsumerNumbers = {"999999990", "999999999", "99999990", "11111111111"};
    if (finalConsumerNumbers.contains(digits(customerNif))) {
        customerNif.clear();
    }
    invoice.customer.nif = customerNif;
    invoice.customer.address = fiscal.customerAddress.value_or(QString()).simplified();

    invoice.company.headerHtml = firstNonEmpty({fiscal.companyHeader, session.cabecalho});
    invoice.company.name = firstNonEmpty({fiscal.companyName, session.descricao, session.empresa});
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
    invoice.serviceFee = deliveryNote ? zero : Money::display(serviceFee);
    invoice.vatTotal = vatText;
    invoice.total = totalText;

    invoice.atcud = fiscal.atcud;
    if (!deliveryNote && !tableView) {
        invoice.qrCode = fiscal.qrCode;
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
