#pragma once

// Documents of every kind the terminal prints, built the way the close sequence builds them. Shared by the
// text, preview and screenshot tests.

#include "pos_document_language.h"
#include "pos_invoice.h"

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

// The documents above, and the simplified invoice again in Spanish and in English.
QList<Sample> all();

} // namespace pos::samples

Q_DECLARE_METATYPE(pos::PosDocumentLanguage)
