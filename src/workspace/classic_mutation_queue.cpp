/*
 * Runs queued line mutations one at a time through the sender. The work coroutine holds a
 * shared_ptr to the queue, so the queue outlives its owner while work remains. enqueue adds to
 * m_waiting and starts a worker unless one is running or a hold is in place; hold and release
 * pause and resume sending between mutations. m_queued and m_finished are running totals that let
 * waitForTail wait for a fixed point in the queue, and m_pending counts what is not yet finished.
 */
#include "workspace/classic_mutation_queue.h"

#include "soap/pos_error.h"

#include <QCoro/QCoroSignal>

#include <algorithm>

namespace pos {

ClassicMutationQueue::ClassicMutationQueue(Sender sender)
    : m_sender(std::move(sender))
{}

std::shared_ptr<ClassicMutationQueue> ClassicMutationQueue::create(Sender sender)
{
    // Construction goes only through create, because shared_from_this requires the object to be
    // owned by a shared_ptr.
    return std::shared_ptr<ClassicMutationQueue>(new ClassicMutationQueue(std::move(sender)));
}

void ClassicMutationQueue::enqueue(ClassicPendingMutation mutation)
{
    m_waiting.push_back(std::move(mutation));
    ++m_queued;
    ++m_pending;
    emit pendingChanged(m_pending);
    startWorking();
}

void ClassicMutationQueue::startWorking()
{
    // m_working keeps a single worker; mutations queued while it awaits are picked up by its loop.
    if (!m_working && m_holds == 0 && !m_waiting.empty()) {
        m_working = true;
        work(shared_from_this());
    }
}

QCoro::Task<void> ClassicMutationQueue::work(std::shared_ptr<ClassicMutationQueue> self)
{
    // The hold is checked before each mutation, so a hold taken during a send stops the loop after
    // that send.
    while (!self->m_waiting.empty() && self->m_holds == 0) {
        ClassicPendingMutation mutation = std::move(self->m_waiting.front());
        self->m_waiting.pop_front();
        bool sessionExpired = false;
        try {
            co_await self->m_sender(std::move(mutation));
        } catch (const PosSessionExpiredException &) {
            sessionExpired = true;
        } catch (...) {
            // The sender reports its failures; whatever escapes it must not stop the queue.
        }
        ++self->m_finished;
        if (self->m_pending > 0) {
            --self->m_pending;
        }
        if (sessionExpired) {
            // Nothing waiting can be booked under an expired session, and each try would warn the
            // operator again: the taps still waiting are dropped, and the operator signs in again.
            const auto dropped = qsizetype(self->m_waiting.size());
            self->m_waiting.clear();
            // Dropped mutations count as finished, so waitForTail targets covering them are still
            // reached.
            self->m_finished += quint64(dropped);
            self->m_pending = std::max(0, self->m_pending - int(dropped));
        }
        emit self->pendingChanged(self->m_pending);
        emit self->mutationFinished();
        if (self->m_pending == 0) {
            emit self->drained();
        }
    }
    self->m_working = false;
}

QCoro::Task<void> ClassicMutationQueue::waitForTail()
{
    const std::shared_ptr<ClassicMutationQueue> self = shared_from_this();
    // The target is fixed at the call, so later enqueues do not extend the wait.
    const quint64 target = m_queued;
    while (self->m_finished < target) {
        co_await qCoro(self.get(), &ClassicMutationQueue::mutationFinished);
    }
}

void ClassicMutationQueue::hold()
{
    ++m_holds;
}

void ClassicMutationQueue::release()
{
    // Only the last release restarts the worker; releasing with no hold does nothing.
    if (m_holds > 0 && --m_holds == 0) {
        startWorking();
    }
}

} // namespace pos
