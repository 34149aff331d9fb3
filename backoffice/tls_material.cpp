/*
 * Creates, on first use, a local certificate authority and a server certificate for localhost
 * signed by it, writing them as PEM files in the data directory, and then loads the files into a
 * QSslConfiguration. OpenSSL objects live in unique_ptrs with OpenSslDeleter, makeCertificate
 * builds and signs either kind of certificate, and certPem, keyPem and writeFile turn them into
 * files. loadOrCreateTlsMaterial creates all three files again if any one is missing, and only
 * then reads them back into the server's certificate chain and private key.
 */
#include "tls_material.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSslCertificate>
#include <QSslKey>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <future>
#include <memory>

namespace backoffice {

namespace {

struct OpenSslDeleter
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
    void operator()(X509 *cert) const { X509_free(cert); }
    void operator()(BIO *bio) const { BIO_free(bio); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, OpenSslDeleter>;
using CertPtr = std::unique_ptr<X509, OpenSslDeleter>;
using BioPtr = std::unique_ptr<BIO, OpenSslDeleter>;

// Copies the contents of a memory BIO into a QByteArray; the BIO keeps ownership of its buffer and
// is freed by the caller.
QByteArray bioBytes(BIO *bio)
{
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(size));
}

// Builds the extension in a context naming both issuer and subject, which the "hash" subject key
// identifier needs; X509_add_ext adds its own copy, so the built extension is freed here either
// way.
bool addExtension(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension)
        return false;
    const bool ok = X509_add_ext(cert, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return ok;
}

// A null issuerCert makes a self-signed certificate whose issuer name is its own subject;
// issuerKey signs it in either case. Returns an empty pointer if any step of extension or signing
// fails.
CertPtr makeCertificate(EVP_PKEY *subjectKey, const char *commonName, X509 *issuerCert, EVP_PKEY *issuerKey,
                        bool authority)
{
    CertPtr cert(X509_new());
    if (!cert)
        return {};
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit of the 16 random bytes keeps the serial a positive ASN.1 integer.
    serial[0] &= 0x7f;
    BIGNUM *bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // The start is set an hour in the past so a client clock slightly behind still accepts the
    // certificate; validity is ten 365-day years for the authority and two for the server.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), authority ? 10L * 365 * 24 * 3600 : 2L * 365 * 24 * 3600);
    X509_set_pubkey(cert.get(), subjectKey);
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("Quenda back office"),
                               -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(commonName), -1, -1,
                               0);
    X509 *issuer = issuerCert ? issuerCert : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(issuer));
    bool ok = true;
    if (authority) {
        // pathlen:0 lets the authority sign end-entity certificates but no further authorities.
        ok = ok && addExtension(cert.get(), issuer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        ok = ok && addExtension(cert.get(), issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        ok = ok && addExtension(cert.get(), issuer, NID_basic_constraints, "critical,CA:FALSE");
        ok = ok && addExtension(cert.get(), issuer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        ok = ok && addExtension(cert.get(), issuer, NID_ext_key_usage, "serverAuth");
        ok = ok && addExtension(cert.get(), issuer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    }
    ok = ok && addExtension(cert.get(), issuer, NID_subject_key_identifier, "hash");
    if (!ok || X509_sign(cert.get(), issuerKey, EVP_sha256()) == 0)
        return {};
    return cert;
}

QByteArray certPem(X509 *cert)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(bio.get(), cert);
    return bioBytes(bio.get());
}

QByteArray keyPem(EVP_PKEY *key)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    return bioBytes(bio.get());
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
// leaves no partial file; key files are limited to owner read and write.
bool writeFile(const QString &path, const QByteArray &data, bool secret)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (secret)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(data);
    return file.commit();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool createMaterial(const QString &dir, QString *error)
{
    // Key generation dominates a first start: the two keys are made side by side.
    auto caFuture = std::async(std::launch::async, [] { return KeyPtr(EVP_RSA_gen(2048)); });
    // The server key is generated on this thread while the CA key is generated on another; get()
    // waits for it.
    KeyPtr serverKey(EVP_RSA_gen(2048));
    KeyPtr caKey = caFuture.get();
    if (!caKey || !serverKey) {
        *error = QStringLiteral("could not generate RSA keys");
        return false;
    }
    // The authority is self-signed with its own key; the server certificate is then signed with
    // that key and names the authority as issuer.
    CertPtr ca = makeCertificate(caKey.get(), "Quenda back office local CA", nullptr, caKey.get(), true);
    if (!ca) {
        *error = QStringLiteral("could not create the certificate authority");
        return false;
    }
    CertPtr server = makeCertificate(serverKey.get(), "localhost", ca.get(), caKey.get(), false);
    if (!server) {
        *error = QStringLiteral("could not create the server certificate");
        return false;
    }
    // The CA key is only needed to sign the server certificate; it is not kept.
    if (!writeFile(dir + QStringLiteral("/server-key.pem"), keyPem(serverKey.get()), true) ||
        !writeFile(dir + QStringLiteral("/server-cert.pem"), certPem(server.get()), false) ||
        !writeFile(dir + QStringLiteral("/ca.pem"), certPem(ca.get()), false)) {
        *error = QStringLiteral("could not write the certificate files in %1").arg(dir);
        return false;
    }
    return true;
}

} // namespace

bool loadOrCreateTlsMaterial(const QString &dataDir, TlsMaterial *material, QString *error)
{
    const QString dir = QDir(dataDir).absolutePath();
    material->caPath = dir + QStringLiteral("/ca.pem");
    material->certPath = dir + QStringLiteral("/server-cert.pem");
    material->keyPath = dir + QStringLiteral("/server-key.pem");
    // If any of the three files is missing, all are created again and the ones present are
    // overwritten.
    if (!QFile::exists(material->caPath) || !QFile::exists(material->certPath) || !QFile::exists(material->keyPath)) {
        if (!createMaterial(dir, error))
            return false;
    }
    // The files are read back even right after creation, so the configuration always comes from
    // the files on disk.
    const QList<QSslCertificate> ca = QSslCertificate::fromData(readFile(material->caPath), QSsl::Pem);
    const QList<QSslCertificate> server = QSslCertificate::fromData(readFile(material->certPath), QSsl::Pem);
    const QSslKey key(readFile(material->keyPath), QSsl::Rsa, QSsl::Pem);
    if (ca.isEmpty() || server.isEmpty() || key.isNull()) {
        *error = QStringLiteral("the certificate files in %1 cannot be read").arg(dir);
        return false;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // The chain sent to clients is the server certificate followed by the authority, and
    // VerifyNone means clients are not asked for certificates.
    configuration.setLocalCertificateChain({server.first(), ca.first()});
    configuration.setPrivateKey(key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    configuration.setProtocol(QSsl::SecureProtocols);
    material->configuration = configuration;
    return true;
}

} // namespace backoffice
