/*
 * Implements the settings PIN over two stores. The salt and digest live in SecureStorage, read
 * through readChecked so an unreadable keyring throws instead of looking empty. The failure
 * counter and lock end live in QSettings. setPin writes a fresh salt and then the digest. verify
 * checks the lock first, then compares digests, counting wrong entries and turning the fifth into
 * a lock.
 */
#include "config/configuration_pin_service.h"

#include "locale/pos_text.h"
#include "platform/secure_storage.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>

#include <stdexcept>

namespace pos {

namespace {

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

// Equal texts in a time that does not depend on where they differ.
bool sameInConstantTime(const QString &a, const QString &b)
{
    if (a.size() != b.size()) {
        return false;
    }
    char16_t difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        // Every code unit pair is XORed into one accumulator with no early exit, so any difference
        // leaves a bit set.
        difference |= a.at(i).unicode() ^ b.at(i).unicode();
    }
    return difference == 0;
}

QString readOrThrow(const SecureRead &answer)
{
    if (answer.status == SecureRead::Status::unreadable) {
        throw ConfigurationPinUnreadable();
    }
    // Any status other than found or unreadable reads as an empty string.
    return answer.status == SecureRead::Status::found ? answer.value : QString();
}

} // namespace

ConfigurationPinService::ConfigurationPinService(Clock now)
    : m_now(std::move(now))
{}

bool ConfigurationPinService::isValidPin(const QString &text)
{
    static const QRegularExpression fourDigits(QStringLiteral("^[0-9]{4}$"));
    return fourDigits.match(text).hasMatch();
}

QString ConfigurationPinService::digest(const QString &salt, const QString &pin)
{
    return QString::fromLatin1(
        QCryptographicHash::hash((salt + QLatin1Char(':') + pin).toUtf8(), QCryptographicHash::Sha256).toHex());
}

QCoro::Task<bool> ConfigurationPinService::isAvailable() const
{
    const SecureRead answer = co_await SecureStorage::instance().readChecked(key(kHashKey));
    // Any status but unavailable, unreadable included, counts as available.
    co_return answer.status != SecureRead::Status::unavailable;
}

QCoro::Task<bool> ConfigurationPinService::isEnabled() const
{
    const QString hash = readOrThrow(co_await SecureStorage::instance().readChecked(key(kHashKey)));
    const QString salt = readOrThrow(co_await SecureStorage::instance().readChecked(key(kSaltKey)));
    // Either value alone counts as enabled, while verify needs both and otherwise reports
    // notConfigured.
    co_return !hash.isEmpty() || !salt.isEmpty();
}

QCoro::Task<void> ConfigurationPinService::setPin(QString pin) const
{
    if (!isValidPin(pin)) {
        throw std::invalid_argument(PosText::current().config(QStringLiteral("pinFourDigits")).toStdString());
    }
    // 12 bytes from the system generator, base64url-encoded to 16 characters.
    QByteArray saltBytes(12, Qt::Uninitialized);
    QRandomGenerator::system()->generate(saltBytes.begin(), saltBytes.end());
    const QString salt = QString::fromLatin1(saltBytes.toBase64(QByteArray::Base64UrlEncoding));
    // An exception from either write skips clearFailures, so the counters are cleared only after
    // both writes finish.
    co_await SecureStorage::instance().write(key(kSaltKey), salt);
    co_await SecureStorage::instance().write(key(kHashKey), digest(salt, pin));
    clearFailures();
}

QCoro::Task<ConfigurationPinResult> ConfigurationPinService::verify(QString pin) const
{
    QSettings settings;
    const qint64 now = m_now().toMSecsSinceEpoch();
    const qint64 lockUntil = settings.value(key(kLockUntilKey), 0).toLongLong();
    // A running lock returns its remaining time without reading storage or counting the attempt.
    // Example: a lock end of now + 12000 gives locked with 12000 ms.
    if (lockUntil > now) {
        co_return ConfigurationPinResult{ConfigurationPinStatus::locked, std::chrono::milliseconds(lockUntil - now)};
    }
    // An expired lock clears both counters, so counting restarts from zero.
    if (lockUntil > 0) {
        clearFailures();
    }
    const QString hash = readOrThrow(co_await SecureStorage::instance().readChecked(key(kHashKey)));
    const QString salt = readOrThrow(co_await SecureStorage::instance().readChecked(key(kSaltKey)));
    // With the digest or salt missing, the failure counter is left untouched.
    if (hash.isEmpty() || salt.isEmpty()) {
        co_return ConfigurationPinResult{ConfigurationPinStatus::notConfigured, {}};
    }
    if (sameInConstantTime(digest(salt, pin), hash)) {
        clearFailures();
        co_return ConfigurationPinResult{ConfigurationPinStatus::valid, {}};
    }
    QSettings after;
    const int failures = after.value(key(kFailedKey), 0).toInt();
    // failures counts earlier wrong entries. Entries one to four store 1 to 4 and return invalid;
    // the fifth (failures 4) resets the counter and locks.
    if (failures + 1 < kMaxFailures) {
        after.setValue(key(kFailedKey), failures + 1);
        co_return ConfigurationPinResult{ConfigurationPinStatus::invalid, {}};
    }
    after.setValue(key(kFailedKey), 0);
    // The clock is read again after the awaited storage reads rather than reusing now.
    after.setValue(key(kLockUntilKey), m_now().toMSecsSinceEpoch() + kLockTime.count());
    co_return ConfigurationPinResult{ConfigurationPinStatus::locked, kLockTime};
}

QCoro::Task<void> ConfigurationPinService::disable() const
{
    // The counters are cleared only once both removals have completed.
    co_await SecureStorage::instance().remove(key(kHashKey));
    co_await SecureStorage::instance().remove(key(kSaltKey));
    clearFailures();
}

void ConfigurationPinService::clearFailures() const
{
    QSettings settings;
    // The keys are removed rather than zeroed; verify reads both back with a default of 0.
    settings.remove(key(kFailedKey));
    settings.remove(key(kLockUntilKey));
}

} // namespace pos
