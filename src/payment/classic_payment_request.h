#pragma once

#include "documents/pos_invoice.h"
#include "payment/pos_partial_close.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

namespace pos {

// What the operator chose on the payment screen, handed to the close. Amounts are texts with two
// decimals and a decimal point.
struct ClassicPaymentRequest
{
    QString paymentType;  // N, C, V, M or another code
    QString documentType; // upper case
    QString series;
    QString name;
    QString email;
    QString amount;
    QString taxId;
    QString entity;       // customer code, or empty
    QString originType;   // credit notes: VB or RC
    QString originSeries; // credit notes: the document they correct
    QString originNumber;
    QString reason;
    QList<PosInvoicePaymentPart> parts;
    // The lines picked for a partial close; empty when the whole ticket is closed.
    QList<PosPartialCloseLine> partialLines;

    // Every field by its name above; parts as a list of {code, label, amount}, partial lines as a list
    // of {reference, quantity}.
    QVariantMap toVariantMap() const;

    friend bool operator==(const ClassicPaymentRequest &, const ClassicPaymentRequest &) = default;
};

// The label of a payment type as the operator reads it: cash, multibanco, visa, cheque; another code
// in upper case; the word "payment" for none.
QString classicPaymentLabel(const QString &code);

} // namespace pos

Q_DECLARE_METATYPE(pos::ClassicPaymentRequest)
