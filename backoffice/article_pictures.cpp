/*
 * Draws article button pictures and names their files. The family index picks the tile colour from
 * an eight-colour palette. Bytes of an MD5 digest of the reference fix the kind, place and size of
 * the centre shape and of a small dot. A given reference and family therefore always produce the
 * same drawing.
 */
#include "article_pictures.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace backoffice {

QString pictureFileName(const QString &reference)
{
    // Lower-casing maps references that differ only in case to one file name.
    return reference.toLower() + QStringLiteral(".png");
}

QByteArray drawArticlePicture(const QString &reference, int familyIndex)
{
    static const QColor palette[] = {QColor(0x1e, 0x88, 0xe5), QColor(0x6d, 0x4c, 0x41), QColor(0x43, 0xa0, 0x47),
                                     QColor(0xe5, 0x39, 0x35), QColor(0x00, 0x89, 0x7b), QColor(0xfb, 0x8c, 0x00),
                                     QColor(0x8e, 0x24, 0xaa), QColor(0x54, 0x6e, 0x7a)};
    const QByteArray digest = QCryptographicHash::hash(reference.toUtf8(), QCryptographicHash::Md5);
    const auto byte = [&](int i) { return int(quint8(digest.at(i))); };
    const QColor base = palette[qAbs(familyIndex) % 8];

    QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(base.lighter(150));
    painter.drawRoundedRect(QRectF(2, 2, 92, 92), 14, 14);
    painter.setBrush(base);
    // Offsets of 0–7 and extra sizes of 0–9 keep the shape inside the tile: its far edge is at
    // most 31 + 49 = 80 of 96 pixels.
    const QRectF centre(24 + byte(0) % 8, 24 + byte(1) % 8, 40 + byte(2) % 10, 40 + byte(3) % 10);
    switch (byte(4) % 3) {
    case 0:
        painter.drawEllipse(centre);
        break;
    case 1:
        painter.drawRoundedRect(centre, 6, 6);
        break;
    default: {
        QPainterPath path;
        path.moveTo(centre.center().x(), centre.top());
        path.lineTo(centre.right(), centre.bottom());
        path.lineTo(centre.left(), centre.bottom());
        path.closeSubpath();
        painter.drawPath(path);
    }
    }
    painter.setBrush(base.darker(140));
    // A centre of 20–75 and a radius of 6–10 keep the dot within the tile.
    painter.drawEllipse(QPointF(20 + byte(5) % 56, 20 + byte(6) % 56), 6 + byte(7) % 5, 6 + byte(7) % 5);
    painter.end();

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace backoffice
