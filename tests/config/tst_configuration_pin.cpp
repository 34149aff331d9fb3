// The settings PIN: its form, the stored digest, five wrong entries and the 30-second lock (with an
// injected clock), disabling, and a secure storage that cannot be read or does not exist.
#include "config/configuration_pin_service.h"
#include "platform/secure_storage.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTest>

#include <QCoro/QCoroTask>

using namespace pos;
using namespace std::chrono_literals;

namespace {

template<typename T> T run(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// A check that throws ends the test loop otherwise: the exception is turned into a flag here.
QCoro::Task<bool> throwsUnreadable(QCoro::Task<ConfigurationPinResult> task)
{
    try {
        co_await task;
    } catch (const ConfigurationPinUnreadable &) {
        co_return true;
    }
    co_return false;
}

QCoro::Task<bool> enabledThrowsUnreadable(QCoro::Task<bool> task)
{
    try {
        co_await task;
    } catch (const ConfigurationPinUnreadable &) {
        co_return true;
    }
    co_return false;
}

QCoro::Task<bool> setPinRefused(const ConfigurationPinService &service, QString pin)
{
    try {
        co_await service.setPin(pin);
    } catch (const std::invalid_argument &) {
        co_return true;
    }
    co_return false;
}

} // namespace

class TestConfigurationPin : public QObject
{
    Q_OBJECT

    std::shared_ptr<MemorySecureStorage> m_storage;
    QDateTime m_now = QDateTime(QDate(2026, 12, 14), QTime(10, 0), Qt::UTC);
    ConfigurationPinService m_service{[this] { return m_now; }};

    ConfigurationPinStatus check(const QString &pin) { return run(m_service.verify(pin)).status; }

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Quenda"));
        QCoreApplication::setApplicationName(QStringLiteral("quenda"));
    }
    void init()
    {
        QSettings().clear();
        m_storage = std::make_shared<MemorySecureStorage>();
        SecureStorage::setInstance(m_storage);
    }

    void pinForm_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("four digits") << "0420" << true;
        QTest::newRow("three") << "123" << false;
        QTest::newRow("five") << "12345" << false;
        QTest::newRow("letter") << "12a4" << false;
        QTest::newRow("blank inside") << "12 4" << false;
        QTest::newRow("other digits") << QStringLiteral(u"١٢٣٤") << false;
    }
    void pinForm()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(ConfigurationPinService::isValidPin(text), valid);
        if (!valid) {
            QVERIFY(run(setPinRefused(m_service, text)));
            QVERIFY(m_storage->entries().isEmpty());
        }
    }

    // Only a salted digest is stored, and a new PIN (even the same one) gets a new salt.
    void storesASaltedDigest()
    {
        QVERIFY(!run(m_service.isEnabled()));
        QCOMPARE(check("1234"), ConfigurationPinStatus::notConfigured);
        run(m_service.setPin("1234"));
        QVERIFY(run(m_service.isEnabled()));
        const QString salt = m_storage->entries().value(ConfigurationPinService::kSaltKey);
        const QString hash = m_storage->entries().value(ConfigurationPinService::kHashKey);
        QCOMPARE(salt.size(), 16);
        QCOMPARE(hash, ConfigurationPinService::digest(salt, "1234"));
        QVERIFY(!m_storage->entries().values().contains("1234"));
        run(m_service.setPin("1234"));
        QVERIFY(m_storage->entries().value(ConfigurationPinService::kHashKey) != hash);
        QCOMPARE(check("1234"), ConfigurationPinStatus::valid);
    }

    // Four wrong entries answer invalid; the right one then clears the count.
    void fourWrongThenRight()
    {
        run(m_service.setPin("2468"));
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(check("0000"), ConfigurationPinStatus::invalid);
        }
        QCOMPARE(check("2468"), ConfigurationPinStatus::valid);
        QVERIFY(!QSettings().contains(ConfigurationPinService::kFailedKey));
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(check("0000"), ConfigurationPinStatus::invalid);
        }
    }

    // The fifth wrong entry locks for 30 s; during the lock even the right PIN answers locked with the
    // time left; after it the count starts again.
    void fifthWrongLocks()
    {
        run(m_service.setPin("2468"));
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(check("1111"), ConfigurationPinStatus::invalid);
        }
        const ConfigurationPinResult fifth = run(m_service.verify("1111"));
        QCOMPARE(fifth, (ConfigurationPinResult{ConfigurationPinStatus::locked, 30s}));
        m_now = m_now.addSecs(12);
        QCOMPARE(run(m_service.verify("2468")), (ConfigurationPinResult{ConfigurationPinStatus::locked, 18s}));
        // A clock set back keeps the lock until its stored end.
        m_now = m_now.addSecs(-600);
        QCOMPARE(check("2468"), ConfigurationPinStatus::locked);
        m_now = m_now.addSecs(600 + 18);
        QCOMPARE(check("1111"), ConfigurationPinStatus::invalid);
        QCOMPARE(QSettings().value(ConfigurationPinService::kFailedKey).toInt(), 1);
        QCOMPARE(check("2468"), ConfigurationPinStatus::valid);
    }

    void disableRemovesEverything()
    {
        run(m_service.setPin("1357"));
        QCOMPARE(check("0000"), ConfigurationPinStatus::invalid);
        run(m_service.disable());
        QVERIFY(m_storage->entries().isEmpty());
        QVERIFY(!QSettings().contains(ConfigurationPinService::kFailedKey));
        QVERIFY(!run(m_service.isEnabled()));
        QCOMPARE(check("1357"), ConfigurationPinStatus::notConfigured);
    }

    // A keyring that is there but cannot be read never counts as "no PIN"; a machine without any
    // secure storage cannot keep one.
    void storageThatCannotAnswer()
    {
        run(m_service.setPin("9753"));
        m_storage->setUnreadable(true);
        QVERIFY(run(m_service.isAvailable()));
        QVERIFY(run(enabledThrowsUnreadable(m_service.isEnabled())));
        QVERIFY(run(throwsUnreadable(m_service.verify("9753"))));
        m_storage->setUnreadable(false);
        m_storage->setUnavailable(true);
        QVERIFY(!run(m_service.isAvailable()));
        QVERIFY(!run(m_service.isEnabled()));
    }
};

QTEST_GUILESS_MAIN(TestConfigurationPin)
#include "tst_configuration_pin.moc"
