#pragma once

#include "documents/pos_invoice.h"
#include "documents/pos_invoice_labels.h"

#include <QString>
#include <optional>

namespace pos {

// Small text rules shared by the receipts of both roll widths.
class PosReceiptText
{
public:
    static QString cleanDetail(const QString &text) { return cleanInvoiceDetail(text); }
    static bool hasValue(const QString &text) { return !cleanDetail(text).isEmpty(); }
    static bool hasValue(const std::optional<QString> &text) { return text && hasValue(*text); }

    // "ATCUD: " + the code, whatever prefix the server wrote.
    static QString atcudLine(const QString &atcud);
    // The document's title, else its type code, else "Documento".
    static QString documentTitle(const PosInvoice &invoice);
    // The document's unique id when it has one, else empty.
    static QString documentLabel(const PosInvoice &invoice);
    static bool tableNumberShown(const QString &tableNumber);
    static bool isCreditNote(const PosInvoice &invoice);
    static bool isDeliveryNote(const PosInvoice &invoice);
    static bool isTableView(const PosInvoice &invoice);
    // "2.ª via" on a document printed again later, else empty.
    static QString copyMark(const PosInvoice &invoice);
    // The customer's display name, upper-cased.
    static QString customerName(const PosInvoice &invoice);
    // The company name unless it looks like a company code (1 to 4 letters, digits, "_" or "-"); then the
    // first header line with a value that is not a tax-number line; else the name as it is.
    static QString emitterName(const PosInvoice &invoice);
    static bool looksLikeCompanyCode(const QString &text);
    // The second-language label of a key, trimmed, when it is non-empty and differs from the Portuguese one.
    static std::optional<QString> translatedLabel(const PosInvoiceLabels &labels, const QString &key,
                                                  const QString &portuguese);
};

} // namespace pos
