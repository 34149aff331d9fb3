#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQmlIntegration>

namespace pos {

// The face of a skin button: a sprite picture of three stacked states ("assets/classic/" + source)
// stretched to three times the item's height and clipped to the item with rounded corners. The
// upper third shows normally, the middle third when selected.
class ClassicSpriteItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_NAMED_ELEMENT(ClassicSprite)
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(bool selected READ selected WRITE setSelected NOTIFY selectedChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    // False when the picture is missing or unreadable (nothing is drawn).
    Q_PROPERTY(bool ready READ ready NOTIFY sourceChanged)

public:
    explicit ClassicSpriteItem(QQuickItem *parent = nullptr);

    QString source() const { return m_source; }
    void setSource(const QString &source);
    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    bool ready() const { return !m_image.isNull(); }

    void paint(QPainter *painter) override;

    // The sprite picture of a name, read once per process.
    static QImage sprite(const QString &name);

Q_SIGNALS:
    void sourceChanged();
    void selectedChanged();
    void radiusChanged();

private:
    QString m_source;
    QImage m_image;
    bool m_selected = false;
    qreal m_radius = 4;
};

} // namespace pos
