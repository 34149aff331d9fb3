/*
 * Turns a payment request into a QVariantMap for consumers that read variants, and maps a payment
 * type code to the label the operator sees. The label texts come from the current locale through
 * PosText.
 */
#include "payment/classic_payment_request.h"

#include "locale/pos_text.h"

#include <QVariantList>

#include <cmath>

namespace pos {

QVariantMap ClassicPaymentRequest::toVariantMap() const
{
    QVariantList partList;
    for (const PosInvoicePaymentPart &part : parts) {
        partList.append(QVariantMap{{QStringLiteral("code"), part.methodCode},
                                    {QStringLiteral("label"), part.methodName},
                                    {QStringLiteral("amount"), part.amount}});
    }
    QVariantList partialList;
    for (const PosPartialCloseLine &line : partialLines) {
        partialList.append(QVariantMap{{QStringLiteral("reference"), line.referencia},
                                       {QStringLiteral("quantity"), line.selectedQuantity}});
    }
    // Amounts are passed on as stored texts, with no reformatting. Parts and partial lines become
    // nested lists in their own order.
    return QVariantMap{{QStringLiteral("paymentType"), paymentType},
                       {QStringLiteral("documentType"), documentType},
                       {QStringLiteral("series"), series},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("email"), email},
                       {QStringLiteral("amount"), amount},
                       {QStringLiteral("taxId"), taxId},
                       {QStringLiteral("entity"), entity},
                       {QStringLiteral("originType"), originType},
                       {QStringLiteral("originSeries"), originSeries},
                       {QStringLiteral("originNumber"), originNumber},
                       {QStringLiteral("reason"), reason},
                       {QStringLiteral("parts"), partList},
                       {QStringLiteral("partialLines"), partialList}};
}

QString classicPaymentLabel(const QString &code)
{
    // Trimming and upper-casing make " v " read as visa. An unknown code such as "x" comes back as
    // "X". An empty or all-blank code gets the generic payment word.
    const QString key = code.trimmed().toUpper();
    const PosText text = PosText::current();
    if (key == u"N") {
        return text.ui(QStringLiteral("cash"));
    }
    if (key == u"M") {
        return text.ui(QStringLiteral("multibanco"));
    }
    if (key == u"V") {
        return text.ui(QStringLiteral("visa"));
    }
    if (key == u"C") {
        return text.ui(QStringLiteral("cheque"));
    }
    if (!key.isEmpty()) {
        return key;
    }
    return text.ui(QStringLiteral("payment"));
}

} // namespace pos
