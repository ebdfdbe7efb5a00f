// The store's one tie to the full-text index service: the calls into the
// service live here, in an object of their own (outside the unity batch),
// so a program that never sets a service (the `vesk` command line) links
// none of the indexing, text extraction or PDF code.

#include "library/store/LibraryStore.h"

namespace vesk {

void LibraryStore::setFtsIndexService(std::shared_ptr<FTSIndexService> service)
{
    const bool differs = service != m_ftsIndexService;
    m_ftsIndexService = std::move(service);
    if (m_ftsIndexService) {
        std::weak_ptr<FTSIndexService> weak = m_ftsIndexService;
        m_search = [weak](QString query, int limit, std::optional<QStringList> ids,
                          bool bestPerItem) -> QCoro::Task<std::vector<SearchResult>> {
            const auto service = weak.lock();
            if (!service)
                co_return std::vector<SearchResult>{};
            QCoro::Task<std::vector<SearchResult>> pending = service->search(std::move(query), limit, std::move(ids), bestPerItem);
            co_return co_await std::move(pending);
        };
        // Holds the service until the deletion is done, as the caller may
        // drop it meanwhile.
        m_deleteIndexEntries = [service = m_ftsIndexService](QString itemId) -> QCoro::Task<void> {
            QCoro::Task<void> deletion = service->deleteChunks(std::move(itemId));
            co_await std::move(deletion);
        };
    } else {
        m_search = {};
        m_deleteIndexEntries = {};
    }
    if (differs)
        emit changed(Field::ftsIndexService);
}

} // namespace vesk
