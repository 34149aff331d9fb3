#pragma once

// Documents of every kind the terminal prints, built the way the close sequence builds them. Shared by the
// text, preview and screenshot tests.

#include "documents/pos_document_language.h"
#include "documents/pos_fiscal_data.h"
#include "documents/pos_invoice.h"
#include "documents/pos_iva_summary.h"

#include <QList>
#include <QString>

namespace pos::samples {

struct Sample
{
    QString name;
    PosInvoice invoice;
    PosDocumentLanguage language = PosDocumentLanguage::none;
};

// Simplified invoice with two VAT rates and a cash payment with change.
PosInvoice simplifiedInvoice();
// Invoice-receipt for a customer with a tax number, paid by card and cash.
PosInvoice invoiceReceipt();
// Delivery note: quantities only.
PosInvoice deliveryNote();
// Table view: totals without payment, not a fiscal document.
PosInvoice tableView();
// Credit note with its origin document and reason.
PosInvoice creditNote();

// A sale closed on the reference back office: its answers as the back office gave them (the files under
// tests/data/documents/backoffice, kept true by the back office's close tests), and the document built from
// them the way the close sequence builds it, with what the operator chose at payment.
struct BackOfficeSale
{
    QString name;
    PosFiscalData fiscal;     // the document read back (POS.Get 2.0)
    QList<PosIvaSummary> vat; // its VAT summary (Pos.IVA)
    PosInvoice invoice;
};

// A simplified invoice paid in cash with change, an invoice-receipt to a company with an address paid by
// card, a table view, a ticket with a 10 % discount, and a simplified invoice closed by an operator working
// in English (payment labels "Visa" and "Cash").
QList<BackOfficeSale> backOfficeSales();

// The documents above, the simplified invoice again in Spanish and in English, and the back office's
// documents (named "backoffice_" + the sale's name).
QList<Sample> all();

} // namespace pos::samples

Q_DECLARE_METATYPE(pos::PosDocumentLanguage)
