/*
 * Sends a byte stream to a printer over plain TCP from a coroutine. parseAddress turns the
 * configured text into host and port. write connects, sends, waits for the send buffer to drain
 * and closes, each step under the same time limit. All socket signals go to one PosSignalRelay,
 * whose waitUntil resumes when its condition holds or the deadline passes. Each failure aborts the
 * socket and throws PosError naming the address and either the limit or the socket's reason.
 */
#include "printing/pos_network_printer.h"

#include "locale/pos_text.h"
#include "platform/pos_signal_relay.h"
#include "soap/pos_error.h"

#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QUrl>

namespace pos {

std::optional<PosNetworkPrinter::Endpoint> PosNetworkPrinter::parseAddress(const QString &address)
{
    const QString trimmed = address.trimmed();
    // A bare trailing colon, as in "printer:", names no port and is refused rather than taken as
    // the default port.
    if (trimmed.isEmpty() || trimmed.endsWith(QLatin1Char(':'))) {
        return std::nullopt;
    }
    // The scheme prefix lets QUrl parse host, port and bracketed IPv6 forms. Any user info, path,
    // query or fragment means the text was more than host and port.
    const QUrl url(QStringLiteral("tcp://") + trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || !url.path().isEmpty() ||
        url.hasQuery() || url.hasFragment()) {
        return std::nullopt;
    }
    // port() is -1 when absent, which maps to kDefaultPort; 0 and values above 65535 are refused.
    // For example, "printer" gives port 9100, "printer:9101" gives 9101, and "printer:0" gives
    // nothing.
    const int port = url.port();
    if (port == 0 || port > 65535) {
        return std::nullopt;
    }
    return Endpoint{url.host(), port < 0 ? kDefaultPort : static_cast<quint16>(port)};
}

QString PosNetworkPrinter::invalidAddressMessage()
{
    return uiText("printerAddressInvalid");
}

QCoro::Task<void> PosNetworkPrinter::write(QString address, QByteArray bytes, std::chrono::milliseconds stepLimit)
{
    const auto endpoint = parseAddress(address);
    if (!endpoint) {
        throw PosError(invalidAddressMessage());
    }
    // Hosts containing ':' are IPv6 and are bracketed in messages, so the port stays readable.
    const QString where = endpoint->host.contains(QLatin1Char(':'))
                              ? QStringLiteral("[%1]:%2").arg(endpoint->host).arg(endpoint->port)
                              : QStringLiteral("%1:%2").arg(endpoint->host).arg(endpoint->port);
    // The limit is shown in whole seconds when at least one second, else in milliseconds. For
    // example, 8000 ms gives "8 s", 1500 ms gives "1 s" and 500 ms gives "500 ms".
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(stepLimit).count();
    const QString limitText = seconds > 0 ? QStringLiteral("%1 s").arg(seconds)
                                          : QStringLiteral("%1 ms").arg(stepLimit.count());

    QTcpSocket socket;
    PosSignalRelay relay;
    // Set by any socket error or a disconnect, so the send wait below ends early when the printer
    // drops the connection.
    bool remoteClosed = false;
    // Each signal that can change a waited-for condition fires the relay, so waitUntil re-checks
    // its predicate.
    QObject::connect(&socket, &QTcpSocket::stateChanged, &relay, &PosSignalRelay::fire);
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &relay, [&](QAbstractSocket::SocketError) {
        remoteClosed = true;
        relay.fire();
    });
    QObject::connect(&socket, &QTcpSocket::bytesWritten, &relay, &PosSignalRelay::fire);
    QObject::connect(&socket, &QTcpSocket::disconnected, &relay, [&] {
        remoteClosed = true;
        relay.fire();
    });
    // Printers have nothing to say; whatever arrives is read and dropped so that it cannot fill a buffer.
    QObject::connect(&socket, &QTcpSocket::readyRead, &relay, [&socket] { socket.readAll(); });

    socket.connectToHost(endpoint->host, endpoint->port);
    // The wait ends when the connection either succeeds or fails; settled is false only when the
    // deadline passed first.
    const bool settled = co_await relay.waitUntil(
        [&socket] {
            return socket.state() == QAbstractSocket::ConnectedState ||
                   socket.state() == QAbstractSocket::UnconnectedState;
        },
        QDeadlineTimer(stepLimit));
    // The reason is read before abort(). An expired wait reports the limit; a settled failure
    // reports the socket's own reason.
    if (socket.state() != QAbstractSocket::ConnectedState) {
        const QString reason = socket.errorString();
        socket.abort();
        if (!settled) {
            throw PosError(
                uiText("printerNoAnswer", {{QStringLiteral("where"), where}, {QStringLiteral("limit"), limitText}}));
        }
        throw PosError(
            uiText("printerConnectFailed", {{QStringLiteral("where"), where}, {QStringLiteral("reason"), reason}}));
    }
    // Cleared after connecting, so an error raised while connecting does not count as the printer
    // closing during the send.
    remoteClosed = false;

    // A short count from write() means the bytes could not all be queued, and the attempt ends at
    // once.
    if (socket.write(bytes) != bytes.size()) {
        socket.abort();
        throw PosError(uiText("printerConnectionEnded", {{QStringLiteral("where"), where}}));
    }
    // Waits until the send buffer is empty or the peer has closed.
    const bool flushed = co_await relay.waitUntil(
        [&] { return remoteClosed || socket.bytesToWrite() == 0; }, QDeadlineTimer(stepLimit));
    // A closed connection is reported ahead of a timeout, since data may not have reached the
    // printer.
    if (remoteClosed || socket.state() != QAbstractSocket::ConnectedState) {
        socket.abort();
        throw PosError(uiText("printerConnectionEnded", {{QStringLiteral("where"), where}}));
    }
    if (!flushed) {
        socket.abort();
        throw PosError(
            uiText("printerNotReceived", {{QStringLiteral("where"), where}, {QStringLiteral("limit"), limitText}}));
    }

    // Closes gracefully and waits for the unconnected state. abort() follows in every case,
    // releasing the socket even after a timed-out close.
    socket.disconnectFromHost();
    const bool closed = co_await relay.waitUntil(
        [&socket] { return socket.state() == QAbstractSocket::UnconnectedState; }, QDeadlineTimer(stepLimit));
    socket.abort();
    if (!closed) {
        throw PosError(
            uiText("printerNotClosed", {{QStringLiteral("where"), where}, {QStringLiteral("limit"), limitText}}));
    }
}

} // namespace pos
