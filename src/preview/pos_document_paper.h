#pragma once

#include "documents/pos_document_language.h"
#include "documents/pos_invoice.h"

#include <QStringList>

class QPainter;
class QPaintDevice;

namespace pos {

// Measures of the document paper. The on-screen preview and the PDF draw the same blocks under the same
// conditions with the one routine of PosDocumentPaper; only these measures differ. Lengths are in the
// painter's units: device-independent pixels on screen, points in the PDF.
struct PosDocumentPaperMetrics
{
    qreal width = 338;
    qreal paddingLeft = 26;
    qreal paddingRight = 26;
    qreal paddingTop = 24;
    qreal paddingBottom = 26;

    // Font sizes and line heights (a multiple of the size; 0 takes the font's own line spacing).
    qreal baseSize = 10.5;
    qreal smallSize = 8.8;
    qreal tinySize = 7.2;
    qreal headSize = 13.5;
    qreal titleSize = 18;
    qreal totalSize = 15.5;
    qreal lineHeight = 1.15;
    qreal tinyLineHeight = 1.08;
    qreal titleLineHeight = 1.1;
    int boldWeight = 800;  // QFont weight of bold text
    int titleWeight = 900; // QFont weight of the title and the total

    qreal rule = 1.0;        // thickness of a full line
    qreal thinRule = 0.7;    // thickness of a thin line
    qreal thinRuleSpace = 2; // space above and below a thin line
    qreal totalRuleGap = 16; // space between the two rules above the total; 0 draws a single rule
    qreal totalRuleShort = 70;
    qreal qrSize = 150;
    bool currencySign = true;       // " €" after amounts
    bool centerItemColumns = false; // item rows centred vertically instead of aligned to the top
    bool ligatures = true;          // "fi" and the like drawn as one glyph; off where the text is extracted

    // Gaps between the blocks, top to bottom.
    qreal gapAfterHeader = 10;
    qreal gapBeforeTitle = 12;
    qreal gapBeforeTranslatedTitle = 2;
    qreal gapBeforeDate = 8;
    qreal gapAfterDate = 8;
    qreal gapBeforeCustomer = 8;
    qreal gapAfterCustomer = 10;
    qreal gapBeforeItems = 8;
    qreal gapAfterItemsLabel = 6;
    qreal gapAfterColumnHeader = 5;
    qreal gapInItem = 2;
    qreal gapAfterItem = 8;
    qreal gapBeforeTaxes = 4;
    qreal gapAfterTaxRule = 8;
    qreal gapAfterTaxLabel = 6;
    qreal gapBeforeSubtotals = 5;
    qreal gapAroundTotalRule = 4;
    qreal gapBeforePayment = 7;
    qreal gapAfterPaymentRule = 5;
    qreal gapAfterTotals = 10;
    qreal gapBeforeAtcud = 10;
    qreal gapBeforeQr = 8;
    qreal gapAfterQr = 10;
    qreal gapBeforeClosing = 9;
    qreal gapAfterClosing = 7;

    // The preview's paper: 338 units wide on both rolls, 80 mm with wider margins and fonts 3 % larger.
    static PosDocumentPaperMetrics screen(PosInvoicePdfPaperSize size);
    // The PDF page in points: the roll's width, margins of 10 (58 mm) or 14 points, smaller gaps.
    static PosDocumentPaperMetrics pdf(PosInvoicePdfPaperSize size);
};

// The document paper: company header, title, customer, lines, taxes and totals, payment, ATCUD, QR code and
// footers, laid out top to bottom. The same routine measures and paints, so screen and PDF cannot disagree.
class PosDocumentPaper
{
public:
    PosDocumentPaper(PosInvoice invoice, PosDocumentLanguage language, PosDocumentPaperMetrics metrics);

    const PosDocumentPaperMetrics &metrics() const { return m_metrics; }

    // The full height of the paper, paddings included, as drawn on that device.
    qreal height(QPaintDevice *device) const;
    // Draws the paper (white sheet included) with its top-left corner at the painter's origin; returns its
    // height.
    qreal paint(QPainter *painter) const;
    // What the paper shows, top to bottom, one entry per text or row (the texts of a row apart by one blank,
    // "[QR]" for the QR code): the paper as a reader sees it, for checking and for plain-text uses.
    QStringList texts() const;

private:
    qreal run(QPaintDevice *device, QPainter *painter, QStringList *texts) const;

    PosInvoice m_invoice;
    PosDocumentLanguage m_language;
    PosDocumentPaperMetrics m_metrics;
};

} // namespace pos
