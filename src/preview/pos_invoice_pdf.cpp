#include "preview/pos_invoice_pdf.h"

#include "locale/pos_text.h"
#include "preview/pos_document_paper.h"
#include "soap/pos_error.h"

#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QMutex>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>

namespace pos {

namespace {

constexpr qreal kMillimetre = 72.0 / 25.4;

// The regular face and the one drawn as bold. Each is read from the program's resources on every build, and
// registered with the font database once per process.
void loadBundledFaces()
{
    static QMutex mutex;
    static QHash<QString, int> registered;
    const QMutexLocker lock(&mutex);
    for (const QString path :
         {QStringLiteral(":/assets/Roboto-Regular.ttf"), QStringLiteral(":/assets/Roboto-Medium.ttf")}) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.size() == 0) {
            throw PosError(uiText("pdfFontMissing", {{QStringLiteral("font"), path.mid(path.lastIndexOf('/') + 1)}}));
        }
        if (!registered.contains(path)) {
            const int id = QFontDatabase::addApplicationFontFromData(file.readAll());
            if (id < 0) {
                throw PosError(
                    uiText("pdfFontMissing", {{QStringLiteral("font"), path.mid(path.lastIndexOf('/') + 1)}}));
            }
            registered.insert(path, id);
        }
    }
}

// The writer's page sizes are whole points; the roll's width is not (58 mm is 164.41 points). The writer
// prints the media box's numbers with six decimals, so the exact width takes the same bytes and the file's
// cross-reference offsets stay right.
QByteArray withExactWidth(QByteArray pdf, qreal written, qreal exact)
{
    const QByteArray box = "/MediaBox [0 0 " + QByteArray::number(written, 'f', 6) + ' ';
    const QByteArray exactBox = "/MediaBox [0 0 " + QByteArray::number(exact, 'f', 6) + ' ';
    const qsizetype at = pdf.indexOf(box);
    if (at < 0 || box.size() != exactBox.size() || pdf.indexOf(box, at + 1) >= 0) {
        throw PosError(uiText("pdfWriterFailed"));
    }
    pdf.replace(at, box.size(), exactBox);
    return pdf;
}

} // namespace

PosInvoicePdfPageFormat posInvoicePdfPageFormat(PosInvoicePdfPaperSize size)
{
    return {(size == PosInvoicePdfPaperSize::mm80 ? 80 : 58) * kMillimetre};
}

InvoicePdfBuilder::InvoicePdfBuilder(PosInvoice invoice, PosDocumentLanguage language)
    : m_invoice(std::move(invoice))
    , m_language(language)
{}

QByteArray InvoicePdfBuilder::build(const PosInvoicePdfPageFormat &format) const
{
    loadBundledFaces();

    PosDocumentPaperMetrics metrics =
        PosDocumentPaperMetrics::pdf(format.compact() ? PosInvoicePdfPaperSize::mm58 : PosInvoicePdfPaperSize::mm80);
    metrics.width = format.width;
    const PosDocumentPaper paper(m_invoice, m_language, metrics);

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // One painter unit is one point, so the paper's measures are the page's.
    writer.setResolution(72);
    const qreal height = std::ceil(paper.height(&writer));
    writer.setPageLayout(QPageLayout(
        QPageSize(QSizeF(std::round(format.width), height), QPageSize::Point, QString(), QPageSize::ExactMatch),
        QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point, QMarginsF(0, 0, 0, 0)));
    QPainter painter;
    if (!painter.begin(&writer)) {
        throw PosError(uiText("pdfWriterFailed"));
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paper.paint(&painter);
    if (!painter.end() || bytes.isEmpty()) {
        throw PosError(uiText("pdfWriterFailed"));
    }
    return withExactWidth(bytes, std::round(format.width), format.width);
}

QByteArray buildPosInvoicePdf(const PosInvoice &invoice, PosInvoicePdfPaperSize size, PosDocumentLanguage language)
{
    return InvoicePdfBuilder(invoice, language).build(posInvoicePdfPageFormat(size));
}

} // namespace pos
