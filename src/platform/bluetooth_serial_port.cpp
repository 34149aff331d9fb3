/*
 * Provides the process-wide Bluetooth print port and its two implementations. By default the port
 * is a BlueZ one: it reads the adapter and paired-device state from BlueZ's object manager on the
 * system D-Bus and writes bytes over an RFCOMM socket. Socket signals fire a PosSignalRelay, on
 * which connect and write await a condition with a deadline. Tests replace the port through
 * setInstance with the fake, which answers from preset fields and records each call.
 */
#include "platform/bluetooth_serial_port.h"

#include "platform/pos_signal_relay.h"

#include <QBluetoothAddress>
#include <QBluetoothSocket>
#include <QBluetoothUuid>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDebug>
#include <QMap>
#include <QVariantMap>

#include <QCoroDBusPendingCall>

#include <chrono>

using BluezInterfaces = QMap<QString, QVariantMap>;
using BluezObjects = QMap<QDBusObjectPath, BluezInterfaces>;
// These nested map types must be declared and registered (see the constructor) before qdbus_cast
// can unpack a GetManagedObjects reply into them.
Q_DECLARE_METATYPE(BluezInterfaces)
Q_DECLARE_METATYPE(BluezObjects)

namespace pos {

namespace {

// A function-local static, created on first use, holds the current port. It is a shared_ptr, so
// setInstance can swap it.
std::shared_ptr<BluetoothSerialPort> &storedPort()
{
    static std::shared_ptr<BluetoothSerialPort> port;
    return port;
}

constexpr auto kBluezService = "org.bluez";
constexpr auto kMissingText = "BlueZ is not available on the system bus";
// An RFCOMM connection to a printer that is switched on answers within a few seconds.
constexpr std::chrono::milliseconds kConnectLimit{15000};
// A write waits this long for the socket's buffer to drain.
constexpr std::chrono::milliseconds kWriteLimit{15000};

} // namespace

// Creates the BlueZ port only when none is stored. The returned reference stays valid only while
// that port remains stored.
BluetoothSerialPort &BluetoothSerialPort::instance()
{
    auto &port = storedPort();
    if (!port) {
        port = std::make_shared<BluezBluetoothSerialPort>();
    }
    return *port;
}

// Storing nullptr makes the next instance() call create a BlueZ port again.
void BluetoothSerialPort::setInstance(std::shared_ptr<BluetoothSerialPort> port)
{
    storedPort() = std::move(port);
}

struct BluezBluetoothSerialPort::Private
{
    // Signals from the socket fire the relay, and waitUntil then checks its condition again.
    PosSignalRelay relay;
    std::unique_ptr<QBluetoothSocket> socket;

    // Every object BlueZ manages with its interfaces and properties. Throws when BlueZ is not there.
    QCoro::Task<BluezObjects> managedObjects()
    {
        // With no system bus there is no BlueZ to ask, so the call throws instead of answering
        // false.
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!bus.isConnected()) {
            throw BluetoothComponentMissing(kMissingText);
        }
        const QDBusMessage call = QDBusMessage::createMethodCall(
            QLatin1String(kBluezService), QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.ObjectManager"),
            QStringLiteral("GetManagedObjects"));
        const QDBusMessage reply = co_await bus.asyncCall(call);
        // These two errors mean that nobody owns org.bluez, which counts as a missing component.
        // Any other error is logged and gives no objects, so isEnabled answers false and
        // pairedDevices answers an empty list.
        if (reply.type() == QDBusMessage::ErrorMessage) {
            if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
                reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")) {
                throw BluetoothComponentMissing(kMissingText);
            }
            qDebug() << "BlueZ GetManagedObjects failed:" << reply.errorName() << reply.errorMessage();
            co_return BluezObjects{};
        }
        if (reply.arguments().isEmpty()) {
            co_return BluezObjects{};
        }
        co_return qdbus_cast<BluezObjects>(reply.arguments().constFirst());
    }

    // The socket is detached from the relay before abort, so the state change that abort triggers
    // does not wake a waiter for a socket that is being destroyed.
    void dropSocket()
    {
        if (socket) {
            socket->disconnect(&relay);
            socket->abort();
            socket.reset();
        }
    }
};

BluezBluetoothSerialPort::BluezBluetoothSerialPort()
    : d(std::make_unique<Private>())
{
    qDBusRegisterMetaType<BluezInterfaces>();
    qDBusRegisterMetaType<BluezObjects>();
}

BluezBluetoothSerialPort::~BluezBluetoothSerialPort()
{
    d->dropSocket();
}

QCoro::Task<bool> BluezBluetoothSerialPort::isPermissionGranted()
{
    co_return true;
}

QCoro::Task<bool> BluezBluetoothSerialPort::isConnectPermissionGranted()
{
    co_return true;
}

QCoro::Task<bool> BluezBluetoothSerialPort::requestConnectAndScanPermissions()
{
    co_return true;
}

QCoro::Task<bool> BluezBluetoothSerialPort::isEnabled()
{
    // True as soon as any adapter reports Powered. No adapter at all gives false.
    const BluezObjects objects = co_await d->managedObjects();
    for (const BluezInterfaces &interfaces : objects) {
        const auto adapter = interfaces.constFind(QStringLiteral("org.bluez.Adapter1"));
        if (adapter != interfaces.constEnd() && adapter->value(QStringLiteral("Powered")).toBool()) {
            co_return true;
        }
    }
    co_return false;
}

QCoro::Task<QStringList> BluezBluetoothSerialPort::pairedDevices()
{
    const BluezObjects objects = co_await d->managedObjects();
    QStringList devices;
    for (const BluezInterfaces &interfaces : objects) {
        const auto device = interfaces.constFind(QStringLiteral("org.bluez.Device1"));
        if (device == interfaces.constEnd() || !device->value(QStringLiteral("Paired")).toBool()) {
            continue;
        }
        // Prefers the Alias over the Name. A device with an empty Alias and the Name "Printer"
        // becomes "Printer#" followed by its Address.
        QString name = device->value(QStringLiteral("Alias")).toString();
        if (name.isEmpty()) {
            name = device->value(QStringLiteral("Name")).toString();
        }
        devices.append(name + QLatin1Char('#') + device->value(QStringLiteral("Address")).toString());
    }
    co_return devices;
}

QCoro::Task<bool> BluezBluetoothSerialPort::connect(QString address)
{
    // Any earlier socket is closed first, so the port holds at most one connection.
    d->dropSocket();
    const QBluetoothAddress target(address);
    // An address that cannot be parsed fails before any socket is made.
    if (target.isNull()) {
        co_return false;
    }
    d->socket = std::make_unique<QBluetoothSocket>(QBluetoothServiceInfo::RfcommProtocol);
    QBluetoothSocket *socket = d->socket.get();
    // Both stateChanged and errorOccurred wake the wait below. A refused connection falls back to
    // the unconnected state.
    QObject::connect(socket, &QBluetoothSocket::stateChanged, &d->relay, &PosSignalRelay::fire);
    QObject::connect(socket, &QBluetoothSocket::errorOccurred, &d->relay, &PosSignalRelay::fire);
    socket->connectToService(target, QBluetoothUuid(QBluetoothUuid::ServiceClassUuid::SerialPort));
    // Waits until the socket is either connected or back to unconnected, for at most
    // kConnectLimit.
    const bool settled = co_await d->relay.waitUntil(
        [socket] {
            return socket->state() == QBluetoothSocket::SocketState::ConnectedState ||
                   socket->state() == QBluetoothSocket::SocketState::UnconnectedState;
        },
        QDeadlineTimer(kConnectLimit));
    // A timeout or a fall back to unconnected is logged and drops the socket, so isConnected then
    // answers false.
    if (!settled || socket->state() != QBluetoothSocket::SocketState::ConnectedState) {
        qDebug() << "Bluetooth printer connection failed:" << socket->errorString();
        d->dropSocket();
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> BluezBluetoothSerialPort::isConnected()
{
    co_return d->socket && d->socket->state() == QBluetoothSocket::SocketState::ConnectedState;
}

QCoro::Task<bool> BluezBluetoothSerialPort::write(QByteArray bytes)
{
    QBluetoothSocket *socket = d->socket.get();
    if (!socket || socket->state() != QBluetoothSocket::SocketState::ConnectedState) {
        co_return false;
    }
    // write runs many times on the same socket. UniqueConnection keeps this connection from being
    // added once per call.
    QObject::connect(socket, &QBluetoothSocket::bytesWritten, &d->relay, &PosSignalRelay::fire,
                     Qt::UniqueConnection);
    // A short write answers false at once, without waiting.
    if (socket->write(bytes) != bytes.size()) {
        co_return false;
    }
    // Waits until the buffer is empty or the socket has left the connected state, for at most
    // kWriteLimit.
    const bool drained = co_await d->relay.waitUntil(
        [socket] {
            return socket->bytesToWrite() == 0 || socket->state() != QBluetoothSocket::SocketState::ConnectedState;
        },
        QDeadlineTimer(kWriteLimit));
    // True only when every byte left the buffer while the socket stayed connected.
    co_return drained && socket->bytesToWrite() == 0 &&
        socket->state() == QBluetoothSocket::SocketState::ConnectedState;
}

QCoro::Task<bool> BluezBluetoothSerialPort::disconnect()
{
    if (d->socket) {
        // Asks for an orderly disconnect, then aborts and frees the socket. The call answers true
        // even when no socket was open.
        d->socket->disconnectFromService();
        d->dropSocket();
    }
    co_return true;
}

// The fake

void FakeBluetoothSerialPort::check(const QString &call)
{
    // The call is recorded before the throw, so tests can see attempts that failed for a missing
    // component.
    calls.append(call);
    if (componentMissing) {
        throw BluetoothComponentMissing("no Bluetooth component in this test");
    }
}

QCoro::Task<bool> FakeBluetoothSerialPort::isPermissionGranted()
{
    check(QStringLiteral("isPermissionGranted"));
    co_return permissionGranted;
}

QCoro::Task<bool> FakeBluetoothSerialPort::isConnectPermissionGranted()
{
    check(QStringLiteral("isConnectPermissionGranted"));
    co_return connectPermissionGranted;
}

QCoro::Task<bool> FakeBluetoothSerialPort::requestConnectAndScanPermissions()
{
    check(QStringLiteral("requestConnectAndScanPermissions"));
    // With grantOnRequest set, a request grants both permissions for later checks too.
    if (grantOnRequest) {
        permissionGranted = true;
        connectPermissionGranted = true;
    }
    co_return grantOnRequest;
}

QCoro::Task<bool> FakeBluetoothSerialPort::isEnabled()
{
    check(QStringLiteral("isEnabled"));
    co_return enabled;
}

QCoro::Task<QStringList> FakeBluetoothSerialPort::pairedDevices()
{
    check(QStringLiteral("pairedDevices"));
    co_return paired;
}

QCoro::Task<bool> FakeBluetoothSerialPort::connect(QString address)
{
    check(QStringLiteral("connect ") + address);
    // A failed connect also clears the connected state. connectedAddress changes only on success,
    // and staysConnected false simulates a link that drops at once.
    m_connected = connectSucceeds && staysConnected;
    if (connectSucceeds) {
        connectedAddress = address;
    }
    co_return connectSucceeds;
}

QCoro::Task<bool> FakeBluetoothSerialPort::isConnected()
{
    check(QStringLiteral("isConnected"));
    co_return m_connected;
}

QCoro::Task<bool> FakeBluetoothSerialPort::write(QByteArray bytes)
{
    // Only the byte count is recorded in calls. The bytes themselves go to written.
    check(QStringLiteral("write %1").arg(bytes.size()));
    // written accumulates across successful writes only.
    if (!m_connected || !writeSucceeds) {
        co_return false;
    }
    written.append(bytes);
    co_return true;
}

QCoro::Task<bool> FakeBluetoothSerialPort::disconnect()
{
    check(QStringLiteral("disconnect"));
    // Disconnect leaves connectedAddress as it was.
    m_connected = false;
    co_return true;
}

} // namespace pos
