#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

namespace backoffice {

// Portuguese tax number: 9 digits, weighted mod-11 check digit.
bool isValidPortugueseNif(const QString &nif);
// Upper case, without blanks, dots, hyphens and slashes, without the country prefix.
QString normaliseTaxNumber(const QString &text, const QString &country = QStringLiteral("PT"));
// Final-consumer and placeholder numbers that do not identify a customer.
bool isPlaceholderTaxNumber(const QString &normalised);

// One line of a VAT summary: prices include VAT, so the base is derived from the gross sum.
struct VatSummaryLine
{
    int rateBp = 0;
    QString saftClass; // RED, INT, NOR, ISE
    QString law;       // exemption text, empty for taxed rates
    qint64 grossCents = 0;
    qint64 baseCents = 0;
    qint64 vatCents = 0;
};

struct VatInputLine
{
    int rateBp = 0;
    QString saftClass;
    QString law;
    qint64 grossCents = 0;
};

// Groups by (rate, exemption): base = round(Σ gross / (1 + rate)), VAT = Σ gross − base.
QList<VatSummaryLine> summariseVat(const QList<VatInputLine> &lines);

struct QrInput
{
    QString issuerNif;
    QString customerNif;
    QString customerCountry;
    QString saftType;
    QString status = QStringLiteral("N");
    QDate date;
    QString uniqueId;
    QString atcud;
    QString taxRegion = QStringLiteral("PT");
    QList<VatSummaryLine> vat;
    qint64 totalVatCents = 0;
    qint64 grossCents = 0;
    QString hash4;
    QString certificateNumber;
};

// The fiscal QR text, fields A to R in their fixed order, ISO-8859-1 characters only.
QString fiscalQrPayload(const QrInput &input);
// "InvoiceDate;SystemEntryDate;InvoiceNo;GrossTotal;PreviousHash".
QString hashMessage(const QDateTime &issued, const QDateTime &systemEntry, const QString &documentNo, qint64 grossCents,
                    const QString &previousHash);
// Characters 1, 11, 21 and 31 of the signature.
QString hashCharacters(const QString &signature);

} // namespace backoffice
