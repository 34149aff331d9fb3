#pragma once

#include "documents/pos_invoice.h"
#include "money/money.h"

#include <QList>
#include <QString>

namespace pos {

// What the operator has filled in on the payment screen so far: the document, how it is paid, the
// customer and the credit note's reference. A value: the screen's state keeps one and changes it;
// the amounts it implies are computed here.
struct ClassicPaymentDraft
{
    QString documentType;
    QString paymentType = QStringLiteral("N");
    // The keypad's text and whether the next key replaces it.
    QString amountText;
    bool fresh = true;
    QList<PosInvoicePaymentPart> parts;

    QString name;
    QString taxId;
    QString email;
    QString series = QStringLiteral("A");
    QString seller;
    QString warehouse;
    QString discountPercent = QStringLiteral("0");
    QString discountValue = QStringLiteral("0");

    QString originType;
    QString originSeries;
    QString originNumber;
    QString reason;

    // TL and VM are issued without payment; NC and DB are credit notes.
    bool noPayment() const;
    bool creditNote() const;
    Money partsTotal() const;
    Money typedAmount() const;
    // Payable − parts, within [0, payable].
    Money remainingBeforeTyping(Money payable) const;
    // Payable − parts − typed, within [0, payable].
    Money remaining(Money payable) const;

    friend bool operator==(const ClassicPaymentDraft &, const ClassicPaymentDraft &) = default;
};

} // namespace pos
