// Getting the bytes to the printer: the configuration, raw TCP printers (with a loopback printer), and
// Bluetooth printers through the scripted serial port.

#include "config/config_service.h"
#include "platform/bluetooth_serial_port.h"
#include "printing/pos_bluetooth_printer.h"
#include "printing/pos_network_printer.h"
#include "printing/thermal_printer_service.h"
#include "soap/pos_error.h"

#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <QCoroTask>

#include <algorithm>
#include <array>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace pos;
using namespace std::chrono_literals;

namespace {

// Runs the task to its end with QCoro::waitFor and returns the message of the PosError it threw,
// or nullopt when it finished. Other exception types are not caught here and leave the test. The
// task is moved into the inner coroutine, which captures failure by reference; that is sound
// because waitFor returns only after the coroutine has finished.
std::optional<QString> failureOf(QCoro::Task<void> task)
{
    std::optional<QString> failure;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (const PosError &error) {
            failure = error.message();
        }
    };
    QCoro::waitFor(run());
    return failure;
}

// A printer on a loopback port: keeps every byte of each connection, or misbehaves as told.
class LoopbackPrinter : public QObject
{
public:
    // print keeps every byte; closeAtOnce aborts each accepted socket straight away; neverRead
    // accepts but never reads, so the sender's buffers fill and its writes stall.
    enum class Behaviour { print, closeAtOnce, neverRead };

    explicit LoopbackPrinter(Behaviour behaviour = Behaviour::print)
        : m_behaviour(behaviour)
    {
        // Port 0 lets the system choose a free port, read back later by port() and address().
        QVERIFY(m_server.listen(QHostAddress::LocalHost, 0));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several queued sockets, so the loop drains
            // them until nextPendingConnection returns null.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // Every accepted socket is counted whatever the behaviour, so a test can check
                // that one write opened exactly one connection.
                ++connections;
                if (m_behaviour == Behaviour::closeAtOnce) {
                    // abort resets the connection instead of closing it gracefully, so a writer
                    // still sending meets the end of the connection mid-stream.
                    socket->abort();
                    socket->deleteLater();
                    continue;
                }
                if (m_behaviour == Behaviour::neverRead) {
                    // A one-byte read buffer keeps Qt from emptying the kernel's receive buffer,
                    // so TCP flow control stops the sender. Parenting the socket to the printer
                    // keeps it open until the printer is destroyed.
                    socket->setReadBufferSize(1);
                    socket->setParent(this);
                    continue;
                }
                // Bytes from all connections go into the one received array in the order they
                // arrive.
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { received += socket->readAll(); });
                // A socket is deleted once its peer disconnects; deleteLater runs from the event
                // loop after the signal returns.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }

    QByteArray received;
    int connections = 0;

private:
    QTcpServer m_server;
    Behaviour m_behaviour;
};

// A listening socket whose backlog is full: a connection attempt gets no answer at all.
class SilentPort
{
public:
    // A raw POSIX listener with backlog 0 from which nothing is ever accepted. Binding port 0 on
    // the loopback address has the system pick the port.
    SilentPort()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_listener, 0);
        // getsockname writes the chosen port back into address, which the fillers then connect to.
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        // Fill the queue of connections waiting to be accepted.
        for (int &filler : m_fillers) {
            // Non-blocking fillers make connect return at once even when the queue cannot take
            // them, instead of blocking the constructor. Those the queue admits complete; the rest
            // stay pending.
            filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(filler, reinterpret_cast<sockaddr *>(&address), sizeof address);
        }
    }
    // Closing the fillers and the listener releases the queued connections and the port at the end
    // of the test.
    ~SilentPort()
    {
        for (int filler : m_fillers) {
            ::close(filler);
        }
        ::close(m_listener);
    }

    quint16 port() const { return m_port; }

    // Waits until the queue is full: the system has completed a filler's connection (the others wait).
    bool waitUntilFull() const
    {
        // One pollfd per filler; the size comes from the array's type, so it follows m_fillers'
        // count of three.
        std::array<pollfd, std::tuple_size_v<decltype(m_fillers)>> polled{};
        for (std::size_t i = 0; i < polled.size(); ++i) {
            polled[i] = pollfd{m_fillers[i], POLLOUT, 0};
        }
        // Waits up to 5000 ms for any filler to become writable; a timeout (0) or an error (-1)
        // reports the queue as not full.
        if (::poll(polled.data(), polled.size(), 5000) <= 0) {
            return false;
        }
        // POLLOUT is also raised for a connect that failed, so a filler counts only when SO_ERROR
        // reads back 0. That means the system really completed it.
        return std::any_of(polled.cbegin(), polled.cend(), [](const pollfd &filler) {
            int error = -1;
            socklen_t length = sizeof error;
            return (filler.revents & POLLOUT)
                   && ::getsockopt(filler.fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        });
    }

private:
    // The -1 initial values let the destructor call close on every slot even if socket creation
    // failed; close(-1) just fails.
    int m_listener = -1;
    std::array<int, 3> m_fillers{-1, -1, -1};
    quint16 m_port = 0;
};

// A null ip or mac leaves that field at its default, while a non-null but blank string such as "
// " is stored as given. The configuration rows rely on that to store a blank address.
AppConfig printerConfig(PrinterType type, const QString &ip, const QString &mac, PrinterPaperSize paper)
{
    AppConfig config;
    config.server = QStringLiteral("localhost:8443");
    config.apiConfigurations = {ApiConfiguration{QStringLiteral("api_1"), QStringLiteral("POS"),
                                                 QStringLiteral("localhost:8443"), true}};
    config.activeApiId = QStringLiteral("api_1");
    config.printerType = type;
    config.printerPaperSize = paper;
    if (!ip.isNull()) {
        config.printerIp = ip;
    }
    if (!mac.isNull()) {
        config.bluetoothPrinterMac = mac;
    }
    return config;
}

} // namespace

class TestPrinterConnections : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QSettings().clear(); }

    void addresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("plain host") << "192.168.1.50" << "192.168.1.50" << 9100;
        QTest::newRow("blanks") << "  192.168.1.50  " << "192.168.1.50" << 9100;
        QTest::newRow("port") << "192.168.1.50:9101" << "192.168.1.50" << 9101;
        QTest::newRow("name") << "printer.local:9100" << "printer.local" << 9100;
        QTest::newRow("ipv6") << "[::1]:9102" << "::1" << 9102;
        QTest::newRow("highest port") << "10.0.0.1:65535" << "10.0.0.1" << 65535;
        QTest::newRow("port 0") << "192.168.1.50:0" << "" << 0;
        QTest::newRow("port 70000") << "192.168.1.50:70000" << "" << 0;
        QTest::newRow("path") << "192.168.1.50/print" << "" << 0;
        QTest::newRow("path after port") << "192.168.1.50:9100/x" << "" << 0;
        QTest::newRow("user") << "admin@192.168.1.50" << "" << 0;
        QTest::newRow("query") << "192.168.1.50?a=1" << "" << 0;
        QTest::newRow("fragment") << "192.168.1.50#x" << "" << 0;
        QTest::newRow("scheme") << "http://192.168.1.50" << "" << 0;
        QTest::newRow("empty port") << "192.168.1.50:" << "" << 0;
        QTest::newRow("letters as port") << "192.168.1.50:abc" << "" << 0;
        QTest::newRow("blank") << "   " << "" << 0;
        QTest::newRow("space inside") << "192.168 .1.50" << "" << 0;
    }

    void addresses()
    {
        QFETCH(QString, address);
        QFETCH(QString, host);
        QFETCH(int, port);
        const auto endpoint = PosNetworkPrinter::parseAddress(address);
        // An empty expected host marks a rejected address. Besides parseAddress returning nothing,
        // write must fail with invalidAddressMessage for the same text.
        if (host.isEmpty()) {
            QVERIFY2(!endpoint, qPrintable(address));
            QCOMPARE(failureOf(PosNetworkPrinter::write(address, "x")), PosNetworkPrinter::invalidAddressMessage());
        } else {
            QVERIFY2(endpoint, qPrintable(address));
            QCOMPARE(endpoint->host, host);
            QCOMPARE(int(endpoint->port), port);
        }
    }

    void networkPrinterGetsEveryByte()
    {
        LoopbackPrinter printer;
        // ESC @ with an explicit length, followed by 3000 NUL bytes, checks that the stream is
        // sent as raw bytes and not cut at the first zero.
        QByteArray bytes("\x1b@", 2);
        bytes.append(QByteArray(3000, '\0'));
        bytes.append("end\n");
        QCOMPARE(failureOf(PosNetworkPrinter::write(printer.address(), bytes)), std::nullopt);
        QTRY_COMPARE(printer.received, bytes);
        // The whole stream goes over one connection, with no reconnects.
        QCOMPARE(printer.connections, 1);
    }

    void printerThatClosesAtOnce()
    {
        LoopbackPrinter printer(LoopbackPrinter::Behaviour::closeAtOnce);
        // More than the socket buffers hold, so the early close is met while sending.
        const QByteArray bytes(32 * 1024 * 1024, 'x');
        // The third argument is the send timeout; 2000 ms leaves room for the abort to be noticed
        // while the 32 MiB are still being sent.
        const auto failure = failureOf(PosNetworkPrinter::write(printer.address(), bytes, 2000ms));
        QCOMPARE(failure, QStringLiteral("A ligação à impressora em %1 terminou antes de o talão ser enviado.")
                              .arg(printer.address()));
    }

    void printerThatNeverTakesTheBytes()
    {
        LoopbackPrinter printer(LoopbackPrinter::Behaviour::neverRead);
        // The reader never drains, so with 32 MiB the send cannot finish. The 300 ms timeout must
        // appear as "300 ms" in the message.
        const QByteArray bytes(32 * 1024 * 1024, 'x');
        const auto failure = failureOf(PosNetworkPrinter::write(printer.address(), bytes, 300ms));
        QCOMPARE(failure, QStringLiteral("A impressora em %1 não recebeu o talão em 300 ms. Verifique o papel e a "
                                         "ligação.")
                              .arg(printer.address()));
    }

    void printerThatNeverAnswers()
    {
        SilentPort port;
        // The queue must be full first; only then does the write's connection attempt go
        // unanswered and end on the 300 ms connect timeout instead of being accepted.
        QVERIFY(port.waitUntilFull());
        const QString address = QStringLiteral("127.0.0.1:%1").arg(port.port());
        const auto failure = failureOf(PosNetworkPrinter::write(address, "x", 300ms));
        QCOMPARE(failure, QStringLiteral("A impressora em %1 não respondeu em 300 ms. Verifique se está ligada e na "
                                         "mesma rede.")
                              .arg(address));
    }

    void refusedConnection()
    {
        // The probe's port is free once the probe is destroyed at the end of the block, so nothing
        // listens there and the connection is refused.
        quint16 freePort = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            freePort = probe.serverPort();
        }
        const auto failure = failureOf(PosNetworkPrinter::write(QStringLiteral("127.0.0.1:%1").arg(freePort), "x"));
        QVERIFY(failure);
        // Only the prefix is compared because the system's own reason follows inside the
        // parentheses.
        QVERIFY2(failure->startsWith(QStringLiteral("Não foi possível ligar à impressora em 127.0.0.1:%1 (")
                                         .arg(freePort)),
                 qPrintable(*failure));
    }

    // All three rows expect the same "configure" message: nothing stored, an IP address of blanks,
    // and a Bluetooth MAC of blanks.
    void configurationMessages_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<AppConfig>("config");
        QTest::addColumn<QString>("message");
        const QString configure = QStringLiteral("Configure a impressora antes de imprimir.");
        AppConfig incomplete = printerConfig(PrinterType::ip, QStringLiteral("10.0.0.9"), {}, PrinterPaperSize::mm58);
        incomplete.apiConfigurations.clear();
        incomplete.server.clear();
        QTest::newRow("nothing stored") << false << AppConfig{} << configure;
        QTest::newRow("no printer address")
            << true << printerConfig(PrinterType::ip, QStringLiteral("  "), {}, PrinterPaperSize::mm58) << configure;
        QTest::newRow("no printer mac")
            << true << printerConfig(PrinterType::bluetooth, {}, QStringLiteral(" "), PrinterPaperSize::mm58)
            << configure;
    }

    void configurationMessages()
    {
        QFETCH(bool, stored);
        QFETCH(AppConfig, config);
        QFETCH(QString, message);
        // Only rows marked stored save anything; "nothing stored" relies on init having cleared
        // the settings.
        if (stored) {
            ConfigService::save(config);
        }
        QCOMPARE(failureOf(ThermalPrinterService::printTextLines({QStringLiteral("x")})), message);
    }

    void printTextLinesThroughTheConfiguredNetworkPrinter_data()
    {
        QTest::addColumn<PrinterPaperSize>("paper");
        QTest::addColumn<int>("width");
        // configuredTextLineWidth gives 42 characters for 58 mm paper and 48 for 80 mm.
        QTest::newRow("58") << PrinterPaperSize::mm58 << 42;
        QTest::newRow("80") << PrinterPaperSize::mm80 << 48;
    }

    void printTextLinesThroughTheConfiguredNetworkPrinter()
    {
        QFETCH(PrinterPaperSize, paper);
        QFETCH(int, width);
        LoopbackPrinter printer;
        // The address is saved with blanks around it, so the printer is found only if the
        // configured IP is trimmed.
        ConfigService::save(printerConfig(PrinterType::ip, QStringLiteral(" %1 ").arg(printer.address()), {}, paper));
        QCOMPARE(ThermalPrinterService::configuredTextLineWidth(), width);
        const QStringList lines = {QStringLiteral("Vendas do dia"), QStringLiteral("Total 12,30")};
        QCOMPARE(failureOf(ThermalPrinterService::printTextLines(lines)), std::nullopt);
        // The bytes on the wire must equal textReceipt for the same lines and paper; QTRY waits
        // for them to arrive.
        QTRY_COMPARE(printer.received, ThermalPrinterService::textReceipt(lines, paper));
    }

    // Bluetooth, through the scripted port.

    void bluetoothMatchesTheAddress_data()
    {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QStringList>("paired");
        QTest::addColumn<QString>("used");
        // Paired devices come as "name#address". The configured MAC matches whatever its case or
        // separators, and connect receives the device's own spelling. The "Bar # 1" row shows that
        // a name may itself hold '#'.
        const QStringList paired = {QStringLiteral("Cozinha#11:22:33:44:55:66"),
                                    QStringLiteral("MTP-II#DC:0D:30:A1:B2:C3")};
        QTest::newRow("same spelling") << "DC:0D:30:A1:B2:C3" << paired << "DC:0D:30:A1:B2:C3";
        QTest::newRow("lower case with dashes") << "dc-0d-30-a1-b2-c3" << paired << "DC:0D:30:A1:B2:C3";
        QTest::newRow("no separators") << "dc0d30a1b2c3" << paired << "DC:0D:30:A1:B2:C3";
        QTest::newRow("device spells it in lower case")
            << "DC:0D:30:A1:B2:C3" << QStringList{QStringLiteral("Bar # 1#dc:0d:30:a1:b2:c3")} << "dc:0d:30:a1:b2:c3";
    }

    void bluetoothMatchesTheAddress()
    {
        QFETCH(QString, configured);
        QFETCH(QStringList, paired);
        QFETCH(QString, used);
        FakeBluetoothSerialPort port;
        port.paired = paired;
        PosBluetoothPrinter printer(port);
        // Zero waits keep the scripted runs immediate.
        printer.setWaits(0ms, 0ms);
        const QByteArray bytes("\x1b@receipt\n", 10);
        QCOMPARE(failureOf(printer.write(QStringLiteral("Balcao"), configured, bytes)), std::nullopt);
        QCOMPARE(port.written, bytes);
        // The exact conversation with the port, in order: both permission checks, the enabled
        // check, a disconnect before the paired list is read, connect with the device's spelling,
        // a connection check, one write of all 10 bytes, and a closing disconnect.
        QCOMPARE(port.calls, (QStringList{"isPermissionGranted", "isConnectPermissionGranted", "isEnabled",
                                          "disconnect", "pairedDevices", "connect " + used, "isConnected",
                                          "write 10", "disconnect"}));
    }

    void bluetoothFailures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        // Messages show the MAC as configured ("dc-0d-30-a1-b2-c3"). The paired list reads
        // "nenhum" when empty and otherwise "name (address)" entries joined by ", ".
        QTest::newRow("nothing paired")
            << "nothing paired"
            << "Impressora configurada (dc-0d-30-a1-b2-c3) nao encontrada nos dispositivos pareados. Pareados: nenhum.";
        QTest::newRow("other devices paired")
            << "other devices"
            << "Impressora configurada (dc-0d-30-a1-b2-c3) nao encontrada nos dispositivos pareados. Pareados: "
               "Cozinha (11:22:33:44:55:66), Auriculares (AA:BB:CC:DD:EE:FF).";
        QTest::newRow("permission refused")
            << "permission"
            << "Permissao Bluetooth nao autorizada. Autorize a permissao do app nas configuracoes do Android.";
        QTest::newRow("switched off") << "off" << "Bluetooth desligado. Ative o Bluetooth e tente novamente.";
        QTest::newRow("no connection")
            << "connect"
            << "Nao foi possivel conectar na impressora Balcao (dc-0d-30-a1-b2-c3). Verifique se ela esta ligada, "
               "pareada e sem outro app conectado.";
        QTest::newRow("link drops") << "inactive" << "A conexao Bluetooth nao ficou ativa apos conectar.";
        QTest::newRow("write fails") << "write" << "A conexao abriu, mas o envio dos bytes ESC/POS falhou.";
        QTest::newRow("no component") << "missing" << PosBluetoothPrinter::componentMissingMessage();
    }

    void bluetoothFailures()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        FakeBluetoothSerialPort port;
        port.paired = {QStringLiteral("Balcao#DC:0D:30:A1:B2:C3")};
        // Each fault changes one setting on a port whose script otherwise succeeds, so the message
        // comes from that step alone.
        if (fault == QLatin1String("nothing paired")) {
            port.paired.clear();
        } else if (fault == QLatin1String("other devices")) {
            port.paired = {QStringLiteral("Cozinha#11:22:33:44:55:66"), QStringLiteral("Auriculares#AA:BB:CC:DD:EE:FF")};
        } else if (fault == QLatin1String("permission")) {
            // Connect permission is missing, and requesting it does not grant it.
            port.connectPermissionGranted = false;
            port.grantOnRequest = false;
        } else if (fault == QLatin1String("off")) {
            port.enabled = false;
        } else if (fault == QLatin1String("connect")) {
            port.connectSucceeds = false;
        } else if (fault == QLatin1String("inactive")) {
            port.staysConnected = false;
        } else if (fault == QLatin1String("write")) {
            port.writeSucceeds = false;
        } else if (fault == QLatin1String("missing")) {
            port.componentMissing = true;
        }
        PosBluetoothPrinter printer(port);
        printer.setWaits(0ms, 0ms);
        QCOMPARE(failureOf(printer.write(QStringLiteral("Balcao"), QStringLiteral("dc-0d-30-a1-b2-c3"), "x")), message);
        // No bytes reach the port on any failure.
        QVERIFY(port.written.isEmpty());
        // Every failure ends with the connection closed (or nothing to close without the component).
        QCOMPARE(port.calls.constLast(), QStringLiteral("disconnect"));
    }

    void bluetoothPermissionGrantedOnRequest()
    {
        FakeBluetoothSerialPort port;
        port.paired = {QStringLiteral("Balcao#DC:0D:30:A1:B2:C3")};
        // Only the first permission check fails. The printer must request the connect and scan
        // permissions and check again before going on, as the first three calls show.
        port.permissionGranted = false;
        PosBluetoothPrinter printer(port);
        printer.setWaits(0ms, 0ms);
        QCOMPARE(failureOf(printer.write(QStringLiteral("Balcao"), QStringLiteral("DC:0D:30:A1:B2:C3"), "x")),
                 std::nullopt);
        QCOMPARE(port.calls.mid(0, 3),
                 (QStringList{"isPermissionGranted", "requestConnectAndScanPermissions", "isPermissionGranted"}));
        QCOMPARE(port.written, QByteArray("x"));
    }

    void printInvoiceThroughTheConfiguredBluetoothPrinter()
    {
        // The service finds the port through BluetoothSerialPort's shared instance; it is reset to
        // nullptr at the end so the fake does not outlive the test.
        auto port = std::make_shared<FakeBluetoothSerialPort>();
        port->paired = {QStringLiteral("MTP-II#DC:0D:30:A1:B2:C3")};
        BluetoothSerialPort::setInstance(port);
        AppConfig config = printerConfig(PrinterType::bluetooth, {}, QStringLiteral("dc:0d:30:a1:b2:c3"),
                                         PrinterPaperSize::mm80);
        // A name of blanks falls back to "Bluetooth" when the configuration is loaded.
        config.bluetoothPrinterName = QStringLiteral("  ");
        ConfigService::save(config);
        QCOMPARE(ThermalPrinterService::loadPrinterConfig().bluetoothName, QStringLiteral("Bluetooth"));
        QCOMPARE(failureOf(ThermalPrinterService::printTextLines({QStringLiteral("Fecho de caixa")})), std::nullopt);
        // The fake port records writes directly, so the bytes are complete when failureOf returns
        // and no QTRY is needed.
        QCOMPARE(port->written,
                 ThermalPrinterService::textReceipt({QStringLiteral("Fecho de caixa")}, PrinterPaperSize::mm80));
        BluetoothSerialPort::setInstance(nullptr);
    }
};

QTEST_MAIN(TestPrinterConnections)
#include "tst_printer_connections.moc"
