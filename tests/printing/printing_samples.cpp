/*
 * Builds the list of sample documents that the receipt tests print: five fixed documents plus one
 * per back-office sale, each paired with both roll widths. fileName joins a receipt's name with
 * its width in millimetres. tableViewWithQr gives the table-view sample a fixed QR payload so that
 * the list holds a table view with a code.
 */
#include "printing_samples.h"

namespace pos::printing_samples {

QString Receipt::fileName() const
{
    // For the name "delivery_note" on an 80 mm roll this gives "delivery_note_80".
    return name + QLatin1Char('_') + QString::number(millimetres());
}

PosInvoice tableViewWithQr()
{
    PosInvoice invoice = samples::tableView();
    invoice.qrCode = QStringLiteral("A:501964843*B:999999990*C:PT*D:CM*E:N*F:20250305*G:CM M/41*H:MM77QQ22-41*"
                                    "I1:PT*I5:8.41*I6:1.09*I7:1.30*I8:0.30*I3:1.13*I4:0.07*N:1.46*O:12.30*Q:Ab3x*"
                                    "R:4710");
    return invoice;
}

QList<Receipt> receipts()
{
    QList<std::tuple<QString, PosInvoice, PosDocumentLanguage>> documents = {
        {QStringLiteral("simplified_invoice"), samples::simplifiedInvoice(), PosDocumentLanguage::none},
        {QStringLiteral("invoice_receipt"), samples::invoiceReceipt(), PosDocumentLanguage::none},
        {QStringLiteral("delivery_note"), samples::deliveryNote(), PosDocumentLanguage::none},
        {QStringLiteral("table_view"), tableViewWithQr(), PosDocumentLanguage::none},
        {QStringLiteral("simplified_invoice_de"), samples::simplifiedInvoice(), PosDocumentLanguage::deDe},
    };
    for (const samples::BackOfficeSale &sale : samples::backOfficeSales()) {
        documents.append({QStringLiteral("backoffice_") + sale.name, sale.invoice, PosDocumentLanguage::none});
    }
    QList<Receipt> result;
    for (const auto &[name, invoice, language] : documents) {
        // Each document appears twice in a row, 58 mm first, so N documents give 2N receipts.
        for (PrinterPaperSize paper : {PrinterPaperSize::mm58, PrinterPaperSize::mm80}) {
            result.append({name, invoice, language, paper});
        }
    }
    return result;
}

} // namespace pos::printing_samples
