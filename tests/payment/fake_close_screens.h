#pragma once

#include "payment/classic_close_sequence.h"

#include "config/app_config.h"
#include "workspace/classic_workspace_state.h"

#include <QByteArray>
#include <QList>
#include <QTcpServer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace pos {

// A workspace of the session at a table with these articles on its ticket, as the server has them.
std::unique_ptr<ClassicWorkspaceState> workspaceAtTable(const GlobalData &session, const QString &table,
                                                        const QStringList &references);

// A network receipt printer on loopback that keeps every byte it is sent; configure() makes it the
// terminal's printer.
class CapturingPrinter : public QObject
{
public:
    CapturingPrinter();
    void configure(PrinterPaperSize paper);
    QByteArray paper;

private:
    QTcpServer m_server;
};

// Completes when the payment screen's series have arrived.
QCoro::Task<void> seriesLoaded(ClassicPaymentState &payment);

// What the operator does on one payment screen.
struct PaymentStep
{
    std::function<void()> meanwhile; // another terminal acts while the screen is open
    QString keys;                    // keypad keys; "v" chooses visa
    QString taxId;
    std::function<QCoro::Task<void>(ClassicPaymentState &)> more;
    std::optional<ClassicPaymentRequest> crafted; // handed to the close as it is
};

// "Parcial" on the payment screen: one unit of each line whose reference is listed is picked, the picker
// is accepted, then the keys are pressed on the keypad.
PaymentStep partialStep(const QStringList &references, const QString &keys);

// The screens of a close without a display: each payment screen is operated by the next step (then
// finished, or left when finishing is refused), documents and notices are recorded.
class FakeCloseScreens : public ClassicCloseScreens
{
public:
    QList<PaymentStep> steps;
    QStringList totals; // the payable total (as shown) of each payment screen opened
    QList<PosInvoice> documents;
    QStringList notices; // title | text

    QCoro::Task<std::optional<ClassicPaymentRequest>> pay(ClassicPaymentState *payment) override;
    QCoro::Task<void> showDocument(PosInvoice invoice, GlobalData session) override;
    void showNotice(const QString &title, const QString &text) override;
};

} // namespace pos
