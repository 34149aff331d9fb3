#pragma once

#include <coroutine>
#include <memory>
#include <optional>
#include <vector>

namespace pos {

// A value that arrives later and that any number of coroutines may wait for. The first value set
// wins; waiting on a value already set does not suspend.
template<typename T> class PendingAnswer
{
public:
    PendingAnswer()
        : m_state(std::make_shared<State>())
    {}

    bool isSet() const { return m_state->value.has_value(); }

    void set(T value)
    {
        if (m_state->value) {
            return;
        }
        m_state->value = std::move(value);
        // Keep the state alive while the waiters run: one of them may drop the last copy of this object.
        const std::shared_ptr<State> state = m_state;
        std::vector<std::coroutine_handle<>> waiters;
        waiters.swap(state->waiters);
        for (std::coroutine_handle<> waiter : waiters) {
            waiter.resume();
        }
    }

    auto operator co_await() const
    {
        struct Awaiter
        {
            std::shared_ptr<State> state;
            bool await_ready() const noexcept { return state->value.has_value(); }
            void await_suspend(std::coroutine_handle<> waiter) { state->waiters.push_back(waiter); }
            T await_resume() const { return *state->value; }
        };
        return Awaiter{m_state};
    }

private:
    struct State
    {
        std::optional<T> value;
        std::vector<std::coroutine_handle<>> waiters;
    };
    std::shared_ptr<State> m_state;
};

} // namespace pos
