#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <optional>

namespace pos {

// The issuer of a document.
struct PosInvoiceCompany
{
    QString name;
    QString address;
    QString nif;
    QString headerHtml; // the company's document header, HTML-ish text from the server or the session

    // The lines printed at the top of a document: the header's lines when it has any, otherwise the name,
    // the address and "NIF: " + tax number (the last only when no line already shows it).
    QStringList displayHeaderLines() const;

    // HTML-ish header text as lines: <br> and </p> end a line, other tags become blanks, the common
    // entities are decoded, white space is collapsed and empty lines are dropped.
    static QStringList htmlToLines(const QString &html);

    bool operator==(const PosInvoiceCompany &) const = default;
};

// The buyer of a document.
struct PosInvoiceCustomer
{
    QString name;      // as resolved by the builder; may be "Consumidor final"
    QString nif;       // empty for a final consumer
    QString address{}; // the customer's own address (street, postal code and place); empty when unknown

    QString displayName() const { return normalizeName(name, nif); }

    // "Consumidor final" for the final-consumer spellings and, for a placeholder name, when the tax number
    // is the final-consumer number; a real name trimmed; empty text otherwise.
    static QString normalizeName(const QString &name, const QString &nif);

    bool operator==(const PosInvoiceCustomer &) const = default;
};

// One document line. Amounts are display text; on a delivery note price, rate, amount and law are empty.
struct PosInvoiceItem
{
    QString reference;
    QString description;
    QString quantity;
    QString unitPrice;
    QString vatRate; // "23", "13.50" or empty
    QString amount;
    QString note;
    QString law;

    bool operator==(const PosInvoiceItem &) const = default;
};

// One row of the VAT summary, all display text.
struct PosInvoiceTaxSummary
{
    QString rate; // "23,00"
    QString law;
    QString taxable;
    QString vat;

    bool operator==(const PosInvoiceTaxSummary &) const = default;
};

// One part of a payment split over several methods.
struct PosInvoicePaymentPart
{
    QString methodCode; // N, C, V, M or another code
    QString methodName; // on the payment screen the operator's label; on a document the Portuguese name
    QString amount;     // decimal comma or point

    bool operator==(const PosInvoicePaymentPart &) const = default;
};

struct PosInvoicePayment
{
    QString methodCode; // "X" for several parts
    QString methodName; // "Multiplos" for several parts
    QString paidAmount;
    QString status; // "Totalmente pago" or "Pagamento parcial"
    QList<PosInvoicePaymentPart> paymentParts;

    // Cash by code (N, NUM, CASH, DINHEIRO) or by name (DINHEIRO, NUMERÁRIO, NUMERARIO, CASH).
    static bool isCash(const QString &methodCode, const QString &methodName);

    bool operator==(const PosInvoicePayment &) const = default;
};

// A detail text of a document (line note, exemption law, description) as printed: trimmed, without
// leading and trailing runs of commas, semicolons and blanks; empty when only hyphens, dashes, commas,
// semicolons, full stops and blanks are left.
QString cleanInvoiceDetail(const QString &text);

// Roll width of a printed or exported document.
enum class PosInvoicePdfPaperSize { mm58, mm80 };

// The printable document: everything a receipt, the preview, the PDF and the e-mail show. Built once per
// close or reopened document; all amounts are display text ("12,50").
struct PosInvoice
{
    PosInvoiceCompany company;
    PosInvoiceCustomer customer;
    QList<PosInvoiceItem> items;
    QList<PosInvoiceTaxSummary> taxSummary;
    QString documentTitle;
    std::optional<QString> internalId;
    QString documentType;
    std::optional<QString> documentNumber;
    QString documentUniqueId;
    QString creditReference;
    QString creditReason;
    QString tableNumber;
    QDateTime date;
    QString notes;
    QString grossSubtotal; // the total before discounts, VAT included: total + discount
    QString netSubtotal;   // the sum of the VAT bases, without VAT
    QString discount;      // the discounts, VAT included (as the back office gives them)
    QString serviceFee;
    QString vatTotal;
    QString total; // VAT included
    std::optional<QString> atcud;
    std::optional<QString> qrCode;
    std::optional<PosInvoicePayment> payment;
    QString footerMessage;
    // "YhGV-Processado por programa certificado n.º 4710/AT" from the document's own fiscal data; empty
    // when the back office gave no hash characters or no certificate number.
    QString certificationText;
    // The moment the back office reports the document was sent to the tax authority; empty when it says
    // nothing.
    QString atSubmissionText;
    // Printed again later from the history: marked as a second copy, its fiscal identity unchanged.
    bool secondCopy = false;

    // The change to hand back in cash, never more than the cash handed over; absent when there is none.
    std::optional<QString> cashChange() const;

    bool operator==(const PosInvoice &) const = default;
};

} // namespace pos

Q_DECLARE_METATYPE(pos::PosInvoice)
