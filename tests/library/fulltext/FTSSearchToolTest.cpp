// The agent's "search_content" tool over a real catalogue and index: its
// schema, the exact answer text, "max_results" and "content_type", the Bin,
// the cited passages, long id lists, and failures that must not read as
// "nothing found".

#include "FulltextTestSupport.h"

#include "library/fulltext/FTSSearchTool.h"
#include "platform/db/FaultInjector.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace vesk;
using namespace vesk::test;
using Chunk = ContentChunker::Chunk;
using agent::ToolOutput;

namespace {

// The tool prints scores with two decimals; formatting the raw score in the same way allows an
// exact comparison of the answer.
QString score(double s)
{
    return QString::asprintf("%.2f", s);
}

class FTSSearchToolTest : public FulltextFixture
{
protected:
    // The base SetUp() has to come first, because the tool is built around the service it
    // provides.
    void SetUp() override
    {
        FulltextFixture::SetUp();
        // The callback adds one entry per call, so a test can tell "not called" from "called with
        // an empty list".
        tool = std::make_unique<FTSSearchTool>(FTSSearchTool::kName, FTSSearchTool::defaultDescription(), service,
                                               [this](const std::vector<FTSSearchTool::CitedPassage> &p) {
                                                   passages.push_back(p);
                                               });
    }

    ToolOutput call(ai::ToolInput input)
    {
        return run(tool->execute(std::move(input), agent::ToolExecutionContext{}));
    }
    ToolOutput search(const QString &query) { return call({{"query", ai::JSONValue::string(query)}}); }
    // Reads the number after "Found ": "Found 5 matching passage(s)" gives 5. An error or a "No
    // documents" answer starts otherwise and gives 0.
    int foundCount(const ToolOutput &out)
    {
        const QString prefix = "Found ";
        if (!out.content.startsWith(prefix))
            return 0;
        return out.content.mid(prefix.size()).section(' ', 0, 0).toInt();
    }
    // N chunks of one item, all matching "common".
    void manyChunks(const QString &itemId, int n)
    {
        // The chunks are gathered first and saved in one call, since a second saveChunks() for the
        // same item would replace the first set.
        std::vector<Chunk> chunks;
        for (int i = 0; i < n; ++i)
            chunks.push_back(Chunk{QString("common word %1").arg(i), "section", {}, {}});
        service->saveChunks(itemId, chunks);
    }

    std::unique_ptr<FTSSearchTool> tool;
    // The outer list has one entry per callback, the inner one the passages of that answer.
    std::vector<std::vector<FTSSearchTool::CitedPassage>> passages;
};

TEST_F(FTSSearchToolTest, DeclaresItsNameDescriptionCategoryAndSchema)
{
    EXPECT_EQ(tool->name(), "search_content");
    EXPECT_EQ(tool->category(), agent::ToolCategory::readOnly);
    EXPECT_TRUE(tool->description().startsWith("Full-text search across the content of the user's library documents "
                                               "(BM25 keyword ranking over indexed page/section text)."));
    EXPECT_TRUE(tool->description().endsWith("For exact lookups by author, title, or DOI, use vesk search instead."));
    EXPECT_TRUE(tool->description().contains(QString::fromUtf8("body — not just the title")));

    // The schema is compared as a parsed object, so spacing and the order of keys do not matter,
    // but the order inside the arrays does. "max_results" is declared as text, although the tool
    // reads numbers as well.
    const QByteArray expected = R"json({
      "type": "object",
      "required": ["query"],
      "properties": {
        "query": {"type": "string",
                  "description": "Keywords or a short natural-language description of the topic to find"},
        "max_results": {"type": "string", "description": "Maximum passages to return (default: 10, max 50)"},
        "content_type": {"type": "string",
                         "description": "Optional scope filter: only search documents of this type. One of: pdf, html, markdown, video.",
                         "enum": ["pdf", "html", "markdown", "video"]}
      }})json";
    EXPECT_EQ(tool->inputSchema(), QJsonDocument::fromJson(expected).object());
    const ai::ToolDefinition definition = tool->toolDefinition();
    EXPECT_EQ(definition.name, "search_content");
    EXPECT_EQ(definition.inputSchema, tool->inputSchema());
}

TEST_F(FTSSearchToolTest, MissingOrEmptyQueryIsAnError)
{
    // An absent, an empty and a null query are treated alike and give the same message.
    for (const ai::ToolInput &input : {ai::ToolInput{}, ai::ToolInput{{"query", ai::JSONValue::string("")}},
                                       ai::ToolInput{{"query", ai::JSONValue::null()}}}) {
        EXPECT_EQ(call(input), ToolOutput::error("Missing required parameter: query"));
    }
}

TEST_F(FTSSearchToolTest, AnswersWithTheExactListOfPassages)
{
    // P1 has every optional field set; the other items leave some out, to show which lines of an
    // entry then disappear.
    addItem({.id = "P1", .title = "Deep Nets", .author = "Ada Lovelace", .citeKey = "ada2020", .contentType = "pdf",
             .pageCount = 12, .citation = true, .year = 2020, .doi = "10.1/x", .journal = "J. ML"});
    addItem({.id = "W1", .title = "Web Page", .contentType = "html", .fileName = "p.html"});
    // Empty is not the same as absent: the empty cite key and journal are still printed, as "[]"
    // and "Journal: ", while W1, which has neither, gets no such parts.
    addItem({.id = "A1", .title = "Abstract Only", .citeKey = "", .contentType = "markdown", .fileName = "n.md",
             .citation = true, .journal = ""});
    addItem({.id = "LONELY", .title = "Lonely", .contentType = std::nullopt});
    service->saveChunks("P1", {Chunk{"Neural networks are deep.", "page", 0, 0}});
    service->saveChunks("W1", {Chunk{"Networks of the web, networks of people.", "section", {}, {}}});
    service->saveChunks("A1", {Chunk{"Networks in the abstract networks networks.", "abstract", {}, {}}});
    service->saveChunks("LONELY", {Chunk{"networks alone", "section", {}, {}}});
    // The index may hold chunks of an item the catalogue no longer knows. The hit is still listed,
    // with "Unknown" as its title.
    service->saveChunks("GHOST", {Chunk{"networks of a deleted item", "page", 6, 6}});

    // The ranking is taken from the service instead of being written down, so the test checks the
    // wording of the answer and not the exact scores.
    const auto ranked = run(service->search("networks", 10, std::nullopt, false));
    ASSERT_EQ(ranked.size(), 5u);
    // %1 is filled with the score further down. Pages are stored from 0 and shown from 1, so 0
    // reads "page 1" and 6 reads "page 7". A "section" hit gets no "Best match" line.
    const QHash<QString, QString> entries{
        {"P1", "[ada2020] Deep Nets\n   Authors: Ada Lovelace\n   Year: 2020 | pdf, 12 pages | Score: %1\n"
               "   Journal: J. ML\n   DOI: 10.1/x\n   Best match: page (page 1)\n   Excerpt: Neural networks are deep.\n"},
        {"W1", "Web Page\n   html, 0 pages | Score: %1\n   Excerpt: Networks of the web, networks of people.\n"},
        {"A1", "[] Abstract Only\n   markdown, 0 pages | Score: %1\n   Journal: \n   Best match: abstract\n"
               "   Excerpt: Networks in the abstract networks networks.\n"},
        {"LONELY", "Lonely\n   Score: %1\n   Excerpt: networks alone\n"},
        {"GHOST", "Unknown\n   Score: %1\n   Best match: page (page 7)\n   Excerpt: networks of a deleted item\n"},
    };
    QString expected = "Found 5 matching passage(s) for \"networks\":\n";
    for (size_t i = 0; i < ranked.size(); ++i)
        expected += QString("\n%1. ").arg(i + 1) + entries.value(ranked[i].itemId).arg(score(ranked[i].score));
    expected += "\nUse the vesk tool to read any of these documents: vesk items read <citeKey> --pages 1-5";

    EXPECT_EQ(search("networks"), ToolOutput::success(expected));

    // One search calls back once, with the passages in the same order as in the answer.
    ASSERT_EQ(passages.size(), 1u);
    ASSERT_EQ(passages[0].size(), 5u);
    for (size_t i = 0; i < ranked.size(); ++i) {
        const auto &p = passages[0][i];
        EXPECT_EQ(p.snippet, ranked[i].excerpt);
        if (ranked[i].itemId == "P1")
            EXPECT_EQ(p, (FTSSearchTool::CitedPassage{"ada2020", "Deep Nets", "Ada Lovelace", 1,
                                                       "Neural networks are deep."}));
        // An unknown item gets a placeholder title, but its cite key and author stay unset, so the
        // caller can see that there is nothing to cite by.
        if (ranked[i].itemId == "GHOST")
            EXPECT_EQ(p, (FTSSearchTool::CitedPassage{std::nullopt, "Unknown", std::nullopt, 7,
                                                       "networks of a deleted item"}));
        if (ranked[i].itemId == "A1")
            EXPECT_FALSE(p.page);
    }
}

TEST_F(FTSSearchToolTest, NoMatchesAnswerWithoutErrorAndWithoutCallback)
{
    service->saveChunks("X", {Chunk{"something else", "section", {}, {}}});
    EXPECT_EQ(search("quantum"),
              ToolOutput::success("No documents matching \"quantum\" were found in the library."));
    // The query is quoted back exactly as it was typed, although no search word can be taken from
    // it.
    EXPECT_EQ(search("((( \"\" ***"),
              ToolOutput::success("No documents matching \"((( \"\" ***\" were found in the library."));
    EXPECT_TRUE(passages.empty());
}

TEST_F(FTSSearchToolTest, TwoResultsOfOneItemAreListedSeparately)
{
    addItem({.id = "I", .title = "Twice", .contentType = "pdf", .pageCount = 3});
    // The stored pages 0 and 2 appear as 1 and 3. Both hits are listed because the tool does not
    // ask for the best chunk per item.
    service->saveChunks("I", {Chunk{"alpha beta", "page", 0, 0}, Chunk{"alpha gamma", "page", 2, 2}});
    const ToolOutput out = search("alpha");
    EXPECT_EQ(foundCount(out), 2);
    EXPECT_EQ(out.content.count("Twice\n"), 2);
    EXPECT_TRUE(out.content.contains("(page 1)"));
    EXPECT_TRUE(out.content.contains("(page 3)"));
}

struct LimitCase
{
    const char *name;
    // nullopt leaves the key out of the input, while a JSON null sends it without a value; both
    // have to give the default.
    std::optional<ai::JSONValue> maxResults;
    int found;
};

class FTSSearchToolLimitTest : public FTSSearchToolTest, public ::testing::WithParamInterface<LimitCase>
{
};

TEST_P(FTSSearchToolLimitTest, MaxResultsIsReadAsNumberOrTextAndKeptWithinOneToFifty)
{
    // There are 60 matches, more than the cap of 50, so the number found equals the limit that was
    // really used.
    manyChunks("MANY", 60);
    ai::ToolInput input{{"query", ai::JSONValue::string("common")}};
    if (GetParam().maxResults)
        input.values["max_results"] = *GetParam().maxResults;
    EXPECT_EQ(foundCount(call(input)), GetParam().found);
}

// A value that can be read is brought into range: "80" gives 50, and 0 and "-5" give 1. Text that
// is no usable number falls back to 10, and so does the 20-digit value, which is too large for an
// integer and therefore does not become 50.
INSTANTIATE_TEST_SUITE_P(
    Tool, FTSSearchToolLimitTest,
    ::testing::Values(LimitCase{"Absent", std::nullopt, 10}, LimitCase{"Null", ai::JSONValue::null(), 10},
                      LimitCase{"EmptyText", ai::JSONValue::string(""), 10},
                      LimitCase{"Text", ai::JSONValue::string("7"), 7},
                      LimitCase{"PlusSign", ai::JSONValue::string("+3"), 3},
                      LimitCase{"Number", ai::JSONValue::integer(25), 25},
                      LimitCase{"TextAboveCap", ai::JSONValue::string("80"), 50},
                      LimitCase{"NumberAboveCap", ai::JSONValue::integer(80), 50},
                      LimitCase{"Huge", ai::JSONValue::string("99999999999999999999"), 10},
                      LimitCase{"NotANumber", ai::JSONValue::string("ten"), 10},
                      LimitCase{"Fraction", ai::JSONValue::number(10.5), 10},
                      LimitCase{"Zero", ai::JSONValue::integer(0), 1},
                      LimitCase{"Negative", ai::JSONValue::string("-5"), 1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(FTSSearchToolTest, ContentTypeRestrictsTheSearch)
{
    addItem({.id = "PDF", .title = "A PDF", .contentType = "pdf"});
    addItem({.id = "LINK", .title = "A link", .contentType = "link", .fileName = ""});
    service->saveChunks("PDF", {Chunk{"shared topic", "page", 0, 0}});
    service->saveChunks("LINK", {Chunk{"shared topic", "section", {}, {}}});

    // "link" is not among the values the schema lists, yet it is accepted and filters correctly.
    const ToolOutput link = call({{"query", ai::JSONValue::string("topic")}, {"content_type", ai::JSONValue::string("link")}});
    EXPECT_EQ(foundCount(link), 1);
    EXPECT_TRUE(link.content.contains("A link"));

    // When no item has the type, the answer says so instead of reporting that the words were not
    // found.
    EXPECT_EQ(call({{"query", ai::JSONValue::string("topic")}, {"content_type", ai::JSONValue::string("video")}}),
              ToolOutput::success("No video documents in the library to search."));
    // An empty content type means no filter, so both items are found.
    EXPECT_EQ(foundCount(call({{"query", ai::JSONValue::string("topic")}, {"content_type", ai::JSONValue::string("")}})),
              2);
}

TEST_F(FTSSearchToolTest, ItemsInTheBinAreNeverReturned)
{
    addItem({.id = "LIVE", .title = "Live", .contentType = "pdf"});
    addItem({.id = "TRASHED", .title = "Trashed", .contentType = "pdf", .deletedAt = "2026-02-02T00:00:00.000Z"});
    manyChunks("TRASHED", 60); // more matches than the limit, all better-ranked or not
    service->saveChunks("LIVE", {Chunk{"common", "page", 0, 0}});

    // The default limit is 10 and the Bin holds 60 matches. If binned items were removed only
    // after the search, they could fill the limit and push LIVE out of the answer.
    const ToolOutput all = search("common");
    EXPECT_EQ(foundCount(all), 1);
    EXPECT_FALSE(all.content.contains("Trashed"));

    // With a content type the tool works out which items may be searched instead of which to leave
    // out, so the Bin has to be respected on this way too.
    const ToolOutput typed =
        call({{"query", ai::JSONValue::string("common")}, {"content_type", ai::JSONValue::string("pdf")}});
    EXPECT_EQ(foundCount(typed), 1);
    EXPECT_FALSE(typed.content.contains("Trashed"));

    // Both items keep their chunks in the index, but with no live PDF left the answer is the same
    // as for a type that does not occur.
    exec("UPDATE items SET deleted_at = '2026-03-03T00:00:00.000Z' WHERE id = 'LIVE'");
    EXPECT_EQ(call({{"query", ai::JSONValue::string("common")}, {"content_type", ai::JSONValue::string("pdf")}}),
              ToolOutput::success("No pdf documents in the library to search."));
}

TEST_F(FTSSearchToolTest, LargeLibrariesDoNotHitTheBoundVariableLimit)
{
    // 33,000 PDF items (beyond SQLite's 32,766 variables) and as many in the Bin.
    catalog->dbQueue().write([](db::Database &db) {
        for (int i = 0; i < 33000; ++i) {
            const QString id = QString("ITEM%1").arg(i);
            // The number is padded to seven digits, so 5 becomes K0000005. The letters K, A and B
            // keep the keys of items, attachments and binned items apart.
            db.execute("INSERT INTO items (id, user_id, storage_key, title, deleted_at, created_at, updated_at) "
                       "VALUES (?, 'local', ?, ?, NULL, 'x', 'x')",
                       {id, QString("K%1").arg(i, 7, 10, QChar('0')), "Item " + QString::number(i)});
            db.execute("INSERT INTO attachments (id, item_id, storage_key, file_name, created_at, updated_at) "
                       "VALUES (?, ?, ?, 'f.pdf', 'x', 'x')",
                       {id + "-a", id, QString("A%1").arg(i, 7, 10, QChar('0'))});
            db.execute("INSERT INTO items (id, user_id, storage_key, title, deleted_at, created_at, updated_at) "
                       "VALUES (?, 'local', ?, 'Binned', 'y', 'x', 'x')",
                       {"BIN" + QString::number(i), QString("B%1").arg(i, 7, 10, QChar('0'))});
        }
    });
    // The match sits on the last of the 33,000 items, past the 32,766 mark, so an id list that was
    // cut short would miss it.
    service->saveChunks("ITEM32999", {Chunk{"needle in the haystack", "page", 0, 0}});
    service->saveChunks("BIN5", {Chunk{"needle in the bin", "page", 0, 0}});

    const ToolOutput typed =
        call({{"query", ai::JSONValue::string("needle")}, {"content_type", ai::JSONValue::string("pdf")}});
    EXPECT_FALSE(typed.isError) << qPrintable(typed.content);
    EXPECT_EQ(foundCount(typed), 1);
    // The typed search has to allow 33,000 items and this one has to leave out 33,000, so both
    // kinds of list go past the limit. A count of 1 also shows that BIN5 is left out.
    const ToolOutput all = search("needle");
    EXPECT_FALSE(all.isError) << qPrintable(all.content);
    EXPECT_EQ(foundCount(all), 1);
    EXPECT_TRUE(all.content.contains("Item 32999"));
}

TEST_F(FTSSearchToolTest, ExcerptsAreCutAtTwoHundredCharacters)
{
    // 200 characters still fit and stay as they are; with 201 the text is cut to 200 and "..." is
    // added.
    const QString exact(200, 'x');
    const QString longer(201, 'y');
    service->saveChunks("E", {Chunk{exact, "section", {}, {}}});
    service->saveChunks("L", {Chunk{longer, "section", {}, {}}});
    EXPECT_TRUE(search("xxx").content.contains("Excerpt: " + exact + "\n"));
    EXPECT_TRUE(search("yyy").content.contains("Excerpt: " + QString(200, 'y') + "...\n"));

    // Characters are grapheme clusters: a word of 201 accented letters
    // (402 UTF-16 units) is cut after 200 of them, never inside one.
    const QString accented = QString::fromUtf8("e\u0301");
    QString word;
    for (int i = 0; i < 201; ++i)
        word += accented;
    service->saveChunks("F", {Chunk{word, "section", {}, {}}});
    // The query has no accents and still finds the accented word, so matching ignores them, while
    // the excerpt keeps them.
    const QString out = search("eee").content;
    // Each accented letter takes two UTF-16 units, so 200 letters are the first 400 units.
    EXPECT_TRUE(out.contains("Excerpt: " + word.left(400) + "...\n")) << qPrintable(out.left(300));
}

TEST_F(FTSSearchToolTest, AnswerIsCappedAtThirtyThousandCharacters)
{
    for (int i = 0; i < 50; ++i) {
        const QString id = QString("T%1").arg(i);
        // Fifty titles of 1,000 characters make more than 50,000 in all, well above the cap.
        addItem({.id = id, .title = QString(1000, QChar('a' + i % 26)), .contentType = std::nullopt});
        service->saveChunks(id, {Chunk{"capped", "section", {}, {}}});
    }
    // The default of 10 results would give little more than 10,000 characters and not reach the
    // cap, so 50 are asked for.
    const ToolOutput out = call({{"query", ai::JSONValue::string("capped")}, {"max_results", ai::JSONValue::integer(50)}});
    EXPECT_FALSE(out.isError);
    EXPECT_EQ(out.content.size(), 30000);
    // The first line still says 50, although the entries at the end have been cut off.
    EXPECT_TRUE(out.content.startsWith("Found 50 matching passage(s) for \"capped\":\n"));
}

struct ToolFault
{
    const char *name;
    const char *file;
    // Counts the statements on the chosen database file from the moment the fault is armed.
    int statement;
    bool contentType;
    const char *answerStart;
};

class FTSSearchToolFaultTest : public FTSSearchToolTest, public ::testing::WithParamInterface<ToolFault>
{
};

TEST_P(FTSSearchToolFaultTest, FailuresAreErrorsNotEmptyResults)
{
    addItem({.id = "P", .title = "Paper", .contentType = "pdf"});
    service->saveChunks("P", {Chunk{"findable text", "page", 0, 0}});
    // The item and its chunk are written before the fault is armed; otherwise their statements
    // would be counted and the fault would strike too early.
    log.clear();
    db::FaultInjector::failNthStatement(GetParam().statement, GetParam().file);
    ai::ToolInput input{{"query", ai::JSONValue::string("findable")}};
    if (GetParam().contentType)
        input.values["content_type"] = ai::JSONValue::string("pdf");
    const ToolOutput out = call(input);
    EXPECT_TRUE(out.isError);
    // The beginning of the message tells which step failed, and the cause follows it.
    EXPECT_TRUE(out.content.startsWith(GetParam().answerStart)) << qPrintable(out.content);
    EXPECT_TRUE(out.content.contains("injected fault"));
    // The callback must not report passages for a search that failed.
    EXPECT_TRUE(passages.empty());
}

// A read takes three statements: BEGIN, SELECT, COMMIT. Number 2 is therefore the SELECT of the
// first read, and 5 that of the second: without a content type the Bin is read with 1 to 3 and the
// metadata with 4 to 6. One more read before these would shift the numbers.
INSTANTIATE_TEST_SUITE_P(
    Tool, FTSSearchToolFaultTest,
    ::testing::Values(
        ToolFault{"ContentTypeQuery", "library.sqlite", 2, true, "Failed to resolve content_type filter: "},
        ToolFault{"BinQuery", "library.sqlite", 2, false, "Failed to read the items in the Bin: "},
        ToolFault{"MetadataQuery", "library.sqlite", 5, false, "Failed to fetch item metadata: "},
        ToolFault{"IndexSearch", "search.sqlite", 2, false, "Full-text search failed: "},
        ToolFault{"IndexSearchWithType", "search.sqlite", 2, true, "Full-text search failed: "}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(FTSSearchToolTest, HostileQueriesNeverFail)
{
    service->saveChunks("X", {Chunk{"plain words here", "section", {}, {}}});
    QString tenThousand;
    // The loop may run past 10,000, so the text is cut to exactly that length below, which can end
    // it in the middle of a phrase or an open quote.
    while (tenThousand.size() < 10000)
        tenThousand += QString::fromUtf8("\"AND NEAR(x) ^* col: 😀 e\u0301 مرحبا ");
    // Quotes, operator words and signs such as * and ^ belong to the query language of SQLite's
    // full-text search. They have to be taken as plain text, or an unbalanced quote would be a
    // syntax error.
    for (const QString &q : {QString("\" \" \""), QString("NEAR( AND OR NOT"), QString("*:^"),
                             QString::fromUtf8("👨‍👩‍👧‍👦 \u202Eשלום"), tenThousand.left(10000)}) {
        const ToolOutput out = search(q);
        EXPECT_FALSE(out.isError) << qPrintable(out.content.left(200));
        // None of these queries matches the stored words, so the right answer is the ordinary "no
        // match" text and not merely the absence of an error.
        EXPECT_TRUE(out.content.startsWith("No documents matching ")) << qPrintable(out.content.left(200));
    }
}

} // namespace
