/*
 * Derives the draft's amounts from its texts: the parts' sum, the keypad's typed amount, and what
 * is left to pay, each remainder clamped to between zero and the payable total.
 */
#include "payment/classic_payment_draft.h"

#include "documents/pos_document_types.h"

#include <algorithm>

namespace pos {

bool ClassicPaymentDraft::noPayment() const
{
    return PosDocumentTypes::noPayment(documentType);
}

bool ClassicPaymentDraft::creditNote() const
{
    return PosDocumentTypes::creditNote(documentType);
}

Money ClassicPaymentDraft::partsTotal() const
{
    Money sum;
    for (const PosInvoicePaymentPart &part : parts) {
        sum += Money::read(part.amount);
    }
    return sum;
}

Money ClassicPaymentDraft::typedAmount() const
{
    return Money::read(amountText);
}

Money ClassicPaymentDraft::remainingBeforeTyping(Money payable) const
{
    // With payable 10,00 and parts 12,00, the difference is −2,00 and max lifts it to zero.
    // Negative parts can't push it above payable.
    return std::max(Money(), std::min(payable - partsTotal(), payable));
}

Money ClassicPaymentDraft::remaining(Money payable) const
{
    return std::max(Money(), std::min(payable - partsTotal() - typedAmount(), payable));
}

} // namespace pos
