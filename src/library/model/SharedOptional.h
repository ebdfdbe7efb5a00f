#pragma once

// An optional value held out of line and shared between copies: a copy
// costs one reference count, and the holder is the size of a pointer
// whatever the value's size. Reads like std::optional<T> (has_value, bool,
// ->, *, value). Copy on write, as Qt's implicitly shared types: changing
// the value through a non-const holder first gives that holder a value of
// its own, so the other copies never see the change. Copies may be read
// from any thread; one copy is not changed from two threads at once.

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace vesk {

template <class T>
class SharedOptional
{
public:
    SharedOptional() = default;
    SharedOptional(std::nullopt_t) {}
    SharedOptional(T value) : m_value(std::make_shared<T>(std::move(value))) {}
    SharedOptional(std::optional<T> value)
    {
        if (value)
            m_value = std::make_shared<T>(std::move(*value));
    }

    SharedOptional &operator=(std::nullopt_t)
    {
        m_value.reset();
        return *this;
    }

    [[nodiscard]] bool has_value() const noexcept { return bool(m_value); }
    explicit operator bool() const noexcept { return bool(m_value); }
    const T *operator->() const noexcept { return m_value.get(); }
    const T &operator*() const noexcept { return *m_value; }
    [[nodiscard]] const T &value() const
    {
        if (!m_value)
            throw std::bad_optional_access();
        return *m_value;
    }
    // Changing access: detaches first. Undefined when empty, as for
    // std::optional (value() throws).
    T *operator->() { return detached(); }
    T &operator*() { return *detached(); }
    [[nodiscard]] T &value()
    {
        if (!m_value)
            throw std::bad_optional_access();
        return *detached();
    }
    void reset() noexcept { m_value.reset(); }
    operator std::optional<T>() const { return m_value ? std::optional<T>(*m_value) : std::nullopt; }

    // Equal values compare equal, shared or not.
    friend bool operator==(const SharedOptional &a, const SharedOptional &b)
    {
        if (a.m_value == b.m_value)
            return true;
        return a.m_value && b.m_value && *a.m_value == *b.m_value;
    }
    friend bool operator==(const SharedOptional &a, std::nullopt_t) noexcept { return !a.m_value; }

private:
    T *detached()
    {
        if (m_value && m_value.use_count() > 1)
            m_value = std::make_shared<T>(std::as_const(*m_value));
        return m_value.get();
    }

    std::shared_ptr<T> m_value;
};

} // namespace vesk
