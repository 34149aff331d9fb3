#pragma once

#include "documents/pos_document_language.h"
#include "documents/pos_invoice.h"

#include <QByteArray>

namespace pos {

// The page of a document PDF, in points: the roll's width, a height that grows with the content and no
// margins of its own (the paper's paddings are its margins).
struct PosInvoicePdfPageFormat
{
    qreal width = 0;

    // At most 58 mm plus about 0.41 mm: the narrow roll's measures.
    bool compact() const { return width <= 165.5748031496063; }
};

// 58 mm (164.41 points) or 80 mm (226.77 points) wide.
PosInvoicePdfPageFormat posInvoicePdfPageFormat(PosInvoicePdfPaperSize size);

// One document made into a one-page PDF as tall as the document, drawn by the same paper routine as the
// preview with the PDF's measures, the bundled Roboto faces embedded. Made for one document and one build.
class InvoicePdfBuilder
{
public:
    InvoicePdfBuilder(PosInvoice invoice, PosDocumentLanguage language);

    // The saved PDF. A bundled font that cannot be loaded or a failing writer throws PosError; no partial
    // PDF is returned.
    QByteArray build(const PosInvoicePdfPageFormat &format) const;

private:
    PosInvoice m_invoice;
    PosDocumentLanguage m_language;
};

// InvoicePdfBuilder(invoice, language).build(posInvoicePdfPageFormat(size)).
QByteArray buildPosInvoicePdf(const PosInvoice &invoice, PosInvoicePdfPaperSize size, PosDocumentLanguage language);

} // namespace pos
