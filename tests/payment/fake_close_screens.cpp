/*
 * Drives the terminal's close screens for tests without a display. workspaceAtTable builds a
 * restaurant workspace placed at a table and waits for the ticket to be read again after articles
 * are inserted. CapturingPrinter listens on a loopback port and appends every byte it receives to
 * paper. FakeCloseScreens answers each payment screen from its steps list in order and records
 * payable totals, shown documents and notices. Steps are indexed by how many totals have been
 * recorded, so the first screen uses steps[0], and a screen with no step gets a default
 * PaymentStep that presses nothing.
 */
#include "fake_close_screens.h"

#include "config/config_service.h"
#include "payment/pos_partial_close_screen_state.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTcpSocket>

#include <QCoro/QCoroTimer>

namespace pos {

std::unique_ptr<ClassicWorkspaceState> workspaceAtTable(const GlobalData &session, const QString &table,
                                                        const QStringList &references)
{
    auto workspace = std::make_unique<ClassicWorkspaceState>();
    workspace->setSession(session);
    workspace->setTerminal(PosTerminal::restaurante);
    // Both tasks are awaited synchronously, so the workspace is at the table before any article is
    // inserted.
    QCoro::waitFor(workspace->startTask());
    QCoro::waitFor(workspace->applyPositionTask(table));
    // The spy is connected before the inserts so that a refresh finishing while they run is not
    // missed.
    QSignalSpy refreshed(workspace.get(), &ClassicWorkspaceState::ticketRefreshFinished);
    for (const QString &reference : references) {
        workspace->insert(ClassicArticle{reference, {}, {}, std::nullopt});
    }
    // With no references nothing triggers a refresh, so the wait is skipped; a timeout only warns,
    // and the workspace is still returned.
    if (!references.isEmpty() && !refreshed.wait(20000)) {
        qWarning("the ticket was not read again after the taps");
    }
    return workspace;
}

CapturingPrinter::CapturingPrinter()
{
    // Port 0 lets the system pick a free port, which configure reads back with serverPort.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        QTcpSocket *socket = m_server.nextPendingConnection();
        // Each readyRead chunk is appended as it arrives, so paper holds the bytes of all
        // connections in arrival order.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { paper += socket->readAll(); });
    });
}

void CapturingPrinter::configure(PrinterPaperSize paperSize)
{
    // Starts from the saved configuration when one loads, otherwise from defaults, so only the
    // printer fields change.
    AppConfig config = ConfigService::load().value_or(AppConfig());
    config.printerType = PrinterType::ip;
    config.printerIp = QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort());
    config.printerPaperSize = paperSize;
    ConfigService::save(config);
}

QCoro::Task<void> seriesLoaded(ClassicPaymentState &payment)
{
    // Polls every 10 ms with no time limit, so a screen whose series never arrive keeps the test
    // waiting.
    while (payment.seriesLoading()) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    }
}

PaymentStep partialStep(const QStringList &references, const QString &keys)
{
    PaymentStep step;
    step.more = [references, keys](ClassicPaymentState &payment) -> QCoro::Task<void> {
        QPointer<PosPartialCloseScreenState> picker;
        // picker is set only if the signal fires during selectPartial; the connection is dropped
        // right after, and QPointer clears picker if that screen is destroyed.
        const QMetaObject::Connection shown =
            QObject::connect(&payment, &ClassicPaymentState::partialPickerRequested,
                             [&picker](PosPartialCloseScreenState *opened) { picker = opened; });
        payment.selectPartial();
        QObject::disconnect(shown);
        if (picker) {
            for (const QVariant &card : picker->lineCards()) {
                const QVariantMap line = card.toMap();
                // The reference is the first space-separated word of the card's detail; plus is
                // pressed once per matching card, which picks one unit.
                if (references.contains(line.value(QStringLiteral("detail")).toString().section(u' ', 0, 0))) {
                    picker->plus(line.value(QStringLiteral("key")).toString());
                }
            }
            picker->accept();
        }
        for (const QChar key : keys) {
            payment.press(QString(key));
        }
        co_return;
    };
    return step;
}

QCoro::Task<std::optional<ClassicPaymentRequest>> FakeCloseScreens::pay(ClassicPaymentState *payment)
{
    totals.append(payment->payableTotal().toText());
    // The total is recorded first, so totals.size() - 1 is this screen's index and the first
    // screen uses steps[0].
    const PaymentStep step = steps.value(totals.size() - 1);
    co_await seriesLoaded(*payment);
    if (step.meanwhile) {
        step.meanwhile();
    }
    // A crafted request skips the keypad and finishing and is returned as the screen's result.
    if (step.crafted) {
        co_return step.crafted;
    }
    if (!step.taxId.isEmpty()) {
        payment->taxIdEdited(step.taxId);
    }
    for (const QChar key : step.keys) {
        if (key == u'v') {
            payment->selectPayment(QStringLiteral("V"));
        } else {
            payment->press(QString(key));
        }
    }
    if (step.more) {
        QCoro::Task<void> more = step.more(*payment);
        co_await std::move(more);
    }
    const std::optional<ClassicPaymentRequest> request = co_await payment->finishTask();
    // When finishing is refused, the screen is left with back before its result is awaited.
    if (!request) {
        payment->back();
    }
    co_return co_await payment->result();
}

QCoro::Task<void> FakeCloseScreens::showDocument(PosInvoice invoice, GlobalData)
{
    documents.append(invoice);
    co_return;
}

void FakeCloseScreens::showNotice(const QString &title, const QString &text)
{
    notices.append(title + u'|' + text);
}

} // namespace pos
