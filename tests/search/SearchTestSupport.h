#pragma once

// Shared by the scholarly search tests and the benchmark: the service
// answers in each service's own format, built from paper records; the
// query items of a recorded request in order; the search log read back
// from the file log; and five replay servers standing in for the services.

#include "search/AcademicPaper.h"
#include "search/AcademicSearchProvider.h"
#include "search/ScholarlySearchSettings.h"
#include "VeskAgent/ToolOutput.h"

#include "support/ReplayServer.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <ostream>
#include <vector>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace vesk {
void PrintTo(const AcademicPaper &paper, std::ostream *out);
}
namespace vesk::agent {
void PrintTo(const ToolOutput &output, std::ostream *out);
}

namespace vesk::test {

// A fixture file under tests/search/fixtures/.
[[nodiscard]] QByteArray searchFixture(const QString &name);

// Answers in each service's format holding exactly these papers (the
// fields each service carries; authors split at ", ").
[[nodiscard]] QByteArray semanticScholarAnswer(const QList<AcademicPaper> &papers);
[[nodiscard]] QByteArray openAlexAnswer(const QList<AcademicPaper> &papers);
[[nodiscard]] QByteArray crossRefAnswer(const QList<AcademicPaper> &papers);
[[nodiscard]] QByteArray arXivAnswer(const QList<AcademicPaper> &papers);
[[nodiscard]] QByteArray pubMedSearchAnswer(const QStringList &pmids);
// PMIDs "1", "2", ... in order.
[[nodiscard]] QByteArray pubMedFetchAnswer(const QList<AcademicPaper> &papers);

// The query items of a request in the order sent, names and values
// percent-decoded ("+" stays "+").
using QueryItems = QList<QPair<QString, QString>>;
[[nodiscard]] QueryItems queryItems(const ReplayServer::Request &request);

// The file log from the moment the object was made.
class SearchLogTail final
{
public:
    SearchLogTail();
    // "[level] [category] message" of every line since, time left out.
    [[nodiscard]] QStringList lines() const;
    // How many "[warning] [search] <message>" lines there are.
    [[nodiscard]] int warnings(const QString &message) const;
    [[nodiscard]] int infos(const QString &message) const;

private:
    qint64 m_start = 0;
};

// How one search ended: its papers, or why it failed.
struct ScholarlyOutcome
{
    QList<AcademicPaper> papers;
    std::optional<QString> failure; // ScholarlyFailed's message
    bool rateLimited = false;
};

// Runs one search to its end on this thread's event loop (the failure is
// caught inside a coroutine: waitFor does not hand a task's exception on).
[[nodiscard]] ScholarlyOutcome runSearchOutcome(const AcademicSearchProvider &provider, const QString &query,
                                                int limit = 5, std::optional<QString> year = std::nullopt);
// The papers alone; none when it failed.
[[nodiscard]] QList<AcademicPaper> runSearch(const AcademicSearchProvider &provider, const QString &query,
                                             int limit = 5, std::optional<QString> year = std::nullopt);

// Five replay servers, one per service, and settings pointing at them.
struct FiveServers
{
    ReplayServer semanticScholar;
    ReplayServer openAlex;
    ReplayServer crossRef;
    ReplayServer arXiv;
    ReplayServer pubMed;

    [[nodiscard]] ScholarlySearchSettings settings() const;
    // Queues one answer per service holding these papers (PubMed: its
    // search and its fetch).
    void answerAll(const QList<AcademicPaper> &semantic, const QList<AcademicPaper> &alex,
                   const QList<AcademicPaper> &cross, const QList<AcademicPaper> &arxiv,
                   const QList<AcademicPaper> &pubmed);
};

// A paper with the given title and every field the tests need by default.
[[nodiscard]] AcademicPaper paperTitled(const QString &title, const QString &source);

// While it lives, every attempt of the XML parser to load an external
// entity or DTD is counted (and refused) instead of reaching the file
// system or the network.
class ExternalLoadCounter final
{
public:
    ExternalLoadCounter();
    ~ExternalLoadCounter();
    ExternalLoadCounter(const ExternalLoadCounter &) = delete;
    ExternalLoadCounter &operator=(const ExternalLoadCounter &) = delete;

    [[nodiscard]] int loads() const;
    [[nodiscard]] QStringList addresses() const;

private:
    void *m_previous;
};

enum class ScholarlyService { semanticScholar, openAlex, crossRef, arXiv, pubMed };
inline constexpr ScholarlyService kAllScholarlyServices[] = {
    ScholarlyService::semanticScholar, ScholarlyService::openAlex, ScholarlyService::crossRef,
    ScholarlyService::arXiv, ScholarlyService::pubMed};

// The display name the tool gives the service's provider.
[[nodiscard]] QString scholarlyServiceName(ScholarlyService service);
// The warning of its (first) request failing.
[[nodiscard]] QString scholarlyFailureWarning(ScholarlyService service);
// The provider, named as the tool names it.
[[nodiscard]] std::unique_ptr<AcademicSearchProvider> makeScholarlyProvider(ScholarlyService service,
                                                                            const ScholarlySearchSettings &settings);
// Settings with every service's origin at this server.
[[nodiscard]] ScholarlySearchSettings settingsAt(const ReplayServer &server);
// A 200 answer without papers, in the service's format.
[[nodiscard]] ReplayServer::Response emptyScholarlyAnswer(ScholarlyService service);
[[nodiscard]] ReplayServer &serverFor(FiveServers &servers, ScholarlyService service);

} // namespace vesk::test
