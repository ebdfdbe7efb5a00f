#pragma once

#include "platform/core/Error.h"
#include "platform/net/CancellationToken.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <chrono>

class QNetworkAccessManager;

namespace vesk::ai {

// Why a local server's model list could not be had. The user message is
// the text the settings page shows.
class DiscoveryError final : public VeskError
{
public:
    enum class Code {
        Unreachable, // "Could not reach server: <description>"
        BadResponse, // "Server returned HTTP <status>"
        NoModels,    // "Server is running but reports no models"
    };
    [[nodiscard]] static DiscoveryError unreachable(const QString &description);
    [[nodiscard]] static DiscoveryError badResponse(int status);
    [[nodiscard]] static DiscoveryError noModels();

    [[nodiscard]] Code code() const { return m_code; }
    [[nodiscard]] int status() const { return m_status; }

private:
    DiscoveryError(Code code, QString message, int status);
    Code m_code;
    int m_status = 0;
};

// Asks an OpenAI-compatible server for its model identifiers.
namespace LocalModelDiscovery {

// GET <apiBase>/models (one trailing slash of the base dropped), "Accept:
// application/json", no credential. Returns the "id" texts of the "data"
// objects, empty ones dropped, duplicates kept, sorted by Unicode scalar
// values of their NFC forms. Throws only DiscoveryError. Runs on the
// calling thread's event loop; network null means its own manager. A
// cancelled token ends it as unreachable ("Operation canceled"), and so do a
// transfer that breaks off after its status and a reply past 16 MiB.
[[nodiscard]] QCoro::Task<QStringList> fetchModelIDs(QUrl apiBase,
                                                     std::chrono::milliseconds timeout = std::chrono::seconds(8),
                                                     QNetworkAccessManager *network = nullptr,
                                                     QPointer<net::CancellationToken> cancellation = {});

// The identifiers of a model-list body (the rules above, before the
// empty-list check).
[[nodiscard]] QStringList parseModelList(const QByteArray &body);

} // namespace LocalModelDiscovery

} // namespace vesk::ai
