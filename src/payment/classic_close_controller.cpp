/*
 * Adapts ClassicCloseSequence to QML. The controller owns one sequence per workspace, refuses a
 * second close while one runs, and answers the sequence's screen requests by emitting signals. For
 * the preview it holds a PendingAnswer that previewClosed or destruction completes. pay and
 * showDocument return at once when no one listens to their signal, so a close can go on without
 * screens.
 */
#include "payment/classic_close_controller.h"

#include <QCoreApplication>
#include <QMetaMethod>

namespace pos {

ClassicCloseController::ClassicCloseController(QObject *parent)
    : QObject(parent)
{}

ClassicCloseController::~ClassicCloseController()
{
    // The sequence goes first, so that a close waiting for the preview ends without touching it.
    m_sequence.reset();
    if (m_preview) {
        resume(*m_preview);
    }
}

void ClassicCloseController::resume(PendingAnswer<bool> preview)
{
    // Cleared before completing, so a second previewClosed, or the destructor, never completes the
    // same answer twice.
    m_preview.reset();
    // Later, from the event loop: the screen's own handler (or this object's destruction) ends first.
    // The close checks what still exists when it goes on.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [preview]() mutable { preview.set(true); }, Qt::QueuedConnection);
}

void ClassicCloseController::setWorkspace(ClassicWorkspaceState *workspace)
{
    // The workspace is kept while a close runs: replacing the sequence would destroy it under its
    // own running coroutine.
    if (m_workspace == workspace || m_running) {
        return;
    }
    m_workspace = workspace;
    m_sequence.reset();
    if (workspace) {
        // The new sequence is created with this controller as its screens, so its pay,
        // showDocument and showNotice calls reach the signals below.
        m_sequence = std::make_unique<ClassicCloseSequence>(workspace, this);
        connect(m_sequence.get(), &ClassicCloseSequence::documentIssued, this,
                [this](const PosInvoice &invoice) { emit documentIssued(QVariant::fromValue(invoice)); });
    }
    emit workspaceChanged();
}

void ClassicCloseController::close()
{
    run(false);
}

void ClassicCloseController::quickClose()
{
    run(true);
}

QCoro::Task<void> ClassicCloseController::run(bool quick)
{
    if (!m_sequence || m_running) {
        co_return;
    }
    // The guard lets run() end without touching members when the controller is destroyed while the
    // close is awaited.
    QPointer<ClassicCloseController> self(this);
    setRunning(true);
    co_await m_sequence->close(quick);
    if (self) {
        setRunning(false);
    }
}

void ClassicCloseController::setRunning(bool running)
{
    if (m_running != running) {
        m_running = running;
        emit runningChanged();
    }
}

void ClassicCloseController::previewClosed()
{
    if (m_preview) {
        resume(*m_preview);
    }
}

QCoro::Task<std::optional<ClassicPaymentRequest>> ClassicCloseController::pay(ClassicPaymentState *payment)
{
    // With no connected handler no screen could ever give a result, so the payment counts as
    // abandoned (nullopt).
    if (!isSignalConnected(QMetaMethod::fromSignal(&ClassicCloseController::paymentRequested))) {
        co_return std::nullopt;
    }
    emit paymentRequested(payment);
    co_return co_await payment->result();
}

QCoro::Task<void> ClassicCloseController::showDocument(PosInvoice invoice, GlobalData session)
{
    if (!isSignalConnected(QMetaMethod::fromSignal(&ClassicCloseController::previewRequested))) {
        co_return;
    }
    // Stored before emitting, so a handler that calls previewClosed at once already finds it;
    // resume still completes it only later from the event loop.
    const PendingAnswer<bool> closed;
    m_preview = closed;
    emit previewRequested(QVariant::fromValue(invoice), QVariant::fromValue(session));
    co_await closed;
}

void ClassicCloseController::showNotice(const QString &title, const QString &text)
{
    emit noticeRequested(title, text);
}

void ClassicCloseController::applyCustomerVat(const QString &taxNumber)
{
    if (!m_sequence) {
        return;
    }
    m_sequence->applyCustomerVat(taxNumber);
}

void ClassicCloseController::applyCustomer(const QString &entity, const QString &name, const QString &vat,
                                           const QString &email)
{
    if (!m_sequence) {
        return;
    }
    // The chosen customer is passed along with its tax number, so the sequence does not search for
    // the customer by that number again.
    m_sequence->applyCustomerVat(vat, ClassicTicketCustomer{entity, name, vat, email});
}

QString ClassicCloseController::taxNumberProblem(const QString &taxNumber) const
{
    if (!m_workspace) {
        return {};
    }
    // With no workspace every number is accepted ("").
    return ClassicCloseSequence::taxNumberProblem(m_workspace->session(), taxNumber);
}

} // namespace pos
