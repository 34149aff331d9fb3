/*
 * Turns an invoice, or plain text lines, into ESC/POS bytes and sends them to the configured
 * printer. On 80 mm paper, receipt80 drives EscPosGenerator directly with styled rows. On any
 * other paper, receipt58 replays the fixed-width layout line by line, printing the QR code at the
 * marker line and the large total row at the recorded total line. printInvoice validates fiscal
 * data first, then loads and checks the printer settings, builds the bytes and hands them to the
 * network or Bluetooth writer.
 */
#include "printing/thermal_printer_service.h"

#include "config/config_service.h"
#include "documents/pos_document_brand.h"
#include "documents/pos_invoice_labels.h"
#include "locale/pos_text.h"
#include "money/money.h"
#include "platform/bluetooth_serial_port.h"
#include "printing/pos_bluetooth_printer.h"
#include "printing/pos_escpos_generator.h"
#include "printing/pos_invoice_portugal_text_formatter.h"
#include "printing/pos_network_printer.h"
#include "printing/pos_receipt_text.h"
#include "soap/pos_error.h"

#include <algorithm>

namespace pos {

namespace {

using S = EscPosStyle;

// Re-reads an amount through Money so every figure prints in Money's text form, whatever the
// server sent.
QString decimalText(const QString &text)
{
    return Money::read(text).toText();
}

QString currencyText(const QString &text)
{
    return decimalText(text) + QStringLiteral(" EUR");
}

bool positive(const QString &text)
{
    return Money::read(text) > Money();
}

// Table views print their QR code with module size 6; every other document uses 8.
int moduleSize(const PosInvoice &invoice)
{
    return PosReceiptText::isTableView(invoice) ? 6 : 8;
}

// Two 6-unit columns: the label on the left, the amount on the right.
void amountRow(EscPosGenerator &out, const QString &label, const QString &amount)
{
    out.row({{label, 6, S::left()}, {decimalText(amount), 6, S::right()}});
}

// The columns 1 + 4 + 6 + 1 give the same 12 units as the two 6-unit amount rows, with empty outer
// columns framing the label and amount.
void totalRow(EscPosGenerator &out, const QString &total)
{
    out.row({{QString(), 1, S::plain()},
             {QStringLiteral("TOTAL"), 4, S::totalLabel()},
             {currencyText(total), 6, S::totalAmount()},
             {QString(), 1, S::plain()}},
            false);
}

// Prints the dual "Lei" label and the cleaned law text in small type, only when the law has a
// value.
void lawLine(EscPosGenerator &out, const PosInvoiceLabels &labels, const QString &law)
{
    if (PosReceiptText::hasValue(law)) {
        out.text(PosInvoiceLabels::dual(QStringLiteral("Lei"), labels.invoice(QStringLiteral("invoiceLaw"))) +
                     QStringLiteral(": ") + PosReceiptText::cleanDetail(law),
                 S::smallLeft());
    }
}

void items80(EscPosGenerator &out, const PosInvoice &invoice, const PosInvoiceLabels &labels, bool translated)
{
    const bool deliveryNote = PosReceiptText::isDeliveryNote(invoice);
    // Gives nothing when not translated, so every second-language line below is skipped without
    // further checks.
    const auto label = [&](const char *key, const char *portuguese) -> std::optional<QString> {
        if (!translated) {
            return std::nullopt;
        }
        return PosReceiptText::translatedLabel(labels, QLatin1String(key), QString::fromUtf8(portuguese));
    };
    const auto qtyLabel = label("invoiceQty", "Qtd.");
    const auto priceLabel = label("invoicePrice", "Preço");
    const auto vatLabel = label("invoiceVat", "IVA");
    const auto amountLabel = label("invoiceAmount", "Valor");

    for (const PosInvoiceItem &item : invoice.items) {
        const QString reference = item.reference.trimmed();
        out.text((reference.isEmpty() ? QString() : reference + QStringLiteral(" - ")) + item.description,
                 S::boldLeft());
        const QString quantity = decimalText(item.quantity);
        if (deliveryNote) {
            out.text(QStringLiteral("Qtd. ") + quantity, S::left());
            if (qtyLabel) {
                out.text(*qtyLabel + QLatin1Char(' ') + quantity, S::left());
            }
        } else {
            const QString price = decimalText(item.unitPrice);
            // Unlike the 58 mm layout, the rate is always printed, even when the item has none.
            const QString rate = decimalText(item.vatRate) + QLatin1Char('%');
            const QString amount = decimalText(item.amount);
            out.row({{QStringLiteral("Qtd. ") + quantity, 6, S::left()},
                     {QStringLiteral("Preco ") + price, 6, S::right()}});
            if (qtyLabel || priceLabel) {
                out.row({{qtyLabel.value_or(QStringLiteral("Qtd.")) + QLatin1Char(' ') + quantity, 6, S::left()},
                         {priceLabel.value_or(QStringLiteral("Preco")) + QLatin1Char(' ') + price, 6, S::right()}});
            }
            out.row({{QStringLiteral("IVA ") + rate, 6, S::left()},
                     {QStringLiteral("Valor ") + amount, 6, S::boldRight()}});
            if (vatLabel || amountLabel) {
                out.row({{vatLabel.value_or(QStringLiteral("IVA")) + QLatin1Char(' ') + rate, 6, S::left()},
                         {amountLabel.value_or(QStringLiteral("Valor")) + QLatin1Char(' ') + amount, 6,
                          S::boldRight()}});
            }
        }
        if (PosReceiptText::hasValue(item.note)) {
            out.text(PosReceiptText::cleanDetail(item.note), S::smallLeft());
        }
        if (!deliveryNote) {
            lawLine(out, labels, item.law);
        }
    }
}

// Three 4-unit columns for taxable base, rate and VAT. A header row with second-language labels is
// added when any of them differs from the Portuguese text.
void taxSummary80(EscPosGenerator &out, const PosInvoice &invoice, const PosInvoiceLabels &labels, bool translated)
{
    if (invoice.taxSummary.isEmpty()) {
        return;
    }
    out.shortRule();
    out.text(translated ? labels.taxSummarySection() : QStringLiteral("IVA"), S::boldLeft());
    out.row({{QStringLiteral("Incid."), 4, S::boldLeft()},
             {QStringLiteral("Taxa%"), 4, S::boldRight()},
             {QStringLiteral("IVA"), 4, S::boldRight()}});
    if (translated) {
        const auto taxable = PosReceiptText::translatedLabel(labels, QStringLiteral("invoiceTaxable"),
                                                             QStringLiteral("Incidência"));
        const auto rate = PosReceiptText::translatedLabel(labels, QStringLiteral("invoiceRate"), QStringLiteral("Taxa"));
        const auto vat = PosReceiptText::translatedLabel(labels, QStringLiteral("invoiceVat"), QStringLiteral("IVA"));
        if (taxable || rate || vat) {
            out.row({{taxable.value_or(QStringLiteral("Incid.")), 4, S::boldLeft()},
                     {rate.value_or(QStringLiteral("Taxa")) + QLatin1Char('%'), 4, S::boldRight()},
                     {vat.value_or(QStringLiteral("IVA")), 4, S::boldRight()}});
        }
    }
    for (const PosInvoiceTaxSummary &row : invoice.taxSummary) {
        out.row({{decimalText(row.taxable), 4, S::left()},
                 {decimalText(row.rate), 4, S::right()},
                 {decimalText(row.vat), 4, S::right()}});
        lawLine(out, labels, row.law);
    }
    out.feed(1);
}

// Prints nothing without a payment. Otherwise it lists one method line or each split part with its
// amount, then the paid amount, the change when any, and the status.
void payment80(EscPosGenerator &out, const PosInvoice &invoice, const PosInvoiceLabels &labels)
{
    if (!invoice.payment) {
        return;
    }
    const PosInvoicePayment &payment = *invoice.payment;
    out.shortRule();
    out.text(labels.paymentSection(), S::boldLeft());
    if (payment.paymentParts.isEmpty()) {
        out.text(labels.paymentMethod() + QStringLiteral(": ") + labels.paymentMethodName(payment.methodName),
                 S::plain());
    } else {
        for (const PosInvoicePaymentPart &part : payment.paymentParts) {
            amountRow(out, labels.paymentMethodName(part.methodName), part.amount);
        }
    }
    amountRow(out, labels.paidAmount(), payment.paidAmount);
    if (const auto change = invoice.cashChange()) {
        amountRow(out, labels.change(), *change);
    }
    out.text(labels.paymentStatus() + QStringLiteral(": ") + labels.paymentStatusValue(payment.status), S::plain());
}

void receipt80(EscPosGenerator &out, const PosInvoice &invoice, PosDocumentLanguage language)
{
    const PosInvoiceLabels labels(language);
    const bool translated = language != PosDocumentLanguage::none;

    // Issuer.
    const QStringList header = invoice.company.displayHeaderLines();
    for (qsizetype i = 0; i < header.size(); ++i) {
        // The first header line is printed in the title style, the rest centred normally.
        out.text(header.at(i).trimmed(), i == 0 ? S::titleCenter() : S::center());
    }
    out.rule();

    // Document.
    const QString title = PosReceiptText::documentTitle(invoice);
    out.text(title, S::titleCenter());
    if (translated) {
        const QString second = labels.documentTitle(title).trimmed();
        if (!second.isEmpty() && second.compare(title, Qt::CaseInsensitive) != 0) {
            out.text(second, S::titleCenter());
        }
    }
    if (PosReceiptText::isTableView(invoice)) {
        out.text(QStringLiteral("NAO E DOCUMENTO FISCAL"), S::smallCenter());
        out.text(PosInvoicePortugalTextFormatter::workingDocumentPhrase(), S::smallCenter());
    }
    if (const QString mark = PosReceiptText::copyMark(invoice); !mark.isEmpty()) {
        out.text(mark, S::titleCenter());
    }
    const QString documentLabel = PosReceiptText::documentLabel(invoice);
    if (PosReceiptText::hasValue(documentLabel)) {
        out.text(QStringLiteral("Documento: ") + documentLabel, S::left());
    }
    out.text(labels.date() + QStringLiteral(": ") + invoice.date.toString(QStringLiteral("dd/MM/yyyy")), S::left());
    if (PosReceiptText::tableNumberShown(invoice.tableNumber)) {
        out.text(QStringLiteral("Mesa/Comanda: ") + invoice.tableNumber.trimmed(), S::left());
    }
    out.rule();

    // Customer, and the origin of a credit note.
    out.text(labels.customerSection(), S::boldLeft());
    out.text(PosReceiptText::customerName(invoice), S::boldLeft());
    if (PosReceiptText::hasValue(invoice.customer.address)) {
        out.text(invoice.customer.address.trimmed(), S::left());
    }
    if (PosReceiptText::hasValue(invoice.customer.nif)) {
        out.text(QStringLiteral("NIF: ") + invoice.customer.nif.trimmed(), S::left());
    }
    // For a credit note, the origin document gets its own bold heading line here, unlike the
    // single labelled line of the 58 mm layout.
    if (PosReceiptText::isCreditNote(invoice)) {
        if (PosReceiptText::hasValue(invoice.creditReference)) {
            out.text(QStringLiteral("DOCUMENTO DE ORIGEM"), S::boldLeft());
            out.text(invoice.creditReference.trimmed(), S::left());
        }
        if (PosReceiptText::hasValue(invoice.creditReason)) {
            out.text(QStringLiteral("Motivo: ") + invoice.creditReason.trimmed(), S::left());
        }
    }
    out.rule();

    items80(out, invoice, labels, translated);

    if (PosReceiptText::hasValue(invoice.notes)) {
        out.shortRule();
        out.text(QStringLiteral("Obs.: ") + invoice.notes.trimmed(), S::left());
        out.rule();
    }

    // Delivery notes skip the tax summary, amounts, total and payment.
    if (!PosReceiptText::isDeliveryNote(invoice)) {
        taxSummary80(out, invoice, labels, translated);
        amountRow(out, labels.netTotal(), invoice.netSubtotal);
        amountRow(out, translated ? labels.taxes() : QStringLiteral("IVA"), invoice.vatTotal);
        if (positive(invoice.serviceFee)) {
            amountRow(out, QStringLiteral("Taxa servico"), invoice.serviceFee);
        }
        if (positive(invoice.discount)) {
            amountRow(out, labels.grossBeforeDiscount(), invoice.grossSubtotal);
            amountRow(out, labels.discount(), invoice.discount);
        }
        totalRow(out, invoice.total);
        if (translated) {
            // The translated total label prints under the total row only when it exists and
            // differs from "TOTAL EUR" ignoring case.
            const QString totalLabel = labels.invoice(QStringLiteral("invoiceTotalEur")).value_or(QString()).trimmed();
            if (!totalLabel.isEmpty() && totalLabel.compare(QStringLiteral("TOTAL EUR"), Qt::CaseInsensitive) != 0) {
                out.text(totalLabel, S::titleCenter());
            }
        }
        payment80(out, invoice, labels);
        out.shortRule();
    }

    // Fiscal identity.
    if (PosReceiptText::hasValue(invoice.atcud)) {
        out.text(PosReceiptText::atcudLine(*invoice.atcud), S::titleCenter());
    }
    if (PosReceiptText::hasValue(invoice.qrCode)) {
        out.qrCode(invoice.qrCode->trimmed(), moduleSize(invoice));
    }
    // The footer lines come centred for a fixed width; the printer centres them itself.
    if (PosReceiptText::hasValue(invoice.certificationText)) {
        // Width 48 matches the 80 mm columns. Each line is trimmed because the small centred style
        // does the centring.
        for (const QString &line :
             PosInvoicePortugalTextFormatter::footerCertificationLines(invoice.certificationText, 48)) {
            out.text(line.trimmed(), S::smallCenter());
        }
    }
    if (PosReceiptText::hasValue(invoice.atSubmissionText)) {
        // singleLine puts the phrase and the moment on one line at this width.
        for (const QString &line :
             PosInvoicePortugalTextFormatter::footerAtSubmissionLines(invoice.atSubmissionText, 48, true)) {
            out.text(line.trimmed(), S::smallCenter());
        }
    }

    // Issuer again, thanks and the brand.
    const QString emitter = PosReceiptText::emitterName(invoice);
    if (PosReceiptText::hasValue(emitter)) {
        out.text(QStringLiteral("Emitente: ") + emitter.trimmed(), S::smallCenter());
    }
    if (PosReceiptText::hasValue(invoice.company.nif)) {
        out.text(QStringLiteral("NIF do emitente: ") + invoice.company.nif.trimmed(), S::smallCenter());
    }
    if (PosReceiptText::hasValue(invoice.company.address)) {
        out.text(invoice.company.address.trimmed(), S::smallCenter());
    }
    out.text(QStringLiteral("Obrigado pela sua visita"), S::smallCenter());
    out.text(PosDocumentBrand::webTag(), S::smallCenter());
}

void receipt58(EscPosGenerator &out, const PosInvoice &invoice, PosDocumentLanguage language)
{
    // The layout carries the QR marker as text; this copy is compared with each line to find where
    // the code goes.
    const QString marker = QLatin1String(PosInvoicePortugalTextFormatter::kQrCodeMarker);
    static const QStringList boldPrefixes = {QStringLiteral("CLIENTE"), QStringLiteral("RESUMO DE IMPOSTOS"),
                                             QStringLiteral("PAGAMENTO"), QStringLiteral("ATCUD:")};
    const auto layout = PosInvoicePortugalTextFormatter::layout(invoice, language);
    for (qsizetype i = 0; i < layout.lines.size(); ++i) {
        const QString &line = layout.lines.at(i);
        const QString trimmed = line.trimmed();
        if (line == marker) {
            if (PosReceiptText::hasValue(invoice.qrCode)) {
                out.qrCode(invoice.qrCode->trimmed(), moduleSize(invoice));
            }
            continue;
        }
        // The total by its place in the layout: a customer or an article may well be called "Total …".
        if (i == layout.totalLine) {
            totalRow(out, invoice.total);
            continue;
        }
        // Headings are picked out by text: exactly "IVA" or "FATURA SIMPLIFICADA", or a line
        // starting with one of the bold prefixes. Every other line prints small and plain.
        const bool bold = trimmed == QStringLiteral("IVA") || trimmed == QStringLiteral("FATURA SIMPLIFICADA") ||
                          std::any_of(boldPrefixes.begin(), boldPrefixes.end(),
                                      [&trimmed](const QString &prefix) { return trimmed.startsWith(prefix); });
        out.text(line, bold ? S::smallBoldLeft() : S::smallLeft());
    }
}

} // namespace

// 80 mm paper uses receipt80, and every other size uses receipt58. Both end with three feed lines
// and a cut.
QByteArray ThermalPrinterService::invoiceReceipt(const PosInvoice &invoice, PosDocumentLanguage language,
                                                 PrinterPaperSize paper)
{
    EscPosGenerator out(paper);
    out.initialize();
    if (paper == PrinterPaperSize::mm80) {
        receipt80(out, invoice, language);
    } else {
        receipt58(out, invoice, language);
    }
    out.feed(3);
    out.cut();
    return out.bytes();
}

QByteArray ThermalPrinterService::textReceipt(const QStringList &lines, PrinterPaperSize paper)
{
    EscPosGenerator out(paper);
    out.initialize();
    // Report lines are as wide as configuredTextLineWidth: 48 columns of font A on 80 mm, 42 of font B on
    // 58 mm, where font A holds only 32.
    const EscPosStyle style = paper == PrinterPaperSize::mm80 ? S::left() : S::smallLeft();
    for (const QString &line : lines) {
        out.text(line, style);
    }
    out.feed(3);
    out.cut();
    return out.bytes();
}

// Falls back to 42 columns when no configuration loads or the paper is not 80 mm.
int ThermalPrinterService::configuredTextLineWidth()
{
    const auto config = ConfigService::load();
    return config && config->printerPaperSize == PrinterPaperSize::mm80 ? 48 : 42;
}

// Throws when the configuration is missing, incomplete or has no printer set. A Bluetooth printer
// also needs a MAC, while a blank Bluetooth name becomes "Bluetooth". Address and MAC are trimmed,
// and absent ones become empty.
PosPrinterConfig ThermalPrinterService::printerConfig(const std::optional<AppConfig> &config)
{
    if (!config || !config->isComplete() || !config->isPrinterConfigured()) {
        throw PosError(uiText("configurePrinterFirst"));
    }
    PosPrinterConfig result;
    result.address = config->printerIp.value_or(QString()).trimmed();
    result.type = config->printerType;
    const QString name = config->bluetoothPrinterName.value_or(QString()).trimmed();
    result.bluetoothName = name.isEmpty() ? QStringLiteral("Bluetooth") : name;
    result.bluetoothMac = config->bluetoothPrinterMac.value_or(QString()).trimmed();
    result.paperSize = config->printerPaperSize;
    if (result.type == PrinterType::bluetooth && result.bluetoothMac.isEmpty()) {
        throw PosError(uiText("bluetoothPrinterNotSet"));
    }
    return result;
}

PosPrinterConfig ThermalPrinterService::loadPrinterConfig()
{
    return printerConfig(ConfigService::load());
}

QCoro::Task<void> ThermalPrinterService::connectAndWrite(QByteArray bytes, PosPrinterConfig configuration)
{
    // Network printers are written with the default step limit; every other printer type goes
    // through the Bluetooth writer.
    if (configuration.type == PrinterType::ip) {
        co_await PosNetworkPrinter::write(configuration.address, bytes);
    } else {
        PosBluetoothPrinter printer(BluetoothSerialPort::instance());
        co_await printer.write(configuration.bluetoothName, configuration.bluetoothMac, bytes);
    }
}

QCoro::Task<void> ThermalPrinterService::printInvoice(PosInvoice invoice, PosDocumentLanguage language)
{
    // Fiscal validation runs before the printer configuration is loaded, so missing fiscal data is
    // reported even when no printer is set up.
    PosInvoicePortugalTextFormatter::validateFiscalPrint(invoice);
    const PosPrinterConfig configuration = loadPrinterConfig();
    co_await connectAndWrite(invoiceReceipt(invoice, language, configuration.paperSize), configuration);
}

QCoro::Task<void> ThermalPrinterService::printTextLines(QStringList lines)
{
    // Text lines skip the fiscal check and go straight to the configured printer.
    const PosPrinterConfig configuration = loadPrinterConfig();
    co_await connectAndWrite(textReceipt(lines, configuration.paperSize), configuration);
}

} // namespace pos
