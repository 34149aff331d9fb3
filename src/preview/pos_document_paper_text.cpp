/*
 * Turns invoice fields into the strings the document paper shows, as stateless static rules.
 * has(), built on the cleaned text, decides whether a field counts as present. The others format
 * numbers, rates, dates, tax numbers and the ATCUD, choose the document number, title, header
 * lines and emitter name, and derive the PDF's file name.
 */
#include "preview/pos_document_paper_text.h"

#include "documents/pos_document_types.h"

#include <QRegularExpression>

namespace pos {

QString PosDocumentPaperText::orElse(const QString &text, const QString &fallback)
{
    // has() judges by the cleaned text, but what comes back is only the trimmed original, not the
    // cleaned one.
    return has(text) ? text.trimmed() : fallback;
}

QString PosDocumentPaperText::qty(const QString &text)
{
    // A text that does not parse reads as 0, so "abc" comes out as "0,00".
    return number::decimalText(number(text));
}

QString PosDocumentPaperText::rate(const QString &text)
{
    // An empty rate gives an empty string rather than "0,00%".
    return has(text) ? qty(text) + QLatin1Char('%') : QString();
}

QString PosDocumentPaperText::date(const QDateTime &date)
{
    const QDate day = date.date();
    // Only the date part is used; the time of day is dropped.
    return QStringLiteral("%1-%2-%3")
        .arg(day.year())
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'));
}

QString PosDocumentPaperText::countryPrefix(const QString &nif)
{
    const QString trimmed = nif.trimmed();
    // Compared without case, so "pt 123" is kept as written and "123" becomes "PT 123"; an empty
    // tax number gives "PT ".
    return trimmed.startsWith(QLatin1String("PT "), Qt::CaseInsensitive) ? trimmed : QStringLiteral("PT ") + trimmed;
}

QString PosDocumentPaperText::atcud(const QString &text)
{
    const QString trimmed = text.trimmed();
    // "atcud:X" is kept as written; an empty code gives "ATCUD: ".
    return trimmed.startsWith(QLatin1String("ATCUD"), Qt::CaseInsensitive) ? trimmed
                                                                           : QStringLiteral("ATCUD: ") + trimmed;
}

QString PosDocumentPaperText::documentNumber(const PosInvoice &invoice)
{
    // The unique id wins even when a document number is also present.
    if (has(invoice.documentUniqueId)) {
        return invoice.documentUniqueId.trimmed();
    }
    if (has(invoice.documentNumber)) {
        return invoice.documentNumber->trimmed();
    }
    return {};
}

QString PosDocumentPaperText::documentTitle(const PosInvoice &invoice)
{
    const QString title = invoice.documentTitle.trimmed();
    if (title.toUpper() == QLatin1String("FATURA SIMPLIFICADA")) {
        return QStringLiteral("Fatura Simplificada");
    }
    // Splitting on runs of whitespace collapses repeated spaces to one, and skipping empty parts
    // leaves every word at least one character long for word[0]. An empty title gives an empty
    // string.
    QStringList words = title.toLower().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (QString &word : words) {
        word[0] = word.at(0).toUpper();
    }
    return words.join(QLatin1Char(' '));
}

QStringList PosDocumentPaperText::companyHeaderLines(const PosInvoice &invoice)
{
    const QStringList lines = invoice.company.displayHeaderLines();
    if (!lines.isEmpty()) {
        return lines;
    }
    return {orElse(invoice.company.name, QStringLiteral("Empresa"))};
}

bool PosDocumentPaperText::looksLikeCompanyCode(const QString &text)
{
    // One to four letters, digits, "_" or "-": "AB1" counts as a code, and so does a four-letter
    // name such as "Loja".
    static const QRegularExpression code(QStringLiteral("^[A-Za-z0-9_-]{1,4}$"));
    return code.match(text.trimmed()).hasMatch();
}

QString PosDocumentPaperText::emitterName(const PosInvoice &invoice)
{
    const QString name = invoice.company.name.trimmed();
    if (!name.isEmpty() && !looksLikeCompanyCode(name)) {
        return name;
    }
    // Lines empty after cleaning and tax-number lines (starting "nif", "contribuinte" or "cnpj" in
    // any case) are skipped; the first remaining line wins. When none remains, the code-like or
    // empty name is returned.
    for (const QString &line : invoice.company.displayHeaderLines()) {
        const QString trimmed = line.trimmed();
        const QString lower = trimmed.toLower();
        if (cleanDetail(trimmed).isEmpty() || lower.startsWith(QLatin1String("nif")) ||
            lower.startsWith(QLatin1String("contribuinte")) || lower.startsWith(QLatin1String("cnpj"))) {
            continue;
        }
        return trimmed;
    }
    return name;
}

QString PosDocumentPaperText::customerName(const PosInvoice &invoice)
{
    return PosInvoiceCustomer::normalizeName(invoice.customer.name, invoice.customer.nif);
}

QString PosDocumentPaperText::pdfFileName(const PosInvoice &invoice)
{
    QString label;
    // The first of unique id, number and title that is not blank after trimming; unlike has(), no
    // cleaning is applied here.
    for (const QString &candidate :
         {invoice.documentUniqueId, invoice.documentNumber.value_or(QString()), invoice.documentTitle}) {
        if (!candidate.trimmed().isEmpty()) {
            label = candidate.trimmed();
            break;
        }
    }
    // "FR A/12" becomes "FR_A_12". Runs of "_" are then collapsed, so at most one "_" sits at each
    // end for the two checks below to remove. A label that ends up empty gives
    // "pos_documento.pdf".
    label.replace(QRegularExpression(QStringLiteral("[^a-zA-Z0-9_-]+")), QStringLiteral("_"));
    label.replace(QRegularExpression(QStringLiteral("_+")), QStringLiteral("_"));
    if (label.startsWith(QLatin1Char('_'))) {
        label.remove(0, 1);
    }
    if (label.endsWith(QLatin1Char('_'))) {
        label.chop(1);
    }
    return QStringLiteral("pos_") + (label.isEmpty() ? QStringLiteral("documento") : label) + QStringLiteral(".pdf");
}

bool PosDocumentPaperText::isDeliveryNote(const PosInvoice &invoice)
{
    return PosDocumentTypes::isDeliveryNote(invoice.documentType);
}

} // namespace pos
