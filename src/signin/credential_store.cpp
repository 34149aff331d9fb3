/*
 * Keeps the last user name and password per back-office server, keyed by a hash of that server's
 * endpoint. Every read first runs migrate, which moves credentials kept under the fixed legacy
 * keys into the keys of the active server and then deletes the legacy entries. Writes store the
 * password in secure storage and the user name in QSettings under the same scope, then also clear
 * the legacy entries.
 */
#include "signin/credential_store.h"

#include "config/config_service.h"
#include "config/pos_settings.h"
#include "platform/secure_storage.h"
#include "soap/shared_functions.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QSettings>

namespace pos {

QString CredentialStore::scope()
{
    // With no saved configuration, the default back-office host with the service.asmx path is the
    // endpoint, so a fresh install still has a stable scope.
    const auto config = ConfigService::load();
    const QString endpoint = config ? config->apiUrl()
                                    : QStringLiteral("https://") + PosSettings::defaultBackofficeHost()
                                          + QStringLiteral("/service.asmx");
    const auto normalized = SharedFunctions::normalizeApiUri(endpoint);
    // A rejected endpoint hashes the text "null", so every unparsable endpoint shares one scope.
    const QString text = normalized ? normalized->toString() : QStringLiteral("null");
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QCoro::Task<void> CredentialStore::removeLegacy()
{
    QSettings settings;
    settings.remove(QLatin1String(kLegacyPassword));
    settings.remove(QLatin1String(kLegacyUsername));
    settings.sync();
    co_await SecureStorage::instance().remove(QLatin1String(kLegacySecurePassword));
}

QCoro::Task<void> CredentialStore::migrate(QString scope)
{
    SecureStorage &storage = SecureStorage::instance();
    QSettings settings;
    // The secure-storage copy wins. The plain QSettings password is only a fallback when the
    // secure one is absent or empty.
    QString legacyPassword =
        (co_await storage.read(QLatin1String(kLegacySecurePassword))).value_or(QString());
    if (legacyPassword.isEmpty()) {
        legacyPassword = settings.value(QLatin1String(kLegacyPassword)).toString();
    }
    const QString legacyUsername = settings.value(QLatin1String(kLegacyUsername)).toString();
    const QString passwordKey = QLatin1String(kPasswordPrefix) + scope;
    // Copies only into an empty scoped slot, so a password already saved for this server is never
    // overwritten by legacy data. The legacy entries are removed either way.
    if (!legacyPassword.isEmpty()
        && (co_await storage.read(passwordKey)).value_or(QString()).isEmpty()) {
        co_await storage.write(passwordKey, legacyPassword);
        settings.setValue(QLatin1String(kUsernamePrefix) + scope, legacyUsername);
    }
    co_await removeLegacy();
}

QCoro::Task<QString> CredentialStore::readUsername()
{
    const QString s = scope();
    try {
        // A failed migration is only logged, and the read still returns whatever is stored under
        // the scoped key.
        co_await migrate(s);
    } catch (const std::exception &error) {
        qDebug() << "stored credentials not migrated:" << error.what();
    }
    co_return QSettings().value(QLatin1String(kUsernamePrefix) + s).toString();
}

QCoro::Task<QString> CredentialStore::readPassword()
{
    const QString s = scope();
    try {
        co_await migrate(s);
    } catch (const std::exception &error) {
        qDebug() << "stored credentials not migrated:" << error.what();
    }
    co_return (co_await SecureStorage::instance().read(QLatin1String(kPasswordPrefix) + s)).value_or(QString());
}

QCoro::Task<void> CredentialStore::writeCredentials(QString username, QString password)
{
    const QString s = scope();
    // The password goes first: if secure storage throws, the user name is not written and the
    // legacy entries stay.
    co_await SecureStorage::instance().write(QLatin1String(kPasswordPrefix) + s, password);
    QSettings settings;
    settings.setValue(QLatin1String(kUsernamePrefix) + s, username);
    settings.sync();
    co_await removeLegacy();
}

} // namespace pos
