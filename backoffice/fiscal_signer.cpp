/*
 * Keeps one RSA private key for signing text, loaded from a data folder or created there, and
 * signs and verifies with SHA-1 digests over the UTF-8 bytes, giving Base64 signatures.
 * loadOrCreate must run first: it fills the hidden Key holder that sign reads, and it rewrites the
 * public PEM file on every call. Until a key is held, sign returns an empty string. verify is
 * static and reads only the PEM it is handed, so a signature can be checked without any loaded
 * key.
 */
#include "fiscal_signer.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <openssl/evp.h>
#include <openssl/pem.h>

namespace backoffice {

// Wraps the OpenSSL key so the unique_ptr frees it with EVP_PKEY_free when the signer is destroyed
// or a new Key replaces it.
struct FiscalSigner::Key
{
    EVP_PKEY *pkey = nullptr;
    ~Key() { EVP_PKEY_free(pkey); }
};

// Both are defaulted here, where Key is a complete type, so that unique_ptr<Key> can be destroyed.
FiscalSigner::FiscalSigner() = default;
FiscalSigner::~FiscalSigner() = default;

// Writes the key as PEM into a memory BIO, unencrypted (no cipher, no passphrase) for a private
// key. BIO_get_mem_data points into the BIO's own buffer, so the bytes are copied into the
// QByteArray before the BIO is freed.
static QByteArray pemOf(EVP_PKEY *key, bool isPrivate)
{
    BIO *bio = BIO_new(BIO_s_mem());
    if (isPrivate)
        PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    else
        PEM_write_bio_PUBKEY(bio, key);
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    QByteArray out(data, int(size));
    BIO_free(bio);
    return out;
}

bool FiscalSigner::loadOrCreate(const QString &dataDir, QString *error)
{
    const QString dir = QDir(dataDir).absolutePath();
    const QString privatePath = dir + QStringLiteral("/fiscal-key.pem");
    m_publicKeyPath = dir + QStringLiteral("/fiscal-public.pem");
    // A fresh Key is made on each call, so a failed load leaves the signer without a key and sign
    // returns empty.
    m_key = std::make_unique<Key>();
    QFile existing(privatePath);
    // An existing private key file is reused. Content that does not parse is an error, not a
    // reason to generate a new key.
    if (existing.open(QIODevice::ReadOnly)) {
        const QByteArray pem = existing.readAll();
        BIO *bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
        m_key->pkey = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        if (!m_key->pkey) {
            *error = QStringLiteral("cannot read %1").arg(privatePath);
            return false;
        }
    } else {
        // A 2048-bit RSA key is generated only when the private key file could not be opened.
        m_key->pkey = EVP_RSA_gen(2048);
        if (!m_key->pkey) {
            *error = QStringLiteral("cannot generate the signing key");
            return false;
        }
        QSaveFile file(privatePath);
        if (!file.open(QIODevice::WriteOnly)) {
            *error = QStringLiteral("cannot write %1").arg(privatePath);
            return false;
        }
        // Owner-only permissions are set before the key bytes are written. commit then moves the
        // file into place in one step, so a half-written key file is never left behind.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write(pemOf(m_key->pkey, true));
        if (!file.commit()) {
            *error = QStringLiteral("cannot write %1").arg(privatePath);
            return false;
        }
    }
    // The public key is rewritten from whichever key is now held, so the file always matches the
    // private key.
    QSaveFile publicFile(m_publicKeyPath);
    if (!publicFile.open(QIODevice::WriteOnly) || publicFile.write(pemOf(m_key->pkey, false)) < 0 ||
        !publicFile.commit()) {
        *error = QStringLiteral("cannot write %1").arg(m_publicKeyPath);
        return false;
    }
    return true;
}

QString FiscalSigner::sign(const QString &message) const
{
    if (!m_key || !m_key->pkey)
        return {};
    const QByteArray data = message.toUtf8();
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    size_t length = 0;
    QByteArray signature;
    // The first EVP_DigestSign call, with a null buffer, only reports the maximum signature
    // length. The second call writes the signature and sets length to its real size. If either
    // call fails, the signature stays empty and the result is an empty Base64 string.
    if (EVP_DigestSignInit(context, nullptr, EVP_sha1(), nullptr, m_key->pkey) == 1 &&
        EVP_DigestSign(context, nullptr, &length, reinterpret_cast<const unsigned char *>(data.constData()),
                       size_t(data.size())) == 1) {
        signature.resize(qsizetype(length));
        if (EVP_DigestSign(context, reinterpret_cast<unsigned char *>(signature.data()), &length,
                           reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size())) == 1)
            signature.resize(qsizetype(length));
        else
            signature.clear();
    }
    EVP_MD_CTX_free(context);
    return QString::fromLatin1(signature.toBase64());
}

// Returns false when the PEM does not parse or the signature does not match. The Base64 text is
// decoded without a validity check before the comparison.
bool FiscalSigner::verify(const QByteArray &publicKeyPem, const QString &message, const QString &signatureBase64)
{
    BIO *bio = BIO_new_mem_buf(publicKeyPem.constData(), int(publicKeyPem.size()));
    EVP_PKEY *key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!key)
        return false;
    const QByteArray data = message.toUtf8();
    const QByteArray signature = QByteArray::fromBase64(signatureBase64.toLatin1());
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    const bool ok =
        EVP_DigestVerifyInit(context, nullptr, EVP_sha1(), nullptr, key) == 1 &&
        EVP_DigestVerify(context, reinterpret_cast<const unsigned char *>(signature.constData()),
                         size_t(signature.size()), reinterpret_cast<const unsigned char *>(data.constData()),
                         size_t(data.size())) == 1;
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(key);
    return ok;
}

} // namespace backoffice
