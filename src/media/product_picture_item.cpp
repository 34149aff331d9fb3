/*
 * Paints the image held by a CachedArticleImageState as a Qt Quick item. setImageState keeps one
 * connection to the state's statusChanged, so each status change schedules a repaint, and paint
 * draws the state's current image fitted into the item.
 */
#include "media/product_picture_item.h"

#include "media/cached_article_image_state.h"

#include <QPainter>

namespace pos {

ProductPictureItem::ProductPictureItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void ProductPictureItem::setImageState(CachedArticleImageState *state)
{
    if (state == m_state) {
        return;
    }
    // Only the previous state's connection is cut; disconnect on a default, never-connected
    // connection simply returns false.
    disconnect(m_connection);
    m_state = state;
    if (state) {
        m_connection = connect(state, &CachedArticleImageState::statusChanged, this, [this] { update(); });
    }
    Q_EMIT imageStateChanged();
    update();
}

void ProductPictureItem::paint(QPainter *painter)
{
    if (!m_state) {
        return;
    }
    const QImage image = m_state->image();
    if (image.isNull() || width() <= 0 || height() <= 0) {
        return;
    }
    // Example: a 400×200 image in a 100×100 item fits to 100×50 and is drawn from y 25, leaving
    // equal bands above and below.
    const QSizeF fitted = QSizeF(image.size()).scaled(size(), Qt::KeepAspectRatio);
    const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                        fitted.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, image);
}

} // namespace pos
