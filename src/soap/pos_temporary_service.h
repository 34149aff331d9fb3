#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace pos {

class PosTemporaryService
{
public:
    using Post = std::function<QCoro::Task<std::optional<QString>>(QString envelope)>;

    // Runs post(envelope); when that gives nothing, runs it once more with the very same envelope
    // (and so the same request id, which lets the back office answer a repeat only once) and returns
    // the second result as it is. Errors thrown by post propagate.
    static QCoro::Task<std::optional<QString>> postWithSingleRetry(QString envelope, Post post);
};

} // namespace pos
