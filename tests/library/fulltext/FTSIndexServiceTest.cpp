// The indexing service over a real catalogue and index: the background pass
// (order, skips, pauses, cancellation and restart), the collection pass,
// saving and deleting chunks, ranked search and best-per-item, and the
// attachment-path check before any file is read.

#include "FulltextTestSupport.h"

#include "../../platform/pdf/TestPDFBuilder.h"
#include "platform/db/FaultInjector.h"

#include <QFileInfo>

using namespace vesk;
using namespace vesk::test;
using Chunk = ContentChunker::Chunk;

namespace {

// Both pages hold one short sentence, so a page-wise split gives two chunks whose text can be
// compared word for word.
QByteArray twoPagePDF()
{
    pdf::test::TestPDF layout;
    layout.pages.push_back(pdf::test::textPage({"Neural networks learn features."}));
    layout.pages.push_back(pdf::test::textPage({"Gradient descent converges slowly."}));
    return pdf::test::buildPDF(layout);
}

// GoogleTest names a TEST_F suite after its fixture class, so the empty subclass gives these tests
// their own suite name. The catalogue, service, log and pause counter they use come from
// FulltextFixture.
class FTSIndexServiceTest : public FulltextFixture
{
};

// --- Background pass -----------------------------------------------------------

TEST_F(FTSIndexServiceTest, BackgroundPassIndexesEveryKindAndSkipsOthers)
{
    addItem({.id = "PDF", .contentType = "pdf", .fileName = "paper.pdf", .files = {{"paper.pdf", twoPagePDF()}}});
    addItem({.id = "WEB",
             .contentType = "html",
             .fileName = "page.html",
             .files = {{"page.html", "<html><body><h1>Title</h1><p>Web text here.</p><script>x()</script></body></html>"}}});
    addItem({.id = "MD",
             .contentType = "markdown",
             .fileName = "note.md",
             .files = {{"note.md", "# Heading\n\nBody of the note.\n\n## Second\n\nMore."}}});
    // A link has no file name of its own; its text comes from content.md. The metadata.json beside
    // it is there to show that its title does not end up in a chunk.
    addItem({.id = "LINK",
             .contentType = "link",
             .fileName = "",
             .files = {{"content.md", "Converted page."}, {"metadata.json", "{\"title\":\"no\"}"}}});
    // The last three items must drop out when the candidates are picked: one by its content type,
    // one for having no attachment, one because its attachment is not primary.
    addItem({.id = "AUDIO", .contentType = "audio", .fileName = "a.mp3", .files = {{"a.mp3", "ID3"}}});
    addItem({.id = "NOATT", .contentType = std::nullopt});
    addItem({.id = "SECONDARY", .contentType = "markdown", .fileName = "s.md", .isPrimary = false,
             .files = {{"s.md", "Not primary."}}});

    run(service->indexAllInBackground());

    const auto pdf = chunksOf("PDF");
    ASSERT_EQ(pdf.size(), 2u);
    EXPECT_EQ(pdf[0].chunkType, "page");
    // Stored page numbers start at 0, so the second page is 1, and a chunk within one page has the
    // same start and end.
    EXPECT_EQ(pdf[0].pageStart, 0);
    EXPECT_EQ(pdf[0].pageEnd, 0);
    EXPECT_EQ(pdf[0].chunkText, "Neural networks learn features.");
    EXPECT_EQ(pdf[1].pageStart, 1);
    // The expected count comes from the estimator itself, so this checks that the value was stored
    // and does not pin the formula.
    EXPECT_EQ(pdf[0].tokenCount, ContentChunker::estimateTokens(pdf[0].chunkText));
    EXPECT_TRUE(CatalogDatabase::parseDate(pdf[0].createdAt));
    // Chunks saved together carry one time stamp; reading the clock for each row could make them
    // differ.
    EXPECT_EQ(pdf[0].createdAt, pdf[1].createdAt);

    // The script is dropped, and heading and paragraph are joined by a blank line into one chunk.
    // The Markdown note has a second heading and is split there into two.
    EXPECT_EQ(chunkTextsOf("WEB"), (QStringList{"Title\n\nWeb text here."}));
    EXPECT_EQ(chunkTextsOf("MD"), (QStringList{"# Heading\n\nBody of the note.", "## Second\n\nMore."}));
    EXPECT_EQ(chunkTextsOf("LINK"), (QStringList{"Converted page."}));
    for (const char *id : {"AUDIO", "NOATT", "SECONDARY"})
        EXPECT_TRUE(chunksOf(id).empty()) << id;

    // The announced number counts the candidates left after the skips: 7 items less 3 makes 4.
    EXPECT_EQ(log.linesStartingWith("info: Background indexing 4 items").size(), 1u);
    EXPECT_EQ(log.lines().last(), "info: Background indexing complete");
    // The pass pauses once after each of the four items, the last one included.
    EXPECT_EQ(pauses.count(), 4);
}

TEST_F(FTSIndexServiceTest, RecentlyOpenedFirstThenNewestAndSecondPassFindsNothing)
{
    // The same text goes into all four items, so the order can depend on their dates alone.
    const QByteArray md = "Some text.";
    addItem({.id = "OLD", .contentType = "markdown", .fileName = "n.md",
             .createdAt = "2026-01-01T00:00:00.000Z", .files = {{"n.md", md}}});
    addItem({.id = "NEW", .contentType = "markdown", .fileName = "n.md",
             .createdAt = "2026-03-01T00:00:00.000Z", .files = {{"n.md", md}}});
    // An item that was opened at some time goes before one that never was: this one, opened in
    // 2025, still precedes NEW from March 2026.
    addItem({.id = "OPENED_LONG_AGO", .contentType = "markdown", .fileName = "n.md",
             .lastOpenedAt = "2025-01-01T00:00:00.000Z", .files = {{"n.md", md}}});
    addItem({.id = "OPENED_RECENTLY", .contentType = "markdown", .fileName = "n.md",
             .lastOpenedAt = "2026-02-01T00:00:00.000Z", .files = {{"n.md", md}}});

    run(service->indexAllInBackground());
    // The stored chunks do not show when they were written, so the order is read from the log line
    // the service writes for each item.
    EXPECT_EQ(log.linesStartingWith("info: Indexed "),
              (QStringList{"info: Indexed 1 chunks for item OPENED_RECENTLY",
                           "info: Indexed 1 chunks for item OPENED_LONG_AGO", "info: Indexed 1 chunks for item NEW",
                           "info: Indexed 1 chunks for item OLD"}));

    log.clear();
    run(service->indexAllInBackground());
    // Comparing the whole log shows that with nothing left to do the pass writes neither its start
    // line nor its completion line.
    EXPECT_EQ(log.lines(), (QStringList{"info: All items already indexed"}));
    EXPECT_EQ(pauses.count(), 4); // no pause in the second pass
}

TEST_F(FTSIndexServiceTest, CancelDuringPauseEndsBeforeNextItemAndRestartFinishes)
{
    // The dates run against the letters: 3 - (id[0] - 'A') gives day 3 for A, 2 for B and 1 for C.
    // Newest first is therefore A, B, C, and the first pause falls after A.
    for (const char *id : {"A", "B", "C"})
        addItem({.id = id, .contentType = "markdown", .fileName = "n.md",
                 .createdAt = QString("2026-01-0%1T00:00:00.000Z").arg(3 - (id[0] - 'A')),
                 .files = {{"n.md", "Text of the item."}}});

    IndexCancellation cancellation;
    // The hook runs inside the pause and counts from 1. It holds the cancellation by reference,
    // which works because run() returns before that object leaves scope.
    pauses.state->onPause = [&](int number) {
        if (number == 1)
            cancellation.cancel();
    };
    run(service->indexAllInBackground(cancellation));
    // Cancelling does not undo finished work: A stays indexed, while B and C are not begun.
    EXPECT_EQ(fts->indexedItemIds(), (QSet<QString>{"A"}));
    EXPECT_EQ(pauses.count(), 1);
    // A cancelled pass writes the same closing line as a full one, so this line alone does not
    // prove that everything was indexed.
    EXPECT_EQ(log.lines().last(), "info: Background indexing complete");

    // A new pass with a fresh cancellation picks up what is left.
    pauses.state->onPause = nullptr;
    // Clearing the log makes the count below belong to the second pass alone.
    log.clear();
    run(service->indexAllInBackground());
    EXPECT_EQ(fts->indexedItemIds(), (QSet<QString>{"A", "B", "C"}));
    // The candidates are worked out afresh from what the index holds, so A is left out and 2 of
    // the 3 items remain.
    EXPECT_EQ(log.linesStartingWith("info: Background indexing 2 items").size(), 1u);
}

TEST_F(FTSIndexServiceTest, PassOutlivesTheServiceItWasStartedFrom)
{
    for (const char *id : {"A", "B"})
        addItem({.id = id, .contentType = "markdown", .fileName = "n.md", .files = {{"n.md", "Some text."}}});
    // A rebuild drops the old service while its pass is still running.
    auto old = std::make_shared<FTSIndexService>(fts, catalog->dbQueue(), pauses.pause());
    // A QCoro task starts at once and runs to its first suspension, so the pass is already under
    // way when the service is released on the next line.
    QCoro::Task<void> pass = old->indexAllInBackground();
    // This gives up the test's hold on the service. Whatever the pass uses after it resumes must
    // be kept alive by the coroutine itself, not reached through a destroyed object.
    old.reset();
    run(std::move(pass));
    EXPECT_EQ(fts->indexedItemIds(), (QSet<QString>{"A", "B"}));
}

TEST_F(FTSIndexServiceTest, CancelledBeforeStartIndexesNothingButLogsCompletion)
{
    addItem({.id = "A", .contentType = "markdown", .fileName = "n.md", .files = {{"n.md", "Text."}}});
    IndexCancellation cancellation;
    // The flag is set before the pass begins, yet the pass still lists and announces its
    // candidates. It is looked at before the first item, so no "Indexed" line stands between the
    // two log lines.
    cancellation.cancel();
    run(service->indexAllInBackground(cancellation));
    EXPECT_TRUE(fts->indexedItemIds().isEmpty());
    EXPECT_EQ(log.lines(), (QStringList{"info: Background indexing 1 items", "info: Background indexing complete"}));
}

TEST_F(FTSIndexServiceTest, ItemIndexedMeanwhileIsSkippedButStillPaused)
{
    addItem({.id = "FIRST", .contentType = "markdown", .fileName = "n.md",
             .createdAt = "2026-02-01T00:00:00.000Z", .files = {{"n.md", "First text."}}});
    addItem({.id = "IMPORTED", .contentType = "markdown", .fileName = "n.md",
             .createdAt = "2026-01-01T00:00:00.000Z", .files = {{"n.md", "File text."}}});
    // An import stores the second item while the pass sleeps after the first.
    pauses.state->onPause = [&](int number) {
        // By now IMPORTED is already on the pass's list, so leaving it out at the start is no
        // longer possible. The pass has to look at the index again just before it works on the
        // item.
        if (number == 1)
            service->saveChunks("IMPORTED", {Chunk{"from the import", "section", {}, {}}});
    };
    run(service->indexAllInBackground());
    // Had the pass indexed the item again, its chunks would have been replaced and the text would
    // read "File text."
    EXPECT_EQ(chunkTextsOf("IMPORTED"), (QStringList{"from the import"}));
    EXPECT_EQ(pauses.count(), 2);
}

TEST_F(FTSIndexServiceTest, AbstractsBecomeTheirOwnChunkBeforeTheContent)
{
    // No file is written for this item, so opening the PDF fails. The abstract comes from the
    // catalogue and must be stored all the same.
    addItem({.id = "ABS_ONLY", .contentType = "pdf", .fileName = "missing.pdf", .citation = true,
             .abstract = "An abstract about transformers."});
    // Two spaces count as an abstract and become a chunk, while the empty string of the next item
    // does not: the text is tested for being empty, without trimming.
    addItem({.id = "ABS_AND_TEXT", .contentType = "markdown", .fileName = "n.md",
             .files = {{"n.md", "Body text."}}, .citation = true, .abstract = "  "});
    addItem({.id = "EMPTY_ABS", .contentType = "markdown", .fileName = "n.md",
             .files = {{"n.md", "Only body."}}, .citation = true, .abstract = ""});

    run(service->indexAllInBackground());

    const auto only = chunksOf("ABS_ONLY");
    ASSERT_EQ(only.size(), 1u);
    EXPECT_EQ(only[0].chunkType, "abstract");
    // An abstract belongs to no page, so the page fields stay unset instead of holding 0, which
    // would mean the first page.
    EXPECT_FALSE(only[0].pageStart);
    EXPECT_EQ(chunkTextsOf("ABS_AND_TEXT"), (QStringList{"  ", "Body text."}));
    EXPECT_EQ(chunkTextsOf("EMPTY_ABS"), (QStringList{"Only body."}));
    // An abstract alone counts as text, so the failed PDF does not lead to the "No text" message.
    EXPECT_TRUE(log.linesStartingWith("info: No text to index").isEmpty());
    EXPECT_EQ(log.linesStartingWith("error: Cannot open PDF: missing.pdf").size(), 1u);
}

TEST_F(FTSIndexServiceTest, ItemWithoutAnyTextIsLogged)
{
    // The file exists but has no content, so this is not a read error: the item simply yields no
    // chunks.
    addItem({.id = "EMPTY", .contentType = "markdown", .fileName = "n.md", .files = {{"n.md", ""}}});
    run(service->indexAllInBackground());
    EXPECT_EQ(log.linesStartingWith("info: No text to index for item EMPTY").size(), 1u);
    // The background pass pauses even after an item for which it stored nothing.
    EXPECT_EQ(pauses.count(), 1);
}

// --- Paths from crafted rows ---------------------------------------------------

struct CraftedPath
{
    // It becomes the last part of the test's name, so it must be unique within the suite and made
    // of letters and digits.
    const char *name;
    const char *contentType;
    const char *fileName;
    // A set key goes into the row as it stands; an empty optional leaves the choice of key to
    // addItem().
    std::optional<QString> itemKey;
    std::optional<QString> attachmentKey;
};

// Deriving from both classes gives TEST_P the fixture's catalogue and service together with
// GetParam().
class FTSCraftedPathTest : public FulltextFixture, public ::testing::WithParamInterface<CraftedPath>
{
};

TEST_P(FTSCraftedPathTest, NoFileOutsideTheAttachmentFolderIsRead)
{
    // A secret beside the data folder and one in HOME; the row points at them.
    writeFileBytes(home.path() + "/secret.md", "TOPSECRET token in home.");
    // Real files stand at several levels above the attachment folder. Without them a path that
    // climbs out would find nothing, and the test would pass for the wrong reason.
    writeFileBytes(home.dataFolder() + "/storage/secret.md", "TOPSECRET token in storage.");
    writeFileBytes(home.dataFolder() + "/storage/content.md", "TOPSECRET converted.");
    writeFileBytes(home.dataFolder() + "/secret.md", "TOPSECRET in the data folder.");
    const CraftedPath &p = GetParam();
    addItem({.id = "EVIL", .contentType = QString(p.contentType), .fileName = QString(p.fileName),
             .citation = true, .abstract = "Harmless abstract.", .itemKey = p.itemKey,
             .attachmentKey = p.attachmentKey});

    run(service->indexAllInBackground());
    // The background pass has stored the abstract by now and would skip the item a second time.
    // The collection pass takes it up again, so its own file reading is covered too.
    run(service->indexCollection({"EVIL"}));

    // The refusal concerns the files alone: the abstract from the catalogue is still indexed.
    EXPECT_EQ(chunkTextsOf("EVIL"), (QStringList{"Harmless abstract."}));
    EXPECT_TRUE(run(service->search("TOPSECRET", 10, std::nullopt, false)).empty());
    EXPECT_FALSE(log.linesStartingWith("error: Not reading the files of item EVIL").isEmpty());
}

// Three cases put the path into the file name: a relative climb, an absolute path and a bare "..".
// The last two have a plain or empty name and put the dots into the folder keys, so a check of the
// name alone would not stop them.
INSTANTIATE_TEST_SUITE_P(
    FTS, FTSCraftedPathTest,
    ::testing::Values(CraftedPath{"FileNameClimbsOut", "markdown", "../../../../secret.md", {}, {}},
                      CraftedPath{"AbsoluteFileName", "markdown", "/etc/passwd", {}, {}},
                      CraftedPath{"FileNameDotDot", "pdf", "..", {}, {}},
                      CraftedPath{"AttachmentKeyDotDot", "markdown", "secret.md", QString("../.."), QString("..")},
                      CraftedPath{"LinkFolderClimbsOut", "link", "", QString(".."), QString("..")}),
    [](const auto &info) { return std::string(info.param.name); });

struct UnusableName
{
    // There are no key fields here: the folder stays the one addItem() sets up and just the name
    // is unusable, which sets these cases apart from CraftedPath.
    const char *name;
    const char *contentType;
    const char *fileName;
};

class FTSUnusableFileNameTest : public FulltextFixture, public ::testing::WithParamInterface<UnusableName>
{
};

// A page or PDF whose stored name cannot be used is still found by its
// converted text, which lies safely in its own attachment folder.
TEST_P(FTSUnusableFileNameTest, ConvertedTextBesideItIsStillIndexed)
{
    const UnusableName &p = GetParam();
    addItem({.id = "CONV", .contentType = QString(p.contentType), .fileName = QString(p.fileName),
             .files = {{"content.md", "Converted words about glaciers."}}});
    // The same bad name without a converted text beside it leaves nothing to fall back on, so this
    // item is the one whose refusal is logged.
    addItem({.id = "BARE", .contentType = QString(p.contentType), .fileName = QString(p.fileName)});

    run(service->indexAllInBackground());

    EXPECT_EQ(chunkTextsOf("CONV"), (QStringList{"Converted words about glaciers."}));
    EXPECT_TRUE(log.linesStartingWith("error: Not reading the files of item CONV").isEmpty());
    EXPECT_TRUE(chunkTextsOf("BARE").isEmpty());
    EXPECT_EQ(log.linesStartingWith("error: Not reading the files of item BARE").size(), 1);
}

// "a/b.html" would stay below the attachment folder but is refused as well: a stored name has to
// be a single path component. The empty name is unusable for a page, although it is normal for a
// link.
INSTANTIATE_TEST_SUITE_P(FTS, FTSUnusableFileNameTest,
                         ::testing::Values(UnusableName{"EmptyPageName", "html", ""},
                                           UnusableName{"PageNameWithSlash", "html", "a/b.html"},
                                           UnusableName{"PdfNameDotDot", "pdf", ".."}),
                         [](const auto &info) { return std::string(info.param.name); });

// --- Collection pass -----------------------------------------------------------

TEST_F(FTSIndexServiceTest, CollectionPassReplacesChunksAndPausesOnlyAfterStoredItems)
{
    addItem({.id = "A", .contentType = "markdown", .fileName = "n.md", .files = {{"n.md", "Old text."}}});
    addItem({.id = "GONE", .contentType = "markdown", .fileName = "n.md", .files = {{"n.md", "Will vanish."}}});
    addItem({.id = "OUTSIDE", .contentType = "markdown", .fileName = "n.md", .files = {{"n.md", "Not asked."}}});
    run(service->indexAllInBackground());
    // The pause counter runs on through the whole test, so its value is kept here and subtracted
    // later to count the pauses of the collection pass alone.
    const int backgroundPauses = pauses.count();

    // The files change after they were indexed. A background pass would skip both items as done;
    // the collection pass has to read them again.
    writeFileBytes(attachmentFolder("A") + "/n.md", "New text.");
    QFile::remove(attachmentFolder("GONE") + "/n.md");
    log.clear();
    run(service->indexCollection({"A", "GONE"}));

    EXPECT_EQ(chunkTextsOf("A"), (QStringList{"New text."}));
    // The old chunks go even though nothing takes their place, so search does not keep finding
    // text whose file has vanished.
    EXPECT_TRUE(chunksOf("GONE").empty());
    EXPECT_EQ(chunkTextsOf("OUTSIDE"), (QStringList{"Not asked."}));
    // A was stored and is followed by a pause; GONE gave nothing and is not. The background pass
    // differs, as it pauses after empty items too.
    EXPECT_EQ(pauses.count() - backgroundPauses, 1);
    EXPECT_EQ(log.lines().first(), "info: Indexing 2 items from collection");
    EXPECT_EQ(log.lines().last(), "info: Collection indexing complete");
}

TEST_F(FTSIndexServiceTest, CollectionPassWithNoIdsAndWithManyIds)
{
    // An empty list means no items; it must not be read as "no filter" and index the whole
    // library.
    run(service->indexCollection({}));
    EXPECT_EQ(log.lines(), (QStringList{"info: Indexing 0 items from collection", "info: Collection indexing complete"}));

    addItem({.id = "ONE", .contentType = "markdown", .fileName = "n.md", .files = {{"n.md", "Found among many."}}});
    // With one bound variable per id, 40,001 ids would exceed SQLite's default limit of 32,766 in
    // a single statement.
    QStringList many;
    for (int i = 0; i < 40000; ++i)
        many << QString("missing-%1").arg(i);
    // The one real id goes last, so it would be lost if the list were cut short or its last batch
    // dropped.
    many << "ONE";
    log.clear();
    run(service->indexCollection(many));
    // The number counts the items found in the catalogue, here 1, not the 40,001 ids asked for.
    EXPECT_EQ(log.lines().first(), "info: Indexing 1 items from collection");
    EXPECT_EQ(chunkTextsOf("ONE"), (QStringList{"Found among many."}));
}

// --- Saving and deleting -------------------------------------------------------

TEST_F(FTSIndexServiceTest, SaveReplacesEarlierChunksAndFailedSaveChangesNothing)
{
    // An import's index task and the background pass may both save one item.
    service->saveChunks("X", {Chunk{"one", "section", {}, {}}});
    // Two chunks may share a page, as they do here, and they are read back in the order in which
    // they were passed.
    service->saveChunks("X", {Chunk{"two", "page", 3, 3}, Chunk{"three", "page", 3, 3}});
    EXPECT_EQ(chunkTextsOf("X"), (QStringList{"two", "three"}));

    // A replacement that fails midway keeps the earlier set whole.
    db::FaultInjector::failNthStatement(3, "search.sqlite");
    // saveChunks() returns normally when the write fails, so the outcome shows just in the stored
    // chunks and in the log.
    service->saveChunks("X", {Chunk{"four", "section", {}, {}}, Chunk{"five", "section", {}, {}}});
    EXPECT_EQ(chunkTextsOf("X"), (QStringList{"two", "three"}));

    // The fault is armed anew for Y, which has no earlier chunks: undoing the failed save must
    // leave nothing at all, not the first of the two.
    db::FaultInjector::failNthStatement(3, "search.sqlite");
    service->saveChunks("Y", {Chunk{"a", "section", {}, {}}, Chunk{"b", "section", {}, {}}});
    EXPECT_TRUE(chunksOf("Y").empty());
    EXPECT_EQ(log.linesStartingWith("error: Failed to save chunk records for item Y: ").size(), 1u);

    // Deleting is a coroutine and has to be run to its end, while saveChunks() above is a plain
    // call that is done when it returns.
    run(service->deleteChunks("X"));
    EXPECT_TRUE(chunksOf("X").empty());
}

// --- Search --------------------------------------------------------------------

class FTSServiceSearchTest : public FulltextFixture
{
protected:
    // GoogleTest calls just the most derived SetUp(), so the base version has to be called by
    // hand, and first, because the service used below comes from it.
    void SetUp() override
    {
        FulltextFixture::SetUp();
        // A: three chunks about graphs, one of them strong; B: one strong
        // chunk; C: a weak mention.
        service->saveChunks("A", {Chunk{"graph graph graph theory of graph colouring", "page", 0, 0},
                                  Chunk{"a graph mention with lots of other words around it here", "page", 4, 4},
                                  Chunk{"graph", "section", {}, {}}});
        service->saveChunks("B", {Chunk{"graph graph graph graph", "abstract", {}, {}}});
        service->saveChunks("C", {Chunk{"cooking with a graph of recipes and many words more words", "section", {}, {}}});
    }
};

TEST_F(FTSServiceSearchTest, PerChunkResultsAreBestFirstAndLimited)
{
    const auto all = run(service->search("graph", 10, std::nullopt, false));
    // Without best-per-item each matching chunk is a result of its own: 3 from A, 1 from B and 1
    // from C.
    ASSERT_EQ(all.size(), 5u);
    // Neighbours are compared from the second result on; equal scores are allowed.
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_GE(all[i - 1].score, all[i].score);
    const auto two = run(service->search("graph", 2, std::nullopt, false));
    ASSERT_EQ(two.size(), 2u);
    // A smaller limit must cut the same ranking short, not produce another one.
    EXPECT_EQ(two[0], all[0]);
    EXPECT_EQ(two[1], all[1]);
}

TEST_F(FTSServiceSearchTest, BestPerItemKeepsEachItemOnceWithItsBestScore)
{
    // The per-chunk list serves as the reference. Its limit of 50 is far above the 5 hits, so no
    // score is missing from it.
    const auto perChunk = run(service->search("graph", 50, std::nullopt, false));
    const auto best = run(service->search("graph", 50, std::nullopt, true));
    ASSERT_EQ(best.size(), 3u);
    QSet<QString> seen;
    for (const auto &r : best) {
        EXPECT_FALSE(seen.contains(r.itemId));
        seen.insert(r.itemId);
        // The start value lies far below the scores expected here, so an item without a per-chunk
        // hit would fail the comparison.
        double top = -1e9;
        for (const auto &c : perChunk)
            if (c.itemId == r.itemId)
                top = std::max(top, c.score);
        EXPECT_DOUBLE_EQ(r.score, top) << qPrintable(r.itemId);
    }
    EXPECT_GE(best[0].score, best[1].score);
    EXPECT_GE(best[1].score, best[2].score);

    // Most hits belong to A: with a limit of 1 the index is asked for three,
    // all of one or two items, so fewer distinct items may come back.
    const auto one = run(service->search("graph", 1, std::nullopt, true));
    ASSERT_EQ(one.size(), 1u);
    // The top chunk of the whole index is also the best chunk of its own item, so even the
    // smallest limit gives the right first result.
    EXPECT_EQ(one[0], best[0]);
}

TEST_F(FTSServiceSearchTest, ResultsCarryTypePagesAndExcerpt)
{
    const auto results = run(service->search("colouring", 10, std::nullopt, false));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].itemId, "A");
    EXPECT_EQ(results[0].chunkType, "page");
    EXPECT_EQ(results[0].pageStart, 0);
    EXPECT_EQ(results[0].pageEnd, 0);
    EXPECT_EQ(results[0].excerpt, "graph graph graph theory of graph colouring");
    // Scores are positive and higher is better, unlike SQLite's own bm25(), which gives better
    // matches lower, negative numbers.
    EXPECT_GT(results[0].score, 0);
}

TEST_F(FTSServiceSearchTest, ItemFilterAndLimitsBelowOne)
{
    const auto onlyC = run(service->search("graph", 10, QStringList{"C"}, false));
    ASSERT_EQ(onlyC.size(), 1u);
    EXPECT_EQ(onlyC[0].itemId, "C");
    // Limits of 0 and below give an empty result. They are not raised to 1, and -1 does not mean
    // "no limit", as it would in an SQL LIMIT.
    EXPECT_TRUE(run(service->search("graph", 0, std::nullopt, false)).empty());
    EXPECT_TRUE(run(service->search("graph", -1, std::nullopt, true)).empty());
    // Punctuation leaves no word to look for, which counts as no match and not as a failure.
    EXPECT_TRUE(run(service->search("!!! ???", 10, std::nullopt, false)).empty());
}

TEST_F(FTSServiceSearchTest, FailuresAreLoggedAndReportedToCallersThatAsk)
{
    // The search is one read: BEGIN, SELECT, COMMIT.
    db::FaultInjector::failNthStatement(2, "search.sqlite");
    // search() turns a failure into an empty list, so the log line is the one sign that sets it
    // apart from "nothing found".
    EXPECT_TRUE(run(service->search("graph", 10, std::nullopt, false)).empty());
    EXPECT_EQ(log.linesStartingWith("error: Full-text search failed: ").size(), 1u);

    db::FaultInjector::failNthStatement(2, "search.sqlite");
    const auto outcome = run(service->searchOrError("graph", 10, std::nullopt, true));
    ASSERT_FALSE(outcome.ok());
    EXPECT_TRUE(outcome.error().description().contains("injected fault"));
    // The log was not cleared in between, so 2 means that searchOrError() wrote the same line once
    // more in addition to returning the error.
    EXPECT_EQ(log.linesStartingWith("error: Full-text search failed: ").size(), 2u);

    // Disarming the injector makes sure that the last search runs without a fault.
    db::FaultInjector::clear();
    const auto fine = run(service->searchOrError("graph", 10, std::nullopt, false));
    ASSERT_TRUE(fine.ok());
    EXPECT_EQ(fine.value().size(), 5u);
}

TEST_F(FTSServiceSearchTest, ExcludedItemsNeverMatch)
{
    // A and C hold 4 of the 5 matching chunks, so a single result shows that the last argument
    // removes whole items, not single hits.
    const auto results = run(service->searchOrError("graph", 50, std::nullopt, false, QStringList{"A", "C"}));
    ASSERT_TRUE(results.ok());
    ASSERT_EQ(results.value().size(), 1u);
    EXPECT_EQ(results.value()[0].itemId, "B");
}

} // namespace
