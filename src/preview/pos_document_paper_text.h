#pragma once

#include "documents/pos_invoice.h"
#include "money/money.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace pos {

// Text rules of the document paper, shared by the on-screen preview and the PDF so that both show the same
// titles, numbers, amounts and emitter lines.
class PosDocumentPaperText
{
public:
    static QString cleanDetail(const QString &text) { return cleanInvoiceDetail(text); }
    static bool has(const QString &text) { return !cleanDetail(text).isEmpty(); }
    static bool has(const std::optional<QString> &text) { return text && has(*text); }
    // The trimmed text when it has a value, else the fallback.
    static QString orElse(const QString &text, const QString &fallback);
    // An amount or quantity as a number: both separators accepted, 0 when it does not parse.
    static double number(const QString &text) { return number::readDecimal(text); }
    // Two decimals with a decimal comma, no thousands separator ("1.234,5" → "1234,50").
    static QString qty(const QString &text);
    static QString money(const QString &text) { return qty(text); }
    // qty + "%" when the rate has a value, else empty.
    static QString rate(const QString &text);
    // Year-month-day, month and day on two digits.
    static QString date(const QDateTime &date);
    // "PT " before a tax number unless it already starts with it.
    static QString countryPrefix(const QString &nif);
    // "ATCUD: " before the code unless it already starts with "ATCUD".
    static QString atcud(const QString &text);

    // The unique id, else the document number, else empty.
    static QString documentNumber(const PosInvoice &invoice);
    // "Fatura Simplificada", or the title with each word capitalised ("Nota De Crédito").
    static QString documentTitle(const PosInvoice &invoice);
    // The company's header lines, or its name ("Empresa" when it has none).
    static QStringList companyHeaderLines(const PosInvoice &invoice);
    static bool looksLikeCompanyCode(const QString &text);
    // The company name unless it looks like a code; then the first header line that is not a tax-number line.
    static QString emitterName(const PosInvoice &invoice);
    static QString customerName(const PosInvoice &invoice);

    // "pos_" + the document's label reduced to letters, digits, "_" and "-" + ".pdf" ("pos_FR_A_12.pdf").
    static QString pdfFileName(const PosInvoice &invoice);
    // A delivery note shows no prices, taxes or payment.
    static bool isDeliveryNote(const PosInvoice &invoice);
};

} // namespace pos
