#pragma once

#include "payment/classic_close_sequence.h"

#include <QObject>
#include <QVariant>
#include <QtQmlIntegration>

#include <memory>

namespace pos {

// The close as the sales screen uses it. close() ("Fechar") and quickClose() ("Quick") start the
// sequence on the workspace's active position; the screens it needs are asked for with signals:
// - paymentRequested(payment): push ClassicPaymentScreen with { paymentState: payment }; the screen
//   closes itself when the operator finishes or goes back;
// - previewRequested(invoice, session): push PosInvoicePreviewScreen with { invoice, session } and
//   call previewClosed() once it is gone (the close waits for it; without a handler it does not);
// - noticeRequested(title, text): a notice dialog.
// documentIssued(invoice) tells of every document issued, before it is shown. ClassicCloseFlow (QML)
// does all of this on a StackView.
class ClassicCloseController : public QObject, public ClassicCloseScreens
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pos::ClassicWorkspaceState *workspace READ workspace WRITE setWorkspace NOTIFY workspaceChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)

public:
    explicit ClassicCloseController(QObject *parent = nullptr);
    ~ClassicCloseController() override;

    ClassicWorkspaceState *workspace() const { return m_workspace; }
    void setWorkspace(ClassicWorkspaceState *workspace);
    bool running() const { return m_running; }
    ClassicCloseSequence *sequence() const { return m_sequence.get(); }

    Q_INVOKABLE void close();
    Q_INVOKABLE void quickClose();
    Q_INVOKABLE void previewClosed();
    // The tax number typed in the sales screen's customer box.
    Q_INVOKABLE void applyCustomerVat(const QString &taxNumber);
    // A customer chosen in the customer search: on the ticket by its tax number, as if typed, with the
    // code, name and e-mail the search gave.
    Q_INVOKABLE void applyCustomer(const QString &entity, const QString &name, const QString &vat,
                                   const QString &email);
    // What is wrong with a number typed in the customer box ("" when it may be applied), so that the
    // box can stay open with what was typed.
    Q_INVOKABLE QString taxNumberProblem(const QString &taxNumber) const;

    // The screens, through the signals below.
    QCoro::Task<std::optional<ClassicPaymentRequest>> pay(ClassicPaymentState *payment) override;
    QCoro::Task<void> showDocument(PosInvoice invoice, GlobalData session) override;
    void showNotice(const QString &title, const QString &text) override;

signals:
    void workspaceChanged();
    void runningChanged();
    void paymentRequested(pos::ClassicPaymentState *payment);
    void previewRequested(const QVariant &invoice, const QVariant &session);
    void documentIssued(const QVariant &invoice);
    void noticeRequested(const QString &title, const QString &text);

private:
    QCoro::Task<void> run(bool quick);
    void setRunning(bool running);
    void resume(PendingAnswer<bool> preview);

    QPointer<ClassicWorkspaceState> m_workspace;
    std::unique_ptr<ClassicCloseSequence> m_sequence;
    std::optional<PendingAnswer<bool>> m_preview;
    bool m_running = false;
};

} // namespace pos
