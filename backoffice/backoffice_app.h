#pragma once

#include "options.h"

#include <QObject>
#include <QString>

#include <memory>

namespace backoffice {

class Database;
class FiscalSigner;
class HttpServer;
class Service;

// The whole back office of one data folder: keys and certificates, database, seed, service
// and the HTTPS listener.
class Backoffice : public QObject
{
public:
    explicit Backoffice(QObject *parent = nullptr);
    ~Backoffice() override;

    // Prepares the data folder and starts listening; false with a message otherwise.
    bool start(const ServerOptions &options, QString *error);

    quint16 port() const { return m_port; }
    QString caPath() const { return m_caPath; }
    QString fiscalPublicKeyPath() const;
    Service &service() { return *m_service; }
    Database &database() { return *m_db; }

private:
    std::unique_ptr<Database> m_db;
    std::unique_ptr<FiscalSigner> m_signer;
    std::unique_ptr<Service> m_service;
    std::unique_ptr<HttpServer> m_http;
    quint16 m_port = 0;
    QString m_caPath;
};

} // namespace backoffice
