#pragma once

#include "search/AcademicPaper.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace vesk {

// A scholarly metadata service answering a search text with papers.
//
// search() tells failure from emptiness: a transport, status or format
// failure (an HTML error page included) logs the provider's one warning
// (category "search") and throws scholarly::ScholarlyFailed saying why; a
// 429 throws scholarly::ScholarlyRateLimited; an empty list is a good
// answer without papers (which logs nothing).
// `query` goes to the service unchanged; `limit` is sent as given, never
// clamped; `year` is one year ("2024") or a range ("2020-2024"), absent or
// empty for no filter, each provider reading it its own way.
//
// Threading: search() runs on the calling thread, which needs an event loop,
// and sends through that thread's network access manager. Providers are
// immutable and may be shared; several searches may run at once.
class AcademicSearchProvider
{
public:
    virtual ~AcademicSearchProvider() = default;

    // The display name given at construction; the `source` of every record.
    [[nodiscard]] virtual QString providerName() const = 0;
    // Arguments by value: the coroutine keeps its own copies.
    [[nodiscard]] virtual QCoro::Task<QList<AcademicPaper>> search(QString query, int limit,
                                                                   std::optional<QString> year) const = 0;
};

} // namespace vesk
