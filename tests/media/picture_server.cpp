/*
 * Serves scripted HTTP answers on loopback for tests. listen binds a port the system picks. Each
 * request's path is recorded in order, then matched against the scripted answers; an unscripted
 * path gets the Answer defaults with the default body. The answer is written at once, or after its
 * delay through a shared responder. pngPicture builds encoded PNG pictures for the scripts.
 */
#include "picture_server.h"

#include <QBuffer>
#include <QColor>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace pos::test {

PictureServer::PictureServer() = default;

bool PictureServer::listen()
{
    // Port 0 lets the system choose a free port. The call returns 0 on failure, which listen turns
    // into false.
    m_port = QAbstractHttpServer::listen(QHostAddress::LocalHost, 0);
    return m_port != 0;
}

QUrl PictureServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
}

bool PictureServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    const QString path = request.url().path();
    m_requests.append(path);
    // For an unscripted path, value() gives a default Answer: status 200, image/png and no delay.
    // Only its body then has to be filled in.
    Answer answer = m_answers.value(path);
    if (!m_answers.contains(path)) {
        answer.body = defaultBody(path);
    }
    // The responder is made now (it reads the request) and may write later.
    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    // The lambda holds the responder through a shared pointer, so a delayed write still has it
    // after handleRequest returns.
    auto respond = [responder, answer] {
        const auto status = static_cast<QHttpServerResponder::StatusCode>(answer.status);
        if (answer.contentType.isEmpty()) {
            responder->write(answer.body, QHttpServerResponder::HeaderList{}, status);
        } else {
            responder->write(answer.body, {{"Content-Type", answer.contentType}}, status);
        }
    };
    if (answer.delayMs <= 0) {
        respond();
        return true;
    }
    // The timer's context is the socket, and the QPointer also skips the write if the socket is
    // gone when the delay ends.
    const QPointer<QTcpSocket> guard(socket);
    QTimer::singleShot(answer.delayMs, socket, [guard, respond] {
        if (guard) {
            respond();
        }
    });
    return true;
}

void PictureServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

QByteArray pngPicture(const QColor &color, int side)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(color);
    QPainter painter(&image);
    // The band is side/8 wide, e.g. 8 pixels for the default side of 64. It runs from the
    // bottom-left corner to the top-right.
    painter.setPen(QPen(Qt::white, side / 8.0));
    painter.drawLine(0, side, side, 0);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace pos::test
