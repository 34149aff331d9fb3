// Draws the button sprites of the sales screen into assets/classic/:
//   pos_botoes_linha_{a..e}.png       article buttons, one colour per grid row (182 x 570)
//   pos_botoes_linha_{a..e}_peq.png   category, navigation and keypad buttons (170 x 270)
//   pos_botoes_cinza_peq.png, pos_botoes_azul_peq.png   menu and keypad buttons
// Each sprite stacks three states of the same face: normal (upper third), selected (middle third)
// and pressed (lower third). Built and run by draw_classic_sprites.sh; the results are committed.
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cstdio>

namespace {

void drawFace(QPainter &painter, const QRectF &rect, const QColor &base, int state)
{
    const qreal radius = rect.height() > 120 ? 14 : 10;
    QColor top = base.lighter(state == 2 ? 105 : 135);
    QColor bottom = base.darker(state == 2 ? 135 : 112);
    if (state == 1) {
        top = base.darker(110);
        bottom = base.darker(150);
    }
    const QRectF face = rect.adjusted(1.5, 1.5, -1.5, -1.5);
    QPainterPath shape;
    shape.addRoundedRect(face, radius, radius);
    QLinearGradient fill(face.topLeft(), face.bottomLeft());
    fill.setColorAt(0, top);
    fill.setColorAt(0.55, base);
    fill.setColorAt(1, bottom);
    painter.fillPath(shape, fill);

    // A soft gloss over the upper half.
    QPainterPath gloss;
    gloss.addRoundedRect(face.adjusted(3, 3, -3, -face.height() * 0.52), radius - 3, radius - 3);
    QLinearGradient shine(face.topLeft(), QPointF(face.left(), face.top() + face.height() * 0.5));
    shine.setColorAt(0, QColor(255, 255, 255, state == 2 ? 40 : 90));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    painter.fillPath(gloss, shine);

    painter.setPen(QPen(base.darker(170), 3));
    painter.drawPath(shape);
    if (state == 1) {
        QPainterPath ring;
        ring.addRoundedRect(face.adjusted(5, 5, -5, -5), radius - 4, radius - 4);
        painter.setPen(QPen(QColor("#ffc34d"), 6));
        painter.drawPath(ring);
    }
}

bool drawSprite(const QString &path, const QColor &base, int width, int thirdHeight)
{
    QImage image(width, thirdHeight * 3, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int state = 0; state < 3; ++state) {
        drawFace(painter, QRectF(0, state * thirdHeight, width, thirdHeight), base, state);
    }
    painter.end();
    return image.save(path);
}

} // namespace

int main(int argc, char **argv)
{
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("assets/classic");
    struct Colour
    {
        const char *name;
        const char *colour;
    };
    const Colour rows[] = {{"a", "#2e8b74"}, {"b", "#2f72b8"}, {"c", "#c2453a"}, {"d", "#8a4fb0"}, {"e", "#55616c"}};
    bool ok = true;
    for (const Colour &row : rows) {
        const QString stem = out + QStringLiteral("/pos_botoes_linha_") + QLatin1String(row.name);
        ok = drawSprite(stem + QStringLiteral(".png"), QColor(row.colour), 182, 190) && ok;
        ok = drawSprite(stem + QStringLiteral("_peq.png"), QColor(row.colour), 170, 90) && ok;
    }
    ok = drawSprite(out + QStringLiteral("/pos_botoes_cinza_peq.png"), QColor("#6f7b84"), 170, 90) && ok;
    ok = drawSprite(out + QStringLiteral("/pos_botoes_azul_peq.png"), QColor("#23619f"), 170, 90) && ok;
    if (!ok) {
        std::fprintf(stderr, "could not write the sprites to %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}
