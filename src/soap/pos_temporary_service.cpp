#include "pos_temporary_service.h"

namespace pos {

QCoro::Task<std::optional<QString>> PosTemporaryService::postWithSingleRetry(QString envelope, Post post)
{
    std::optional<QString> first = co_await post(envelope);
    if (first) {
        co_return first;
    }
    co_return co_await post(envelope);
}

} // namespace pos
