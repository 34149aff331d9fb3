/*
 * Drives one print job over a Bluetooth serial link. write() runs send() and turns every failure
 * into a PosError carrying the operator's text, closing the port before rethrowing. send() works
 * through a fixed order: permissions, adapter on, disconnect and pause, find the configured
 * address among the paired devices, connect, confirm the link, write, pause, disconnect. It throws
 * at the first step that fails. The two pauses come from setWaits and are skipped when zero or
 * negative; the port is held by reference, so it must outlive the printer.
 */
#include "printing/pos_bluetooth_printer.h"

#include "locale/pos_text.h"
#include "soap/pos_error.h"

#include <QCoroTimer>
#include <QStringList>

#include <optional>

namespace pos {

namespace {

struct PairedDevice
{
    QString name;
    QString address;
};

// "name#address"; the address is what follows the last "#".
PairedDevice parsePaired(const QString &entry)
{
    // The last "#" is the split point, so a name that itself contains "#" stays whole: "Caixa
    // #2#00:11:22:33:44:55" gives the name "Caixa #2". An entry with no "#" serves as both name
    // and address.
    const qsizetype split = entry.lastIndexOf(QLatin1Char('#'));
    if (split < 0) {
        return {entry.trimmed(), entry.trimmed()};
    }
    return {entry.left(split).trimmed(), entry.mid(split + 1).trimmed()};
}

} // namespace

PosBluetoothPrinter::PosBluetoothPrinter(BluetoothSerialPort &port)
    : m_port(port)
{}

void PosBluetoothPrinter::setWaits(std::chrono::milliseconds afterDisconnect, std::chrono::milliseconds beforeDisconnect)
{
    m_afterDisconnect = afterDisconnect;
    m_beforeDisconnect = beforeDisconnect;
}

QString PosBluetoothPrinter::comparableAddress(const QString &mac)
{
    // Example: " 00:11:aa-bb:CC:dd " becomes "0011AABBCCDD", so the configured MAC and a device's
    // listing match whatever separators or case each one uses.
    QString result = mac.trimmed().toUpper();
    result.remove(QLatin1Char(':'));
    result.remove(QLatin1Char('-'));
    return result;
}

QString PosBluetoothPrinter::componentMissingMessage()
{
    return QStringLiteral("O componente de impressao Bluetooth nao esta carregado neste sistema. Reinstale a "
                          "aplicacao.");
}

QCoro::Task<void> PosBluetoothPrinter::write(QString displayName, QString mac, QByteArray bytes)
{
    std::optional<QString> failure;
    try {
        co_await send(displayName, mac, bytes);
        // On success send() has already closed the port, so the disconnect below runs only after a
        // failure.
        co_return;
    } catch (const BluetoothComponentMissing &) {
        failure = componentMissingMessage();
    } catch (const PosError &error) {
        failure = error.message();
    }
    // Closing here leaves the port free for the next job even when send() stopped between connect
    // and its own final disconnect; the saved message is rethrown after the close.
    try {
        co_await m_port.disconnect();
    } catch (const BluetoothComponentMissing &) {
        // nothing to close without the component
    }
    throw PosError(*failure);
}

QCoro::Task<void> PosBluetoothPrinter::send(QString displayName, QString mac, QByteArray bytes)
{
    // 1. Permission.
    bool granted = co_await m_port.isPermissionGranted() && co_await m_port.isConnectPermissionGranted();
    // A missing permission triggers one request for connect and scan together; when the request is
    // refused, granted stays false and the job stops with the permission message.
    if (!granted) {
        if (co_await m_port.requestConnectAndScanPermissions()) {
            granted = co_await m_port.isPermissionGranted();
        }
    }
    if (!granted) {
        throw PosError(uiText("bluetoothPermissionDenied"));
    }
    // 2. Adapter on.
    if (!co_await m_port.isEnabled()) {
        throw PosError(uiText("bluetoothOff"));
    }
    // 3. A clean start.
    co_await m_port.disconnect();
    // The disconnect just above drops any link an earlier job left open, and this pause separates
    // that close from the new connect.
    if (m_afterDisconnect.count() > 0) {
        co_await QCoro::sleepFor(m_afterDisconnect);
    }
    // 4. The configured printer among the paired devices, by the device's own spelling of the address.
    const QStringList paired = co_await m_port.pairedDevices();
    const QString wanted = comparableAddress(mac);
    std::optional<QString> address;
    QStringList listed;
    for (const QString &entry : paired) {
        const PairedDevice device = parsePaired(entry);
        listed.append(device.name + QStringLiteral(" (") + device.address + QLatin1Char(')'));
        // The first match wins, and its address is kept in the device's own spelling for
        // connect(). An empty configured MAC never matches, so it ends in the not-paired message,
        // which lists every paired device as "name (address)".
        if (!address && !wanted.isEmpty() && comparableAddress(device.address) == wanted) {
            address = device.address;
        }
    }
    if (!address) {
        throw PosError(uiText("bluetoothPrinterNotPaired",
                              {{QStringLiteral("mac"), mac},
                               {QStringLiteral("paired"),
                                listed.isEmpty() ? uiText("bluetoothNonePaired") : listed.join(QStringLiteral(", "))}}));
    }
    // 5. and 6. Connect, and check the link stayed up.
    if (!co_await m_port.connect(*address)) {
        throw PosError(
            uiText("bluetoothConnectFailed", {{QStringLiteral("name"), displayName}, {QStringLiteral("mac"), mac}}));
    }
    // A separate check after connect() gives a link lost right after connecting its own message
    // instead of the write failure.
    if (!co_await m_port.isConnected()) {
        throw PosError(uiText("bluetoothLinkDropped"));
    }
    // 7. The bytes.
    if (!co_await m_port.write(bytes)) {
        throw PosError(uiText("bluetoothWriteFailed"));
    }
    // 8. Let the printer drain its buffer, then close.
    if (m_beforeDisconnect.count() > 0) {
        co_await QCoro::sleepFor(m_beforeDisconnect);
    }
    co_await m_port.disconnect();
}

} // namespace pos
