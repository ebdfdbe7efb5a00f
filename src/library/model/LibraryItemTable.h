#pragma once

// The library's one item list, held in runs of a few hundred items that
// copies share: a copy costs a pointer per run, and changing an item gives
// the changed list its own copy of that item's run only, so a view holding
// the list it was given keeps it unchanged while the store patches its own
// for the cost of one run, not of the whole library. A plain value; copies
// may be read from any thread, one copy is changed from one thread.

#include "library/model/ItemsByPosition.h"
#include "library/model/LibraryItem.h"

#include <QList>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vesk {

class LibraryItemTable final : public ItemsByPosition<LibraryItemTable>
{
public:
    // Runs are cut at this length and split again at twice it.
    static constexpr qsizetype kRun = 256;

    LibraryItemTable() = default;
    explicit LibraryItemTable(QList<LibraryItem> items)
    {
        for (qsizetype start = 0; start < items.size(); start += kRun) {
            auto run = std::make_shared<QList<LibraryItem>>();
            const qsizetype end = std::min(items.size(), start + kRun);
            run->reserve(end - start);
            for (qsizetype i = start; i < end; ++i)
                run->append(std::move(items[i]));
            m_runs.push_back(std::move(run));
        }
        reindex();
    }

    [[nodiscard]] qsizetype size() const { return m_size; }
    [[nodiscard]] bool isEmpty() const { return m_size == 0; }
    [[nodiscard]] const LibraryItem &at(qsizetype i) const
    {
        const std::size_t run = runOf(i);
        return m_runs[run]->at(i - m_starts[run]);
    }
    // at(i) for a walk in order: `run` is where the last item was found.
    [[nodiscard]] const LibraryItem &at(qsizetype i, std::size_t &run) const
    {
        auto holds = [this, i](std::size_t r) {
            return r < m_runs.size() && i >= m_starts[r] && i - m_starts[r] < m_runs[r]->size();
        };
        if (!holds(run))
            run = holds(run + 1) ? run + 1 : runOf(i);
        return m_runs[run]->at(i - m_starts[run]);
    }
    [[nodiscard]] const LibraryItem &operator[](qsizetype i) const { return at(i); }

    void replace(qsizetype i, LibraryItem item)
    {
        const std::size_t run = runOf(i);
        ownRun(run)[i - m_starts[run]] = std::move(item);
    }
    // At i in 0...size().
    void insert(qsizetype i, LibraryItem item)
    {
        if (m_runs.empty()) {
            m_runs.push_back(std::make_shared<QList<LibraryItem>>());
            reindex();
        }
        std::size_t run = i >= m_size ? m_runs.size() - 1 : runOf(i);
        QList<LibraryItem> &items = ownRun(run);
        items.insert(i - m_starts[run], std::move(item));
        if (items.size() >= 2 * kRun) {
            auto tail = std::make_shared<QList<LibraryItem>>(items.mid(kRun));
            items.resize(kRun);
            m_runs.insert(m_runs.begin() + std::ptrdiff_t(run) + 1, std::move(tail));
        }
        reindex();
    }
    void removeAt(qsizetype i)
    {
        const std::size_t run = runOf(i);
        QList<LibraryItem> &items = ownRun(run);
        items.removeAt(i - m_starts[run]);
        if (items.isEmpty())
            m_runs.erase(m_runs.begin() + std::ptrdiff_t(run));
        reindex();
    }
    // Calls change(item) for every item, each run made the table's own
    // first: costs a copy of every shared run.
    template <class Change>
    void changeEach(Change change)
    {
        for (std::size_t run = 0; run < m_runs.size(); ++run) {
            for (LibraryItem &item : ownRun(run))
                change(item);
        }
    }


    // The positions held in runs this table does not share with `other`, as
    // [start, end) stretches; nothing when the two are not cut alike (an
    // item added or removed since), since positions then do not match up.
    [[nodiscard]] std::optional<std::vector<std::pair<qsizetype, qsizetype>>>
    unsharedStretches(const LibraryItemTable &other) const
    {
        if (m_starts != other.m_starts || m_size != other.m_size)
            return std::nullopt;
        std::vector<std::pair<qsizetype, qsizetype>> stretches;
        for (std::size_t run = 0; run < m_runs.size(); ++run) {
            if (m_runs[run] != other.m_runs[run])
                stretches.emplace_back(m_starts[run], m_starts[run] + m_runs[run]->size());
        }
        return stretches;
    }

private:
    [[nodiscard]] std::size_t runOf(qsizetype i) const
    {
        // The last run starting at or before i.
        return std::size_t(std::upper_bound(m_starts.begin(), m_starts.end(), i) - m_starts.begin()) - 1;
    }
    QList<LibraryItem> &ownRun(std::size_t run)
    {
        std::shared_ptr<QList<LibraryItem>> &slot = m_runs[run];
        if (slot.use_count() > 1)
            slot = std::make_shared<QList<LibraryItem>>(*slot);
        // A run shared with no other table may still share its items'
        // storage with a list made from it (toList): detach it here.
        slot->detach();
        return *slot;
    }
    void reindex()
    {
        m_starts.resize(m_runs.size());
        qsizetype start = 0;
        for (std::size_t run = 0; run < m_runs.size(); ++run) {
            m_starts[run] = start;
            start += m_runs[run]->size();
        }
        m_size = start;
    }

    std::vector<std::shared_ptr<QList<LibraryItem>>> m_runs;
    std::vector<qsizetype> m_starts;
    qsizetype m_size = 0;
};

} // namespace vesk
