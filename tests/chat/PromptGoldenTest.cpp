// What the model is given, compared byte for byte with the files in
// golden/: one system prompt per branch of its section table, the
// referenced-documents block and both context blocks, each with the
// escaping cases (quotes, "&", "<", entities already written, right-to-left
// text, emoji and combining marks). Run with VESK_UPDATE_GOLDEN=1 (or
// tests/chat/update-golden) to rewrite the files after a change of wording;
// the change then shows as a diff.
#include "chat/ChatViewModel.h"
#include "chat/LLMContextProvider.h"
#include "chat/PromptText.h"
#include "platform/core/Text.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace vesk::chat_test::prompt_golden_test {

using Snapshot = ChatContextSnapshot;
using Document = ChatContextSnapshot::DocumentContext;

// The path lies in the source tree rather than the build folder, so an update run rewrites the
// files that are under version control. The name "block-app-context" gives
// tests/chat/golden/block-app-context.txt.
QString goldenPath(const QString &name)
{
    return test::sourceDir() + QStringLiteral("/tests/chat/golden/") + name + QStringLiteral(".txt");
}

// Compares with the golden file, or rewrites it when asked to.
void expectGolden(const QString &name, const QString &actual)
{
    const QString path = goldenPath(name);
    // Only the presence of the variable counts, so VESK_UPDATE_GOLDEN=0 rewrites the files as
    // well. An update run returns before the comparison and therefore passes whatever the text is;
    // only a run without the variable checks anything.
    if (qEnvironmentVariableIsSet("VESK_UPDATE_GOLDEN")) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        // A failed ASSERT leaves only this helper, not the test that called it. That does no harm
        // as long as each test calls expectGolden() as its last step. ASSERT also needs a function
        // returning void, so this helper cannot hand back a result.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        out.write(actual.toUtf8());
        return;
    }
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << "missing golden file " << path.toStdString()
                                               << " (run tests/chat/update-golden)";
    const QByteArray expected = in.readAll();
    // The comparison is on UTF-8 bytes with no Unicode normalisation: a composed and a decomposed
    // é count as different. Neither open uses the Text flag, so line endings count too. A line
    // feed that an editor adds at the end of a golden file makes the test fail.
    EXPECT_EQ(expected.toStdString(), actual.toUtf8().toStdString()) << "differs from " << path.toStdString();
}

// The entity "&amp;" in here has to come out as "&amp;amp;", which shows that text is escaped
// without looking at what it already contains. The emoji is two emoji held together by a
// zero-width joiner: one visible character, three code points, five UTF-16 units.
const QString kTricky = QStringLiteral("Smith \"&\" <Jones> &amp; \u05e9\u05dc\u05d5\u05dd \U0001F469\u200D\U0001F52C e\u0301");

// Two golden files rest on this document, prompt-pdf_citekey_abstract and block-document-full, so
// a changed field here means rewriting both.
Document pdfDocument()
{
    Document document;
    document.fileName = QStringLiteral("attention \"is\" all.pdf");
    document.filePath = QStringLiteral("/home/u/Vesklore/storage/AB12CD34/A1/attention & co.pdf");
    document.contentType = ContentType::pdf;
    document.pageCount = 15;
    document.currentPageIndex = 2;
    document.currentPageText = QStringLiteral("3 Model Architecture\nMost <competitive> models & \"encoders\".");
    document.selectedText = QStringLiteral("self-attention <b>layers</b>");
    document.title = QStringLiteral("Attention Is All You Need");
    document.author = kTricky;
    document.citeKey = QStringLiteral("vaswani&<2017>\"x\"");
    document.sourceURL = QStringLiteral("https://arxiv.org/abs/1706.03762?a=1&b=2");
    document.tags = {QStringLiteral("ml"), QStringLiteral("a<b & c")};
    document.collectionNames = {QStringLiteral("Reading & Notes"), QStringLiteral("\u05e1\u05e4\u05e8\u05d9\u05dd")};
    document.referenceType = QStringLiteral("article-journal");
    document.doi = QStringLiteral("10.1000/x&y");
    document.journal = QStringLiteral("NeurIPS \"30\"");
    document.year = 2017;
    document.abstract = QStringLiteral("The dominant sequence transduction models are based on <complex> networks.");
    document.volume = QStringLiteral("30");
    document.issue = QString(); // present but empty: still written
    document.pages = QStringLiteral("5998\u20136008");
    document.notes = {{QStringLiteral("New Note"), QStringLiteral("/home/u/Vesklore/notes/0F0E0D0C-0B0A-0908-0706-050403020100.md")},
                      {QStringLiteral("Heads & \"tails\""), QStringLiteral("/home/u/Vesklore/notes/11111111-2222-3333-4444-555555555555.md")}};
    return document;
}

// The title repeats the file name and the fields not set here keep their defaults, so the golden
// files made from it differ mainly by content type and cite-key. Passing std::nullopt as the key
// means the document has none.
Document plainDocument(ContentType type, const QString &fileName, const std::optional<QString> &citeKey)
{
    Document document;
    document.fileName = fileName;
    document.contentType = type;
    document.pageCount = 1;
    document.title = fileName;
    document.citeKey = citeKey;
    document.currentPageText = QStringLiteral("# Heading\n\nSome text of the ") + fileName + QLatin1Char('.');
    return document;
}

// No document is set, and that makes this the snapshot of a library chat. The prompt cases, the
// app-context golden test and the library prompt test all share it.
Snapshot libraryWithCollectionAndTabs()
{
    Snapshot snapshot;
    snapshot.activeCollectionName = QStringLiteral("Reading \"List\" & <more>");
    // The count is a field of its own and is not taken from the list: 120 here against three
    // listed items. The golden text thus fixes what the block does when the total is larger than
    // the list.
    snapshot.activeCollectionItemCount = 120;
    // The second item has an empty author and no key, the third puts awkward text in all three
    // places, including a key that already contains an entity.
    snapshot.activeCollectionItems = {{QStringLiteral("A & B"), QStringLiteral("Ada"), QStringLiteral("ada2020")},
                                      {QStringLiteral("No author"), QString(), std::nullopt},
                                      {kTricky, kTricky, QStringLiteral("key\"&amp;")}};
    // "paper.pdf" stands here twice, so titles do not identify a tab. The active title below
    // spells its é as two code points, and a plain QString comparison, which goes by code units,
    // would not match it with the second title.
    snapshot.openTabTitles = {QStringLiteral("paper.pdf"), QStringLiteral("caf\u00e9 \"notes\""), QStringLiteral("paper.pdf")};
    // Canonically equal to the second title (decomposed é).
    snapshot.activeTabTitle = QStringLiteral("cafe\u0301 \"notes\"");
    return snapshot;
}

struct PromptCase
{
    // Used both as the test's name and in the golden file's name: "html_citekey" reads
    // golden/prompt-html_citekey.txt. GoogleTest accepts only letters, digits and underscores
    // here, and no name twice.
    const char *name;
    // A function instead of a value, so the snapshot is built when the test body runs and not when
    // the list of cases is made.
    std::function<Snapshot()> snapshot;
    std::optional<agent::Skill> skill;
    std::optional<QString> voice;
    QString memory;
};

agent::Skill skillWithPrompt(const QString &prompt)
{
    agent::Skill skill;
    skill.id = QStringLiteral("explain");
    skill.name = QStringLiteral("Explain");
    skill.systemPrompt = prompt;
    return skill;
}

Snapshot withDocument(Document document)
{
    Snapshot snapshot;
    snapshot.openTabTitles = {document.fileName};
    snapshot.activeTabTitle = document.fileName;
    // The move has to come last, because both tab titles above are read from document.fileName,
    // which may be empty once the document has been moved from.
    snapshot.document = std::move(document);
    return snapshot;
}

// A finished text with its tags already in place. It holds a bare "&" and quotes on purpose: the
// prompt takes it over unescaped, as LibraryChatNeverCarriesTheCitationTexts checks.
const QString kMemory = QStringLiteral("<user-profile>\nPhD student & \"reader\"\n</user-profile>\n\n<recent-learning-log>\n"
                                       "## 2026-12-17\n- 14:05 [insight] #ml heads \u2014 Notes\n</recent-learning-log>");

// A new entry needs its own golden file, or its test fails with "missing golden file". A renamed
// entry looks for a new file and leaves the old one behind unread.
std::vector<PromptCase> promptCases()
{
    // Two entries vary the voice text. One has blank lines and spaces around it and a blank line
    // inside, so its golden file fixes what becomes of both; the other consists of white space
    // alone. The first is paired with a skill whose prompt is empty, the second with one whose
    // prompt ends in a line feed.
    return {
        {"empty_library", [] { return Snapshot{}; }, std::nullopt, std::nullopt, QString()},
        {"library_collection_tabs", libraryWithCollectionAndTabs, std::nullopt, std::nullopt, QString()},
        {"pdf_citekey_abstract", [] { return withDocument(pdfDocument()); }, std::nullopt, std::nullopt, QString()},
        {"html_citekey",
         [] { return withDocument(plainDocument(ContentType::html, QStringLiteral("page"), QStringLiteral("web&key"))); },
         std::nullopt, std::nullopt, QString()},
        {"markdown_citekey",
         [] { return withDocument(plainDocument(ContentType::markdown, QStringLiteral("notes"), QStringLiteral("md<key>"))); },
         std::nullopt, std::nullopt, QString()},
        {"media_citekey",
         [] { return withDocument(plainDocument(ContentType::link, QStringLiteral("Lecture 3"), QStringLiteral("lec\"3"))); },
         std::nullopt, std::nullopt, QString()},
        {"audio_citekey",
         [] { return withDocument(plainDocument(ContentType::audio, QStringLiteral("Untitled"), QStringLiteral("aud"))); },
         std::nullopt, std::nullopt, QString()},
        {"document_without_citekey",
         [] { return withDocument(plainDocument(ContentType::pdf, QStringLiteral("scan.pdf"), std::nullopt)); },
         std::nullopt, std::nullopt, QString()},
        {"voice_memory_skill_empty_prompt", [] { return Snapshot{}; }, skillWithPrompt(QString()),
         QStringLiteral("\n\n  Write plainly & briefly.\n\nNo \"fluff\".  \n\n"), kMemory},
        {"skill_prompt", [] { return withDocument(plainDocument(ContentType::markdown, QStringLiteral("n"), std::nullopt)); },
         skillWithPrompt(QStringLiteral("Explain like a teacher.\n")), QStringLiteral(" \n\t "), QString()},
    };
}

class SystemPromptGoldenTest : public testing::TestWithParam<PromptCase> {};

TEST_P(SystemPromptGoldenTest, MatchesItsGoldenFile)
{
    const PromptCase &c = GetParam();
    const QString prompt = LLMContextProvider::composeSystemPrompt(c.snapshot(), c.skill, c.voice, c.memory);
    expectGolden(QStringLiteral("prompt-") + QString::fromUtf8(c.name), prompt);
}

// Without this function GoogleTest would number the cases, and a failure would not say which
// golden file it belongs to.
INSTANTIATE_TEST_SUITE_P(Branches, SystemPromptGoldenTest, testing::ValuesIn(promptCases()),
                         [](const testing::TestParamInfo<PromptCase> &info) { return std::string(info.param.name); });

// The expected text is put together from the same resources the prompt uses. A new wording leaves
// this test passing, while a changed order, an added section or another separator breaks it.
TEST(SystemPromptTest, EmptyLibraryIsTextsAToDJoinedByABlankLine)
{
    const QString prompt = LLMContextProvider::composeSystemPrompt(Snapshot{}, std::nullopt, std::nullopt, QString());
    const QStringList texts{PromptText::resource(QStringLiteral("text-A.txt")), PromptText::resource(QStringLiteral("text-B.txt")),
                            PromptText::resource(QStringLiteral("text-C.txt")), PromptText::resource(QStringLiteral("text-D.txt"))};
    // Checked first, because texts that came back empty on both sides could make the comparison
    // below hold without proving anything.
    for (const QString &text : texts)
        ASSERT_FALSE(text.isEmpty()) << "a prompt resource is missing";
    EXPECT_EQ(prompt, texts.join(QStringLiteral("\n\n")));
}

TEST(SystemPromptTest, CiteKeyIsEscapedInAllSixPlacesOfThePdfCitationText)
{
    Document document = plainDocument(ContentType::pdf, QStringLiteral("a.pdf"), QStringLiteral("a&b"));
    const QString prompt = LLMContextProvider::composeSystemPrompt(withDocument(document), std::nullopt, std::nullopt, QString());
    // Five links and the sentence checked next make up the six places. The trailing "?" limits the
    // count to links that go on with a query.
    EXPECT_EQ(prompt.count(QStringLiteral("vesk://cite/a&amp;b?")), 5);
    EXPECT_TRUE(prompt.contains(QStringLiteral("This PDF's cite-key is \"a&amp;b\". Citation format:")));
    // "a&amp;b" does not contain "a&b", so a hit here can only be a place where the key went in
    // unescaped.
    EXPECT_FALSE(prompt.contains(QStringLiteral("a&b")));
    EXPECT_FALSE(prompt.contains(QLatin1String(PromptText::kCiteKeyPlaceholder)));
}

// The abstract of 2500 characters is 5000 UTF-16 units long, and 2000 characters, or 4000 units,
// must remain. A cut at 2000 units would leave only 1000 characters. As the closing quotes are
// expected straight after the cut, a longer rest or an added ellipsis fails too.
TEST(SystemPromptTest, AbstractIsCutAt2000CharactersAndAnEmptyOneAddsNothing)
{
    Document document = plainDocument(ContentType::pdf, QStringLiteral("a.pdf"), std::nullopt);
    // Each unit is one character of two code points; a cut by code units would split one.
    document.abstract = QStringLiteral("e\u0301").repeated(2500);
    QString prompt = LLMContextProvider::composeSystemPrompt(withDocument(document), std::nullopt, std::nullopt, QString());
    EXPECT_TRUE(prompt.contains(QStringLiteral("Document abstract:\n\"\"\"\n") + QStringLiteral("e\u0301").repeated(2000) +
                                QStringLiteral("\n\"\"\"")));
    // With an empty abstract the heading has to go as well, or the model would be shown an empty
    // pair of quotes.
    document.abstract = QString();
    prompt = LLMContextProvider::composeSystemPrompt(withDocument(document), std::nullopt, std::nullopt, QString());
    EXPECT_FALSE(prompt.contains(QStringLiteral("Document abstract:")));
}

TEST(SystemPromptTest, LibraryChatNeverCarriesTheCitationTexts)
{
    const QString prompt =
        LLMContextProvider::composeSystemPrompt(libraryWithCollectionAndTabs(), std::nullopt, std::nullopt, kMemory);
    // Every string contains the empty string, so a text that came back empty fails this check
    // instead of slipping through.
    for (const char *name : {"text-E.txt", "text-F.txt", "text-G.txt", "text-J.txt"})
        EXPECT_FALSE(prompt.contains(PromptText::resource(QString::fromUtf8(name)))) << name;
    EXPECT_TRUE(prompt.contains(PromptText::resource(QStringLiteral("text-D.txt"))));
    EXPECT_TRUE(prompt.contains(kMemory + QStringLiteral("\n\n<memory-instructions>\n")));
}

TEST(SystemPromptTest, PageTextOfTenThousandCharactersIsCutTo4000InTheBlock)
{
    Document document = plainDocument(ContentType::pdf, QStringLiteral("a.pdf"), std::nullopt);
    // 9999 emoji and one letter make 10000 characters but 19999 UTF-16 units. The 4000 characters
    // that stay are 8000 units; cutting at 4000 units would leave 2000 emoji. The closing tag must
    // follow directly, so no mark of shortening is allowed.
    document.currentPageText = QStringLiteral("\U0001F600").repeated(9999) + QLatin1Char('x');
    const QString block = LLMContextProvider::documentBlock(document);
    EXPECT_TRUE(block.contains(QStringLiteral("<current-page index=\"1\">\n") + QStringLiteral("\U0001F600").repeated(4000) +
                               QStringLiteral("\n  </current-page>")));
}

// --- The blocks -------------------------------------------------------------------------

TEST(ContextBlockGoldenTest, DocumentBlockWithEveryPart)
{
    expectGolden(QStringLiteral("block-document-full"), LLMContextProvider::documentBlock(pdfDocument()));
}

TEST(ContextBlockGoldenTest, DocumentBlockWithoutOptionalParts)
{
    // Content type, page count and page text are not set, so this golden file also depends on the
    // defaults of DocumentContext.
    Document document;
    document.fileName = QStringLiteral("x.pdf");
    document.title = QStringLiteral("x.pdf");
    document.selectedText = QString(); // present but empty: no element
    document.doi = QStringLiteral("10.1/x"); // no reference type: no reference line
    document.year = 1999;
    expectGolden(QStringLiteral("block-document-minimal"), LLMContextProvider::documentBlock(document));
}

TEST(ContextBlockGoldenTest, AppContextWithCollectionItemsAndTabs)
{
    // The block is an optional and is dereferenced unchecked. That needs a snapshot with a
    // collection or open tabs, since one with neither gives std::nullopt.
    expectGolden(QStringLiteral("block-app-context"), *LLMContextProvider::appContextBlock(libraryWithCollectionAndTabs()));
}

TEST(ContextBlockGoldenTest, AppContextWithEmptyCollectionAndNoActiveTab)
{
    Snapshot snapshot;
    snapshot.activeCollectionName = QStringLiteral("Empty & \"quiet\"");
    // A count of 7 with no items listed is the opposite extreme to the full snapshot. No active
    // title is set either, and the second tab title already contains an entity that has to be
    // escaped again.
    snapshot.activeCollectionItemCount = 7;
    snapshot.openTabTitles = {QStringLiteral("one"), QStringLiteral("two &amp; three")};
    expectGolden(QStringLiteral("block-app-context-empty-collection"), *LLMContextProvider::appContextBlock(snapshot));
}

TEST(ContextBlockTest, AppContextIsAbsentWithoutCollectionOrTabs)
{
    EXPECT_EQ(LLMContextProvider::appContextBlock(Snapshot{}), std::nullopt);
    Snapshot snapshot;
    snapshot.activeCollectionName = QStringLiteral("C");
    snapshot.activeCollectionItems = {{QStringLiteral("t"), QString(), std::nullopt}};
    // The empty author and the missing key leave no attribute behind, so only the title remains.
    // There are no tabs and hence no element for them, and no line feed follows the closing tag.
    EXPECT_EQ(*LLMContextProvider::appContextBlock(snapshot),
              QStringLiteral("<app-context>\n  <active-collection name=\"C\">\n    <item title=\"t\" />\n"
                             "  </active-collection>\n</app-context>"));
}

TEST(ReferencedDocumentsGoldenTest, LibraryLinesFirstThenNotesEscaped)
{
    // The three entries differ in their key: one that needs escaping, none at all, and one that is
    // present but empty. Their page counts are 12, 0 and -3, so the golden file also fixes what is
    // written for a count that is not positive.
    const QList<ChatCompletionItem::LibraryRefPayload> library{
        {QStringLiteral("AB12CD34"), kTricky, QStringLiteral("O'Neil & \"Co\""), QStringLiteral("oneil&<2020>"),
         QStringLiteral("pdf"), 12},
        {QStringLiteral("ZZ99YY88"), QStringLiteral("No key <here>"), QString(), std::nullopt, QStringLiteral("html"), 0},
        {QStringLiteral("EE11FF22"), QStringLiteral("Empty key"), QStringLiteral("A"), QString(), QStringLiteral("markdown"), -3},
    };
    // The id is new in each run, so the comparison can only hold while the block leaves it out.
    // The title contains a line break, whose treatment the golden file fixes.
    const QList<ChatCompletionItem::NoteRefPayload> notes{
        {QUuid::createUuid(), QStringLiteral("Note \"one\"\nsecond line"), QStringLiteral("/home/u/Vesklore/notes/A&B.md")},
    };
    expectGolden(QStringLiteral("block-referenced-documents"), ChatViewModel::referencedDocumentsBlock(library, notes));
}

// Both tags are written even when there is nothing between them, so it is up to the caller to
// leave the block out of a message without chips.
TEST(ReferencedDocumentsTest, EmptyListsGiveTheTwoTagLines)
{
    EXPECT_EQ(ChatViewModel::referencedDocumentsBlock({}, {}),
              QStringLiteral("<referenced-documents>\n</referenced-documents>"));
}

struct MarkerCase
{
    const char *name;
    QString id;
    QString body;
    QString expected;
};

class SkillMarkerTextTest : public testing::TestWithParam<MarkerCase> {};

// The line feed belongs to the body: with an empty body the marker stands alone. The body is not
// trimmed, and the id goes in unescaped.
TEST_P(SkillMarkerTextTest, MarkerThenLineFeedAndBodyAsGiven)
{
    EXPECT_EQ(ChatViewModel::skillMarkerText(GetParam().id, GetParam().body), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SkillMarkerTextTest,
    testing::Values(MarkerCase{"EmptyBody", QStringLiteral("explain"), QString(), QStringLiteral("[[skill:explain]]")},
                    MarkerCase{"BodyKeptWithLeadingBlanks", QStringLiteral("explain"), QStringLiteral("  \nwhy?"),
                               QStringLiteral("[[skill:explain]]\n  \nwhy?")},
                    MarkerCase{"IdNotEscaped", QStringLiteral("a&<b>"), QStringLiteral("x"), QStringLiteral("[[skill:a&<b>]]\nx")}),
    [](const testing::TestParamInfo<MarkerCase> &info) { return std::string(info.param.name); });

// The order matters because the other replacements bring in ampersands of their own. If "<" were
// replaced first, its "&lt;" would then become "&amp;lt;".
TEST(PromptTextTest, EscapingReplacesAmpersandFirstAndKeepsApostrophes)
{
    EXPECT_EQ(PromptText::escapeAttribute(QStringLiteral("&amp; <a href=\"x\"> it's")),
              QStringLiteral("&amp;amp; &lt;a href=&quot;x&quot;&gt; it's"));
}

} // namespace vesk::chat_test::prompt_golden_test
