#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace pos::test {

// A plain HTTP server on 127.0.0.1 that answers GET requests with scripted answers per path and counts
// what it was asked. Paths without a script get status 200, "image/png" and the body "picture <path>".
class PictureServer : public QAbstractHttpServer
{
public:
    struct Answer
    {
        int status = 200;
        QByteArray contentType = "image/png"; // none sent when empty
        QByteArray body;
        int delayMs = 0;
    };

    PictureServer();

    bool listen();
    QUrl url(const QString &path) const;
    QString address(const QString &path) const { return url(path).toString(); }

    void serve(const QString &path, Answer answer) { m_answers.insert(path, std::move(answer)); }
    static QByteArray defaultBody(const QString &path) { return "picture " + path.toUtf8(); }

    // Paths requested so far, in order.
    const QStringList &requests() const { return m_requests; }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    quint16 m_port = 0;
    QHash<QString, Answer> m_answers;
    QStringList m_requests;
};

// PNG bytes of a small picture: a filled square with a white diagonal band.
QByteArray pngPicture(const QColor &color, int side = 64);

} // namespace pos::test
