// The preview's print action: the document goes to the configured printer with the second language chosen
// on the screen, and a failure comes back as the operator's message.

#include "config/config_service.h"
#include "preview/pos_invoice_preview_state.h"
#include "printing/thermal_printer_service.h"
#include "printing_samples.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace pos;

// Each test gets a fresh QPreviewPrint run with no saved configuration, so a printer saved here
// never leaks into another test.
class TestPreviewPrint : public QObject
{
    Q_OBJECT

private:
    // A configuration with one active API entry and a raw TCP printer at the given address and
    // paper. The preview state prints through what ConfigService has saved, so the test saves this
    // before printing.
    static AppConfig networkPrinter(const QString &address, PrinterPaperSize paper)
    {
        AppConfig config;
        config.server = QStringLiteral("localhost:8443");
        config.apiConfigurations = {ApiConfiguration{QStringLiteral("api_1"), QStringLiteral("POS"),
                                                     QStringLiteral("localhost:8443"), true}};
        config.activeApiId = QStringLiteral("api_1");
        config.printerType = PrinterType::ip;
        config.printerIp = address;
        config.printerPaperSize = paper;
        return config;
    }

private Q_SLOTS:
    // Clearing QSettings before each test matters for failureComesBackAsTheOperatorsMessage, which
    // expects nothing to be configured.
    void init() { QSettings().clear(); }

    void printsWithTheChosenLanguage_data()
    {
        QTest::addColumn<PrinterPaperSize>("paper");
        QTest::newRow("58") << PrinterPaperSize::mm58;
        QTest::newRow("80") << PrinterPaperSize::mm80;
    }

    void printsWithTheChosenLanguage()
    {
        QFETCH(PrinterPaperSize, paper);
        // A loopback server on a port the system picks plays the printer; every byte of its
        // connection is appended to received.
        QTcpServer printer;
        QVERIFY(printer.listen(QHostAddress::LocalHost, 0));
        QByteArray received;
        connect(&printer, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *socket = printer.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, this, [&received, socket] { received += socket->readAll(); });
        });
        ConfigService::save(networkPrinter(QStringLiteral("127.0.0.1:%1").arg(printer.serverPort()), paper));

        PosInvoicePreviewState state;
        state.setInvoice(samples::invoiceReceipt());
        state.setSecondaryLanguage(PosDocumentLanguage::esEs);
        QSignalSpy printed(&state, &PosInvoicePreviewState::printed);
        QSignalSpy failed(&state, &PosInvoicePreviewState::printFailed);
        state.printInvoice();
        // printing() is already true when printInvoice returns, so the print runs in the
        // background and the signals arrive later through the event loop.
        QVERIFY(state.printing());
        state.printInvoice(); // a second tap while printing does nothing
        QTRY_COMPARE(printed.size(), 1);
        QVERIFY(!state.printing());
        QCOMPARE(failed.size(), 0);
        // The bytes must be exactly the Spanish second-language receipt for the paper. This shows
        // the language set on the state, not a default, reaches the printer.
        QTRY_COMPARE(received, ThermalPrinterService::invoiceReceipt(samples::invoiceReceipt(),
                                                                     PosDocumentLanguage::esEs, paper));
    }

    void failureComesBackAsTheOperatorsMessage()
    {
        PosInvoicePreviewState state;
        state.setInvoice(samples::simplifiedInvoice());
        QSignalSpy printed(&state, &PosInvoicePreviewState::printed);
        QSignalSpy failed(&state, &PosInvoicePreviewState::printFailed);
        // Settings were cleared in init, so the print fails on the missing printer; the state
        // prefixes the service's message with "Falha ao imprimir: ".
        state.printInvoice();
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(failed.at(0).at(0).toString(),
                 QStringLiteral("Falha ao imprimir: Configure a impressora antes de imprimir."));
        QCOMPARE(printed.size(), 0);
        QVERIFY(!state.printing());
    }
};

QTEST_MAIN(TestPreviewPrint)
#include "tst_preview_print.moc"
