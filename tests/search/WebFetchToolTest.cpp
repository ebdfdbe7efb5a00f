// The "fetch_web" tool against a replay server: its parameters, the header
// it writes, the statuses and redirects it accepts, the addresses it
// refuses, its limits, and pages in the charsets they declare.
#include "WebFetchTestSupport.h"

#include "platform/core/Text.h"
#include "search/fetch/WebPageTransfer.h"

#include <QJsonArray>
#include <QJsonObject>

namespace web_fetch_tool_test {

using namespace vesk;
using namespace vesk::test;
using ai::JSONValue;
using namespace std::chrono_literals;

// Uses a tool built without settings and no server, as nothing is fetched. The description and
// schema are compared word for word because they are what the model is told about the tool; a
// change of wording there has to be repeated here.
TEST(WebFetchTool, DescribesItselfAsAReadOnlyTool)
{
    const WebFetchTool tool;
    EXPECT_EQ(tool.name(), QStringLiteral("fetch_web"));
    EXPECT_EQ(tool.description(), WebFetchTool::kDescription);
    EXPECT_EQ(tool.category(), agent::ToolCategory::readOnly);
    const QJsonObject schema = tool.inputSchema();
    EXPECT_EQ(schema.value("type").toString(), "object");
    EXPECT_EQ(schema.value("required").toArray(), QJsonArray{"url"});
    const QJsonObject properties = schema.value("properties").toObject();
    // Pins the number of parameters, so one added to the schema fails here until it is covered
    // too.
    EXPECT_EQ(properties.size(), 2);
    EXPECT_EQ(properties.value("url").toObject(),
              (QJsonObject{{"type", "string"}, {"description", "The HTTP(S) URL to fetch"}}));
    // Declared as a string, yet a JSON number is accepted as well: see the "JSONNumber" row of the
    // budget table and the calls below that pass an integer.
    EXPECT_EQ(properties.value("max_chars").toObject(),
              (QJsonObject{{"type", "string"}, {"description", "Maximum characters to return (default: 20000)"}}));
}

// --- The budget -------------------------------------------------------------------

struct BudgetRow
{
    const char *label;
    // No value leaves the key out of the input altogether, which is a different case from an empty
    // string.
    std::optional<JSONValue> maxChars;
    qsizetype budget;
};

class BudgetRows : public ::testing::TestWithParam<BudgetRow>
{
};

// Takes the same two steps for each row: the input turns the JSON value into optional text, then
// budget() turns that text into a number. A row can therefore fail in either step.
TEST_P(BudgetRows, ReadAsTheToolReadsIt)
{
    ai::ToolInput input;
    if (GetParam().maxChars)
        input.values.insert({"max_chars", *GetParam().maxChars});
    EXPECT_EQ(WebFetchTool::budget(input.string("max_chars")), GetParam().budget);
}

// Text that does not read as a whole number gives the default of 20000, and a number that does is
// brought into 1000 to 50000. So "500" becomes 1000 and "999999" becomes 50000, but
// "99999999999999999999" does not fit 64 bits, counts as unreadable and gives 20000, not the upper
// bound. White space is not trimmed, while a plus sign is accepted.
INSTANTIATE_TEST_SUITE_P(
    WebFetchTool, BudgetRows,
    ::testing::Values(BudgetRow{"Absent", std::nullopt, 20000}, BudgetRow{"Empty", JSONValue::string(""), 20000},
                      BudgetRow{"Letters", JSONValue::string("abc"), 20000},
                      BudgetRow{"Fraction", JSONValue::string("12.5"), 20000},
                      BudgetRow{"LeadingSpace", JSONValue::string(" 3000"), 20000},
                      BudgetRow{"BelowTheLeast", JSONValue::string("500"), 1000},
                      BudgetRow{"Zero", JSONValue::string("0"), 1000},
                      BudgetRow{"Negative", JSONValue::string("-7"), 1000},
                      BudgetRow{"AboveTheMost", JSONValue::string("999999"), 50000},
                      BudgetRow{"Beyond64Bits", JSONValue::string("99999999999999999999"), 20000},
                      BudgetRow{"PlusSign", JSONValue::string("+3000"), 3000},
                      BudgetRow{"JSONNumber", JSONValue::integer(3000), 3000}),
    [](const ::testing::TestParamInfo<BudgetRow> &info) { return std::string(info.param.label); });

// --- Addresses the model gives ------------------------------------------------------

class WebFetchToolTest : public WebFetchFixture
{
};

// Absent, empty and null all count as missing; a value that is there but is not an absolute HTTP
// or HTTPS address gets the other message.
TEST_F(WebFetchToolTest, AMissingOrUnusableURLIsAnErrorAndNothingIsSent)
{
    const QString missing = "Missing required parameter: url";
    const QString invalid = "Invalid URL. Must be an HTTP or HTTPS URL.";
    EXPECT_EQ(fetch({}), agent::ToolOutput::error(missing));
    EXPECT_EQ(fetch({{"url", JSONValue::string("")}}), agent::ToolOutput::error(missing));
    EXPECT_EQ(fetch({{"url", JSONValue::null()}}), agent::ToolOutput::error(missing));
    // The entry with a leading space points at the running server: were the space trimmed, the
    // request would go through and show in the count below.
    for (const QString &url : QStringList{"ftp://example.com/file", "example.com/page", " " + server.url("/").toString(),
                                          "file:///etc/passwd", "javascript:alert(1)"}) {
        EXPECT_EQ(fetchURL(url), agent::ToolOutput::error(invalid)) << url.toStdString();
    }
    // Checked once after the loop, so it covers all the calls above.
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(WebFetchToolTest, ASchemeInCapitalsIsAcceptedAndTheRequestCarriesTheBrowserAgent)
{
    server.enqueue(htmlAnswer(htmlPage("<title>Capitals</title>", "<p>Body text</p>")));
    // Put together by hand because QUrl turns the scheme into lower case. The expected answer
    // repeats the capitals, so the header must show the text the model gave and not a parsed form
    // of it.
    const QString url = "HTTP://127.0.0.1:" + QString::number(server.port()) + "/page";
    EXPECT_EQ(fetchURL(url), agent::ToolOutput::success(answer("Capitals", url, "Capitals\n\nBody text")));
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests().first().header("User-Agent"), QByteArray(WebFetchTool::kUserAgent));
}

// --- Statuses and redirects -----------------------------------------------------------

struct StatusRow
{
    const char *label;
    // Scripts the server for a fetch of "/start".
    std::function<void(ReplayServer &)> arrange;
    // True expects the "Arrived" page; false expects the general fetch error.
    bool fetched;
};

class StatusRows : public WebFetchFixture, public ::testing::WithParamInterface<StatusRow>
{
};

// The server is scripted before the fetch, in the order the replies are to be served. Each row
// starts from "/start", so whatever the redirects do, the answer and the error alike must name
// that address and not the last one reached.
TEST_P(StatusRows, OnlyAFinal200IsAPage)
{
    // Handed the live server because absolute redirect targets need its port, which is known only
    // at run time.
    GetParam().arrange(server);
    const QString url = server.url("/start").toString();
    const agent::ToolOutput out = fetchURL(url);
    if (GetParam().fetched) {
        // The header names the address as the model gave it.
        EXPECT_EQ(out, agent::ToolOutput::success(answer("Arrived", url, "Arrived\n\nFinal page")));
    } else {
        EXPECT_EQ(out, agent::ToolOutput::error("Failed to fetch URL: " + url));
    }
}

INSTANTIATE_TEST_SUITE_P(
    WebFetchTool, StatusRows,
    ::testing::Values(
        StatusRow{"NotFound",
                  [](ReplayServer &s) {
                      // Carries the same body as the rows that succeed, so a tool that overlooked
                      // the status would return a page and fail the row.
                      s.enqueue(ReplayServer::Response::body(404, htmlPage("<title>Arrived</title>", "<p>Final page</p>"),
                                                             "text/html"));
                  },
                  false},
        StatusRow{"NoContent", [](ReplayServer &s) { s.enqueue(ReplayServer::Response::body(204, {}, "text/html")); },
                  false},
        StatusRow{"RedirectTo200",
                  [](ReplayServer &s) {
                      s.enqueue(redirectTo(s.url("/moved").toString()));
                      s.enqueue(htmlAnswer(htmlPage("<title>Arrived</title>", "<p>Final page</p>")));
                  },
                  true},
        StatusRow{"RelativeRedirectTo200",
                  [](ReplayServer &s) {
                      // A Location without a host is resolved against the address that sent it,
                      // here giving "/moved" on the same server. The 301 also covers a second
                      // redirect status beside the helper's default of 302.
                      s.enqueue(redirectTo("/moved", 301));
                      s.enqueue(htmlAnswer(htmlPage("<title>Arrived</title>", "<p>Final page</p>")));
                  },
                  true},
        StatusRow{"RedirectTo404",
                  [](ReplayServer &s) {
                      s.enqueue(redirectTo(s.url("/moved").toString()));
                      s.enqueue(ReplayServer::Response::body(404, "gone", "text/html"));
                  },
                  false},
        StatusRow{"RedirectToFtp", [](ReplayServer &s) { s.enqueue(redirectTo("ftp://127.0.0.1/file")); }, false},
        StatusRow{"BodyCutShort",
                  [](ReplayServer &s) {
                      // The title and part of the text do arrive, but a connection that breaks off
                      // is a failure. Compare the body past the size cap further down, which is
                      // used as far as it came.
                      s.enqueue(ReplayServer::Response::brokenAfter(200, htmlPage("<title>Arrived</title>", "<p>Final"),
                                                                    ReplayServer::Response::Ending::CutMidBody,
                                                                    "text/html"));
                  },
                  false}),
    [](const ::testing::TestParamInfo<StatusRow> &info) { return std::string(info.param.label); });

TEST_F(WebFetchToolTest, AtMostTenRedirectsAreFollowed)
{
    // One redirect more than may be followed. "/start" is answered with the first, the ten hops
    // allowed fetch "/hop0" to "/hop9", and the reply to "/hop9" is the eleventh redirect, where
    // the fetch gives up.
    for (int i = 0; i < 11; ++i)
        server.enqueue(redirectTo(server.url("/hop" + QString::number(i)).toString()));
    // Twelfth in line and not reached; with a higher limit the fetch would end here and succeed.
    server.enqueue(htmlAnswer(htmlPage("<title>Far</title>", "<p>Too far</p>")));
    const QString url = server.url("/start").toString();
    EXPECT_EQ(fetchURL(url), agent::ToolOutput::error("Failed to fetch URL: " + url));
    // The first request plus ten followed redirects.
    EXPECT_EQ(server.requestCount(), 11);
}

// --- The header ----------------------------------------------------------------------

struct HeaderRow
{
    const char *label;
    // Goes between the head tags as it stands.
    const char *head;
    const char *title;
    // Empty here, or in the description below, means that the header has no such line at all, not
    // a line with an empty value.
    const char *author;
    const char *description;
    // The text: the title's paragraph (as the reader gives it) and "Text".
    const char *content = "T\n\nText";
};

class HeaderRows : public WebFetchFixture, public ::testing::WithParamInterface<HeaderRow>
{
};

// The header and the text are compared as one string, so a line too many, a line missing or a
// changed order fails the row.
TEST_P(HeaderRows, ComeFromTheTitleAndMetaTags)
{
    const HeaderRow &row = GetParam();
    server.enqueue(htmlAnswer(htmlPage(row.head, "<p>Text</p>")));
    const QString url = server.url("/page").toString();
    EXPECT_EQ(fetchURL(url), agent::ToolOutput::success(answer(row.title, url, row.content, row.author, row.description)));
}

// Header values are taken from the markup as written, while the text is decoded by the reader:
// "Fish &amp; Chips" keeps its entity in the header and reads "Fish & Chips" in the content. A
// title is trimmed, a meta value is not. With no title the host stands in, without its port, and
// the text has no title paragraph. Where two tags compete, og:description wins over description,
// and the author name over article:author, wherever they stand in the head.
INSTANTIATE_TEST_SUITE_P(
    WebFetchTool, HeaderRows,
    ::testing::Values(
        HeaderRow{"NoTitleGivesTheHost", "", "127.0.0.1", "", "", "Text"},
        HeaderRow{"TitleTrimmedEntitiesKept", "<title>\n  Fish &amp; Chips </title>", "Fish &amp; Chips", "", "",
                  "Fish & Chips\n\nText"},
        HeaderRow{"OgDescriptionBeforeDescription",
                  R"(<title>T</title><meta name="description" content="plain"><meta property="og:description" content="og">)",
                  "T", "", "og"},
        HeaderRow{"DescriptionAlone", R"(<title>T</title><meta name="description" content="plain words">)", "T", "",
                  "plain words"},
        HeaderRow{"ContentBeforeTheName", R"(<title>T</title><meta content="first" name="description">)", "T", "",
                  "first"},
        HeaderRow{"AuthorNameBeforeArticleAuthor",
                  R"(<title>T</title><meta property="article:author" content="Bo"><meta name="author" content="Ann">)",
                  "T", "Ann", ""},
        HeaderRow{"ArticleAuthorAlone", R"(<title>T</title><meta property="article:author" content="Bo Dam">)", "T",
                  "Bo Dam", ""},
        HeaderRow{"SingleQuotesAreNotRead", R"(<title>T</title><meta name='description' content='quoted'>)", "T", "",
                  ""},
        HeaderRow{"CapitalsAreNotRead", R"(<title>T</title><META NAME="description" CONTENT="loud">)", "T", "", ""},
        HeaderRow{"EmptyContentGivesNoLine", R"(<title>T</title><meta name="author" content="">)", "T", "", ""},
        HeaderRow{"ValueKeptAsWritten", R"(<title>T</title><meta name="author" content=" A &amp; B ">)", "T",
                  " A &amp; B ", ""}),
    [](const ::testing::TestParamInfo<HeaderRow> &info) { return std::string(info.param.label); });

// --- Content and the cut ---------------------------------------------------------------

TEST_F(WebFetchToolTest, WithoutAConverterTheTextComesAsParagraphs)
{
    // The two byte sequences are U+2028 and U+2029, line and paragraph separators, and each must
    // start a new paragraph. The literal is broken before "b" and "c" because a hex escape takes
    // in every hex digit that follows, so those letters would become part of it. The blank
    // paragraph, the style and the script leave nothing behind.
    server.enqueue(htmlAnswer(htmlPage("<title>P</title><style>p{}</style>",
                                       "<p>first line</p><p>  </p><div>second line</div>"
                                       "<p>a\xE2\x80\xA8" "b\xE2\x80\xA9" "c</p><script>var x;</script>")));
    const QString url = server.url("/page").toString();
    EXPECT_EQ(fetchURL(url),
              agent::ToolOutput::success(answer("P", url, "P\n\nfirst line\n\nsecond line\n\na\n\nb\n\nc")));
}

TEST_F(WebFetchToolTest, APageWithoutTextShowsThePlaceholder)
{
    // Has neither a title nor visible text, so the header falls back to the host and the
    // placeholder takes the place of the content.
    server.enqueue(htmlAnswer(htmlPage("<style>p{}</style>", "<script>only();</script>")));
    const QString url = server.url("/page").toString();
    EXPECT_EQ(fetchURL(url), agent::ToolOutput::success(answer("127.0.0.1", url, WebFetchTool::kEmptyContent)));
}

TEST_F(WebFetchToolTest, TheAnswerIsCutExactlyAtTheBudgetInCharacters)
{
    // A family emoji is seven code points and one character: the cut falls
    // between such clusters, never inside one.
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
    // Each repeat is one character to the reader but eight UTF-16 units, so a cut made by QString
    // length would stop after fewer than 125 of them. With 1500 the text is well past the budget
    // of 1000.
    QString body;
    for (int i = 0; i < 1500; ++i)
        body += family;
    server.enqueue(htmlAnswer(htmlPage("<title>Long</title>", "<p>" + body.toUtf8() + "</p>")));
    const QString url = server.url("/page").toString();
    const agent::ToolOutput out = fetch({{"url", JSONValue::string(url)}, {"max_chars", JSONValue::string("1000")}});
    ASSERT_FALSE(out.isError);
    // The expected cut is taken from the whole answer, so the header's characters count against
    // the budget too.
    const QString whole = answer("Long", url, "Long\n\n" + body);
    EXPECT_EQ(out.content, text::leftGraphemes(whole, 1000));
    EXPECT_EQ(text::graphemeCount(out.content), 1000);
    // A cut inside a cluster would leave a broken emoji at the end.
    EXPECT_TRUE(out.content.endsWith(family));
}

// --- Local and private addresses ---------------------------------------------------------

TEST_F(WebFetchToolTest, LocalAndPrivateHostsAreRefusedUnsent)
{
    const QString port = QString::number(server.port());
    // Queued although no request is expected: if one got through, it would bring back a page
    // rather than a failure that might pass for a refusal.
    server.enqueue(htmlAnswer(htmlPage("<title>Local</title>", "<p>secret</p>")));
    WebFetchSettings strict = settings();
    // settings() lets the replay server through; without that entry its own address is as
    // forbidden as any other local one.
    strict.allowedLocalHosts.clear();
    for (const QString &url : QStringList{"http://127.0.0.1:" + port + "/", "http://localhost:" + port + "/", "http://[::1]:" + port + "/",
          "http://0x7f.1:" + port + "/", "http://2130706433:" + port + "/", "http://user:pw@127.0.0.1:" + port + "/",
          "http://example.com@127.0.0.1:" + port + "/", "http://[::ffff:127.0.0.1]:" + port + "/",
          QString("http://10.1.2.3/"), QString("http://192.168.0.1/"), QString("http://172.16.5.4/"),
          QString("http://169.254.169.254/latest/meta-data"), QString("http://100.64.0.1/"),
          QString("http://0.0.0.0/"), QString("http://224.0.0.251/"), QString("http://[fe80::1]/"),
          QString("http://[fd12:3456::1]/"), QString("http://[::]/"), QString("http://[ff02::1]/")}) {
        EXPECT_EQ(fetch({{"url", JSONValue::string(url)}}, strict),
                  agent::ToolOutput::error(WebFetchTool::kRefusedPrefix + url))
            << url.toStdString();
    }
    // Speaks only for the addresses that lead to the replay server; for the others the refusal
    // message compared above has to do.
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(WebFetchToolTest, ARedirectToThisComputerIsRefused)
{
    // Served as "localhost", which the test lets through; the redirect
    // names 127.0.0.1, which it does not.
    const QString port = QString::number(server.port());
    server.enqueue(redirectTo("http://127.0.0.1:" + port + "/clip"));
    // Would be served if the redirect were followed, and would turn the answer into a success.
    server.enqueue(htmlAnswer(htmlPage("<title>Local</title>", "<p>secret</p>")));
    WebFetchSettings s = settings();
    s.allowedLocalHosts = {"localhost:" + port};
    const QString url = "http://localhost:" + port + "/start";
    // Names the address the model gave, not the redirect's target that caused the refusal.
    EXPECT_EQ(fetch({{"url", JSONValue::string(url)}}, s), agent::ToolOutput::error(WebFetchTool::kRefusedPrefix + url));
    // The one request is "/start"; the target was judged before anything was sent to it.
    EXPECT_EQ(server.requestCount(), 1);
}

struct AddressRow
{
    const char *address;
    // True for an address the tool must not reach unless its host is let through by the settings.
    bool nonPublic;
};

class AddressRows : public ::testing::TestWithParam<AddressRow>
{
};

// Calls the range check directly, with no server or name lookup, so ranges that cannot be reached
// from a test are covered as well.
TEST_P(AddressRows, AreJudgedByTheirRange)
{
    const QHostAddress address(QString::fromLatin1(GetParam().address));
    EXPECT_EQ(isNonPublicAddress(address), GetParam().nonPublic) << GetParam().address;
}

INSTANTIATE_TEST_SUITE_P(
    WebFetchTool, AddressRows,
    ::testing::Values(AddressRow{"8.8.8.8", false}, AddressRow{"1.1.1.1", false}, AddressRow{"100.63.255.255", false},
                      AddressRow{"100.128.0.0", false}, AddressRow{"172.15.255.255", false},
                      AddressRow{"172.32.0.0", false}, AddressRow{"2606:4700:4700::1111", false},
                      AddressRow{"::ffff:8.8.8.8", false}, AddressRow{"127.0.0.1", true},
                      AddressRow{"127.255.255.254", true}, AddressRow{"10.0.0.1", true},
                      AddressRow{"172.16.0.1", true}, AddressRow{"172.31.255.255", true},
                      AddressRow{"192.168.1.1", true}, AddressRow{"169.254.1.1", true},
                      AddressRow{"100.64.0.1", true}, AddressRow{"100.127.255.255", true}, AddressRow{"0.0.0.0", true},
                      AddressRow{"224.0.0.1", true}, AddressRow{"239.255.255.250", true},
                      AddressRow{"255.255.255.255", true}, AddressRow{"::1", true}, AddressRow{"::", true},
                      AddressRow{"fe80::1", true}, AddressRow{"fc00::1", true}, AddressRow{"fdff::1", true},
                      AddressRow{"fec0::1", true}, AddressRow{"ff02::1", true}, AddressRow{"::ffff:127.0.0.1", true},
                      AddressRow{"::ffff:10.0.0.1", true}, AddressRow{"::127.0.0.1", true}));

// --- Limits ---------------------------------------------------------------------------------

TEST_F(WebFetchToolTest, ABodyPastTheCapIsUsedAsFarAsItArrived)
{
    WebFetchSettings s = settings();
    // 10 MiB, against a body with 12 MiB of filler: the transfer ends within the run of x's, and
    // the closing tags never arrive.
    s.maxBodyBytes = qint64(10) << 20;
    QByteArray body = "<html><head><title>Huge</title></head><body><p>The start of it all</p><p>";
    body += QByteArray(12 << 20, 'x');
    body += "</p><p>THE END</p></body></html>";
    server.enqueue(htmlAnswer(body));
    const QString url = server.url("/huge").toString();
    const agent::ToolOutput out = fetch({{"url", JSONValue::string(url)}, {"max_chars", JSONValue::integer(50000)}}, s);
    ASSERT_FALSE(out.isError) << out.content.toStdString();
    EXPECT_TRUE(out.content.startsWith(answer("Huge", url, "Huge\n\nThe start of it all\n\nxxx"))) << out.content.left(200).toStdString();
    // What did arrive is still far longer than the largest budget, so the answer must fill it
    // exactly.
    EXPECT_EQ(text::graphemeCount(out.content), 50000);
}

TEST_F(WebFetchToolTest, AServerThatNeverAnswersEndsAtTheOverallLimit)
{
    WebFetchSettings s = settings();
    // Short, so the test ends soon. The error is the same as for a bad status, so the message
    // alone does not tell that time ran out.
    s.overallLimit = 300ms;
    server.enqueue(ReplayServer::Response::noAnswer());
    const QString url = server.url("/slow").toString();
    EXPECT_EQ(fetch({{"url", JSONValue::string(url)}}, s), agent::ToolOutput::error("Failed to fetch URL: " + url));
}

TEST_F(WebFetchToolTest, ABodyThatStallsEndsAtTheIdleTimeOut)
{
    WebFetchSettings s = settings();
    // Limits the silence between pieces of data, not the whole transfer.
    s.idleTimeout = 300ms;
    ReplayServer::Response stalled = htmlAnswer(htmlPage("<title>Stalled</title>", "<p>part"));
    // The reply starts well, with a title and some text, and then goes quiet. What arrived is
    // dropped and the fetch fails, as with a connection that is cut.
    stalled.ending = ReplayServer::Response::Ending::Stall;
    server.enqueue(stalled);
    const QString url = server.url("/stall").toString();
    EXPECT_EQ(fetch({{"url", JSONValue::string(url)}}, s), agent::ToolOutput::error("Failed to fetch URL: " + url));
}

// --- Charsets ---------------------------------------------------------------------------------

TEST_F(WebFetchToolTest, ALatin1PageReadsInTheCharsetItDeclares)
{
    // "Café" and "Zoë" in ISO 8859-1, declared by a meta tag only.
    server.enqueue(htmlAnswer("<html><head><meta charset=\"iso-8859-1\"><title>Caf\xE9</title>"
                              "<meta name=\"author\" content=\"Zo\xEB\"></head><body><p>cr\xE8me br\xFBl\xE9"
                              "e</p></body></html>"));
    const QString url = server.url("/latin1").toString();
    // Title, author and text each hold a letter outside ASCII, so the page must be decoded before
    // the header is read from it, not just for the text.
    EXPECT_EQ(fetchURL(url), agent::ToolOutput::success(answer(QString::fromUtf8("Café"), url,
                                                               QString::fromUtf8("Café\n\ncrème brûlée"),
                                                               QString::fromUtf8("Zoë"))));
}

TEST_F(WebFetchToolTest, AShiftJISPageReadsInTheCharsetItsReplyNames)
{
    // 日本語 and 東京 in Shift-JIS; the page's meta tag agrees with the reply.
    const QByteArray japanese = "\x93\xFA\x96\x7B\x8C\xEA";
    const QByteArray tokyo = "\x93\x8C\x8B\x9E";
    server.enqueue(htmlAnswer("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">"
                              "<title>" + japanese + "</title><meta name=\"description\" content=\"" + tokyo
                                  + "\"></head><body><p>" + japanese + "</p><p>" + tokyo + "</p></body></html>",
                              "text/html; charset=Shift_JIS"));
    // The title also opens the text, so the first word is expected three times: in the header, as
    // the title's paragraph and as the paragraph of its own.
    const QString url = server.url("/sjis").toString();
    EXPECT_EQ(fetchURL(url), agent::ToolOutput::success(answer(QString::fromUtf8("日本語"), url,
                                                               QString::fromUtf8("日本語\n\n日本語\n\n東京"), {},
                                                               QString::fromUtf8("東京"))));
}

TEST_F(WebFetchToolTest, AnUndeclaredPageIsUtf8ElseLatin1)
{
    // The same words in two encodings, with no charset named in the reply or the page. The first
    // is valid UTF-8. In the second, EF and E9 are followed by plain letters, which UTF-8 does not
    // allow, so it is read as Latin-1.
    server.enqueue(htmlAnswer(htmlPage("<title>Na\xC3\xAFve</title>", "<p>r\xC3\xA9sum\xC3\xA9</p>")));
    server.enqueue(htmlAnswer(htmlPage("<title>Na\xEFve</title>", "<p>r\xE9sum\xE9</p>")));
    // Replies are served in the order queued, so "/page0" gets the UTF-8 page and "/page1" the
    // Latin-1 one, and both must give the same text.
    for (int i = 0; i < 2; ++i) {
        const QString url = server.url("/page" + QString::number(i)).toString();
        EXPECT_EQ(fetchURL(url),
                  agent::ToolOutput::success(answer(QString::fromUtf8("Naïve"), url, QString::fromUtf8("Naïve\n\nrésumé"))));
    }
}

} // namespace web_fetch_tool_test

namespace web_fetch_fallback_test {

using namespace vesk;

// A long page: paragraphs of mixed scripts and entities, with long runs of
// markup between them, so the beginnings the fallback reads end inside
// paragraphs, tags, entities and multi-byte characters.
QString longPage(int paragraphs, int markupPerParagraph)
{
    QString page = QStringLiteral("<html><head><title>Long</title></head><body>");
    for (int i = 0; i < paragraphs; ++i) {
        // The filler stands outside the paragraph, so it makes the page longer but adds no text.
        // The script holds a "<p>" inside a string, which must not come out as a paragraph even
        // when a beginning ends within the script.
        page += QStringLiteral("<div class=\"x\">") + QString(markupPerParagraph, QLatin1Char(' '))
                + QStringLiteral("<p>Paragraph %1: caf\u00e9 &amp; \u65e5\u672c\u8a9e \U0001F468\u200D\U0001F469 "
                                 "ends here.</p><script>var s = '<p>not text</p>';</script></div>\n")
                      .arg(i);
    }
    return page + QStringLiteral("</body></html>");
}

struct FallbackRow
{
    const char *label;
    int paragraphs;
    // Spaces put before each paragraph; a larger number spreads the same text over a longer page.
    int markup;
    // Counted in characters as the reader sees them, like the tool's budget.
    qsizetype needed;
};

class FallbackRows : public ::testing::TestWithParam<FallbackRow>
{
};

// Reads the page once in full and once with only the needed length asked for. Stopping early may
// save work but must not change the answer, so both are compared after the same cut.
TEST_P(FallbackRows, ReadingBeginningsGivesTheWholeReadsCut)
{
    const FallbackRow &row = GetParam();
    const QString page = longPage(row.paragraphs, row.markup);
    const QString whole = WebFetchTool::plainTextFallback(page);
    // May hold more than was asked for, which is why it is cut too before the comparison.
    const QString early = WebFetchTool::plainTextFallback(page, row.needed);
    EXPECT_EQ(text::leftGraphemes(early, row.needed), text::leftGraphemes(whole, row.needed));
    // For a page with less text than needed, the bound is the page's whole text: "ShortPage" has
    // 20 short paragraphs, far below 50000 characters, and must come back complete.
    EXPECT_GE(text::graphemeCount(early), std::min(row.needed, text::graphemeCount(whole)));
}

// In "TextFarApart" a paragraph gives about 40 characters of text to more than 3000 of page, so
// 50000 characters are reached only after some 1,200 paragraphs, over 3.5 million characters in.
// "NothingNeeded" makes both cuts empty and checks that a need of zero is accepted.
INSTANTIATE_TEST_SUITE_P(
    WebFetchTool, FallbackRows,
    ::testing::Values(FallbackRow{"ManyShortParagraphs", 40000, 10, 50000},
                      FallbackRow{"SmallBudget", 40000, 10, 1000},
                      FallbackRow{"NothingNeeded", 40000, 10, 0},
                      // Mostly markup: the text needed lies past several
                      // beginnings.
                      FallbackRow{"TextFarApart", 3000, 3000, 50000},
                      FallbackRow{"ShortPage", 20, 10, 50000}),
    [](const ::testing::TestParamInfo<FallbackRow> &info) { return std::string(info.param.label); });

} // namespace web_fetch_fallback_test
