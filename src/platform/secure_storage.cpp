/*
 * Provides the program's secret store: one shared instance that can be swapped, a desktop keyring
 * backend driven by QtKeychain jobs, and an in-memory backend. instance() creates the keyring
 * store on first use unless setInstance() has installed another. read() is built on each backend's
 * readChecked() and turns every outcome except found into no value. The keyring backend starts a
 * job, suspends until its finished signal, then turns the job's error into a read status or a
 * thrown SecureStorageError. For an unclassified error it asks the session bus whether a Secret
 * Service exists, to choose between unavailable and unreadable.
 */
#include "platform/secure_storage.h"

#include <QCoro/QCoroSignal>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDebug>
#include <qt6keychain/keychain.h>

namespace pos {

namespace {

// A Secret Service that is running or that the session bus can start.
bool secretServiceReachable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus, or without its bus interface, no Secret Service can be reached, so
    // the answer is false.
    if (!bus.isConnected() || !bus.interface()) {
        return false;
    }
    const QString name = QStringLiteral("org.freedesktop.secrets");
    if (bus.interface()->isServiceRegistered(name)) {
        return true;
    }
    // A service that is not running may still be started on demand by the bus, so the bus's list
    // of activatable names is checked too; a failed call counts as not reachable.
    const QDBusReply<QStringList> activatable =
        bus.interface()->call(QStringLiteral("ListActivatableNames"));
    return activatable.isValid() && activatable.value().contains(name);
}

// A function-local static holds the shared store, so it is created on first use and instance() and
// setInstance() both work on the same pointer.
std::shared_ptr<SecureStorage> &current()
{
    static std::shared_ptr<SecureStorage> storage;
    return storage;
}
} // namespace

SecureStorage &SecureStorage::instance()
{
    // Lazy default: the keyring store is built only when nothing was installed before the first
    // call.
    if (!current()) {
        current() = std::make_shared<KeychainSecureStorage>();
    }
    return *current();
}

void SecureStorage::setInstance(std::shared_ptr<SecureStorage> storage)
{
    current() = std::move(storage);
}

QCoro::Task<std::optional<QString>> SecureStorage::read(QString key)
{
    // Absent, unreadable and unavailable all come back as nullopt here; only callers of
    // readChecked() can tell them apart.
    const SecureRead answer = co_await readChecked(std::move(key));
    if (answer.status == SecureRead::Status::found) {
        co_return answer.value;
    }
    co_return std::nullopt;
}

KeychainSecureStorage::KeychainSecureStorage(QString service)
    : m_service(std::move(service))
{}

QCoro::Task<SecureRead> KeychainSecureStorage::readChecked(QString key)
{
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setAutoDelete(true);
    job->setKey(key);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    // Each QtKeychain error is sorted into one read status: success gives the text, a missing
    // entry gives absent, a missing or unimplemented backend gives unavailable, and anything else
    // goes through the bus check below.
    switch (job->error()) {
    case QKeychain::NoError:
        co_return SecureRead{SecureRead::Status::found, job->textData()};
    case QKeychain::EntryNotFound:
        co_return SecureRead{SecureRead::Status::absent, {}};
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        qDebug() << "no secure storage:" << job->errorString();
        co_return SecureRead{SecureRead::Status::unavailable, {}};
    default:
        // The keyring library reports a missing Secret Service as an unknown error: with no service on
        // the session bus (nor one it can start) there is no secure storage at all.
        if (!secretServiceReachable()) {
            qDebug() << "no secure storage:" << job->errorString();
            co_return SecureRead{SecureRead::Status::unavailable, {}};
        }
        qDebug() << "secure storage not readable:" << job->errorString();
        co_return SecureRead{SecureRead::Status::unreadable, {}};
    }
}

QCoro::Task<void> KeychainSecureStorage::write(QString key, QString value)
{
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setAutoDelete(true);
    job->setKey(key);
    job->setTextData(value);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    // Any error aborts the write by throwing, so a caller that gets no exception can rely on the
    // value being stored.
    if (job->error() != QKeychain::NoError) {
        throw SecureStorageError(job->errorString().toStdString());
    }
}

QCoro::Task<void> KeychainSecureStorage::remove(QString key)
{
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setAutoDelete(true);
    job->setKey(key);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    // Deleting a key that holds nothing is not an error, so removing twice, or removing a key
    // never written, succeeds.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
        throw SecureStorageError(job->errorString().toStdString());
    }
}

QCoro::Task<SecureRead> MemorySecureStorage::readChecked(QString key)
{
    // Unavailable is checked before unreadable, so with both flags set a read reports unavailable.
    if (m_unavailable) {
        co_return SecureRead{SecureRead::Status::unavailable, {}};
    }
    if (m_unreadable) {
        co_return SecureRead{SecureRead::Status::unreadable, {}};
    }
    const auto found = m_entries.constFind(key);
    if (found == m_entries.constEnd()) {
        co_return SecureRead{SecureRead::Status::absent, {}};
    }
    co_return SecureRead{SecureRead::Status::found, *found};
}

QCoro::Task<void> MemorySecureStorage::write(QString key, QString value)
{
    // A missing store fails writes before the refusal flag is looked at; an unreadable store still
    // accepts writes because that flag is not checked here.
    if (m_unavailable) {
        throw SecureStorageError("Unknown error");
    }
    if (m_failWrites) {
        throw SecureStorageError("secure storage refused the write");
    }
    // insert() replaces any value already stored under the key.
    m_entries.insert(key, value);
    co_return;
}

QCoro::Task<void> MemorySecureStorage::remove(QString key)
{
    if (m_unavailable) {
        throw SecureStorageError("Unknown error");
    }
    if (m_failWrites) {
        throw SecureStorageError("secure storage refused the deletion");
    }
    m_entries.remove(key);
    co_return;
}

} // namespace pos
