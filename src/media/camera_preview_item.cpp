/*
 * Paints the scanner's latest preview frame over the whole item and repaints on each
 * previewChanged signal; the scanner is held through a QPointer, so once it is destroyed the item
 * paints nothing.
 */
#include "media/camera_preview_item.h"

#include <QPainter>

namespace pos {

CameraPreviewItem::CameraPreviewItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{}

void CameraPreviewItem::setScanner(BarcodeScannerState *scanner)
{
    if (scanner == m_scanner) {
        return;
    }
    // The old scanner's connection is dropped first, so its frames stop repainting this item.
    disconnect(m_connection);
    m_scanner = scanner;
    if (m_scanner) {
        m_connection = connect(m_scanner, &BarcodeScannerState::previewChanged, this, [this] { update(); });
    }
    update();
    Q_EMIT scannerChanged();
}

void CameraPreviewItem::paint(QPainter *painter)
{
    if (!m_scanner) {
        return;
    }
    const QImage frame = m_scanner->preview();
    if (frame.isNull()) {
        return;
    }
    // Expanding makes the frame cover the item, with the overflow cropped evenly: a 640x480 frame
    // in a 300x300 item becomes 400x300 at x = -50.
    const QSizeF scaled = QSizeF(frame.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
                        scaled.height());
    painter->drawImage(target, frame);
}

} // namespace pos
