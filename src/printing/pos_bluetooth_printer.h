#pragma once

#include "platform/bluetooth_serial_port.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>

namespace pos {

// Sends a receipt to a paired Bluetooth printer through the platform's serial port, from a clean state:
// any earlier connection is closed first, and the connection is closed again after the printer has had
// time to take the bytes. Every failure carries the operator's message.
class PosBluetoothPrinter
{
public:
    explicit PosBluetoothPrinter(BluetoothSerialPort &port);

    // Pauses after closing an earlier connection and before closing this one (the printer drains its
    // buffer meanwhile). Tests shorten them.
    void setWaits(std::chrono::milliseconds afterDisconnect, std::chrono::milliseconds beforeDisconnect);

    // Throws PosError.
    QCoro::Task<void> write(QString displayName, QString mac, QByteArray bytes);

    // Addresses compared without ":" and "-", in upper case.
    static QString comparableAddress(const QString &mac);
    static QString componentMissingMessage();

private:
    QCoro::Task<void> send(QString displayName, QString mac, QByteArray bytes);

    BluetoothSerialPort &m_port;
    std::chrono::milliseconds m_afterDisconnect{500};
    std::chrono::milliseconds m_beforeDisconnect{1200};
};

} // namespace pos
