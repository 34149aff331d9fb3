#pragma once

// The documents the receipt tests print, at both roll widths.

#include "config/app_config.h"
#include "sample_invoices.h"

#include <QList>
#include <QString>

namespace pos::printing_samples {

struct Receipt
{
    QString name;
    PosInvoice invoice;
    PosDocumentLanguage language = PosDocumentLanguage::none;
    PrinterPaperSize paper = PrinterPaperSize::mm58;

    // "simplified_invoice_58", ...
    QString fileName() const;
    int millimetres() const { return paper == PrinterPaperSize::mm80 ? 80 : 58; }
};

// A table view that carries a QR payload (the builder leaves it out; a back office may still send one).
PosInvoice tableViewWithQr();

// Simplified invoice, invoice-receipt (two payment parts and change), delivery note, table view, the
// simplified invoice with German beside the Portuguese, and the back office's documents
// (samples::backOfficeSales), each at 58 and 80 mm.
QList<Receipt> receipts();

} // namespace pos::printing_samples
