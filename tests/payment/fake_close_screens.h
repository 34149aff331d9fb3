#pragma once

#include "payment/classic_close_sequence.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace pos {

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
