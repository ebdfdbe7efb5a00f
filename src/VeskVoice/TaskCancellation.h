#pragma once

// Cancellation of a running coroutine, which QCoro tasks lack: the owner
// keeps a CancellationSource and hands its token to the work; cancel() sets
// the flag and runs the registered callbacks once, on the cancelling
// thread. A callback registered after the cancel runs at once.

#include "platform/core/Error.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace vesk::voice {

// Thrown by work that noticed its cancellation ("Cancelled").
class CancellationError final : public VeskError
{
public:
    CancellationError();
};

class CancellationToken final
{
public:
    CancellationToken() = default; // never cancelled

    [[nodiscard]] bool isCancelled() const;
    // Registers callback; the id removes it (0 when it already ran or the
    // token is the never-cancelled one).
    int onCancel(std::function<void()> callback) const;
    void remove(int id) const;
    // Throws CancellationError when cancelled.
    void throwIfCancelled() const;

private:
    friend class CancellationSource;
    struct State
    {
        std::mutex mutex;
        bool cancelled = false;
        int nextId = 1;
        std::map<int, std::function<void()>> callbacks;
    };
    explicit CancellationToken(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    std::shared_ptr<State> m_state;
};

class CancellationSource final
{
public:
    CancellationSource();
    [[nodiscard]] CancellationToken token() const { return CancellationToken(m_state); }
    [[nodiscard]] bool isCancelled() const { return token().isCancelled(); }
    void cancel() const;

private:
    std::shared_ptr<CancellationToken::State> m_state;
};

// Removes a registration when the scope ends.
class CancellationRegistration final
{
public:
    CancellationRegistration(const CancellationToken &token, std::function<void()> callback)
        : m_token(token), m_id(token.onCancel(std::move(callback)))
    {
    }
    ~CancellationRegistration() { m_token.remove(m_id); }
    CancellationRegistration(const CancellationRegistration &) = delete;
    CancellationRegistration &operator=(const CancellationRegistration &) = delete;

private:
    CancellationToken m_token;
    int m_id;
};

} // namespace vesk::voice
