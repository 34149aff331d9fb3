/*
 * Builds the invoices used by document tests. Restaurant documents of five types are made from one
 * shared session, line list and VAT table. Further invoices are rebuilt from recorded back-office
 * XML answers and the operator's payment choices. Every invoice goes through
 * PosInvoiceBuilder::fromPedido with positional string arguments. all() names each invoice and
 * sets its document language, repeating the simplified invoice in Spanish and English. A missing
 * back-office file aborts the process.
 */
#include "sample_invoices.h"

#include "documents/linha_pos_reader.h"
#include "money/money.h"
#include "documents/pos_fiscal_parser.h"
#include "documents/pos_invoice_builder.h"
#include "documents/pos_iva_parser.h"
#include "soap/pos_soap_rows.h"

#include <QFile>

namespace pos::samples {

namespace {

// The session of the hand-made samples; its header is HTML paragraphs.
GlobalData session()
{
    GlobalData data;
    data.sessao = QStringLiteral("TOKEN");
    data.empresa = QStringLiteral("SOL");
    data.descricao = QStringLiteral("Restaurante Sol");
    data.cabecalho = QStringLiteral("<p>Restaurante Sol, Lda</p><p>Rua do Sol, 10</p><p>1100-001 Lisboa</p>"
                                    "<p>NIF: 501964843</p>");
    return data;
}

// All samples share one date. For example, number "12" with code C gives documentId "000012" and
// atcud "ATCUD:C-12". An empty qr leaves qrCode unset, which is the delivery-note case.
PosFiscalData fiscal(const QString &type, const QString &series, const QString &number, const QString &atcudCode,
                     const QString &qr)
{
    PosFiscalData data;
    data.documentType = type;
    data.series = series;
    data.documentNumber = number;
    data.documentId = QStringLiteral("0000%1").arg(number);
    data.date = QDateTime(QDate(2025, 3, 5), QTime(14, 3, 9));
    data.atcud = QStringLiteral("ATCUD:") + atcudCode + QLatin1Char('-') + number;
    if (!qr.isEmpty()) {
        data.qrCode = qr;
    }
    data.atSubmissionText = QStringLiteral("Enviado para a AT às 2025-03-05 14:03:10.");
    return data;
}

// Every value is kept as text. flavours defaults to empty, so only the first line carries a note.
LinhaPos line(const QString &reference, const QString &description, const QString &quantity, const QString &price,
              const QString &total, const QString &rate, const QString &flavours = {})
{
    LinhaPos result;
    result.referencia = reference;
    result.descricao = description;
    result.quantidade = quantity;
    result.valor = price;
    result.valorLinhaTotal = total;
    result.percentagemImposto = rate;
    result.flavours = flavours;
    return result;
}

// Built once. The line totals 9.50 + 1.60 + 1.20 + 0 = 12.30, the grand total passed to
// fromPedido. The zero-quantity line with total 0 covers an empty line.
const QList<LinhaPos> &restaurantLines()
{
    static const QList<LinhaPos> lines = {
        line("BIT01", "Bitoque_da_casa", "1", "9.50", "9.50", "13", "Mal passado; sem ovo"),
        line("CAF", "Café", "2", "0.80", "1.60", "23"),
        line("AGU", "Água 50cl", "1", "1.20", "1.20", "6"),
        line("VIN", "Vinho tinto (copo)", "0", "3.00", "0", "13"),
    };
    return lines;
}

// The second values add up to 8.41 + 1.30 + 1.13 = 10.84, and the fifth to 1.09 + 0.30 + 0.07 =
// 1.46. These are the net and VAT figures passed to fromPedido, and 10.84 + 1.46 = 12.30.
const QList<PosIvaSummary> &restaurantVat()
{
    static const QList<PosIvaSummary> rows = {
        {"IVA", "8.41", "13", "", "1.09"},
        {"IVA", "1.30", "23", "", "0.30"},
        {"IVA", "1.13", "6", "", "0.07"},
    };
    return rows;
}

QString qrPayload(const QString &type, const QString &id, const QString &atcud, const QString &buyer)
{
    return QStringLiteral("A:501964843*B:%1*C:PT*D:%2*E:N*F:20250305*G:%3*H:%4*I1:PT*I5:8.41*I6:1.09*I7:1.30*"
                          "I8:0.30*I3:1.13*I4:0.07*N:1.46*O:12.30*Q:YhGV*R:4710")
        .arg(buyer, type, id, atcud);
}

// qFatal stops the whole test binary, not just the test asking for the sample.
QString backOfficeAnswer(const QString &file)
{
    QFile answer(QStringLiteral(QUENDA_SOURCE_DIR "/tests/data/documents/backoffice/") + file);
    if (!answer.open(QIODevice::ReadOnly)) {
        qFatal("missing back-office answer %s", qPrintable(answer.fileName()));
    }
    return QString::fromUtf8(answer.readAll());
}

// What the operator chose at payment for one of the back office's sales.
struct Payment
{
    // Also the base name of the two back-office files read for this sale.
    QString name;
    QString table;
    QString customerVat;
    QString customerName;
    // Passed unchanged to fromPedido as the payment type.
    QString paymentType;
    QList<PosInvoicePaymentPart> parts; // with the labels of the operator's interface; no amount: the total
};

// Reads <name>.xml for the fiscal data and lines and <name>_iva.xml for the VAT rows. Only rows
// with a Referencia field become lines. The session here has its own company and description.
BackOfficeSale backOfficeSale(const Payment &payment)
{
    BackOfficeSale sale;
    sale.name = payment.name;
    const QString answer = backOfficeAnswer(payment.name + QStringLiteral(".xml"));
    sale.fiscal = PosFiscalParser::parse(answer);
    sale.vat = PosIvaParser::parse(backOfficeAnswer(payment.name + QStringLiteral("_iva.xml")));
    QList<LinhaPos> lines;
    for (const PosSoapRow &row : readPosSoapRows(answer)) {
        if (row.contains(u"Referencia")) {
            lines.append(LinhaPosReader::fromRow(row));
        }
    }
    GlobalData session;
    session.sessao = QStringLiteral("TOKEN");
    session.empresa = QStringLiteral("01");
    session.descricao = QStringLiteral("Tasca do Rio, Lda.");
    QList<PosInvoicePaymentPart> parts = payment.parts;
    Money paid;
    // Parts are filled on a copy: an empty amount becomes the fiscal total, then every amount is
    // added to paid. With no parts, paid stays zero and an empty paid text is passed.
    for (PosInvoicePaymentPart &part : parts) {
        if (part.amount.isEmpty()) {
            part.amount = sale.fiscal.total.value_or(QString());
        }
        paid += Money::read(part.amount);
    }
    PosInvoiceBuilderOptions options;
    options.paymentParts = parts;
    if (!payment.customerName.isEmpty()) {
        options.clienteNome = payment.customerName;
    }
    // Fields the parser did not find are passed as empty strings.
    const QString ticket = sale.fiscal.documentId.value_or(QString());
    sale.invoice =
        PosInvoiceBuilder::fromPedido(payment.customerVat, session, QStringLiteral("0"), QStringLiteral("VB"),
                                      sale.fiscal, sale.fiscal.vatTotal.value_or(QString()), sale.vat, lines,
                                      payment.table, paid > Money() ? paid.toWireText() : QString(),
                                      payment.paymentType, sale.fiscal.netTotal.value_or(QString()), ticket,
                                      QStringLiteral("0"), sale.fiscal.total.value_or(QString()), options);
    return sale;
}

} // namespace

// For the last sale, 10.00 + 5.00 gives paid 15.00 under type "X". The table_view sale has no
// parts and an empty payment type.
QList<BackOfficeSale> backOfficeSales()
{
    // The labels are those of the payment screen in the operator's language: Portuguese, but English for
    // the last sale.
    const QList<Payment> payments = {
        {"simplified_invoice", "4", "", "", "N", {{"N", "Numerário", "20.00"}}},
        {"invoice_receipt_company", "5", "508134579", "Construções Lusas, S.A.", "V", {{"V", "Visa", ""}}},
        {"table_view", "6", "", "", "", {}},
        {"discount", "7", "", "", "N", {{"N", "Numerário", ""}}},
        {"english_interface", "8", "", "", "X", {{"V", "Visa", "10.00"}, {"N", "Cash", "5.00"}}},
    };
    QList<BackOfficeSale> sales;
    for (const Payment &payment : payments) {
        sales.append(backOfficeSale(payment));
    }
    return sales;
}

// The customer is given as 999999990, and 20.00 is paid against a 12.30 total.
PosInvoice simplifiedInvoice()
{
    const PosFiscalData data =
        fiscal("FS", "A", "12", "CDF7T5HD", qrPayload("FS", "FS A/12", "CDF7T5HD-12", "999999990"));
    PosInvoiceBuilderOptions options;
    options.paymentParts = {{"N", "Dinheiro", "20.00"}};
    return PosInvoiceBuilder::fromPedido("999999990", session(), "0", "FS", data, "1.46", restaurantVat(),
                                         restaurantLines(), "5", "20.00", "N", "10.84", "4711", "0", "12.30", options);
}

// Two payment parts adding up to 15.00, under payment type "X".
PosInvoice invoiceReceipt()
{
    PosFiscalData data = fiscal("FR", "B", "7", "JJ3M8KQZ", qrPayload("FR", "FR B/7", "JJ3M8KQZ-7", "502011378"));
    data.customerName = QStringLiteral("Oficina Norte, Lda");
    data.customerNif = QStringLiteral("502011378");
    PosInvoiceBuilderOptions options;
    options.clienteNome = QStringLiteral("Oficina Norte, Lda");
    options.paymentParts = {{"V", "Visa", "10.00"}, {"N", "Dinheiro", "5.00"}};
    return PosInvoiceBuilder::fromPedido("502011378", session(), "0", "FR", data, "1.46", restaurantVat(),
                                         restaurantLines(), "0", "15.00", "X", "10.84", "4712", "0", "12.30", options);
}

// No QR payload, no customer, no paid amount and no payment type.
PosInvoice deliveryNote()
{
    const PosFiscalData data = fiscal("TL", "T", "3", "KLM4455P", QString());
    return PosInvoiceBuilder::fromPedido("", session(), "0", "TL", data, "1.46", restaurantVat(), restaurantLines(),
                                         "12", "", "", "10.84", "4713", "0", "12.30", {});
}

// The QR payload is built with type "CM" and the id "CM M/41".
PosInvoice tableView()
{
    const PosFiscalData data =
        fiscal("VM", "M", "41", "MM77QQ22", qrPayload("CM", "CM M/41", "MM77QQ22-41", "999999990"));
    return PosInvoiceBuilder::fromPedido("", session(), "0", "VM", data, "1.46", restaurantVat(), restaurantLines(),
                                         "5", "", "", "10.84", "4714", "0", "12.30", {});
}

// Uses its own single line and VAT row: 1.30 + 0.30 = 1.60. It refers to the simplified invoice's
// number FS A/12.
PosInvoice creditNote()
{
    PosFiscalData data = fiscal("NC", "D", "2", "NCNC1234", qrPayload("NC", "NC D/2", "NCNC1234-2", "123456789"));
    data.customerName = QStringLiteral("Maria Silva");
    data.customerNif = QStringLiteral("123456789");
    PosInvoiceBuilderOptions options;
    options.clienteNome = QStringLiteral("Maria Silva");
    options.creditReference = QStringLiteral("FS A/12");
    options.creditReason = QStringLiteral("Artigo devolvido pelo cliente");
    const QList<LinhaPos> lines = {line("CAF", "Café", "2", "0.80", "1.60", "23")};
    const QList<PosIvaSummary> vat = {{"IVA", "1.30", "23", "", "0.30"}};
    return PosInvoiceBuilder::fromPedido("123456789", session(), "0", "NC", data, "0.30", vat, lines, "0", "1.60", "N",
                                         "1.30", "4715", "0", "1.60", options);
}

// Each entry builds its invoice anew, so the simplified invoice is built three times. Back-office
// names get a "backoffice_" prefix so they cannot clash with the hand-made names.
QList<Sample> all()
{
    QList<Sample> samples = {
        {"simplified_invoice", simplifiedInvoice(), PosDocumentLanguage::none},
        {"invoice_receipt", invoiceReceipt(), PosDocumentLanguage::none},
        {"delivery_note", deliveryNote(), PosDocumentLanguage::none},
        {"table_view", tableView(), PosDocumentLanguage::none},
        {"credit_note", creditNote(), PosDocumentLanguage::none},
        {"simplified_invoice_es", simplifiedInvoice(), PosDocumentLanguage::esEs},
        {"simplified_invoice_en", simplifiedInvoice(), PosDocumentLanguage::enGb},
    };
    for (const BackOfficeSale &sale : backOfficeSales()) {
        samples.append({QStringLiteral("backoffice_") + sale.name, sale.invoice, PosDocumentLanguage::none});
    }
    return samples;
}

} // namespace pos::samples
