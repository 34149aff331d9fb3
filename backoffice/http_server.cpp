/*
 * Routes HTTP requests by path and method to three handlers. SOAP POSTs go to the Service, PNG
 * pictures are read from a folder, and a fault-admin path edits the Service's FaultPlan.
 * handleRequest returns false for anything else, so missingHandler answers 404. SOAP answers that
 * the Service marks as delayed, dropped or truncated bypass the responder: they are written raw to
 * the socket from a timer.
 */
#include "http_server.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

namespace backoffice {

namespace {

const QByteArray kXmlType = QByteArrayLiteral("text/xml; charset=utf-8");

// Only the statuses expected on the raw answer path get a real phrase; any other code is written
// with the generic "Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 413:
        return "Payload Too Large";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

HttpServer::HttpServer(Service &service, const QString &imagesDir, qint64 maxBodyBytes, QObject *parent)
    : QAbstractHttpServer(parent)
    , m_service(service)
    , m_imagesDir(imagesDir)
    , m_maxBodyBytes(maxBodyBytes)
{}

bool HttpServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    const QString path = request.url().path();
    // The suffix match ignores case and any prefix, so "/x/Service.ASMX" also reaches the SOAP
    // handler.
    if (path.endsWith(QLatin1String("/service.asmx"), Qt::CaseInsensitive) &&
        request.method() == QHttpServerRequest::Method::Post) {
        serveSoap(request, socket);
        return true;
    }
    if (path.startsWith(QLatin1String("/images/")) && request.method() == QHttpServerRequest::Method::Get) {
        serveImage(request, socket);
        return true;
    }
    // Every method reaches serveAdmin, which itself answers 405 to methods other than GET, POST
    // and DELETE.
    if (path == QLatin1String("/admin/faults")) {
        serveAdmin(request, socket);
        return true;
    }
    return false;
}

void HttpServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

void HttpServer::serveSoap(const QHttpServerRequest &request, QTcpSocket *socket)
{
    const QByteArray body = request.body();
    // Both the received body and the declared Content-Length are checked. A missing header
    // converts to 0, so then only the body size counts.
    const qint64 declared = request.value("Content-Length").toLongLong();
    if (body.size() > m_maxBodyBytes || declared > m_maxBodyBytes) {
        makeResponder(request, socket)
            .write(faultEnvelope(QStringLiteral("pedido_demasiado_grande"), QStringLiteral("Pedido demasiado grande."),
                                 {}),
                   kXmlType, QHttpServerResponder::StatusCode::PayloadTooLarge);
        return;
    }
    const ServiceAnswer answer = m_service.handle(body);
    // The ordinary case: written through the responder with the status the Service chose.
    if (answer.delayMs <= 0 && !answer.drop && !answer.truncate) {
        makeResponder(request, socket)
            .write(answer.body, kXmlType, static_cast<QHttpServerResponder::StatusCode>(answer.status));
        return;
    }
    // Delayed, dropped or cut short: the socket may be gone by then, so the answer is written from a
    // timer owned by the socket itself.
    QPointer<QTcpSocket> guard(socket);
    // The timer's context object is the socket, so deleting the socket cancels the timer, and the
    // QPointer covers the remaining gap. A negative delay is clamped to 0, so a drop or truncation
    // without delay still runs from the event loop.
    QTimer::singleShot(qMax(0, answer.delayMs), socket, [guard, answer] {
        if (!guard)
            return;
        if (answer.drop) {
            guard->abort();
            return;
        }
        // The status line and headers are built by hand because the responder is not used on this
        // path.
        QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasonPhrase(answer.status) + "\r\n";
        // A cut answer still announces its whole length.
        out += "Content-Type: " + kXmlType + "\r\nContent-Length: " + QByteArray::number(answer.body.size()) +
               "\r\nConnection: close\r\n\r\n" +
               (answer.truncate ? answer.body.left(answer.body.size() / 2) : answer.body);
        guard->write(out);
        guard->disconnectFromHost();
    });
}

void HttpServer::serveImage(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // Only names of 1 to 64 lowercase letters, digits or hyphens, followed by ".png", match. No
    // slashes or extra dots can reach the file path.
    static const QRegularExpression safeName(QStringLiteral("^/images/([a-z0-9-]{1,64}\\.png)$"));
    const auto match = safeName.match(request.url().path());
    // Without a match the file name is empty and opening fails; the check below covers both cases
    // with the same 404.
    QFile file(match.hasMatch() ? m_imagesDir + QLatin1Char('/') + match.captured(1) : QString());
    if (!match.hasMatch() || !file.open(QIODevice::ReadOnly)) {
        makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
        return;
    }
    makeResponder(request, socket).write(file.readAll(), "image/png");
}

void HttpServer::serveAdmin(const QHttpServerRequest &request, QTcpSocket *socket)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    // Only loopback peers may read or change the fault plan; any other peer gets 403.
    if (!socket->peerAddress().isLoopback()) {
        responder.write(QHttpServerResponder::StatusCode::Forbidden);
        return;
    }
    FaultPlan &faults = m_service.faults();
    switch (request.method()) {
    case QHttpServerRequest::Method::Post: {
        // Rules are first parsed into a scratch plan, so one bad line rejects the whole body with
        // 400 and no rule is added.
        FaultPlan parsed;
        for (const QString &line : QString::fromUtf8(request.body()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            // SkipEmptyParts drops only empty pieces, so lines of whitespace alone, such as the
            // "\r" of a CRLF blank line, are skipped here.
            if (line.trimmed().isEmpty())
                continue;
            QString error;
            const auto rule = FaultPlan::parseRule(line, &error);
            if (!rule) {
                responder.write(error.toUtf8() + '\n', "text/plain; charset=utf-8",
                                QHttpServerResponder::StatusCode::BadRequest);
                return;
            }
            parsed.add(*rule);
        }
        // POST appends to the live plan rather than replacing it; only DELETE clears it.
        for (const FaultRule &rule : parsed.rules())
            faults.add(rule);
        break;
    }
    case QHttpServerRequest::Method::Delete:
        faults.clear();
        break;
    case QHttpServerRequest::Method::Get:
        break;
    default:
        responder.write(QHttpServerResponder::StatusCode::MethodNotAllowed);
        return;
    }
    // GET, POST and DELETE all answer with the current rules, one per line, with a trailing
    // newline unless there are none.
    const QStringList rules = faults.describe();
    responder.write(rules.join(QLatin1Char('\n')).toUtf8() + (rules.isEmpty() ? "" : "\n"),
                    "text/plain; charset=utf-8");
}

} // namespace backoffice
