/*
 * Loads a picture for an article item through ProductImageCache, either the given cache or the
 * shared one. Once the QML component is complete, a change of server key or address restarts the
 * load. A picture the cache already holds is shown at once; otherwise the status goes to Loading
 * while a coroutine fetches it. A generation counter makes only the latest load's result count.
 */
#include "media/cached_article_image_state.h"

#include "media/product_image_cache.h"

#include <QPointer>

namespace pos {

CachedArticleImageState::CachedArticleImageState(QObject *parent)
    : CachedArticleImageState(nullptr, parent)
{}

CachedArticleImageState::CachedArticleImageState(ProductImageCache *cache, QObject *parent)
    : QObject(parent)
    , m_cache(cache)
{}

void CachedArticleImageState::setServerKey(const QString &serverKey)
{
    if (serverKey == m_serverKey) {
        return;
    }
    m_serverKey = serverKey;
    Q_EMIT serverKeyChanged();
    restart();
}

void CachedArticleImageState::setAddress(const QString &address)
{
    if (address == m_address) {
        return;
    }
    m_address = address;
    Q_EMIT addressChanged();
    restart();
}

// Until componentComplete, property writes only store values, so the initial bindings start one
// load rather than one per property.
void CachedArticleImageState::classBegin()
{
    m_complete = false;
}

void CachedArticleImageState::componentComplete()
{
    m_complete = true;
    restart();
}

void CachedArticleImageState::restart()
{
    if (!m_complete) {
        return;
    }
    const quint64 generation = ++m_generation;
    ProductImageCache &cache = m_cache ? *m_cache : ProductImageCache::shared();
    // An empty address skips the held-picture check but still starts a load.
    if (!m_address.isEmpty()) {
        if (QImage held = cache.heldPicture(m_serverKey, m_address); !held.isNull()) {
            finish(Ready, std::move(held));
            return;
        }
    }
    // statusChanged is emitted only when the status or the picture actually changes.
    const bool changed = m_status != Loading || !m_image.isNull();
    m_status = Loading;
    m_image = QImage();
    if (changed) {
        Q_EMIT statusChanged();
    }
    run(generation, m_serverKey, m_address);
}

QCoro::Task<void> CachedArticleImageState::run(quint64 generation, QString serverKey, QString address)
{
    const QPointer<CachedArticleImageState> self(this);
    ProductImageCache &cache = m_cache ? *m_cache : ProductImageCache::shared();
    QImage image;
    try {
        image = co_await cache.loadPicture(serverKey, address);
    } catch (...) {
        // Any failure shows the not-supported picture; a later load tries again.
    }
    // While awaiting, the object may have been destroyed or a newer load may have started; either
    // way this result is dropped.
    if (!self || generation != m_generation) {
        co_return;
    }
    const Status status = image.isNull() ? Failed : Ready;
    finish(status, std::move(image));
}

void CachedArticleImageState::finish(Status status, QImage image)
{
    m_status = status;
    m_image = std::move(image);
    Q_EMIT statusChanged();
}

} // namespace pos
