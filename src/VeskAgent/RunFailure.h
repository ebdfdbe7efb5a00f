#pragma once

#include <QString>

#include <exception>
#include <optional>

namespace vesk::agent {

// How a run failed, as a value that may travel through events and across
// threads: the user-facing message and the original exception (an
// ai::LLMProviderError, an AgentError, a SessionStoreError...) for callers
// that need its type.
struct RunFailure
{
    QString message;
    std::exception_ptr exception;
    // The answer broke off before the provider ended it (the partial text
    // is all there is): a view marks it cut off.
    bool cutOff = false;
    // Sending the same message again may well work (a cut-off answer, a
    // network failure, a rate limit, a server error); a view offers a retry.
    bool retryable = false;
    // A stop by the user, not a failure.
    bool stopped = false;

    // Captures the exception being handled (call inside a catch block).
    [[nodiscard]] static RunFailure fromCurrentException();
    // The original exception as E, or none when it is of another type.
    template <class E>
    [[nodiscard]] std::optional<E> as() const
    {
        if (!exception)
            return std::nullopt;
        try {
            std::rethrow_exception(exception);
        } catch (const E &error) {
            return error;
        } catch (...) {
        }
        return std::nullopt;
    }
    [[noreturn]] void rethrow() const { std::rethrow_exception(exception); }
};

} // namespace vesk::agent
