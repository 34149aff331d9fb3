/*
 * Holds the small text decisions shared by both receipt widths: title and label fallbacks, the
 * ATCUD prefix, and the table-number rule. Credit-note, delivery-note and table-view tests match
 * either the type code or the upper-cased title against the fiscal title. The issuer-name choice
 * avoids printing a short company code.
 */
#include "printing/pos_receipt_text.h"

#include "documents/pos_document_types.h"

#include <QRegularExpression>

namespace pos {

QString PosReceiptText::atcudLine(const QString &atcud)
{
    // An existing "ATCUD" prefix is stripped, with or without colon and spaces and in any case. So
    // "atcud: X", "ATCUD X" and "X" all print "ATCUD: X".
    static const QRegularExpression prefix(QStringLiteral("^ATCUD\\s*:?\\s*"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString code = atcud.trimmed();
    code.remove(prefix);
    return QStringLiteral("ATCUD: ") + code;
}

// Each candidate is trimmed, and a blank one falls through to the next.
QString PosReceiptText::documentTitle(const PosInvoice &invoice)
{
    if (!invoice.documentTitle.trimmed().isEmpty()) {
        return invoice.documentTitle.trimmed();
    }
    if (!invoice.documentType.trimmed().isEmpty()) {
        return invoice.documentType.trimmed();
    }
    return QStringLiteral("Documento");
}

QString PosReceiptText::documentLabel(const PosInvoice &invoice)
{
    return hasValue(invoice.documentUniqueId) ? invoice.documentUniqueId.trimmed() : QString();
}

bool PosReceiptText::tableNumberShown(const QString &tableNumber)
{
    const QString trimmed = tableNumber.trimmed();
    return !trimmed.isEmpty() && trimmed != QLatin1String("0");
}

bool PosReceiptText::isCreditNote(const PosInvoice &invoice)
{
    // A document counts as a credit note by its type code or by a title equal, after upper-casing,
    // to the fiscal title of "DB".
    return PosDocumentTypes::creditNote(invoice.documentType) ||
           invoice.documentTitle.trimmed().toUpper() == PosDocumentTypes::fiscalTitle(QStringLiteral("DB"));
}

bool PosReceiptText::isDeliveryNote(const PosInvoice &invoice)
{
    return PosDocumentTypes::isDeliveryNote(invoice.documentType) ||
           invoice.documentTitle.trimmed().toUpper() == PosDocumentTypes::fiscalTitle(QString(PosDocumentTypes::deliveryNote));
}

bool PosReceiptText::isTableView(const PosInvoice &invoice)
{
    return PosDocumentTypes::isTableView(invoice.documentType) ||
           invoice.documentTitle.trimmed().toUpper() == PosDocumentTypes::fiscalTitle(QString(PosDocumentTypes::tableView));
}

QString PosReceiptText::customerName(const PosInvoice &invoice)
{
    return invoice.customer.displayName().toUpper();
}

bool PosReceiptText::looksLikeCompanyCode(const QString &text)
{
    // One to four letters, digits, "_" or "-" after trimming. For example, "AB12" counts as a
    // code, while "Cafe Central" does not, because of its space and length.
    static const QRegularExpression code(QStringLiteral("^[A-Za-z0-9_-]{1,4}$"));
    return code.match(text.trimmed()).hasMatch();
}

QString PosReceiptText::emitterName(const PosInvoice &invoice)
{
    const QString name = invoice.company.name.trimmed();
    if (hasValue(name) && !looksLikeCompanyCode(name)) {
        return name;
    }
    for (const QString &line : invoice.company.displayHeaderLines()) {
        const QString lower = line.trimmed().toLower();
        // Empty header lines and lines starting with a tax-number word (nif, contribuinte, cnpj,
        // in any case) are skipped.
        if (!hasValue(line) || lower.startsWith(QLatin1String("nif")) ||
            lower.startsWith(QLatin1String("contribuinte")) || lower.startsWith(QLatin1String("cnpj"))) {
            continue;
        }
        return line.trimmed();
    }
    // When no header line qualifies, the untrimmed name is returned even if it is empty or looks
    // like a code.
    return invoice.company.name;
}

std::optional<QString> PosReceiptText::translatedLabel(const PosInvoiceLabels &labels, const QString &key,
                                                       const QString &portuguese)
{
    // A missing label is treated as empty and so gives nothing.
    const QString text = labels.invoice(key).value_or(QString()).trimmed();
    if (text.isEmpty() || text.compare(portuguese, Qt::CaseInsensitive) == 0) {
        return std::nullopt;
    }
    return text;
}

QString PosReceiptText::copyMark(const PosInvoice &invoice)
{
    return invoice.secondCopy ? QStringLiteral("2.ª via") : QString();
}

} // namespace pos
