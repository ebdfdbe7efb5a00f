#pragma once

// A web-search service the agent can ask: its six descriptive fields and
// one search.
//
// search() logs nothing and tells failure from emptiness: an empty list is
// a good answer without hits. It throws WebSearchRefused when the service
// answered that it will not search now (throttled, or a check that a
// person is asking), and WebSearchFailed, saying why, when the search did
// not happen: no key (for a service that needs one), a transport failure
// (refused, timed out, cut short), any other status but exactly 200, an
// answer past the size limit, or an answer that is not the service's
// answer (an HTML error page). An empty query gives an empty list. The
// list keeps the service's order and holds at most `count` hits, each with
// `source` = displayName().
//
// Threading: search() runs on the calling thread, which needs an event
// loop, and sends through that thread's network access manager. Providers
// are immutable and may be shared; several searches may run at once. The
// key lookup reads the keyring synchronously (see KeychainService).

#include "platform/core/Error.h"
#include "search/WebSearchResult.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace vesk {

// The service refused this search; the message says why, for the user.
class WebSearchRefused final : public VeskError
{
public:
    using VeskError::VeskError;
};

// The search did not happen; the message says why, for the model and the
// user.
class WebSearchFailed final : public VeskError
{
public:
    using VeskError::VeskError;
};

class WebSearchProvider
{
public:
    virtual ~WebSearchProvider() = default;

    // Names the provider's keyring item and is the value of the
    // "webSearchProvider" setting.
    [[nodiscard]] virtual QString id() const = 0;
    [[nodiscard]] virtual QString displayName() const = 0;
    [[nodiscard]] virtual bool requiresAPIKey() const = 0;
    // The environment variable that may hold the key.
    [[nodiscard]] virtual std::optional<QString> envVar() const = 0;
    // The service's sign-up page.
    [[nodiscard]] virtual std::optional<QUrl> signupURL() const = 0;
    // The hint of the empty key field.
    [[nodiscard]] virtual QString placeholder() const = 0;

    // Arguments by value: the coroutine keeps its own copies.
    [[nodiscard]] virtual QCoro::Task<QList<WebSearchResult>> search(QString query, int count,
                                                                     WebSearchOptions options) const = 0;

    // The keyring item of id(), else the environment variable; an empty
    // value counts as missing. Used exactly as stored (not trimmed). Done
    // afresh at every search, so a changed key is used at once.
    [[nodiscard]] std::optional<QString> resolveAPIKey() const;
};

} // namespace vesk
