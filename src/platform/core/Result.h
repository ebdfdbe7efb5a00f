#pragma once

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace vesk {

// A value or an area error, for results that cross a thread, a signal or a
// queued call (exceptions never do). E is the area's error class.
template <class T, class E>
class [[nodiscard]] Result
{
public:
    Result(T value) : m_v(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : m_v(std::in_place_index<1>, std::move(error)) {}

    [[nodiscard]] bool ok() const { return m_v.index() == 0; }
    explicit operator bool() const { return ok(); }

    [[nodiscard]] const T &value() const & { return std::get<0>(m_v); }
    [[nodiscard]] T &value() & { return std::get<0>(m_v); }
    [[nodiscard]] T &&value() && { return std::get<0>(std::move(m_v)); }
    [[nodiscard]] const E &error() const { return std::get<1>(m_v); }

    // The value, or throws the error.
    T take() &&
    {
        if (!ok())
            throw std::get<1>(m_v);
        return std::get<0>(std::move(m_v));
    }

private:
    std::variant<T, E> m_v;
};

// Result<void, E>: success or an error.
template <class E>
class [[nodiscard]] Result<void, E>
{
public:
    Result() = default;
    Result(E error) : m_error(std::move(error)) {}

    [[nodiscard]] bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }
    [[nodiscard]] const E &error() const { return *m_error; }
    void take() &&
    {
        if (m_error)
            throw *m_error;
    }

private:
    std::optional<E> m_error;
};

} // namespace vesk
