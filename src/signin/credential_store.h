#pragma once

#include <QString>

#include <QCoro/QCoroTask>

namespace pos {

// The last user name and password per back-office server: the user name in the preferences, the
// password in secure storage, both under keys derived from the server's endpoint. Credentials saved
// by older versions under fixed keys move to the active server at the first read.
class CredentialStore
{
public:
    static constexpr auto kUsernamePrefix = "pos.auth.username.";
    static constexpr auto kPasswordPrefix = "pos.auth.password.";
    static constexpr auto kLegacySecurePassword = "pos.auth.password.v1";
    static constexpr auto kLegacyPassword = "password";
    static constexpr auto kLegacyUsername = "username";
    static constexpr auto kBiometricFlag = "biometric_login_enabled";

    // Lower-case hex SHA-256 of the active server's normalised endpoint ("null" when it is rejected).
    static QString scope();

    // "" when nothing is stored or anything fails.
    static QCoro::Task<QString> readUsername();
    static QCoro::Task<QString> readPassword();
    // Throws SecureStorageError when the password cannot be stored.
    static QCoro::Task<void> writeCredentials(QString username, QString password);

private:
    static QCoro::Task<void> migrate(QString scope);
    static QCoro::Task<void> removeLegacy();
};

} // namespace pos
