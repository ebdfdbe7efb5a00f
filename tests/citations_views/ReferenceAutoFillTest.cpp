// The automatic record of an item without one, against a real catalogue in
// a temporary HOME and a local server replaying CrossRef's answers: the
// DOI of a PDF made here, the fallback and its log lines, one request for
// two askers, and the check-and-write that keeps an earlier record.

#include "InspectorTestSupport.h"
#include "support/ReplayServer.h"

#include "citations/autofill/ReferenceAutoFill.h"
#include "citations/ReferenceService.h"
#include "library/model/CSLItemJson.h"

#include <QFile>
#include <QSignalSpy>

namespace reference_autofill_test {

using namespace vesk;
using namespace inspector_test;
using Response = test::ReplayServer::Response;

// Reads a saved CrossRef answer from the source tree, so the tests need no network. A file that
// can't be opened records a failure with its name but doesn't stop the test. The caller then gets
// an empty array and goes on with an empty reply.
QByteArray crossRefFixture(const char *name)
{
    QFile f(test::sourceDir() + QStringLiteral("/tests/citations/fixtures/crossref/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

class ReferenceAutoFillTest : public AppFixture
{
protected:
    // The base fixture comes up first because fill() is reached through its store. The lookup is
    // then pointed at the local server before a test can start a fill. The 3000 ms timeout has to
    // stay below the 10000 ms wait in runFill(), or a server that never answers would end the wait
    // before the lookup gives up.
    void SetUp() override
    {
        AppFixture::SetUp();
        CrossRefSettings settings;
        settings.baseUrl = server.url();
        settings.timeout = std::chrono::milliseconds(3000);
        fill().setCrossRefSettings(settings);
    }
    // Asks for the filler of this store on each call instead of keeping it. The settings made in
    // SetUp() and the isFilling() checks count on getting the same object each time.
    ReferenceAutoFill &fill() { return ReferenceAutoFill::of(store()); }

    // Runs one fill to its end and gives its outcome.
    AutoFillOutcome runFill(const LibraryItem &item, AutoFillCaller caller)
    {
        // Stays empty until the callback runs, which tells "not finished" apart from each real
        // outcome. qWaitFor keeps the event loop turning meanwhile, so network replies and timers
        // get through. If the time runs out, the expectation fails and the caller gets failed.
        std::optional<AutoFillOutcome> outcome;
        fill().fill(item, references(), caller, nullptr, [&](AutoFillOutcome o) { outcome = o; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 10000));
        return outcome.value_or(AutoFillOutcome::failed);
    }
    // Reads the item again, because the LibraryItem a test holds is a copy from before the fill
    // and doesn't gain the record. Gives nullopt while the item has none.
    [[nodiscard]] std::optional<CSLItem> record(const LibraryItem &item)
    {
        const LibraryItem now = fresh(item);
        return now.referenceMetadata ? std::optional<CSLItem>(now.referenceMetadata->cslItem) : std::nullopt;
    }
    // Makes an item whose one attachment is a PDF with one page per string. No CSL JSON is set, so
    // the item starts without a record and a fill has work to do.
    [[nodiscard]] LibraryItem pdfItem(const QStringList &pages, const QString &title = QStringLiteral("Quiet Rivers"))
    {
        ItemSpec spec;
        spec.title = title;
        spec.author = QStringLiteral("Roe, Ann; Dam, B.");
        spec.files = {FileSpec{QStringLiteral("paper.pdf"), QStringLiteral("pdf"), pdfWithPages(pages)}};
        return addItem(spec);
    }

    // Belongs to the fixture, which googletest builds anew for each test, so queued replies and
    // the request count never carry over.
    test::ReplayServer server;
};

TEST_F(ReferenceAutoFillTest, ADOIOnPageTwoGetsTheCrossRefRecord)
{
    // The DOI stands on the second page inside brackets, with a full stop before the closing one.
    // From "10.1234/jh.2021.0042.)" both end characters must go, while the dots inside the DOI
    // stay.
    const LibraryItem item = pdfItem({QStringLiteral("Abstract"), QStringLiteral("(doi 10.1234/jh.2021.0042.)")});
    server.enqueue(Response::body(200, crossRefFixture("work-journal-article.json")));
    // Taken after the item is added, so that a higher number later comes from the fill and not
    // from the setup.
    const qint64 revision = store().revision();

    EXPECT_EQ(runFill(item, AutoFillCaller::referenceTab), AutoFillOutcome::crossRef);
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests().at(0).path(), QStringLiteral("/works/10.1234/jh.2021.0042")) << "trailing dot dropped";
    const auto stored = record(item);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->title(), QStringLiteral("The Structure of Quiet Rivers"));
    EXPECT_EQ(stored->type, QStringLiteral("article-journal"));
    EXPECT_GT(store().revision(), revision) << "the caches were invalidated";
    // A lookup that succeeds leaves no import line in the log.
    EXPECT_TRUE(log.matching(QStringLiteral("import:")).isEmpty());
}

// Each case ends with the item's own title and author as a "document".
struct FallbackCase
{
    // Becomes the last part of the test's name through the generator below, so it must be unique
    // and made of letters and digits.
    const char *name;
    FileSpec file;
    // When false, the file above is ignored and the item gets no attachments.
    bool hasFile;
    // An empty value is also a claim: the test then expects that no request reached the server.
    std::optional<Response> reply; // what CrossRef answers, when asked
    AutoFillCaller caller;
    // Compared as a prefix, which leaves the wording after it open.
    const char *logLine; // the start of the one line logged, or "" for none
};

class FallbackCases : public ReferenceAutoFillTest, public ::testing::WithParamInterface<FallbackCase>
{
};

TEST_P(FallbackCases, GetTheTitleAndAuthorRecordAndTheirLogLine)
{
    const FallbackCase &c = GetParam();
    ItemSpec spec;
    // Five Arabic letters, a space and 2000 times "x" make 2006 characters. The comparison with
    // the stored title below would show both a cut and a damaged non-Latin letter.
    spec.title = QStringLiteral("\u0645\u0642\u0627\u0644\u0629 ") + QString(2000, QLatin1Char('x'));
    // The semicolon parts the people and the comma parts family from given name, so this text must
    // become Roe/Ann and Dam/B.
    spec.author = QStringLiteral("Roe, Ann; Dam, B.");
    spec.files = c.hasFile ? QList<FileSpec>{c.file} : QList<FileSpec>{};
    const LibraryItem item = addItem(spec);
    if (c.reply)
        server.enqueue(*c.reply);

    // A failed lookup still counts as fallback here, since the item does end up with a record;
    // failed is for when none could be written.
    EXPECT_EQ(runFill(item, c.caller), AutoFillOutcome::fallback);
    // This is what proves that a file wasn't scanned. The web page and Markdown cases hold a
    // well-formed DOI, and the count must still be 0.
    EXPECT_EQ(server.requestCount(), c.reply ? 1 : 0);
    const auto stored = record(item);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type, QStringLiteral("document"));
    EXPECT_EQ(stored->title(), spec.title);
    ASSERT_TRUE(stored->authors());
    ASSERT_EQ(stored->authors()->size(), 2) << "one name per person";
    EXPECT_EQ(stored->authors()->at(0).family, QStringLiteral("Roe"));
    EXPECT_EQ(stored->authors()->at(0).given, QStringLiteral("Ann"));
    EXPECT_EQ(stored->authors()->at(1).family, QStringLiteral("Dam"));
    EXPECT_EQ(stored->authors()->at(1).given, QStringLiteral("B."));

    // Keeps just the two prefixes a fill can log under, so lines from other parts of the
    // application don't upset the count.
    QStringList logged;
    for (const QString &line : log.lines())
        if (line.startsWith(QLatin1String("import:")) || line.startsWith(QLatin1String("store:")))
            logged << line;
    if (QByteArray(c.logLine).isEmpty()) {
        EXPECT_TRUE(logged.isEmpty()) << logged.join(QLatin1Char('\n')).toStdString();
    } else {
        ASSERT_EQ(logged.size(), 1) << logged.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(logged.at(0).startsWith(QLatin1String(c.logLine))) << logged.at(0).toStdString();
    }
}

// The cases fall into two groups. Where no DOI is found, nothing is asked and nothing is logged.
// Where CrossRef is asked and gives no usable record, one line is logged, and its wording depends
// on the caller: the tab says that the lookup failed, the panel also names the DOI. SilentServer
// takes the full 3000 ms set in SetUp().
INSTANTIATE_TEST_SUITE_P(
    , FallbackCases,
    ::testing::Values(
        FallbackCase{"NoAttachments", {}, false, std::nullopt, AutoFillCaller::referenceTab, ""},
        FallbackCase{"PDFWithoutDOI", {QStringLiteral("a.pdf"), QStringLiteral("pdf"), pdfWithPages({"No identifier"})},
                     true, std::nullopt, AutoFillCaller::referenceTab, ""},
        FallbackCase{"NotAPDFAtAll", {QStringLiteral("a.pdf"), QStringLiteral("pdf"), "<html>10.1234/x</html>"}, true,
                     std::nullopt, AutoFillCaller::documentPanel, ""},
        FallbackCase{"WebPageIsNeverScanned",
                     {QStringLiteral("page.html"), QStringLiteral("html"), "<p>doi 10.1234/jh.2021.0042</p>"}, true,
                     std::nullopt, AutoFillCaller::referenceTab, ""},
        FallbackCase{"MarkdownIsNeverScanned", {QStringLiteral("n.md"), QStringLiteral("markdown"), "10.1234/jh.2021.0042"},
                     true, std::nullopt, AutoFillCaller::documentPanel, ""},
        FallbackCase{"TabLogsANotFoundLookup",
                     {QStringLiteral("a.pdf"), QStringLiteral("pdf"), pdfWithPages({"doi 10.9999/unknown"})}, true,
                     Response::body(404, "Resource not found.", "text/plain"), AutoFillCaller::referenceTab,
                     "import: CrossRef lookup failed: "},
        FallbackCase{"PanelLogsTheDOIOfAFailedLookup",
                     {QStringLiteral("a.pdf"), QStringLiteral("pdf"), pdfWithPages({"doi 10.9999/unknown"})}, true,
                     Response::body(404, "Resource not found.", "text/plain"), AutoFillCaller::documentPanel,
                     "import: Auto-extract on open failed for DOI 10.9999/unknown: "},
        FallbackCase{"RateLimited", {QStringLiteral("a.pdf"), QStringLiteral("pdf"), pdfWithPages({"doi 10.1234/slow"})},
                     true, Response::body(429, "{}"), AutoFillCaller::referenceTab, "import: CrossRef lookup failed: "},
        FallbackCase{"ServerError", {QStringLiteral("a.pdf"), QStringLiteral("pdf"), pdfWithPages({"doi 10.1234/down"})},
                     true, Response::body(500, "<html>down</html>", "text/html"), AutoFillCaller::documentPanel,
                     "import: Auto-extract on open failed for DOI 10.1234/down: "},
        FallbackCase{"MalformedReply", {QStringLiteral("a.pdf"), QStringLiteral("pdf"), pdfWithPages({"doi 10.1234/bad"})},
                     true, Response::body(200, "{\"message\": "), AutoFillCaller::referenceTab,
                     "import: CrossRef lookup failed: "},
        FallbackCase{"SilentServer", {QStringLiteral("a.pdf"), QStringLiteral("pdf"), pdfWithPages({"doi 10.1234/mute"})},
                     true, Response::noAnswer(), AutoFillCaller::referenceTab, "import: CrossRef lookup failed: "}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ReferenceAutoFillTest, TwoAskersShareOneRequestAndALaterFailureKeepsTheRecord)
{
    const LibraryItem item = pdfItem({QStringLiteral("doi 10.1234/jh.2021.0042")});
    // The 300 ms delay holds the first request open long enough for the second asker to arrive
    // while the fill still runs. One reply is queued because one request is expected.
    Response slow = Response::body(200, crossRefFixture("work-journal-article.json"));
    slow.delay = std::chrono::milliseconds(300);
    server.enqueue(slow);

    // The document panel and its Reference tab both ask while CrossRef thinks.
    std::optional<AutoFillOutcome> panel, tab;
    fill().fill(item, references(), AutoFillCaller::documentPanel, nullptr, [&](AutoFillOutcome o) { panel = o; });
    EXPECT_TRUE(fill().isFilling(item.id));
    fill().fill(item, references(), AutoFillCaller::referenceTab, nullptr, [&](AutoFillOutcome o) { tab = o; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel && tab; }, 10000));
    EXPECT_EQ(*panel, AutoFillOutcome::crossRef);
    EXPECT_EQ(*tab, AutoFillOutcome::crossRef) << "the joiner hears the first one's outcome";
    EXPECT_EQ(server.requestCount(), 1);
    // The mark must be cleared at the end, or the later fill below would join a finished one and
    // never hear back.
    EXPECT_FALSE(fill().isFilling(item.id));

    // A later fill from a stale copy (no record in it) fails at CrossRef;
    // its fallback must not replace the record stored meanwhile.
    server.enqueue(Response::body(404, "Resource not found.", "text/plain"));
    EXPECT_EQ(runFill(item, AutoFillCaller::referenceTab), AutoFillOutcome::alreadyFilled);
    EXPECT_EQ(record(item)->title(), QStringLiteral("The Structure of Quiet Rivers"));
}

TEST_F(ReferenceAutoFillTest, ARecordIsWrittenOnlyWhileTheItemHasNone)
{
    const LibraryItem item = addItem(ItemSpec{.title = QStringLiteral("Own Title"), .author = QStringLiteral("Ann Roe")});
    CSLItem first(QStringLiteral("book"));
    first.setField(QStringLiteral("First"), CSLFieldKey::title);
    // The return value tells whether the record was written: true for the first save, false for
    // the second, which finds one in place.
    EXPECT_TRUE(references().saveMetadataIfMissing(first, idText(item)));
    CSLItem second(QStringLiteral("document"));
    second.setField(QStringLiteral("Second"), CSLFieldKey::title);
    EXPECT_FALSE(references().saveMetadataIfMissing(second, idText(item)));
    // Both saves went straight through the service, so the store is told to drop what it holds
    // before the item is read back.
    store().invalidateCaches();
    EXPECT_EQ(record(item)->title(), QStringLiteral("First"));
    EXPECT_EQ(fresh(item).title, QStringLiteral("First")) << "the item's title follows the written record only";
    EXPECT_TRUE(fresh(item).citeKey) << "a written record gets a cite key";

    // "Add" on a copy taken before the record arrived writes nothing either.
    EXPECT_EQ(fill().createEmptyMetadata(item, references()), AutoFillOutcome::alreadyFilled);
    // A fallback record would have the type "document", so "book" shows that the first record is
    // untouched.
    EXPECT_EQ(record(item)->type, QStringLiteral("book"));
}

TEST_F(ReferenceAutoFillTest, AnEmptyTitleAndAuthorGiveARecordOfItsTypeOnly)
{
    // Missing values must be absent, not empty strings: title() and authors() hold nothing here.
    const CSLItem bare = ReferenceAutoFill::fallbackRecord(QString(), QString());
    EXPECT_EQ(bare.type, QStringLiteral("document"));
    EXPECT_FALSE(bare.title());
    EXPECT_FALSE(bare.authors());
    const LibraryItem item = addItem(ItemSpec{.title = QString(), .author = QString(), .files = {}});
    EXPECT_EQ(fill().createEmptyMetadata(item, references()), AutoFillOutcome::fallback);
    EXPECT_EQ(record(item)->type, QStringLiteral("document"));
}

TEST_F(ReferenceAutoFillTest, AFailedFallbackWriteIsLoggedInTheCallersWords)
{
    // The copy in hand keeps its id after the row is deleted, so the fill still runs up to the
    // write and fails there.
    const LibraryItem item = addItem(ItemSpec{.files = {}});
    // The row is gone: the citations insert fails its foreign key.
    catalog().dbQueue().write(
        [&](db::Database &db) { db.execute(QStringLiteral("DELETE FROM items WHERE id = ?"), {idText(item)}); });
    // The same failed write is logged under "import:" when it comes from a fill and under "store:"
    // when it comes from createEmptyMetadata(). Each is expected once.
    EXPECT_EQ(runFill(item, AutoFillCaller::documentPanel), AutoFillOutcome::failed);
    EXPECT_EQ(log.matching(QStringLiteral("import: Failed to create fallback reference metadata: ")).size(), 1);
    EXPECT_EQ(fill().createEmptyMetadata(item, references()), AutoFillOutcome::failed);
    EXPECT_EQ(log.matching(QStringLiteral("store: Failed to create empty reference metadata: ")).size(), 1);
}

} // namespace reference_autofill_test
