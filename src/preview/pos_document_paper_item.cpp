/*
 * Puts the document paper into a QML scene. Each setter stores its value, emits its signal and
 * calls relayout(), which builds a PosDocumentPaper with the preview measures (58 mm roll when
 * compact, else 80 mm), measures its height and sets the implicit size before asking for a
 * repaint. paint() builds the same paper again from the stored invoice, roll and language, so the
 * size taken and the sheet drawn come from the same inputs.
 */
#include "preview/pos_document_paper_item.h"

#include "preview/pos_document_paper.h"

#include <QImage>
#include <QPainter>

namespace pos {

namespace {

PosDocumentPaper paperOf(const PosInvoice &invoice, bool compact, PosDocumentLanguage language)
{
    return PosDocumentPaper(
        invoice, language,
        PosDocumentPaperMetrics::screen(compact ? PosInvoicePdfPaperSize::mm58 : PosInvoicePdfPaperSize::mm80));
}

} // namespace

PosDocumentPaperItem::PosDocumentPaperItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setFillColor(Qt::white);
    // Gives the item its size before any property is set: the empty invoice, the 58 mm roll and no
    // second language.
    relayout();
}

void PosDocumentPaperItem::setInvoiceValue(const QVariant &value)
{
    if (!value.canConvert<PosInvoice>()) {
        return;
    }
    m_invoice = value.value<PosInvoice>();
    Q_EMIT invoiceChanged();
    relayout();
}

void PosDocumentPaperItem::setCompact(bool compact)
{
    if (m_compact != compact) {
        m_compact = compact;
        Q_EMIT compactChanged();
        relayout();
    }
}

int PosDocumentPaperItem::languageIndex() const
{
    return static_cast<int>(PosDocumentLanguages::all().indexOf(m_language));
}

void PosDocumentPaperItem::setLanguageIndex(int index)
{
    const auto &languages = PosDocumentLanguages::all();
    // An index outside the list, or the language already shown, changes nothing and emits nothing.
    if (index < 0 || index >= languages.size() || languages.at(index) == m_language) {
        return;
    }
    m_language = languages.at(index);
    Q_EMIT languageChanged();
    relayout();
}

void PosDocumentPaperItem::relayout()
{
    const PosDocumentPaper paper = paperOf(m_invoice, m_compact, m_language);
    // height() needs a paint device to measure text against; this image is only that device and is
    // never shown.
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    setImplicitWidth(paper.metrics().width);
    setImplicitHeight(paper.height(&probe));
    update();
}

void PosDocumentPaperItem::paint(QPainter *painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    paperOf(m_invoice, m_compact, m_language).paint(painter);
}

} // namespace pos
