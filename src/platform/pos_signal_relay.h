#pragma once

#include <QDeadlineTimer>
#include <QObject>

#include <QCoro/QCoroTask>

#include <functional>

namespace pos {

// Gathers several signals of a device into one, so a coroutine can wait for "something happened" and then
// look at the device's state, with one deadline for the whole wait.
class PosSignalRelay : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    void fire() { Q_EMIT fired(); }

    // Resumes whenever the relay fires until `done` holds (true) or the deadline passes (false).
    QCoro::Task<bool> waitUntil(std::function<bool()> done, QDeadlineTimer deadline);

Q_SIGNALS:
    void fired();
};

} // namespace pos
