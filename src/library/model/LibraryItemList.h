#pragma once

// A list of library items in display order that holds no items of its own:
// positions into a shared item table (the library's one list), or a list
// in its own order. Copies share both, so the library, its filtered and
// sorted list and the table over it hold each item once. toList() makes a
// list of copies for code that wants one. A plain value; any thread.

#include "library/model/ItemsByPosition.h"
#include "library/model/LibraryItem.h"
#include "library/model/LibraryItemTable.h"

#include <QList>

#include <memory>
#include <vector>

namespace vesk {

class LibraryItemList final : public ItemsByPosition<LibraryItemList>
{
public:
    LibraryItemList() = default;
    // The items in their own order.
    explicit LibraryItemList(QList<LibraryItem> items) : m_source(std::move(items)) {}
    // The whole table in its order; no one changes it while the list holds it.
    explicit LibraryItemList(std::shared_ptr<const LibraryItemTable> table) : m_table(std::move(table)) {}
    // table[positions[0]], table[positions[1]], ...; every position must
    // be inside the table, which no one changes while the list holds it.
    LibraryItemList(std::shared_ptr<const LibraryItemTable> table, std::vector<int> positions)
        : m_table(std::move(table)), m_positions(std::make_shared<const std::vector<int>>(std::move(positions)))
    {
    }

    [[nodiscard]] qsizetype size() const
    {
        return m_positions ? qsizetype(m_positions->size()) : m_table ? m_table->size() : m_source.size();
    }
    [[nodiscard]] bool isEmpty() const { return size() == 0; }
    [[nodiscard]] const LibraryItem &at(qsizetype i) const
    {
        return m_positions ? m_table->at((*m_positions)[std::size_t(i)]) : m_table ? m_table->at(i) : m_source.at(i);
    }
    [[nodiscard]] const LibraryItem &at(qsizetype i, std::size_t &hint) const
    {
        return m_positions ? m_table->at((*m_positions)[std::size_t(i)]) : m_table ? m_table->at(i, hint) : m_source.at(i);
    }
    [[nodiscard]] const LibraryItem &operator[](qsizetype i) const { return at(i); }
    [[nodiscard]] const LibraryItem &front() const { return at(0); }
    // The table the list reads through and its positions there: none for
    // a list of its own, or (positions) for a whole table in its order.
    [[nodiscard]] const std::shared_ptr<const LibraryItemTable> &table() const { return m_table; }
    [[nodiscard]] const std::vector<int> *positions() const { return m_positions.get(); }

    // A list of its own is handed out as it is (shared, not copied).
    [[nodiscard]] QList<LibraryItem> toList() const
    {
        if (!m_positions && !m_table)
            return m_source;
        return ItemsByPosition::toList();
    }

private:
    QList<LibraryItem> m_source; // without positions
    std::shared_ptr<const LibraryItemTable> m_table;
    std::shared_ptr<const std::vector<int>> m_positions; // none: m_source in its order
};

} // namespace vesk
