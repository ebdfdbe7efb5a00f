// Every way a scholarly request can fail ends the same: the provider's one
// warning in the file log, a failure that says why (never an empty list,
// which is a good answer without papers), and no second request.
#include "SearchTestSupport.h"

#include "search/PubMedProvider.h"

#include <gtest/gtest.h>

#include <chrono>

namespace scholarly_failure_test_suite {

using namespace vesk;
using namespace vesk::test;
using namespace std::chrono_literals;
using S = ScholarlyService;

// Each value but the last becomes a server response in failingResponse; refused has none, because
// the test has to close the port to produce it. A new value needs a case there and a row in
// kFailures, or no test will run it.
enum class Failure { status404, status429, status500, status204, redirect301, htmlWith200, cutBody, reset, silence, tooLarge, refused };

struct FailureRow
{
    // Goes into the generated test name, where GoogleTest takes only letters, digits and
    // underscores and wants each name once in a suite.
    const char *name;
    Failure failure;
};

// Ten rows, run against each service. The 429 has no row here because it ends in an exception and
// not in an outcome, so ScholarlyRateLimit tests it separately.
const FailureRow kFailures[] = {
    {"Status404", Failure::status404},     {"Status500", Failure::status500},
    {"Status204", Failure::status204},
    {"Redirect301", Failure::redirect301}, {"HTMLWith200", Failure::htmlWith200},
    {"CutBody", Failure::cutBody},         {"Reset", Failure::reset},
    {"Silence", Failure::silence},         {"TooLarge", Failure::tooLarge},
    {"RefusedPort", Failure::refused},
};

// A valid answer of the service that the failure then spoils.
QByteArray validAnswer(S service)
{
    // One paper is enough: should a provider read a spoiled answer after all, the paper turns up
    // in the outcome and the check for an empty list fails.
    const QList<AcademicPaper> one{paperTitled(QStringLiteral("Quiet Rivers"), QString())};
    switch (service) {
    case S::semanticScholar: return semanticScholarAnswer(one);
    case S::openAlex: return openAlexAnswer(one);
    case S::crossRef: return crossRefAnswer(one);
    case S::arXiv: return arXivAnswer(one);
    // PubMed's first request is the search for ids, so its valid answer is an id list. The failure
    // then hits that first step, and the fetch is not reached.
    case S::pubMed: return pubMedSearchAnswer({QStringLiteral("1")});
    }
    // Reached only by a value outside the cases above, which then gets an empty body.
    return {};
}

// Adds 98304 spaces, while failureSettings allows 65536 bytes. JSON and XML both permit trailing
// white space, so the size is the only thing left to fail on.
QByteArray padded(QByteArray body)
{
    // Still a valid answer, only longer than the test's limit.
    return body + QByteArray(96 * 1024, ' ');
}

// Wherever the failure is not in the content, the body is the service's valid answer. A provider
// that ignored the status, the broken connection or the size would find a paper in it and fail the
// test.
ReplayServer::Response failingResponse(Failure failure, const QByteArray &valid)
{
    using R = ReplayServer::Response;
    switch (failure) {
    case Failure::status404: return R::body(404, valid);
    case Failure::status429: return R::body(429, R"({"message":"Too Many Requests"})");
    case Failure::status500: return R::body(500, "Internal Server Error", "text/plain");
    case Failure::status204: return R::body(204, QByteArray());
    case Failure::redirect301: {
        R r = R::body(301, QByteArray());
        // Port 1 of the loopback, where no server is expected. Redirects are followed, so the
        // second hop fails, and the replay server still counts just the one request it saw.
        r.headers.append(ReplayServer::Header("Location", "http://127.0.0.1:1/elsewhere"));
        return r;
    }
    case Failure::htmlWith200:
        return R::body(200, "<!DOCTYPE html><html><body><h1>Service Unavailable</h1></body></html>", "text/html");
    case Failure::cutBody: return R::brokenAfter(200, valid, R::Ending::CutMidBody);
    case Failure::reset: return R::brokenAfter(200, valid, R::Ending::Reset);
    // Only the client's own time limit ends this request, so the row takes as long as the
    // time-outs in failureSettings allow.
    case Failure::silence: return R::noAnswer();
    case Failure::tooLarge: return R::body(200, padded(valid));
    // There is no response for a closed port. The 500 below merely gives the function a value to
    // return; the test does not ask for this case.
    case Failure::refused: break;
    }
    return R::body(500, QByteArray());
}

// One test parameter: a service together with one way for it to fail.
struct ServiceFailure
{
    S service;
    FailureRow row;
};

// Builds the full product, all failures of one service before the next service. Each pair occurs
// once, which keeps the joined test names unique.
std::vector<ServiceFailure> serviceFailures()
{
    std::vector<ServiceFailure> out;
    for (S service : kAllScholarlyServices)
        for (const FailureRow &row : kFailures)
            out.push_back({service, row});
    return out;
}

ScholarlySearchSettings failureSettings(const ReplayServer &server)
{
    ScholarlySearchSettings settings = settingsAt(server);
    // Both limits are lowered because PubMed's requests have their own. With the defaults a silent
    // server would hold each such test for seconds.
    settings.timeout = 400ms;
    settings.pubMedTimeout = 400ms;
    // Between a valid one-paper answer and the padded one, so that only the tooLarge row exceeds
    // it.
    settings.maxAnswerBytes = 64 * 1024;
    return settings;
}

class ScholarlyFailure : public ::testing::TestWithParam<ServiceFailure>
{};

TEST_P(ScholarlyFailure, OneWarningAndAFailureThatSaysWhy)
{
    const auto [service, row] = GetParam();
    // Held in an optional so that the server can be destroyed in the middle of the test while its
    // address lives on in the settings.
    std::optional<ReplayServer> server(std::in_place);
    // Must come before the reset below: the settings are made from the running server, and an
    // empty optional may not be dereferenced.
    ScholarlySearchSettings settings = failureSettings(*server);
    if (row.failure == Failure::refused)
        server.reset(); // the port is closed now
    else
        server->enqueue(failingResponse(row.failure, validAnswer(service)));
    const auto provider = makeScholarlyProvider(service, settings);
    SearchLogTail log;

    const ScholarlyOutcome outcome = runSearchOutcome(*provider, QStringLiteral("quiet rivers"));

    EXPECT_TRUE(outcome.papers.isEmpty());
    // An ASSERT, because the checks below dereference the optional.
    ASSERT_TRUE(outcome.failure) << "a failed search passed for one without papers";
    // Only four failures have a fixed wording to look for. The others get an empty string, which
    // every text contains, so the next check passes for them whatever the reason says.
    const QString reason = row.failure == Failure::status500     ? QStringLiteral("HTTP 500")
                           : row.failure == Failure::htmlWith200 ? QStringLiteral("HTML page")
                           : row.failure == Failure::silence     ? QStringLiteral("timed out")
                           : row.failure == Failure::refused     ? QStringLiteral("refused")
                                                                 : QString();
    EXPECT_TRUE(outcome.failure->contains(reason, Qt::CaseInsensitive)) << outcome.failure->toStdString();
    // This is the real check for the rows without an expected wording: some reason has to be
    // given.
    EXPECT_FALSE(outcome.failure->isEmpty());
    // Compares the whole list, so a missing warning, a second one and an extra line of another
    // kind all fail.
    EXPECT_EQ(log.lines(), QStringList{"[warning] [search] " + scholarlyFailureWarning(service)});
    // The refused row has no server left to ask.
    if (server) {
        EXPECT_EQ(server->requestCount(), 1); // no retry, and PubMed fetches nothing
    }
}

// A 429 is no empty answer: the search stops with the rate limit, which
// the tool names, and nothing is retried.
class ScholarlyRateLimit : public ::testing::TestWithParam<S>
{};

TEST_P(ScholarlyRateLimit, StopsTheSearchWithTheLimit)
{
    ReplayServer server;
    // The 429 case has its own body and ignores the valid answer passed here.
    server.enqueue(failingResponse(Failure::status429, validAnswer(GetParam())));
    const auto provider = makeScholarlyProvider(GetParam(), failureSettings(server));
    // Caught inside a coroutine, as the tool catches it: waitFor does not
    // hand a task's exception on.
    const auto limited = [](const AcademicSearchProvider &p) -> QCoro::Task<bool> {
        try {
            auto searching = p.search(QStringLiteral("quiet rivers"), 5, std::nullopt);
            // Awaiting the task rethrows the exception it ended with, so the await has to be
            // inside the try block.
            co_await searching;
        } catch (const scholarly::ScholarlyRateLimited &) {
            co_return true;
        }
        // Reached when the search ends normally, be it with papers or with an ordinary failure;
        // both fail the test. An exception of another type is not caught here.
        co_return false;
    };
    // The lambda captures nothing and takes the provider by reference, so the provider has to
    // outlive the task, as it does here.
    auto task = limited(*provider);
    EXPECT_TRUE(QCoro::waitFor(task));
    EXPECT_EQ(server.requestCount(), 1);
}

// Spaces are removed because GoogleTest does not accept them in a parameter name.
INSTANTIATE_TEST_SUITE_P(Rows, ScholarlyRateLimit, ::testing::ValuesIn(kAllScholarlyServices),
                         [](const auto &info) { return scholarlyServiceName(info.param).remove(' ').toStdString(); });

// The services' moved addresses are followed to the answer.
TEST(ScholarlyRedirect, IsFollowedToTheAnswer)
{
    // Started first, since its address is needed for the Location header of the other server.
    ReplayServer target;
    target.enqueue(ReplayServer::Response::body(200, validAnswer(S::openAlex), "application/json"));
    ReplayServer first;
    ReplayServer::Response moved = ReplayServer::Response::body(301, QByteArray());
    moved.headers.append(ReplayServer::Header("Location", target.url(QStringLiteral("/works")).toEncoded()));
    first.enqueue(moved);
    // The provider is told only of the first server, so a request at the target can come only from
    // following the redirect.
    const auto provider = makeScholarlyProvider(S::openAlex, failureSettings(first));
    const QList<AcademicPaper> papers = runSearch(*provider, QStringLiteral("quiet rivers"));
    // Stops here on an empty list, on which first() may not be called.
    ASSERT_EQ(papers.size(), 1);
    EXPECT_EQ(papers.first().title, QStringLiteral("Quiet Rivers"));
    EXPECT_EQ(target.requestCount(), 1);
}

// The service name without spaces and the row name together name the test, since the row names
// repeat for each service.
INSTANTIATE_TEST_SUITE_P(Rows, ScholarlyFailure, ::testing::ValuesIn(serviceFailures()),
                         [](const auto &info) {
                             return scholarlyServiceName(info.param.service).remove(' ').toStdString()
                                    + info.param.row.name;
                         });

// The limit is the application's 32 MiB unless a test says otherwise, and
// each PubMed request has half the others' time.
TEST(ScholarlySettings, LimitsAndTimeOuts)
{
    const ScholarlySearchSettings settings;
    EXPECT_EQ(settings.maxAnswerBytes, 32 * 1024 * 1024);
    EXPECT_EQ(settings.timeout, 12000ms);
    // PubMed searches and then fetches, so two requests of 6000 ms add up to the 12000 ms that the
    // others have for one.
    EXPECT_EQ(settings.pubMedTimeout, 6000ms);
}

// The fetch step fails on its own: its warning only, after a search step
// that logged nothing.
class PubMedFetchFailure : public ::testing::TestWithParam<FailureRow>
{};

TEST_P(PubMedFetchFailure, LogsTheFetchWarningOnce)
{
    ReplayServer server;
    // Two ids make the search step succeed, so a fetch is due. The answers are queued in the order
    // of the requests: this one first, the spoiled one second.
    server.enqueue(ReplayServer::Response::body(200, pubMedSearchAnswer({"111", "222"})));
    server.enqueue(failingResponse(GetParam().failure,
                                   pubMedFetchAnswer({paperTitled(QStringLiteral("Quiet Rivers"), QString())})));
    const PubMedProvider provider(QStringLiteral("PubMed"), failureSettings(server));
    SearchLogTail log;

    const ScholarlyOutcome outcome = runSearchOutcome(provider, QStringLiteral("quiet rivers"));
    EXPECT_TRUE(outcome.papers.isEmpty());
    EXPECT_TRUE(outcome.failure);

    // The warning names the step, so the log shows whether the search or the fetch failed.
    EXPECT_EQ(log.lines(), QStringList{"[warning] [search] PubMed efetch failed"});
    // One search and one fetch; a retry of either would make it three.
    EXPECT_EQ(server.requestCount(), 2);
}

// A choice from the failures, since the search step already runs the full list.
INSTANTIATE_TEST_SUITE_P(Rows, PubMedFetchFailure,
                         ::testing::Values(FailureRow{"Status500", Failure::status500},
                                           FailureRow{"Status404", Failure::status404},
                                           FailureRow{"CutBody", Failure::cutBody},
                                           FailureRow{"Silence", Failure::silence},
                                           FailureRow{"TooLarge", Failure::tooLarge},
                                           FailureRow{"HTMLWith200", Failure::htmlWith200}),
                         [](const auto &info) { return std::string(info.param.name); });

// Nothing found is no failure: no fetch, no log line.
TEST(PubMedSearchStep, EmptyIdListSendsNoFetch)
{
    ReplayServer server;
    server.enqueue(ReplayServer::Response::body(200, pubMedSearchAnswer({})));
    const PubMedProvider provider(QStringLiteral("PubMed"), settingsAt(server));
    SearchLogTail log;
    const ScholarlyOutcome outcome = runSearchOutcome(provider, QStringLiteral("quiet rivers"));
    EXPECT_TRUE(outcome.papers.isEmpty());
    EXPECT_FALSE(outcome.failure);
    // Only the search was sent: without ids there is nothing to fetch.
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_TRUE(log.lines().isEmpty());
}

// An XML service that answers 200 with something else than its feed (an
// error page, nothing, a feed cut short) failed; it did not find nothing.
struct NotXMLRow
{
    const char *name;
    QByteArray body;
};

class ArXivNotXML : public ::testing::TestWithParam<NotXMLRow>
{};

TEST_P(ArXivNotXML, IsAFailureWithItsWarning)
{
    ReplayServer server;
    // Status and transport are fine in each row, so the provider can recognise the failure only
    // from what it was sent.
    server.enqueue(ReplayServer::Response::body(200, GetParam().body, "text/html"));
    const auto provider = makeScholarlyProvider(S::arXiv, settingsAt(server));
    SearchLogTail log;
    const ScholarlyOutcome outcome = runSearchOutcome(*provider, QStringLiteral("quiet rivers"));
    EXPECT_TRUE(outcome.papers.isEmpty());
    EXPECT_TRUE(outcome.failure);
    EXPECT_EQ(log.lines(), QStringList{"[warning] [search] " + scholarlyFailureWarning(S::arXiv)});
    EXPECT_EQ(server.requestCount(), 1);
}

// A feed without entries is a good answer without papers.
TEST(ArXivEmptyFeed, IsNoFailure)
{
    ReplayServer server;
    server.enqueue(ReplayServer::Response::body(200, arXivAnswer({}), "application/atom+xml"));
    const auto provider = makeScholarlyProvider(S::arXiv, settingsAt(server));
    SearchLogTail log;
    const ScholarlyOutcome outcome = runSearchOutcome(*provider, QStringLiteral("quiet rivers"));
    EXPECT_TRUE(outcome.papers.isEmpty());
    // The message is evaluated only if the check fails, and then the optional holds a value, so
    // the dereference is valid.
    EXPECT_FALSE(outcome.failure) << outcome.failure->toStdString();
    EXPECT_TRUE(log.lines().isEmpty());
}

// The truncated feed has the right root and namespace and breaks off inside a title. Looking at
// the root element alone would let it pass; the parser's error at the end has to count too.
INSTANTIATE_TEST_SUITE_P(
    Rows, ArXivNotXML,
    ::testing::Values(NotXMLRow{"HTMLPage", "<!DOCTYPE html><html><body><h1>Service Unavailable</h1><br></body></html>"},
                      NotXMLRow{"EmptyBody", ""}, NotXMLRow{"PlainText", "Rate exceeded."},
                      NotXMLRow{"TruncatedFeed", "<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry><title>A</ti"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace scholarly_failure_test_suite
