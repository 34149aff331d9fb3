#pragma once

#include "service.h"

#include <QAbstractHttpServer>
#include <QString>

namespace backoffice {

// HTTPS front of the service: POST …/service.asmx for SOAP, GET /images/NAME.png for article
// pictures, and /admin/faults (loopback peers only) to change the injected faults at run time.
class HttpServer : public QAbstractHttpServer
{
public:
    HttpServer(Service &service, const QString &imagesDir, qint64 maxBodyBytes, QObject *parent = nullptr);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    void serveSoap(const QHttpServerRequest &request, QTcpSocket *socket);
    void serveImage(const QHttpServerRequest &request, QTcpSocket *socket);
    void serveAdmin(const QHttpServerRequest &request, QTcpSocket *socket);

    Service &m_service;
    QString m_imagesDir;
    qint64 m_maxBodyBytes;
};

} // namespace backoffice
