#pragma once

#include <QHash>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <stdexcept>

namespace pos {

// Thrown when a secret cannot be written or deleted.
class SecureStorageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// What a read of the secure storage found.
struct SecureRead
{
    enum class Status {
        found,       // value holds the secret
        absent,      // the store answered: nothing is stored under the key
        unreadable,  // the store exists but refused or failed the read (locked, access denied)
        unavailable, // there is no secure storage service on this machine at all
    };
    Status status = Status::absent;
    QString value;
};

// The platform's storage for secrets (passwords, the settings PIN digest). read() never fails: a
// store that cannot answer reads as "nothing stored"; readChecked() tells the cases apart for
// callers that must not take a failure for "nothing" (the settings PIN). Writes and deletions throw
// SecureStorageError. There is no plaintext fallback.
class SecureStorage
{
public:
    virtual ~SecureStorage() = default;

    virtual QCoro::Task<SecureRead> readChecked(QString key) = 0;
    QCoro::Task<std::optional<QString>> read(QString key);
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;

    // The store the program uses (the desktop keyring unless replaced, e.g. by tests).
    static SecureStorage &instance();
    static void setInstance(std::shared_ptr<SecureStorage> storage);
};

// The desktop keyring (Secret Service over D-Bus, through QtKeychain).
class KeychainSecureStorage : public SecureStorage
{
public:
    explicit KeychainSecureStorage(QString service = QStringLiteral("quenda"));

    QCoro::Task<SecureRead> readChecked(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    QString m_service;
};

// Secrets kept in memory only: for tests, and able to refuse writes to exercise failures.
class MemorySecureStorage : public SecureStorage
{
public:
    QCoro::Task<SecureRead> readChecked(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    void setFailWrites(bool fail) { m_failWrites = fail; }
    // Plays a machine without an unlocked keyring: every read finds nothing, every write and deletion
    // fails (with the kind of raw text a platform gives, which must never reach the operator).
    void setUnavailable(bool unavailable) { m_unavailable = unavailable; }
    // Plays a keyring that is there but locked: reads are refused, writes still work.
    void setUnreadable(bool unreadable) { m_unreadable = unreadable; }
    const QHash<QString, QString> &entries() const { return m_entries; }
    void setEntry(const QString &key, const QString &value) { m_entries.insert(key, value); }

private:
    QHash<QString, QString> m_entries;
    bool m_failWrites = false;
    bool m_unavailable = false;
    bool m_unreadable = false;
};

} // namespace pos
