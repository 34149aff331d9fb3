#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace backoffice {

// Signs the document chain with a locally generated RSA key (SHA-1, PKCS#1 v1.5, Base64).
// The private key lives in DIR/fiscal-key.pem; DIR/fiscal-public.pem lets anyone verify.
class FiscalSigner
{
public:
    FiscalSigner();
    ~FiscalSigner();
    FiscalSigner(const FiscalSigner &) = delete;
    FiscalSigner &operator=(const FiscalSigner &) = delete;

    bool loadOrCreate(const QString &dataDir, QString *error);
    QString sign(const QString &message) const;
    QString publicKeyPath() const { return m_publicKeyPath; }

    // Verifies a Base64 signature with a PEM public key.
    static bool verify(const QByteArray &publicKeyPem, const QString &message, const QString &signatureBase64);

private:
    struct Key;
    std::unique_ptr<Key> m_key;
    QString m_publicKeyPath;
};

} // namespace backoffice
