#pragma once

#include <QSslConfiguration>
#include <QString>

namespace backoffice {

// The certificate authority and server certificate of one data folder. Created on first start
// (RSA 2048, server names localhost and 127.0.0.1), read back on later starts.
struct TlsMaterial
{
    QString caPath;   // DIR/ca.pem: what clients add to their trusted CAs
    QString certPath; // DIR/server-cert.pem
    QString keyPath;  // DIR/server-key.pem (owner-only permissions)
    QSslConfiguration configuration;
};

// Returns false with a message when the files cannot be created or read.
bool loadOrCreateTlsMaterial(const QString &dataDir, TlsMaterial *material, QString *error);

} // namespace backoffice
