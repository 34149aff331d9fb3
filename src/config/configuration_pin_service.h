#pragma once

#include <QDateTime>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <stdexcept>

namespace pos {

enum class ConfigurationPinStatus { valid, invalid, locked, notConfigured };

// The answer of a PIN check; remaining is the time left of a lock (zero otherwise).
struct ConfigurationPinResult
{
    ConfigurationPinStatus status = ConfigurationPinStatus::invalid;
    std::chrono::milliseconds remaining{0};

    friend bool operator==(const ConfigurationPinResult &, const ConfigurationPinResult &) = default;
};

// The secure storage holds a PIN that cannot be read now (a locked keyring): nothing may be taken
// as "no PIN".
class ConfigurationPinUnreadable : public std::runtime_error
{
public:
    ConfigurationPinUnreadable()
        : std::runtime_error("settings PIN not readable")
    {}
};

// The four-digit PIN that protects the settings screen. Only a salted SHA-256 digest is kept, in the
// secure storage; entries are compared in constant time; five wrong entries in a row lock checking
// for 30 seconds (counter and lock end in the preferences, so they survive a restart).
class ConfigurationPinService
{
public:
    static constexpr auto kSaltKey = "pos.config.pin.salt.v1";
    static constexpr auto kHashKey = "pos.config.pin.hash.v1";
    static constexpr auto kFailedKey = "pos.config.pin.failed.v1";
    static constexpr auto kLockUntilKey = "pos.config.pin.lock_until.v1";
    static constexpr int kMaxFailures = 5;
    static constexpr std::chrono::milliseconds kLockTime{30000};

    using Clock = std::function<QDateTime()>;
    explicit ConfigurationPinService(Clock now = &QDateTime::currentDateTimeUtc);

    // Exactly four decimal digits.
    static bool isValidPin(const QString &text);
    // Whether this machine can keep a PIN at all: false when there is no secure storage service.
    QCoro::Task<bool> isAvailable() const;
    // A digest or a salt is stored. Throws ConfigurationPinUnreadable when the storage cannot be read.
    QCoro::Task<bool> isEnabled() const;
    // A new salt, then the digest; the failure counters cleared. Throws std::invalid_argument with the
    // text pinFourDigits for a PIN of another form, SecureStorageError when the storage refuses.
    QCoro::Task<void> setPin(QString pin) const;
    // Throws ConfigurationPinUnreadable when the digest cannot be read.
    QCoro::Task<ConfigurationPinResult> verify(QString pin) const;
    // Deletes the digest and the salt and clears the failure counters.
    QCoro::Task<void> disable() const;

    // The stored digest of a PIN with a salt: lower-case hex SHA-256 of salt + ":" + PIN.
    static QString digest(const QString &salt, const QString &pin);

private:
    void clearFailures() const;

    Clock m_now;
};

} // namespace pos
