#pragma once

// The forward iterator and toList() of an item list read by position: a
// base that List derives from. List has size() and at(i, hint), where the
// hint (0 at first) is List's to remember where the last item was found,
// so a walk in order costs no search per item. A plain value.

#include "library/model/LibraryItem.h"

#include <QList>

#include <cstddef>
#include <iterator>

namespace vesk {

template <class List>
class ItemsByPosition
{
public:
    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = LibraryItem;
        using difference_type = qsizetype;
        using pointer = const LibraryItem *;
        using reference = const LibraryItem &;
        const_iterator() = default;
        const_iterator(const List *list, qsizetype i) : m_list(list), m_i(i) {}
        reference operator*() const { return m_list->at(m_i, m_hint); }
        pointer operator->() const { return &**this; }
        const_iterator &operator++()
        {
            ++m_i;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator old = *this;
            ++m_i;
            return old;
        }
        bool operator==(const const_iterator &other) const { return m_i == other.m_i; }

    private:
        const List *m_list = nullptr;
        qsizetype m_i = 0;
        mutable std::size_t m_hint = 0;
    };
    [[nodiscard]] const_iterator begin() const { return {self(), 0}; }
    [[nodiscard]] const_iterator end() const { return {self(), self()->size()}; }

    [[nodiscard]] QList<LibraryItem> toList() const
    {
        QList<LibraryItem> out;
        out.reserve(self()->size());
        std::size_t hint = 0;
        for (qsizetype i = 0; i < self()->size(); ++i)
            out.append(self()->at(i, hint));
        return out;
    }

private:
    [[nodiscard]] const List *self() const { return static_cast<const List *>(this); }
};

} // namespace vesk
