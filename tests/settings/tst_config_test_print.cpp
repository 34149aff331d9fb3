// The settings screen's test page, sent over a real socket to the virtual receipt printer
// (escpos-render --listen), and a printer that is not there reported in plain words.
#include "config/pos_settings.h"
#include "settings/config_screen_state.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

using namespace pos;

namespace {

// The path is built at compile time by joining the build-directory macro with the tool's relative
// path.
const QString kProgram = QStringLiteral(QUENDA_BINARY_DIR "/tools/escpos_render/escpos-render");

} // namespace

// Runs without a GUI. Each test builds its own ConfigScreenState with no QML, and the state sends
// the test page itself.
class TestConfigTestPrint : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The organization and application names decide where a default QSettings() reads and writes.
    // Clearing it keeps stored settings out of these tests.
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Quenda"));
        QCoreApplication::setApplicationName(QStringLiteral("quenda"));
        QSettings().clear();
    }

    // "--listen 0" lets the system choose a free port. "--paper 80" matches the mm80 paper size
    // set below. "--count 1" makes the tool exit after one receipt, which is what lets
    // waitForFinished succeed later.
    void testPageReachesTheVirtualPrinter()
    {
        QTemporaryDir folder;
        QProcess printer;
        printer.start(kProgram, {QStringLiteral("--listen"), QStringLiteral("0"), QStringLiteral("--paper"),
                                 QStringLiteral("80"), QStringLiteral("--output-dir"), folder.path(),
                                 QStringLiteral("--count"), QStringLiteral("1")});
        QVERIFY(printer.waitForStarted());
        // Up to 10 s for the tool's first line of output.
        QVERIFY(printer.waitForReadyRead(10000));
        const auto match = QRegularExpression(QStringLiteral("listening on (127\\.0\\.0\\.1:\\d+)"))
                               .match(QString::fromUtf8(printer.readLine()));
        QVERIFY(match.hasMatch());

        ConfigScreenState state;
        state.setPrinterType(QStringLiteral("ip"));
        state.setPaperSize(QStringLiteral("mm80"));
        state.setPrinterIp(match.captured(1));
        // Blocks, running the event loop, until the test print has succeeded or failed.
        QCoro::waitFor(state.testPrintTask());
        // On failure the state's own message is printed, which says why the page was not sent.
        QVERIFY2(state.testPrintOk(), qPrintable(state.testPrintText()));
        QCOMPARE(state.testPrintText(), QStringLiteral("Página de teste enviada para a impressora."));

        // The tool exits by itself after the one receipt requested with --count 1.
        QVERIFY(printer.waitForFinished(10000));
        // The tool numbers its output files, so the first receipt is receipt-001.
        QFile transcript(folder.filePath(QStringLiteral("receipt-001.txt")));
        QVERIFY(transcript.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(transcript.readAll());
        QVERIFY2(text.contains(QStringLiteral("TESTE DE IMPRESSÃO")), qPrintable(text));
        // The whole digit row must appear unbroken in the transcript.
        QVERIFY(text.contains(QStringLiteral("123456789012345678901234567890123456789012345678")));
        // The tool also renders the receipt as an image next to the text transcript.
        QVERIFY(QFile::exists(folder.filePath(QStringLiteral("receipt-001.png"))));
    }

    // Nobody listens at the address: the operator reads why, in words.
    void printerThatIsNotThere()
    {
        // Binds a loopback port and closes it at once, so a connection to that port right
        // afterwards is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        ConfigScreenState state;
        state.setPrinterType(QStringLiteral("ip"));
        state.setPrinterIp(QStringLiteral("127.0.0.1:%1").arg(port));
        QCoro::waitFor(state.testPrintTask());
        QVERIFY(!state.testPrintOk());
        // The prefix stops at the address, so neither the port number nor the socket error text
        // that follows is fixed by the test.
        QVERIFY2(state.testPrintText().startsWith(QStringLiteral("A página de teste não foi impressa: Não foi possível "
                                                                 "ligar à impressora em 127.0.0.1:")),
                 qPrintable(state.testPrintText()));
    }
};

// No window is needed, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestConfigTestPrint)
#include "tst_config_test_print.moc"
