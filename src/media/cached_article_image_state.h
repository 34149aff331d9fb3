#pragma once

#include <QImage>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQmlIntegration>

#include <QCoro/QCoroTask>

namespace pos {

class ProductImageCache;

// The picture of an article button: the picture at address, decoded, from the shared picture cache. A
// picture the cache holds decoded is Ready at once; any other is loaded and decoded off the
// user-interface thread meanwhile. Every change of the server key or the address starts a new load; the
// answer of an earlier one is dropped, so a button never shows another article's picture.
class CachedArticleImageState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString serverKey READ serverKey WRITE setServerKey NOTIFY serverKeyChanged)
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY addressChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)

public:
    enum Status { Loading, Ready, Failed };
    Q_ENUM(Status)

    // cache: the shared cache when not given (tests pass their own).
    explicit CachedArticleImageState(QObject *parent = nullptr);
    explicit CachedArticleImageState(ProductImageCache *cache, QObject *parent = nullptr);

    QString serverKey() const { return m_serverKey; }
    void setServerKey(const QString &serverKey);
    QString address() const { return m_address; }
    void setAddress(const QString &address);

    Status status() const { return m_status; }
    // The decoded picture when Ready, a null image otherwise.
    QImage image() const { return m_image; }

    void classBegin() override;
    void componentComplete() override;

Q_SIGNALS:
    void serverKeyChanged();
    void addressChanged();
    // Also announces a new image.
    void statusChanged();

private:
    void restart();
    QCoro::Task<void> run(quint64 generation, QString serverKey, QString address);
    void finish(Status status, QImage image);

    ProductImageCache *m_cache = nullptr;
    QString m_serverKey;
    QString m_address;
    Status m_status = Loading;
    QImage m_image;
    quint64 m_generation = 0;
    // False between classBegin and componentComplete, while QML sets the first values.
    bool m_complete = true;
};

} // namespace pos
