#pragma once

#include "media/cached_article_image_state.h"

#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQmlIntegration>

namespace pos {

// Draws the decoded picture of an article image state, scaled to fit and centred (nothing until Ready).
class ProductPictureItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_NAMED_ELEMENT(ProductPicture)
    Q_PROPERTY(pos::CachedArticleImageState *imageState READ imageState WRITE setImageState NOTIFY imageStateChanged)

public:
    explicit ProductPictureItem(QQuickItem *parent = nullptr);

    CachedArticleImageState *imageState() const { return m_state; }
    void setImageState(CachedArticleImageState *state);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void imageStateChanged();

private:
    QPointer<CachedArticleImageState> m_state;
    QMetaObject::Connection m_connection;
};

} // namespace pos
