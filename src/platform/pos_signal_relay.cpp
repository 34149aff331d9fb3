/*
 * Waits on the relay inside a coroutine, re-checking the condition after every firing until it
 * holds, the deadline runs out or the relay is destroyed.
 */
#include "platform/pos_signal_relay.h"

#include <QCoroSignal>
#include <QPointer>

#include <chrono>

namespace pos {

QCoro::Task<bool> PosSignalRelay::waitUntil(std::function<bool()> done, QDeadlineTimer deadline)
{
    QPointer<PosSignalRelay> self(this);
    while (!done()) {
        const qint64 remaining = deadline.remainingTime();
        if (remaining == 0 || !self) {
            co_return false;
        }
        const auto limit = remaining < 0 ? std::chrono::milliseconds(-1) : std::chrono::milliseconds(remaining);
        const auto fired = co_await qCoro(this, &PosSignalRelay::fired, limit);
        // A timeout yields no value; the condition gets one last look so a change that landed just
        // as time ran out still counts.
        if (!fired.has_value() || !self) {
            co_return self && done();
        }
    }
    co_return true;
}

} // namespace pos
