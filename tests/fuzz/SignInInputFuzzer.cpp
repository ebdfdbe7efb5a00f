// Fuzz target for what the credential layer reads from outside: redirect
// requests, pasted sign-in text, stored token sets, model lists and the
// stored local-server table. None may crash; what is read must come back
// unchanged from its own written form; model lists come out sorted and
// without empty ids. Anything else is a finding.
#include "VeskAI/EphemeralHTTPServer.h"
#include "VeskAI/LocalModelDiscovery.h"
#include "VeskAI/LocalProviderStore.h"
#include "VeskAI/OAuthService.h"
#include "VeskAI/OAuthTokenStore.h"

#include <QByteArray>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace vesk::ai;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);

    (void)EphemeralHTTPServer::parseRequest(text);
    (void)OAuthService::parseManualInput(text);

    if (const auto set = OAuthTokenStore::TokenSet::fromJson(bytes)) {
        if (OAuthTokenStore::TokenSet::fromJson(set->toJson()) != set)
            std::abort();
    }

    const QStringList ids = LocalModelDiscovery::parseModelList(bytes);
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (ids.at(i).isEmpty())
            std::abort();
        if (i > 0) {
            const QList<uint> prev = ids.at(i - 1).normalized(QString::NormalizationForm_C).toUcs4();
            const QList<uint> cur = ids.at(i).normalized(QString::NormalizationForm_C).toUcs4();
            if (std::lexicographical_compare(cur.begin(), cur.end(), prev.begin(), prev.end()))
                std::abort();
        }
    }

    if (const auto table = LocalProviderStore::decode(bytes)) {
        if (LocalProviderStore::decode(LocalProviderStore::encode(*table)) != table)
            std::abort();
    }
    return 0;
}
