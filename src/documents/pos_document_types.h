#pragma once

#include <QList>
#include <QString>

namespace pos {

// What the system knows about a document type code: the one table that the payment screen's
// buttons, the close, the builder and the printing read.
struct PosDocumentType
{
    const char *code;
    // The payment screen's button for it ("creditNote") and the text key of its label; empty when
    // the screen has no button for it.
    const char *button;
    const char *labelKey;
    bool needsTaxId;    // issued to a taxpayer
    bool needsCustomer; // issued to a registered customer
    bool noPayment;     // issued without a payment (delivery note, table view)
    bool creditNote;
    const char *fiscalTitle; // printed title; fixed Portuguese text
    // The text key of its name where a credit note may refer to it as the original; empty when a
    // credit note cannot.
    const char *creditOriginKey;
};

class PosDocumentTypes
{
public:
    // The entry of a code, compared trimmed and in upper case; nullptr for a code not in the table.
    static const PosDocumentType *find(const QString &code);
    static bool needsTaxId(const QString &code);
    static bool needsCustomer(const QString &code);
    static bool noPayment(const QString &code);
    static bool creditNote(const QString &code);
    static bool isDeliveryNote(const QString &code);
    static bool isTableView(const QString &code);
    // The printed title; "FATURA SIMPLIFICADA" for any code not in the table.
    static QString fiscalTitle(const QString &code);
    // The entries with a payment-screen button, in the screen's order.
    static QList<const PosDocumentType *> paymentScreenTypes();
    // The types a credit note may refer to as its original.
    static QList<const PosDocumentType *> creditOriginTypes();
    static bool isCreditOrigin(const QString &code);

    static inline const QString tableView = QStringLiteral("VM");
    static inline const QString deliveryNote = QStringLiteral("TL");
};

} // namespace pos
