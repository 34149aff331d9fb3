#pragma once

#include "workspace/classic_article.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <deque>
#include <functional>
#include <memory>

namespace pos {

// One line mutation waiting for the server, fixed at the moment of the tap.
struct ClassicPendingMutation
{
    ClassicArticle article; // only the reference is sent
    QString table;          // the active position at the tap
    QString command;        // "I" insert, "E" remove
    int quantity = 1;
    QString price = QStringLiteral("0");
    QString discount = QStringLiteral("0");
    QString entryPosition; // "-1" on card terminals, "00" otherwise
    QString insertVersion; // "2.0" on card terminals, "1.0" otherwise
    bool entryOnly = false;
};

// Sends line mutations strictly one after another, in the order they were queued. A failed
// mutation never blocks the ones after it: the sender reports its own failures and the queue goes
// on; only a sender that lets PosSessionExpiredException through ends the mutations still waiting. The queue lives as long as something is still to be sent, even when its owner is gone, so
// mutations already queued run to their end.
class ClassicMutationQueue : public QObject, public std::enable_shared_from_this<ClassicMutationQueue>
{
    Q_OBJECT

public:
    using Sender = std::function<QCoro::Task<void>(ClassicPendingMutation)>;

    static std::shared_ptr<ClassicMutationQueue> create(Sender sender);

    void enqueue(ClassicPendingMutation mutation);
    // Mutations queued and not yet finished (the one being sent included).
    int pending() const noexcept { return m_pending; }
    // Completes when every mutation queued before the call has finished (taps queued meanwhile are
    // not waited for).
    QCoro::Task<void> waitForTail();
    // While held, nothing new is sent (the mutation already in flight finishes). Holds nest.
    void hold();
    void release();

signals:
    void pendingChanged(int pending);
    // A mutation has finished; emitted after pendingChanged.
    void mutationFinished();
    // The last pending mutation has finished.
    void drained();

private:
    explicit ClassicMutationQueue(Sender sender);
    void startWorking();
    static QCoro::Task<void> work(std::shared_ptr<ClassicMutationQueue> self);

    Sender m_sender;
    std::deque<ClassicPendingMutation> m_waiting;
    int m_pending = 0;
    quint64 m_queued = 0;
    quint64 m_finished = 0;
    int m_holds = 0;
    bool m_working = false;
};

} // namespace pos
