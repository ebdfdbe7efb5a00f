/*
 * Drives the CrossRef client against a local replay server and checks both the requests it sends
 * and what it makes of the replies. A test queues one or more replies, runs a fetch to its end on
 * the calling thread, then inspects the item or error and the recorded requests. The coroutine
 * helpers turn thrown errors into plain values, so success and failure can be asserted alike. The
 * last two tests call the parser and the type mapping directly, with no network.
 */
#include "citations/CrossRefClient.h"

#include "support/ReplayServer.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QNetworkAccessManager>

#include <qcoro/qcorotask.h>

#include <functional>
#include <variant>

using namespace vesk;
using vesk::test::ReplayServer;

namespace {

// Reads a recorded reply from the source tree. ASSERT_TRUE cannot be used in a function that
// returns a value, so a missing file is recorded as a failure and the test goes on with empty
// bytes.
QByteArray fixture(const char *name)
{
    QFile f(vesk::test::sourceDir() + QStringLiteral("/tests/citations/fixtures/crossref/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

using Outcome = std::variant<std::monostate, CSLItem, CrossRefError>;

// Turns the exception thrown by fetchMetadata into a value. Both paths fill the variant, so
// monostate never comes out of here. The client is held by reference and must outlive the task;
// the DOI is taken by value and lives in the coroutine frame.
QCoro::Task<Outcome> run(const CrossRefClient &client, QString doi)
{
    try {
        co_return Outcome(co_await client.fetchMetadata(std::move(doi)));
    } catch (const CrossRefError &e) {
        co_return Outcome(e);
    }
}

// Covers the entry point that reports through a result object instead of throwing. An empty
// optional means that the lookup succeeded.
QCoro::Task<std::optional<CrossRefError>> lookupError(const CrossRefClient &client, QString doi)
{
    const auto result = co_await client.lookup(std::move(doi));
    if (result.ok())
        co_return std::nullopt;
    co_return result.error();
}

class CrossRefClientTest : public ::testing::Test
{
protected:
    // Builds a new client on each call, all sharing the fixture's network manager. Tests that need
    // other limits copy its settings(), change them and make their own client.
    CrossRefClient client()
    {
        CrossRefSettings s;
        s.baseUrl = server.url(QStringLiteral("/"));
        s.contactEmail = QStringLiteral("tests@example.org");
        return CrossRefClient(&network, s);
    }

    // The temporary client lives until the end of this full expression, and waitFor blocks until
    // the task is done, so the reference held by run stays valid.
    Outcome fetch(const QString &doi) { return QCoro::waitFor(run(client(), doi)); }

    // For tests that expect a work. An error is recorded with its description and an empty item
    // returned, so the later field checks still run and fail too.
    CSLItem fetchItem(const QString &doi)
    {
        Outcome o = fetch(doi);
        if (auto *e = std::get_if<CrossRefError>(&o))
            ADD_FAILURE() << e->description().toStdString();
        return std::holds_alternative<CSLItem>(o) ? std::get<CSLItem>(o) : CSLItem();
    }

    QNetworkAccessManager network;
    ReplayServer server;
};

} // namespace

TEST_F(CrossRefClientTest, FoundWorkIsMapped)
{
    server.enqueue(ReplayServer::Response::body(200, fixture("work-journal-article.json")));
    const CSLItem item = fetchItem(QStringLiteral("10.1234/jh.2021.0042"));

    EXPECT_EQ(item.type, QStringLiteral("article-journal"));
    EXPECT_EQ(item.title(), QStringLiteral("The Structure of Quiet Rivers")); // the first of two
    EXPECT_EQ(item.containerTitle(), QStringLiteral("Journal of Hydrology"));
    EXPECT_EQ(item.publisher(), QStringLiteral("Hydrology Society"));
    EXPECT_EQ(item.volume(), QStringLiteral("12"));
    EXPECT_EQ(item.issue(), QStringLiteral("3"));
    EXPECT_EQ(item.page(), QStringLiteral("101-119"));
    EXPECT_EQ(item.doi(), QStringLiteral("10.1234/jh.2021.0042"));
    EXPECT_EQ(item.issn(), QStringLiteral("0022-1694"));
    EXPECT_EQ(item.url(), QStringLiteral("https://doi.org/10.1234/jh.2021.0042"));
    EXPECT_EQ(item.language(), QStringLiteral("en"));
    EXPECT_EQ(item.abstract(), QStringLiteral("<jats:p>Slow rivers are <jats:italic>quiet</jats:italic>.</jats:p>"));
    EXPECT_EQ(item.field(CSLFieldKey::source), QStringLiteral("CrossRef"));
    EXPECT_EQ(item.field(CSLFieldKey::journalAbbreviation), QStringLiteral("J. Hydrol."));
    EXPECT_FALSE(item.field(CSLFieldKey::shortTitle)); // empty list
    // The checks on single authors dereference this value and index into the list, so presence and
    // size are asserted first, which ends the test if either is wrong.
    ASSERT_TRUE(item.authors());
    ASSERT_EQ(item.authors()->size(), 2);
    EXPECT_EQ(item.authors()->at(0).family, QStringLiteral("Roe"));
    EXPECT_EQ(item.authors()->at(0).given, QStringLiteral("Ann"));
    EXPECT_EQ(item.authors()->at(1).family, QStringLiteral("Dam"));
    EXPECT_FALSE(item.authors()->at(1).given);
    ASSERT_TRUE(item.issued);
    EXPECT_EQ(item.issued->dateParts, (QList<QList<qint64>>{{2021, 3}})); // the first entry only
    // Funders and subjects share the note, one labelled line for each group, with entries joined
    // by semicolons.
    EXPECT_EQ(item.note(), QStringLiteral("Funders: River Research Council; Quiet Water Foundation\n"
                                          "Subjects: Water Science and Technology; Hydrology"));
    EXPECT_FALSE(item.accessed);

    ASSERT_EQ(server.requestCount(), 1);
    const auto request = server.requests().first();
    EXPECT_EQ(request.method, QByteArray("GET"));
    // The slash inside the DOI stays a path separator; it is not sent as %2F.
    EXPECT_EQ(request.target, QByteArray("/works/10.1234/jh.2021.0042"));
    // The contact address from the settings travels in the User-Agent header.
    EXPECT_EQ(request.header("User-Agent"), QByteArray("Vesklore/1.0 (mailto:tests@example.org)"));
}

TEST_F(CrossRefClientTest, UndatedChapterAndSubjectsOnlyNote)
{
    server.enqueue(ReplayServer::Response::body(200, fixture("work-book-chapter-undated.json")));
    const CSLItem item = fetchItem(QStringLiteral("10.5555/handbook.ch3"));
    EXPECT_EQ(item.type, QStringLiteral("chapter"));
    // A lone null means that the work has no date and is no error. A null after a year, as in
    // [[2019, null]], is rejected in DatePartsMustBeWholeNumbersInRange.
    EXPECT_FALSE(item.issued); // [[null]]
    EXPECT_EQ(item.isbn(), QStringLiteral("9780000000002"));
    EXPECT_EQ(item.editors()->first().family, QStringLiteral("Lune"));
    EXPECT_EQ(item.note(), QStringLiteral("Subjects: Geology")); // the nameless funder adds nothing
}

TEST_F(CrossRefClientTest, UnknownOrMiscasedTypeIsDocument)
{
    server.enqueue(ReplayServer::Response::body(200, fixture("work-unknown-type.json")));
    const CSLItem item = fetchItem(QStringLiteral("10.9999/odd"));
    EXPECT_EQ(item.type, QStringLiteral("document"));
    // A work without a title is still accepted; the field is just left unset.
    EXPECT_FALSE(item.title());
}

TEST_F(CrossRefClientTest, DOIIsPercentEncodedInThePath)
{
    server.enqueue(ReplayServer::Response::body(200, fixture("work-unknown-type.json")));
    fetchItem(QStringLiteral("10.1002/(SICI)1097 x?y#z%"));
    ASSERT_EQ(server.requestCount(), 1);
    // Space, ?, # and % become %20, %3F, %23 and %25, while the slash and brackets stay. Left raw,
    // the ? would start a query and the # a fragment, so the server would see a shortened DOI.
    EXPECT_EQ(server.requests().first().target, QByteArray("/works/10.1002/(SICI)1097%20x%3Fy%23z%25"));
}

// One reply and the error expected from it. The name becomes the test's suffix, so it must be
// unique and hold only letters, digits and underscores.
struct FailureCase
{
    const char *name;
    int status;
    const char *fixture;
    CrossRefError::Kind kind;
    const char *text;
};

class CrossRefFailures : public CrossRefClientTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CrossRefFailures, ReportedAsWhatHappened)
{
    const auto &c = GetParam();
    server.enqueue(ReplayServer::Response::body(c.status, fixture(c.fixture)));
    const Outcome o = fetch(QStringLiteral("10.1234/jh.2021.0042"));
    ASSERT_TRUE(std::holds_alternative<CrossRefError>(o));
    const auto &e = std::get<CrossRefError>(o);
    EXPECT_EQ(e.kind(), c.kind);
    EXPECT_EQ(e.userMessage(), QString::fromUtf8(c.text));
}

// The HTTP status decides first: 400 counts as not found just like 404, and 500 and 503 give the
// same error. With a 200 the body decides, so valid JSON that is not a work, such as the
// rate-limit reply, is malformed.
INSTANTIATE_TEST_SUITE_P(
    Replies, CrossRefFailures,
    ::testing::Values(
        FailureCase{"notFound", 404, "not-found.txt", CrossRefError::Kind::notFound, "DOI not found in CrossRef"},
        FailureCase{"badRequest", 400, "not-found.txt", CrossRefError::Kind::notFound, "DOI not found in CrossRef"},
        FailureCase{"rateLimited", 429, "rate-limited.json", CrossRefError::Kind::rateLimited,
                    "CrossRef is limiting requests right now. Try again later."},
        FailureCase{"serverError", 503, "server-error.html", CrossRefError::Kind::serverError,
                    "CrossRef is not available right now. Try again later."},
        FailureCase{"internalError", 500, "server-error.html", CrossRefError::Kind::serverError,
                    "CrossRef is not available right now. Try again later."},
        FailureCase{"truncatedJson", 200, "malformed-truncated.json", CrossRefError::Kind::malformedReply,
                    "CrossRef sent a reply that could not be read"},
        FailureCase{"wrongValueType", 200, "malformed-wrong-type.json", CrossRefError::Kind::malformedReply,
                    "CrossRef sent a reply that could not be read"},
        FailureCase{"notAWorkReply", 200, "rate-limited.json", CrossRefError::Kind::malformedReply,
                    "CrossRef sent a reply that could not be read"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CrossRefClientTest, BrokenTransfersAreNetworkErrors)
{
    // A server that never answers: the request's time-out (shortened here).
    server.enqueue(ReplayServer::Response::noAnswer());
    CrossRefSettings s = client().settings();
    s.timeout = std::chrono::milliseconds(3000);
    s.timeout = std::chrono::milliseconds(200);
    Outcome o = QCoro::waitFor(run(CrossRefClient(&network, s), QStringLiteral("10.1/x")));
    ASSERT_TRUE(std::holds_alternative<CrossRefError>(o));
    EXPECT_EQ(std::get<CrossRefError>(o).kind(), CrossRefError::Kind::networkError);
    EXPECT_EQ(std::get<CrossRefError>(o).userMessage(), QStringLiteral("Network error while contacting CrossRef"));

    // A body that breaks off after a 200.
    ReplayServer::Response cut = ReplayServer::Response::body(200, fixture("work-journal-article.json"));
    cut.ending = ReplayServer::Response::Ending::CutMidBody;
    server.enqueue(cut);
    o = fetch(QStringLiteral("10.1/x"));
    ASSERT_TRUE(std::holds_alternative<CrossRefError>(o));
    // Only notFound is ruled out here, since a broken reply says nothing about whether the DOI
    // exists. The parameterised cases below fix the exact kind.
    EXPECT_NE(std::get<CrossRefError>(o).kind(), CrossRefError::Kind::notFound);
}

// A work that comes whole and then breaks off is a network error, never a
// found work. A garbled chunk size ends Qt's reply without an error, and a
// reply past the size limit is stopped: neither can be read.
struct BrokenTransferCase
{
    const char *name;
    // A function rather than a ready reply, so the fixture is read while the test runs. Cases are
    // built during registration, when a failed read would belong to no test.
    std::function<ReplayServer::Response()> response;
    CrossRefError::Kind kind;
    const char *detail = nullptr; // when not the transport's own
};

class CrossRefBrokenTransfers : public CrossRefClientTest, public ::testing::WithParamInterface<BrokenTransferCase> {};

TEST_P(CrossRefBrokenTransfers, AreNeverAFoundWork)
{
    server.enqueue(GetParam().response());
    CrossRefSettings s = client().settings();
    // Bounds the wait in the stalled case, where the connection stays open and no more data comes.
    s.timeout = std::chrono::milliseconds(300);
    s.maxReplyBytes = 1024; // more than a small work, less than the journal article
    const Outcome o = QCoro::waitFor(run(CrossRefClient(&network, s), QStringLiteral("10.1234/jh.2021.0042")));
    ASSERT_TRUE(std::holds_alternative<CrossRefError>(o)) << "a broken transfer gave a work";
    const auto &e = std::get<CrossRefError>(o);
    EXPECT_EQ(e.kind(), GetParam().kind) << e.description().toStdString();
    // The user sees the standard text for the kind; the specific cause is kept apart in detail().
    EXPECT_EQ(e.userMessage(), CrossRefError::text(GetParam().kind));
    if (GetParam().detail)
        EXPECT_EQ(e.detail(), QString::fromUtf8(GetParam().detail));
}

INSTANTIATE_TEST_SUITE_P(
    Transfers, CrossRefBrokenTransfers,
    ::testing::Values(
        BrokenTransferCase{"cutShort",
                           [] {
                               return ReplayServer::Response::brokenAfter(200, fixture("work-unknown-type.json"),
                                                                          ReplayServer::Response::Ending::CutMidBody);
                           },
                           CrossRefError::Kind::networkError},
        BrokenTransferCase{"reset",
                           [] {
                               return ReplayServer::Response::brokenAfter(200, fixture("work-unknown-type.json"),
                                                                          ReplayServer::Response::Ending::Reset);
                           },
                           CrossRefError::Kind::networkError},
        BrokenTransferCase{"stalled",
                           [] {
                               return ReplayServer::Response::brokenAfter(200, fixture("work-unknown-type.json"),
                                                                          ReplayServer::Response::Ending::Stall);
                           },
                           CrossRefError::Kind::networkError},
        BrokenTransferCase{"garbledChunkSize",
                           [] {
                               // Only half of the JSON goes out before the bad chunk size. As Qt
                               // reports no error, the cut-off JSON itself has to fail in the
                               // parser, hence malformedReply and not networkError.
                               const QByteArray work = fixture("work-unknown-type.json");
                               ReplayServer::Response r = ReplayServer::Response::sse({work.left(work.size() / 2)});
                               r.ending = ReplayServer::Response::Ending::CorruptChunkSize;
                               return r;
                           },
                           CrossRefError::Kind::malformedReply},
        BrokenTransferCase{"pastTheSizeLimit",
                           [] { return ReplayServer::Response::body(200, fixture("work-journal-article.json")); },
                           CrossRefError::Kind::malformedReply, "The response is larger than the 1024 bytes limit"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CrossRefClientTest, FollowsARedirectToTheWork)
{
    auto moved = ReplayServer::Response::body(301, "", "text/plain");
    // The server answers in queue order, so the 301 meets the first request and the work meets the
    // one that follows Location.
    moved.headers.append({"Location", server.url(QStringLiteral("/works/10.1234/moved")).toEncoded()});
    server.enqueue(moved);
    server.enqueue(ReplayServer::Response::body(200, fixture("work-journal-article.json")));
    const CSLItem item = fetchItem(QStringLiteral("10.1234/jh.2021.0042"));
    EXPECT_EQ(item.title(), QStringLiteral("The Structure of Quiet Rivers"));
    ASSERT_EQ(server.requestCount(), 2);
    EXPECT_EQ(server.requests().at(1).target, QByteArray("/works/10.1234/moved"));
}

TEST_F(CrossRefClientTest, NoRequestWithoutADOI)
{
    // Null and blank DOIs are refused before anything is sent. No reply is queued in this test,
    // and the count at the end covers the base URL check as well.
    for (const QString &doi : {QString(), QStringLiteral("  ")}) {
        const Outcome o = fetch(doi);
        ASSERT_TRUE(std::holds_alternative<CrossRefError>(o));
        EXPECT_EQ(std::get<CrossRefError>(o).kind(), CrossRefError::Kind::invalidDOI);
        EXPECT_EQ(std::get<CrossRefError>(o).userMessage(), QStringLiteral("Invalid DOI format"));
    }
    CrossRefSettings broken;
    broken.baseUrl = QUrl(QStringLiteral("not a url"));
    // This text parses as a relative URL with no scheme or host, so no works address can be built
    // on it.
    EXPECT_FALSE(CrossRefClient(&network, broken).worksUrl(QStringLiteral("10.1/x")));
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(CrossRefClientTest, LookupGivesAValue)
{
    server.enqueue(ReplayServer::Response::body(404, fixture("not-found.txt")));
    // Kept in a named variable because lookupError holds it by reference while the task runs.
    const CrossRefClient c = client();
    const auto error = QCoro::waitFor(lookupError(c, QStringLiteral("10.1/x")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), CrossRefError::Kind::notFound);
    // The error keeps the HTTP status beside its kind.
    EXPECT_EQ(error->httpStatus(), 404);
}

TEST_F(CrossRefClientTest, OneLookupWithoutAKeptClient)
{
    const CrossRefSettings s = client().settings();
    // Captures live in the lambda object, not in the coroutine frame, so once must outlive every
    // task it starts. Calling a temporary lambda and keeping its task would leave this and s
    // dangling.
    auto once = [this, &s](QString doi) -> QCoro::Task<Outcome> {
        try {
            co_return Outcome(co_await fetchCrossRefMetadata(network, std::move(doi), s));
        } catch (const CrossRefError &e) {
            co_return Outcome(e);
        }
    };

    server.enqueue(ReplayServer::Response::body(200, fixture("work-journal-article.json")));
    const Outcome found = QCoro::waitFor(once(QStringLiteral("10.1234/jh.2021.0042")));
    ASSERT_TRUE(std::holds_alternative<CSLItem>(found));
    EXPECT_EQ(std::get<CSLItem>(found).title(), QStringLiteral("The Structure of Quiet Rivers"));
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests().first().header("User-Agent"), QByteArray("Vesklore/1.0 (mailto:tests@example.org)"));

    server.enqueue(ReplayServer::Response::body(404, fixture("not-found.txt")));
    const Outcome missing = QCoro::waitFor(once(QStringLiteral("10.1/x")));
    ASSERT_TRUE(std::holds_alternative<CrossRefError>(missing));
    EXPECT_EQ(std::get<CrossRefError>(missing).kind(), CrossRefError::Kind::notFound);
}

TEST(CrossRefWork, DatePartsMustBeWholeNumbersInRange)
{
    auto work = [](const char *parts) {
        // Holds nothing but the date, so a failure can come only from date-parts. The three
        // closing braces end issued, message and the whole object.
        return QByteArray(R"({"status":"ok","message":{"issued":{"date-parts":)") + parts + "}}}";
    };
    // 2019.0 is written as a fraction but has a whole value, so it is accepted as 2019.
    EXPECT_EQ(parseCrossRefWork(work("[[2019.0, 7]]")).issued->dateParts, (QList<QList<qint64>>{{2019, 7}}));
    // In turn: a fractional year, a number far above the qint64 range, one below its minimum of
    // about -9.22e18, and a null in place of the month.
    for (const char *bad : {"[[2019.5]]", "[[1e300]]", "[[-1e19]]", "[[2019, null]]"}) {
        try {
            (void)parseCrossRefWork(work(bad));
            // Reached only when the parser accepted the bad date.
            ADD_FAILURE() << bad;
        } catch (const CrossRefError &e) {
            EXPECT_EQ(e.kind(), CrossRefError::Kind::malformedReply) << bad;
        }
    }
}

TEST(CrossRefTypes, Table)
{
    // Matching is exact and case-sensitive: journal-article maps to article-journal, but
    // Journal-Article falls back to document, as do an empty type and types without a counterpart
    // here, such as dataset.
    const std::pair<const char *, const char *> rows[] = {
        {"journal-article", "article-journal"}, {"book", "book"}, {"book-chapter", "chapter"},
        {"proceedings-article", "paper-conference"}, {"dissertation", "thesis"}, {"report", "report"},
        {"posted-content", "article"}, {"monograph", "book"}, {"reference-entry", "entry-encyclopedia"},
        {"other", "document"}, {"dataset", "document"}, {"Journal-Article", "document"}, {"", "document"}};
    for (const auto &[crossRef, csl] : rows)
        EXPECT_EQ(cslTypeForCrossRefType(QLatin1String(crossRef)), QLatin1String(csl)) << crossRef;
}
