/*
 * Paints one state of a three-state sprite picture into a Quick item. Pictures come from the Qt
 * resources under assets/classic and are cached by name for the whole process; setSource picks
 * one, and paint copies its upper third, or its middle third when selected, into the item's
 * rectangle clipped with rounded corners. Each setter returns on an equal value and otherwise
 * emits its signal and schedules a repaint.
 */
#include "classic_sprite_item.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace pos {

ClassicSpriteItem::ClassicSpriteItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

QImage ClassicSpriteItem::sprite(const QString &name)
{
    // Shared by every item; a picture that fails to load is stored as a null image too, so it is
    // not read again.
    static QHash<QString, QImage> pictures;
    const auto found = pictures.constFind(name);
    if (found != pictures.constEnd()) {
        return *found;
    }
    const QImage picture(QStringLiteral(":/assets/classic/") + name);
    pictures.insert(name, picture);
    return picture;
}

void ClassicSpriteItem::setSource(const QString &source)
{
    if (source == m_source) {
        return;
    }
    m_source = source;
    // An empty source leaves a null image: ready turns false and paint draws nothing.
    m_image = source.isEmpty() ? QImage() : sprite(source);
    emit sourceChanged();
    update();
}

void ClassicSpriteItem::setSelected(bool selected)
{
    if (selected == m_selected) {
        return;
    }
    m_selected = selected;
    emit selectedChanged();
    update();
}

void ClassicSpriteItem::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius)) {
        return;
    }
    m_radius = radius;
    emit radiusChanged();
    update();
}

void ClassicSpriteItem::paint(QPainter *painter)
{
    if (m_image.isNull() || width() <= 0 || height() <= 0) {
        return;
    }
    const QRectF target(0, 0, width(), height());
    // One third of the picture's height: for a 120-pixel picture the normal state is rows 0 to 40
    // and the selected one rows 40 to 80, stretched to the item.
    const qreal third = m_image.height() / 3.0;
    const QRectF source(0, m_selected ? third : 0, m_image.width(), third);
    QPainterPath clip;
    clip.addRoundedRect(target, m_radius, m_radius);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setClipPath(clip);
    painter->drawImage(target, m_image, source);
}

} // namespace pos
