#pragma once

// Looks a DOI up in the CrossRef works service (GET <base>/works/<DOI>) and
// maps the work to a CSLItem. One request per lookup: no retry, no cache.
// The base address and the contact address of the User-Agent are settings so
// that tests (and mirrors) can point the client elsewhere.
//
// Threading: fetchMetadata runs on the thread of the network access manager
// it was given and resumes there; it never blocks. Several lookups may run
// at once. The manager must outlive every lookup.

#include "library/model/CSLItem.h"
#include "platform/core/Error.h"
#include "platform/core/Result.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>

class QNetworkAccessManager;

namespace vesk {

class CrossRefError final : public VeskError
{
public:
    enum class Kind {
        invalidDOI,     // "Invalid DOI format"
        networkError,   // "Network error while contacting CrossRef" (no reply, time-out, TLS...)
        notFound,       // "DOI not found in CrossRef" (404 and other client errors)
        rateLimited,    // "CrossRef is limiting requests right now. Try again later." (429)
        serverError,    // "CrossRef is not available right now. Try again later." (5xx)
        malformedReply, // "CrossRef sent a reply that could not be read"
    };

    explicit CrossRefError(Kind kind, QString detail = {}, int httpStatus = 0);

    [[nodiscard]] Kind kind() const { return m_kind; }
    // What the transfer or the decoder said, for the log; never shown alone.
    [[nodiscard]] QString detail() const { return m_detail; }
    [[nodiscard]] int httpStatus() const { return m_httpStatus; }
    // userMessage() plus the detail, for log lines.
    [[nodiscard]] QString description() const;

    [[nodiscard]] static QString text(Kind kind);

private:
    Kind m_kind;
    QString m_detail;
    int m_httpStatus;
};

struct CrossRefSettings
{
    QUrl baseUrl = QUrl(QStringLiteral("https://api.crossref.org"));
    // Goes into the User-Agent, as CrossRef asks of polite clients.
    QString contactEmail = QStringLiteral("contact@vesklore.org");
    std::chrono::milliseconds timeout{15000};
    // A longer reply is stopped and reported as malformed; a work record is
    // a few KiB.
    qsizetype maxReplyBytes = 16 * 1024 * 1024;

    friend bool operator==(const CrossRefSettings &, const CrossRefSettings &) = default;
};

// CrossRef work type to CSL type ("journal-article" -> "article-journal");
// exact match, "document" for anything else.
[[nodiscard]] QString cslTypeForCrossRefType(const QString &crossRefType);

// The body of a works reply to a CSLItem. Throws CrossRefError(malformedReply)
// when it is not the expected JSON.
[[nodiscard]] CSLItem parseCrossRefWork(const QByteArray &body);

class CrossRefClient final
{
public:
    CrossRefClient(QNetworkAccessManager *network, CrossRefSettings settings = {});

    [[nodiscard]] const CrossRefSettings &settings() const { return m_settings; }

    // The request address for a DOI, or nothing when none can be formed.
    [[nodiscard]] std::optional<QUrl> worksUrl(const QString &doi) const;

    // Throws CrossRefError.
    [[nodiscard]] QCoro::Task<CSLItem> fetchMetadata(QString doi) const;
    // The same as a value, for callers that hand the outcome on.
    [[nodiscard]] QCoro::Task<Result<CSLItem, CrossRefError>> lookup(QString doi) const;

private:
    QNetworkAccessManager *m_network;
    CrossRefSettings m_settings;
};

// One lookup without keeping a client: the work of `doi` as a CSL item.
// Throws CrossRefError. `network` must outlive the returned task.
[[nodiscard]] QCoro::Task<CSLItem> fetchCrossRefMetadata(QNetworkAccessManager &network, QString doi,
                                                         CrossRefSettings settings = {});

} // namespace vesk
