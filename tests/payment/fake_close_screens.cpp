#include "fake_close_screens.h"

#include <QCoro/QCoroTimer>

namespace pos {

QCoro::Task<void> seriesLoaded(ClassicPaymentState &payment)
{
    while (payment.seriesLoading()) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    }
}

QCoro::Task<std::optional<ClassicPaymentRequest>> FakeCloseScreens::pay(ClassicPaymentState *payment)
{
    totals.append(payment->payableTotal().toText());
    const PaymentStep step = steps.value(totals.size() - 1);
    co_await seriesLoaded(*payment);
    if (step.meanwhile) {
        step.meanwhile();
    }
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
