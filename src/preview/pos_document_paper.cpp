/*
 * Lays out a fiscal document as one tall paper strip, drawn on screen or in a PDF, or read back as
 * plain text lines. One pass, run(), walks the document top to bottom through Walker, which moves
 * a y position down the page; with no painter it only measures, and with a list it also records
 * the visible text of each line. paint() therefore runs the pass twice: first to learn the height
 * for the white background, then to draw. Screen and PDF presets of the metrics give the paper
 * width, paddings, font sizes and gaps that every step reads.
 */
#include "preview/pos_document_paper.h"

#include "documents/pos_document_brand.h"
#include "documents/pos_invoice_labels.h"
#include "preview/pos_document_paper_text.h"
#include "printing/pos_invoice_portugal_text_formatter.h"
#include "printing/pos_receipt_text.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <qrencode.h>

#include <memory>

namespace pos {

namespace {

using Text = PosDocumentPaperText;

// Points per millimetre, about 2.835; an 80 mm strip is about 226.8 points wide.
constexpr qreal kMillimetre = 72.0 / 25.4;

enum class Align { Left, Center, Right };

// A text style: size in painter units, a QFont weight value, and a line height rule.
struct Style
{
    qreal size;
    int weight;
    qreal lineHeight; // a multiple of the size; 0 for the font's own spacing
    bool italic = false;
};

// One column of a row drawn by columns(): its text, its alignment within the column and its style.
struct Cell
{
    QString text;
    Align align;
    Style style;
};

// Walks the paper top to bottom. Without a painter it only measures.
class Walker
{
public:
    // The y position starts below the top padding; every drawing step adds its height to it.
    Walker(const PosDocumentPaperMetrics &metrics, QPaintDevice *device, QPainter *painter, QStringList *texts)
        : m_metrics(metrics)
        , m_device(device)
        , m_painter(painter)
        , m_texts(texts)
        , m_y(metrics.paddingTop)
    {}

    qreal y() const { return m_y; }
    qreal left() const { return m_metrics.paddingLeft; }
    // The usable width inside the side paddings, e.g. 226.8 - 14 - 14 = 198.8 points for the 80 mm
    // PDF.
    qreal width() const { return m_metrics.width - m_metrics.paddingLeft - m_metrics.paddingRight; }

    void gap(qreal height) { m_y += height; }

    // A negative length draws a rule across the full width; a longer one is clipped to it. The y
    // position always advances, so measuring and drawing stay in step.
    void line(qreal thickness, qreal length = -1)
    {
        const qreal w = length < 0 ? width() : qMin(length, width());
        if (m_painter) {
            m_painter->fillRect(QRectF(left(), m_y, w, thickness), Qt::black);
        }
        m_y += thickness;
    }

    // Space, a thin rule, and the same space again, so the rule sits centred in its gap.
    void thinLine()
    {
        gap(m_metrics.thinRuleSpace);
        line(m_metrics.thinRule);
        gap(m_metrics.thinRuleSpace);
    }

    void text(const QString &text, const Style &style, Align align = Align::Left)
    {
        // The text is recorded before drawing so that the text listing follows the same order as
        // the paper.
        note({text});
        m_y += block(text, style, align, left(), m_y, width());
    }

    // Cells of equal width side by side; the row is as high as its highest cell.
    void columns(const QList<Cell> &cells, bool centerVertically = false)
    {
        QStringList texts;
        for (const Cell &cell : cells) {
            texts.append(cell.text);
        }
        note(texts);
        // Each cell gets an equal share, e.g. 198.8 / 4 = 49.7 points for the four item columns.
        const qreal cellWidth = width() / cells.size();
        qreal height = 0;
        QList<qreal> heights;
        for (const Cell &cell : cells) {
            // All cells are measured first so the row height is known before any cell is placed.
            heights.append(measure(cell.text, cell.style, cellWidth));
            height = qMax(height, heights.constLast());
        }
        for (qsizetype i = 0; i < cells.size(); ++i) {
            // With centring, a cell one line high in a row three lines high starts one line down:
            // (3h - h) / 2 = h.
            const qreal top = centerVertically ? m_y + (height - heights.at(i)) / 2 : m_y;
            block(cells.at(i).text, cells.at(i).style, cells.at(i).align, left() + i * cellWidth, top, cellWidth);
        }
        m_y += height;
    }

    // A label at the left and its value at the right: in the right half, or at its natural width.
    void row(const QString &label, const QString &value, const Style &style, bool valueInRightHalf,
             bool alignBottom = false)
    {
        note({label, value});
        const QFontMetricsF metrics(font(style), m_device);
        // The extra unit keeps the value from wrapping onto a second line when measured width and
        // drawn width round differently.
        const qreal valueWidth = valueInRightHalf ? width() / 2 : qMin(metrics.horizontalAdvance(value) + 1, width());
        // The label keeps a gap of 6 units from the value but never gets less than a quarter of
        // the width, e.g. width 200 and value 180 give max(14, 50) = 50.
        const qreal labelWidth = qMax<qreal>(width() - valueWidth - 6, width() / 4);
        const qreal labelHeight = measure(label, style, labelWidth);
        const qreal valueHeight = measure(value, style, valueWidth);
        const qreal height = qMax(labelHeight, valueHeight);
        const qreal labelTop = alignBottom ? m_y + height - labelHeight : m_y;
        const qreal valueTop = alignBottom ? m_y + height - valueHeight : m_y;
        block(label, style, Align::Left, left(), labelTop, labelWidth);
        block(value, style, Align::Right, left() + width() - valueWidth, valueTop, valueWidth);
        m_y += height;
    }

    // The total: the label shrunk to one line when it is too long, the amount at its natural width.
    void totalRow(const QString &label, const QString &value, const Style &style)
    {
        note({label, value});
        const qreal valueWidth = QFontMetricsF(font(style), m_device).horizontalAdvance(value) + 1;
        const qreal labelWidth = qMax<qreal>(width() - valueWidth - 6, width() / 4);
        Style labelStyle = style;
        // The label font shrinks by 5% per step until the label fits or the size reaches half the
        // original, e.g. 14, 13.3, 12.635 and so on down to no less than 7.
        while (labelStyle.size > style.size / 2 &&
               QFontMetricsF(font(labelStyle), m_device).horizontalAdvance(label) > labelWidth) {
            labelStyle.size *= 0.95;
        }
        const qreal height = lineHeight(style);
        // Both parts are drawn on a single line without wrapping; the smaller label is pushed down
        // so its line ends at the bottom of the total's line.
        block(label, labelStyle, Align::Left, left(), m_y + height - lineHeight(labelStyle), labelWidth, true);
        block(value, style, Align::Right, left() + width() - valueWidth, m_y, valueWidth, true);
        m_y += height;
    }

    void qrCode(const QString &payload, qreal size)
    {
        note({QStringLiteral("[QR]")});
        // The payload is encoded as UTF-8 bytes; version 0 lets libqrencode choose the smallest
        // symbol, with error correction level M.
        const QByteArray data = payload.toUtf8();
        std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
            QRcode_encodeData(static_cast<int>(data.size()), reinterpret_cast<const unsigned char *>(data.constData()),
                              0, QR_ECLEVEL_M),
            &QRcode_free);
        // When encoding fails or the walker only measures, nothing is drawn but the full square is
        // still reserved below.
        if (code && m_painter) {
            // One path of horizontal runs: neighbouring modules share their edges exactly, so no seams
            // appear between them whatever the scale.
            const qreal x0 = left() + (width() - size) / 2;
            // Module side in painter units, e.g. a 130-unit code 29 modules wide gives about 4.48
            // per module.
            const qreal module = size / code->width;
            QPainterPath path;
            for (int row = 0; row < code->width; ++row) {
                int column = 0;
                while (column < code->width) {
                    // libqrencode marks a dark module by the lowest bit of each byte; the other
                    // bits are ignored here.
                    if (!(code->data[row * code->width + column] & 1)) {
                        ++column;
                        continue;
                    }
                    const int start = column;
                    // Consecutive dark modules in a row are merged into one rectangle, so a run of
                    // five becomes a single rect five modules wide.
                    while (column < code->width && (code->data[row * code->width + column] & 1)) {
                        ++column;
                    }
                    path.addRect(QRectF(x0 + start * module, m_y + row * module, (column - start) * module, module));
                }
            }
            // Winding fill keeps any overlapping rectangles filled instead of letting them cancel
            // out as odd-even filling would.
            path.setFillRule(Qt::WindingFill);
            m_painter->save();
            // Antialiasing is turned off only for this path, so module edges stay hard; save and
            // restore give the caller's settings back.
            m_painter->setRenderHint(QPainter::Antialiasing, false);
            m_painter->fillPath(path, Qt::black);
            m_painter->restore();
        }
        m_y += size;
    }

private:
    // What a reader of the paper sees on one line: the texts of its cells, apart by one blank.
    void note(const QStringList &cells)
    {
        // Only the texts pass collects anything; blank cells are dropped and the rest are trimmed,
        // so a row with an empty first cell starts with its second.
        if (m_texts) {
            QStringList shown;
            for (const QString &cell : cells) {
                if (!cell.trimmed().isEmpty()) {
                    shown.append(cell.trimmed());
                }
            }
            m_texts->append(shown.join(QLatin1Char(' ')));
        }
    }

    QFont font(const Style &style) const
    {
        QFont result(QStringLiteral("Roboto"));
        // Sizes are in the painter's units whatever the device's resolution.
        result.setPointSizeF(style.size * 72.0 / qMax(1, m_device->logicalDpiY()));
        result.setWeight(static_cast<QFont::Weight>(style.weight));
        result.setItalic(style.italic);
        // PDF metrics turn shaping off, so the words written to the PDF match the source text
        // character for character.
        if (!m_metrics.ligatures) {
            // Latin text needs no shaping; without it no ligatures are made.
            result.setStyleStrategy(QFont::PreferNoShaping);
        }
        return result;
    }

    qreal lineHeight(const Style &style) const
    {
        // A positive multiple gives a fixed height, e.g. 9 × 1.3 = 11.7; zero falls back to the
        // font's own line spacing.
        return style.lineHeight > 0 ? style.size * style.lineHeight
                                    : QFontMetricsF(font(style), m_device).lineSpacing();
    }

    // Words filled into lines of the width; a word wider than a line is broken between characters.
    QStringList breakLines(const QString &text, const QFontMetricsF &metrics, qreal available) const
    {
        QStringList lines;
        // Each newline starts a new paragraph, and every paragraph adds at least one line, so an
        // empty text still measures as one line.
        for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
            QString current;
            // Runs of spaces are collapsed because empty words are skipped, so the spacing of the
            // source is not kept.
            for (const QString &word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                const QString candidate = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
                if (metrics.horizontalAdvance(candidate) <= available) {
                    current = candidate;
                    continue;
                }
                if (!current.isEmpty()) {
                    lines.append(current);
                }
                current = word;
                // A word too wide even alone is cut into pieces: the longest prefix that fits goes
                // on its own line, and at least one character is always taken so the loop ends.
                while (current.size() > 1 && metrics.horizontalAdvance(current) > available) {
                    qsizetype fit = current.size() - 1;
                    while (fit > 1 && metrics.horizontalAdvance(current.left(fit)) > available) {
                        --fit;
                    }
                    lines.append(current.left(fit));
                    current = current.mid(fit);
                }
            }
            // The last line of a paragraph is always added, even when it is empty.
            lines.append(current);
        }
        return lines;
    }

    qreal measure(const QString &text, const Style &style, qreal available) const
    {
        const QFontMetricsF metrics(font(style), m_device);
        // The height is the number of wrapped lines times the style's line height, with the same
        // breaking as block() so measuring and drawing agree.
        return breakLines(text, metrics, available).size() * lineHeight(style);
    }

    // Draws the text in a box of the width from the top; returns its height.
    qreal block(const QString &text, const Style &style, Align align, qreal x, qreal top, qreal available,
                bool singleLine = false) const
    {
        const QFont textFont = font(style);
        const QFontMetricsF metrics(textFont, m_device);
        // Single-line blocks skip word breaking and may run past the available width.
        const QStringList lines = singleLine ? QStringList{text} : breakLines(text, metrics, available);
        const qreal height = lineHeight(style);
        if (m_painter) {
            m_painter->setFont(textFont);
            m_painter->setPen(Qt::black);
            qreal lineTop = top;
            for (const QString &line : lines) {
                const qreal advance = metrics.horizontalAdvance(line);
                qreal lineX = x;
                if (align == Align::Center) {
                    lineX = x + (available - advance) / 2;
                } else if (align == Align::Right) {
                    lineX = x + available - advance;
                }
                // The glyph box (ascent plus descent) is centred vertically in the line height, so
                // a taller fixed line height adds equal space above and below the text.
                const qreal baseline = lineTop + (height - metrics.ascent() - metrics.descent()) / 2 + metrics.ascent();
                m_painter->drawText(QPointF(lineX, baseline), line);
                lineTop += height;
            }
        }
        // The height is returned even without a painter, so a measuring pass advances exactly as a
        // drawing pass would.
        return lines.size() * height;
    }

    const PosDocumentPaperMetrics &m_metrics;
    QPaintDevice *m_device;
    QPainter *m_painter;
    QStringList *m_texts;
    qreal m_y;
};

} // namespace

// Screen metrics keep the defaults; the 80 mm paper gets wider paddings, every text size raised by
// 3%, a second short rule under the total and a larger QR code.
PosDocumentPaperMetrics PosDocumentPaperMetrics::screen(PosInvoicePdfPaperSize size)
{
    PosDocumentPaperMetrics m;
    if (size == PosInvoicePdfPaperSize::mm80) {
        const qreal k = 1.03;
        m.paddingLeft = m.paddingRight = 30;
        m.baseSize *= k;
        m.smallSize *= k;
        m.tinySize *= k;
        m.headSize *= k;
        m.titleSize *= k;
        m.totalSize *= k;
        m.totalRuleGap = 22;
        m.qrSize = 170;
    }
    return m;
}

PosDocumentPaperMetrics PosDocumentPaperMetrics::pdf(PosInvoicePdfPaperSize size)
{
    // Any size other than 58 mm takes the 80 mm values.
    const bool compact = size == PosInvoicePdfPaperSize::mm58;
    PosDocumentPaperMetrics m;
    // 58 mm gives about 164.4 points and 80 mm about 226.8.
    m.width = (compact ? 58 : 80) * kMillimetre;
    m.paddingLeft = m.paddingRight = compact ? 10 : 14;
    m.paddingTop = m.paddingBottom = 14;
    m.baseSize = compact ? 7.8 : 8.8;
    m.smallSize = compact ? 6.8 : 7.6;
    m.tinySize = compact ? 5.6 : 6.2;
    m.titleSize = compact ? 13.5 : 15;
    m.headSize = m.titleSize - 2;
    m.totalSize = m.titleSize - 1;
    // Zero line heights make every style use the font's own spacing.
    m.lineHeight = m.tinyLineHeight = m.titleLineHeight = 0;
    m.boldWeight = m.titleWeight = 500; // the bundled Roboto Medium
    m.rule = 0.8;
    m.thinRule = 0.45;
    m.thinRuleSpace = 0;
    // With a zero gap, run() skips the second, short rule under the total line.
    m.totalRuleGap = 0;
    m.qrSize = compact ? 108 : 130;
    m.currencySign = false;
    m.centerItemColumns = true;
    m.ligatures = false; // so that the PDF's text reads and searches as written
    m.gapAfterHeader = 7;
    m.gapBeforeTitle = 8;
    m.gapBeforeTranslatedTitle = 0;
    m.gapBeforeDate = m.gapAfterDate = m.gapBeforeCustomer = 6;
    m.gapAfterCustomer = 8;
    m.gapBeforeItems = 6;
    m.gapAfterItemsLabel = m.gapAfterColumnHeader = 4;
    m.gapInItem = 0;
    m.gapAfterItem = 6;
    m.gapBeforeTaxes = 0;
    m.gapAfterTaxRule = 6;
    m.gapAfterTaxLabel = m.gapBeforeSubtotals = 0;
    m.gapAroundTotalRule = 4;
    m.gapBeforePayment = 5;
    m.gapAfterPaymentRule = 4;
    m.gapAfterTotals = m.gapBeforeAtcud = 8;
    m.gapBeforeQr = m.gapAfterQr = 8;
    m.gapBeforeClosing = 6;
    m.gapAfterClosing = 5;
    return m;
}

PosDocumentPaper::PosDocumentPaper(PosInvoice invoice, PosDocumentLanguage language, PosDocumentPaperMetrics metrics)
    : m_invoice(std::move(invoice))
    , m_language(language)
    , m_metrics(metrics)
{}

qreal PosDocumentPaper::height(QPaintDevice *device) const
{
    return run(device, nullptr, nullptr);
}

qreal PosDocumentPaper::paint(QPainter *painter) const
{
    // The first pass only measures, so the white background covers exactly the height the second,
    // drawing pass will use.
    const qreal total = run(painter->device(), nullptr, nullptr);
    painter->fillRect(QRectF(0, 0, m_metrics.width, total), Qt::white);
    run(painter->device(), painter, nullptr);
    return total;
}

QStringList PosDocumentPaper::texts() const
{
    // A 1×1 image is enough as a device: the pass only needs font metrics, and nothing is drawn.
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    QStringList texts;
    run(&probe, nullptr, &texts);
    return texts;
}

// Returns the full height of the paper, the last y position plus the bottom padding.
qreal PosDocumentPaper::run(QPaintDevice *device, QPainter *painter, QStringList *texts) const
{
    const PosDocumentPaperMetrics &m = m_metrics;
    const PosInvoice &doc = m_invoice;
    const PosInvoiceLabels labels(m_language);
    // Pairs a Portuguese label with its translation for the chosen language by way of
    // PosInvoiceLabels::dual.
    auto dual = [&labels](const char *portuguese, const char *key) {
        return PosInvoiceLabels::dual(QString::fromUtf8(portuguese), labels.invoice(QString::fromLatin1(key)));
    };
    const QString currency = m.currencySign ? QStringLiteral(" €") : QString();
    // Amounts go through the same quantity formatting, with the euro sign added only when the
    // metrics ask for it.
    auto money = [&currency](const QString &amount) { return Text::qty(amount) + currency; };

    const Style base{m.baseSize, QFont::Normal, m.lineHeight};
    const Style small{m.smallSize, QFont::Normal, m.lineHeight};
    const Style smallBold{m.smallSize, m.boldWeight, m.lineHeight};
    const Style smallItalic{m.smallSize, QFont::Normal, m.lineHeight, true};
    const Style tiny{m.tinySize, QFont::Normal, m.tinyLineHeight};
    const Style bold{m.baseSize, m.boldWeight, m.lineHeight};
    const Style head{m.headSize, m.boldWeight, m.lineHeight};
    const Style title{m.titleSize, m.titleWeight, m.titleLineHeight};
    const Style total{m.totalSize, m.titleWeight, m.titleLineHeight};
    // Delivery notes list quantities only: no price columns, no tax summary, no totals and no
    // payment block.
    const bool deliveryNote = Text::isDeliveryNote(doc);

    Walker w(m, device, painter, texts);

    // Company header.
    const QStringList header = Text::companyHeaderLines(doc);
    for (qsizetype i = 0; i < header.size(); ++i) {
        w.text(header.at(i), i == 0 ? head : small, Align::Center);
    }
    w.gap(m.gapAfterHeader);
    w.line(m.rule);
    w.gap(m.gapBeforeTitle);

    // Title, translated title and number.
    const QString documentTitle = Text::documentTitle(doc);
    w.text(documentTitle, title, Align::Center);
    const QString translatedTitle = labels.documentTitle(doc.documentTitle).trimmed();
    // The translated title is shown only when a language is chosen and the text differs from the
    // original, ignoring case.
    if (m_language != PosDocumentLanguage::none && !translatedTitle.isEmpty() &&
        translatedTitle.compare(doc.documentTitle.trimmed(), Qt::CaseInsensitive) != 0) {
        w.gap(m.gapBeforeTranslatedTitle);
        w.text(translatedTitle, smallBold, Align::Center);
    }
    if (PosReceiptText::isTableView(doc)) {
        w.text(QStringLiteral("NAO E DOCUMENTO FISCAL"), smallBold, Align::Center);
        w.text(PosInvoicePortugalTextFormatter::workingDocumentPhrase(), small, Align::Center);
    }
    if (const QString mark = PosReceiptText::copyMark(doc); !mark.isEmpty()) {
        w.text(mark, title, Align::Center);
    }
    const QString number = Text::documentNumber(doc);
    if (!number.isEmpty()) {
        w.text(QStringLiteral("Documento: ") + number, title, Align::Center);
    }
    w.gap(m.gapBeforeDate);
    w.row(dual("Data", "invoiceDate"), Text::date(doc.date), base, false);
    w.gap(m.gapAfterDate);
    w.line(m.rule);
    w.gap(m.gapBeforeCustomer);

    // Customer.
    w.text(dual("CLIENTE", "invoiceCustomer"), bold);
    w.text(Text::customerName(doc), bold);
    if (Text::has(doc.customer.address)) {
        w.text(doc.customer.address.trimmed(), base);
    }
    if (Text::has(doc.customer.nif)) {
        w.text(QStringLiteral("NIF: ") + Text::countryPrefix(doc.customer.nif), base);
    }
    w.gap(m.gapAfterCustomer);
    w.line(m.rule);
    w.gap(m.gapBeforeItems);

    // Lines.
    w.text(dual("ARTIGOS / SERVIÇOS", "invoiceItemsServices"), bold);
    w.gap(m.gapAfterItemsLabel);
    if (!deliveryNote) {
        // The column header row is drawn only for documents with prices, matching the item rows
        // below it.
        w.columns({{dual("Qtd.", "invoiceQty"), Align::Center, small},
                   {dual("Preço", "invoicePrice"), Align::Center, small},
                   {dual("IVA", "invoiceVat"), Align::Center, small},
                   {dual("Valor", "invoiceAmount"), Align::Right, small}});
        w.gap(m.gapAfterColumnHeader);
    }
    for (const PosInvoiceItem &item : doc.items) {
        // Items without a reference show "-", followed by the description when one remains after
        // cleaning.
        QString name = Text::has(item.reference) ? item.reference.trimmed() : QStringLiteral("-");
        if (!Text::cleanDetail(item.description).isEmpty()) {
            name += QStringLiteral(" - ") + item.description;
        }
        w.text(name, bold);
        w.gap(m.gapInItem);
        if (deliveryNote) {
            w.text(dual("Qtd.", "invoiceQty") + QStringLiteral(": ") + Text::qty(item.quantity), small);
        } else {
            w.columns({{Text::qty(item.quantity), Align::Center, small},
                       {money(item.unitPrice), Align::Center, small},
                       {Text::rate(item.vatRate), Align::Center, small},
                       {money(item.amount), Align::Right, smallBold}},
                      m.centerItemColumns);
        }
        const QString note = Text::cleanDetail(item.note);
        if (!note.isEmpty()) {
            w.gap(m.gapInItem);
            w.text(note, smallItalic);
        }
        const QString law = Text::cleanDetail(item.law);
        if (!deliveryNote && !law.isEmpty()) {
            w.gap(m.gapInItem);
            w.text(dual("Lei", "invoiceLaw") + QStringLiteral(": ") + law, smallItalic);
        }
        w.gap(m.gapAfterItem);
    }

    // Taxes, totals and payment.
    if (!deliveryNote) {
        w.gap(m.gapBeforeTaxes);
        w.line(m.rule);
        w.gap(m.gapAfterTaxRule);
        w.text(dual("RESUMO DE IMPOSTOS", "invoiceTaxSummary"), bold);
        w.gap(m.gapAfterTaxLabel);
        w.columns({{dual("Taxa", "invoiceRate"), Align::Left, smallBold},
                   {dual("Incidência", "invoiceTaxable"), Align::Right, smallBold},
                   {dual("IVA", "invoiceVat"), Align::Right, smallBold}});
        w.thinLine();
        QList<PosInvoiceTaxSummary> rows = doc.taxSummary;
        // With no tax summary, one row with an empty rate is built from the net subtotal and the
        // VAT total, so the table is never empty.
        if (rows.isEmpty()) {
            rows.append({QString(), QString(), doc.netSubtotal, doc.vatTotal});
        }
        for (const PosInvoiceTaxSummary &row : rows) {
            w.columns({{Text::rate(row.rate), Align::Left, small},
                       {money(row.taxable), Align::Right, small},
                       {money(row.vat), Align::Right, small}});
        }
        // Only the first legal note found among the rows is printed.
        for (const PosInvoiceTaxSummary &row : std::as_const(rows)) {
            const QString law = Text::cleanDetail(row.law);
            if (!law.isEmpty()) {
                w.text(dual("Lei", "invoiceLaw") + QStringLiteral(": ") + law, small);
                break;
            }
        }
        w.gap(m.gapBeforeSubtotals);
        w.row(labels.netTotal(), money(doc.netSubtotal), base, false);
        w.row(dual("Impostos", "invoiceTaxes"), money(doc.vatTotal), base, false);
        // Gross total and discount appear only when the discount's numeric value is above zero.
        if (Text::number(doc.discount) > 0) {
            w.row(labels.grossBeforeDiscount(), money(doc.grossSubtotal), base, false);
            w.row(labels.discount(), money(doc.discount), base, false);
        }
        w.gap(m.gapAroundTotalRule);
        w.line(m.rule);
        // The second, shorter rule under the total appears only when the metrics give it a gap.
        if (m.totalRuleGap > 0) {
            w.gap(m.totalRuleGap);
            w.line(m.rule, m.totalRuleShort);
        }
        w.gap(m.gapAroundTotalRule);
        w.totalRow(dual("TOTAL EUR", "invoiceTotalEur"), money(doc.total), total);

        if (doc.payment) {
            const PosInvoicePayment &payment = *doc.payment;
            w.gap(m.gapBeforePayment);
            w.thinLine();
            w.gap(m.gapAfterPaymentRule);
            w.text(dual("PAGAMENTO", "invoicePayment"), bold);
            // Without split parts the whole paid amount is shown under the single method name;
            // otherwise each part gets a row of its own.
            if (payment.paymentParts.isEmpty()) {
                w.row(labels.paymentMethodName(payment.methodName), money(payment.paidAmount), base, true);
            } else {
                for (const PosInvoicePaymentPart &part : payment.paymentParts) {
                    w.row(labels.paymentMethodName(part.methodName), money(part.amount), base, true);
                }
            }
            w.row(dual("Valor pago", "invoicePaidAmount"), money(payment.paidAmount), base, true);
            // Change gets a row only when the document reports some.
            if (const auto change = doc.cashChange()) {
                w.row(dual("Troco", "invoiceChange"), money(*change), base, true);
            }
            w.row(dual("Estado", "invoicePaymentStatus"), labels.paymentStatusValue(payment.status), base, true);
        }
        w.gap(m.gapAfterTotals);
        w.line(m.rule);
        w.gap(m.gapBeforeAtcud);
    }

    // Fiscal identity and footers.
    if (Text::has(doc.atcud)) {
        w.text(Text::atcud(*doc.atcud), bold, Align::Center);
    }
    // The space after the QR code is added even when there is no code, so the footers keep their
    // place.
    if (Text::has(doc.qrCode)) {
        w.gap(m.gapBeforeQr);
        w.qrCode(doc.qrCode->trimmed(), m.qrSize);
    }
    w.gap(m.gapAfterQr);
    if (Text::has(doc.certificationText)) {
        for (const QString &line :
             PosInvoicePortugalTextFormatter::footerCertificationLines(doc.certificationText, 80)) {
            w.text(line.trimmed(), tiny, Align::Center);
        }
    }
    if (Text::has(doc.atSubmissionText)) {
        for (const QString &line : PosInvoicePortugalTextFormatter::footerAtSubmissionLines(doc.atSubmissionText, 80)) {
            w.text(line.trimmed(), tiny, Align::Center);
        }
    }
    const QString emitter = Text::emitterName(doc);
    if (Text::has(emitter)) {
        w.text(QStringLiteral("Emitente: ") + emitter, tiny, Align::Center);
    }
    if (Text::has(doc.company.nif)) {
        w.text(QStringLiteral("NIF do emitente: ") + doc.company.nif.trimmed(), tiny, Align::Center);
    }
    if (Text::has(doc.company.address)) {
        w.text(doc.company.address.trimmed(), tiny, Align::Center);
    }
    w.gap(m.gapBeforeClosing);
    w.line(m.rule);
    w.gap(m.gapAfterClosing);
    w.text(QStringLiteral("Obrigado pela sua visita"), tiny, Align::Center);
    w.text(PosDocumentBrand::webDomain(), tiny, Align::Center);
    // The bottom padding is added to the last y position, so height() and paint() report the whole
    // strip.
    return w.y() + m.paddingBottom;
}

} // namespace pos
