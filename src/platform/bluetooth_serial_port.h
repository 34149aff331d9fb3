#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <stdexcept>

namespace pos {

// Thrown by every operation when the platform has no Bluetooth component to print with.
class BluetoothComponentMissing : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Serial printing to a paired Bluetooth printer. Each operation answers false (or an empty list) when the
// platform reports an error; a platform without the component throws BluetoothComponentMissing instead.
class BluetoothSerialPort
{
public:
    virtual ~BluetoothSerialPort() = default;

    // The component's own permission to use Bluetooth.
    virtual QCoro::Task<bool> isPermissionGranted() = 0;
    // The system's permission to connect to Bluetooth devices.
    virtual QCoro::Task<bool> isConnectPermissionGranted() = 0;
    // Asks for the connect and scan permissions; true when both are granted.
    virtual QCoro::Task<bool> requestConnectAndScanPermissions() = 0;
    virtual QCoro::Task<bool> isEnabled() = 0;
    // Each paired device as its name, "#" and its address.
    virtual QCoro::Task<QStringList> pairedDevices() = 0;
    virtual QCoro::Task<bool> connect(QString address) = 0;
    virtual QCoro::Task<bool> isConnected() = 0;
    virtual QCoro::Task<bool> write(QByteArray bytes) = 0;
    virtual QCoro::Task<bool> disconnect() = 0;

    // The port the program prints with (BlueZ unless replaced, e.g. by tests).
    static BluetoothSerialPort &instance();
    static void setInstance(std::shared_ptr<BluetoothSerialPort> port);
};

// BlueZ on the system D-Bus for the adapter state and the paired devices, and an RFCOMM socket to the
// printer's serial port service for the bytes. Desktop systems have no run-time permission for
// Bluetooth, so both permission questions answer true.
class BluezBluetoothSerialPort : public BluetoothSerialPort
{
public:
    BluezBluetoothSerialPort();
    ~BluezBluetoothSerialPort() override;

    QCoro::Task<bool> isPermissionGranted() override;
    QCoro::Task<bool> isConnectPermissionGranted() override;
    QCoro::Task<bool> requestConnectAndScanPermissions() override;
    QCoro::Task<bool> isEnabled() override;
    QCoro::Task<QStringList> pairedDevices() override;
    QCoro::Task<bool> connect(QString address) override;
    QCoro::Task<bool> isConnected() override;
    QCoro::Task<bool> write(QByteArray bytes) override;
    QCoro::Task<bool> disconnect() override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// A scripted port for tests: its answers are set beforehand and every call is recorded.
class FakeBluetoothSerialPort : public BluetoothSerialPort
{
public:
    bool componentMissing = false;
    bool permissionGranted = true;
    bool connectPermissionGranted = true;
    bool grantOnRequest = true;
    bool enabled = true;
    QStringList paired;
    bool connectSucceeds = true;
    bool staysConnected = true;
    bool writeSucceeds = true;

    // Every operation in the order it was called ("connect AA:BB:...", "write 42", ...).
    QStringList calls;
    QByteArray written;
    QString connectedAddress;

    QCoro::Task<bool> isPermissionGranted() override;
    QCoro::Task<bool> isConnectPermissionGranted() override;
    QCoro::Task<bool> requestConnectAndScanPermissions() override;
    QCoro::Task<bool> isEnabled() override;
    QCoro::Task<QStringList> pairedDevices() override;
    QCoro::Task<bool> connect(QString address) override;
    QCoro::Task<bool> isConnected() override;
    QCoro::Task<bool> write(QByteArray bytes) override;
    QCoro::Task<bool> disconnect() override;

private:
    void check(const QString &call);
    bool m_connected = false;
};

} // namespace pos
