#pragma once

#include "documents/pos_document_language.h"
#include "documents/pos_invoice.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace pos {

// A document laid out as 32-column text lines in the order the Portuguese rules expect: issuer, document,
// customer, lines, tax summary, totals, payment, ATCUD, QR code, certified-software and submission lines.
// The 58 mm receipt prints these lines; the other renderers take the footer lines from here.
class PosInvoicePortugalTextFormatter
{
public:
    // The line that stands where the QR code goes.
    static constexpr auto kQrCodeMarker = "__POS_INVOICE_QR_CODE__";

    // The lines, and which of them is the document total (the receipt prints that one large); -1 when the
    // document shows no total.
    struct Layout
    {
        QStringList lines;
        qsizetype totalLine = -1;
    };

    static QStringList format(const PosInvoice &invoice, PosDocumentLanguage language = PosDocumentLanguage::none);
    static Layout layout(const PosInvoice &invoice, PosDocumentLanguage language = PosDocumentLanguage::none);

    // Throws PosError when a Portuguese fiscal document lacks data the law requires on paper.
    static void validateFiscalPrint(const PosInvoice &invoice);
    // The message validateFiscalPrint fails with; nothing when the document may be printed.
    static std::optional<QString> fiscalPrintProblem(const PosInvoice &invoice);

    // The certification line, centred: on one line when it fits the width, else cut before "certificado".
    static QStringList footerCertificationLines(const QString &text, int width);
    // The phrase a working document (a table view) carries.
    static QString workingDocumentPhrase() { return QStringLiteral("Este documento não serve de fatura"); }
    // "Enviado para a AT às" and the moment, centred on two lines or, asked for, on one.
    static QStringList footerAtSubmissionLines(const QString &text, int width, bool singleLine = false);
    // The moment of a submission text: its date and time when it has them, else the text without the
    // leading "Enviado para a AT às".
    static QString submissionMoment(const QString &text);
};

} // namespace pos
