/*
 * Checks the building blocks of the Zotero import one at a time, without running an import. The
 * text helpers (meta tags, embed hosts, note conversion, note titles) are pure functions, so they
 * run from tables of input and expected output. The copying tests work on real folders under a
 * temporary home, with pipes, links and a device as hostile input. The catalogue tests go through
 * a real store: they add items, call a helper, and read the result back with SQL or from the note
 * files.
 */
#include "ZoteroTestSupport.h"

#include "import/zotero/NoteWriting.h"
#include "import/zotero/ZoteroContentHelpers.h"
#include "library/model/ReferenceMetadata.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace zotero_helpers_test {

using namespace vesk;
using namespace vesk::zotero;
using namespace vesk::test;

// --- Meta tags ----------------------------------------------------------------------

struct MetaCase
{
    const char *name;
    const char *html;
    bool byName; // name= rather than property=
    const char *key;
    // Empty means no usable tag was found, which is different from a tag with an empty text.
    std::optional<QString> expected;
};

// Each row of the table below becomes a test of its own, named by the row's first field.
class MetaTags : public ::testing::TestWithParam<MetaCase>
{
};

// The two lookups differ only in the attribute they match the key against, so one body serves
// both.
TEST_P(MetaTags, YieldTheFirstMatchingContent)
{
    const MetaCase &c = GetParam();
    const QString html = QString::fromUtf8(c.html);
    const QString key = QString::fromUtf8(c.key);
    EXPECT_EQ(c.byName ? metaNameContent(html, key) : metaPropertyContent(html, key), c.expected);
}

// The content is trimmed, so " Site " gives "Site", and entities are left as they are. Either kind
// of quote ends the value, whichever one opened it: "Dan O'Neil" gives "Dan O". The key is taken
// literally, so the dot in og.site_name does not match the X in ogXsite_name. A tag with empty
// content is passed over and the next match is used.
INSTANTIATE_TEST_SUITE_P(
    Zotero, MetaTags,
    ::testing::Values(
        MetaCase{"attributeFirst", R"(<meta property="og:site_name" content=" Site ">)", false, "og:site_name",
                 QStringLiteral("Site")},
        MetaCase{"contentFirst", R"(<meta content='Site' property='og:site_name'/>)", false, "og:site_name",
                 QStringLiteral("Site")},
        MetaCase{"capitals", R"(<META PROPERTY="og:site_name" CONTENT="Loud">)", false, "og:site_name",
                 QStringLiteral("Loud")},
        MetaCase{"apostropheEndsContent", R"(<meta name="author" content="Dan O'Neil">)", true, "author",
                 QStringLiteral("Dan O")},
        MetaCase{"keyDotsMatchThemselves", R"(<meta property="ogXsite_name" content="no">)", false, "og.site_name",
                 std::nullopt},
        MetaCase{"emptyContentFallsThrough",
                 R"(<meta property="og:description" content=""><meta content="Second" property="og:description">)",
                 false, "og:description", QStringLiteral("Second")},
        MetaCase{"entitiesKept", R"(<meta name="description" content="A &amp; B">)", true, "description",
                 QStringLiteral("A &amp; B")},
        MetaCase{"absent", "<html><head></head></html>", false, "og:site_name", std::nullopt},
        MetaCase{"unclosedMeta", "<meta property=\"og:site_name\" content=\"x", false, "og:site_name", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Hosts and content types ------------------------------------------------------------

struct HostCase
{
    const char *url;
    bool embed;
};

// The rows have no names, so the tests are numbered and the URL is printed on a failure.
class EmbedHosts : public ::testing::TestWithParam<HostCase>
{
};

// The answer comes from the parsed host, not from a search in the whole URL.
TEST_P(EmbedHosts, AreTheHostItselfOrItsSubdomains)
{
    EXPECT_EQ(isEmbedURL(QString::fromUtf8(GetParam().url)), GetParam().embed) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(Zotero, EmbedHosts,
                         ::testing::Values(HostCase{"https://www.youtube.com/watch?v=abc", true},
                                           HostCase{"https://youtube.com/watch?v=abc", true},
                                           HostCase{"https://M.YouTube.com/watch?v=abc", true},
                                           HostCase{"https://youtu.be/abc", true},
                                           HostCase{"https://www.bilibili.com/video/BV1", true},
                                           HostCase{"https://b23.tv/xyz", true},
                                           HostCase{"https://notyoutube.com/paper.pdf", false},
                                           HostCase{"https://youtube.com.example.org/x", false},
                                           HostCase{"https://example.com/youtube.com/watch", false},
                                           HostCase{"https://example.com/?u=https://youtu.be/x", false},
                                           HostCase{"youtube.com/watch", false},
                                           HostCase{"not a url at all", false}, HostCase{"", false}));

// The comparison is exact, so other capitals or a charset parameter turn a web page type into no
// match, and so does a missing type.
TEST(ZoteroContentTypes, OnlyTheTwoExactWebPageTypes)
{
    EXPECT_TRUE(isHTMLContentType(QStringLiteral("text/html")));
    EXPECT_TRUE(isHTMLContentType(QStringLiteral("application/xhtml+xml")));
    EXPECT_FALSE(isHTMLContentType(QStringLiteral("text/HTML")));
    EXPECT_FALSE(isHTMLContentType(QStringLiteral("text/html; charset=utf-8")));
    EXPECT_FALSE(isHTMLContentType(QStringLiteral("application/pdf")));
    EXPECT_FALSE(isHTMLContentType(std::nullopt));
}

// --- Notes ------------------------------------------------------------------------------------

struct NoteCase
{
    const char *name;
    const char *html;
    // The whole expected output, compared exactly, with its line breaks and spaces.
    const char *markdown;
};

// A table again, because the conversion rules run over one text and a change to one can spoil the
// result of another.
class NoteConversion : public ::testing::TestWithParam<NoteCase>
{
};

// Both sides are read as UTF-8, so a row may hold any character.
TEST_P(NoteConversion, GivesMarkdown)
{
    EXPECT_EQ(noteHTMLToMarkdown(QString::fromUtf8(GetParam().html)), QString::fromUtf8(GetParam().markdown));
}

// Elements without a rule lose their tags and add no line break, which is why pre followed by p
// gives "codetext". Longer runs of line feeds shrink to one blank line. In "a < b and <b>c" the
// first angle bracket opens a tag that lasts until the next closing one, so "< b and <b>" goes as
// a whole and "a c" is left.
INSTANTIATE_TEST_SUITE_P(
    Zotero, NoteConversion,
    ::testing::Values(
        NoteCase{"headingParagraphEntity", "<h1>Summary</h1><p>Read <b>this</b> &amp; that</p>",
                 "# Summary\nRead **this** & that"},
        // Each element rule matches its own element only.
        NoteCase{"breakIsNotBold", "a<br>b <b>c</b>", "a\nb **c**"},
        NoteCase{"blockquoteIsNotBold", "<blockquote>q</blockquote> <b>x</b>", "> q\n **x**"},
        NoteCase{"bodyIsNotBold", "<body><b>x</b></body>", "**x**"},
        NoteCase{"imageIsNotItalic", "<img src=\"a.png\"> <i>y</i>", "*y*"},
        NoteCase{"preIsNotParagraph", "<pre>code</pre><p>text</p>", "codetext"},
        NoteCase{"boldWithAttributes", "<b class=\"x\">c</b>", "**c**"},
        NoteCase{"selfClosingBreak", "x<br/>y<br />z", "x\ny\nz"},
        NoteCase{"link", "<a class=\"l\" href=\"https://e.org/\">site</a>", "[site](https://e.org/)"},
        NoteCase{"listItems", "<ul><li>one</li><li>two</li></ul>", "- one\n- two"},
        NoteCase{"codeAndEmphasis", "<code>x()</code> <em>e</em> <strong>s</strong>", "`x()` *e* **s**"},
        NoteCase{"declarations", "<?xml version=\"1.0\"?><!DOCTYPE html><p>x</p>", "x"},
        NoteCase{"elementOverLinesFallsToTagRemoval", "<b>a\nb</b>", "a\nb"},
        NoteCase{"entities", "&lt;tag&gt; &quot;q&quot; &#39;a&#39;&nbsp;b", "<tag> \"q\" 'a' b"},
        NoteCase{"blankRuns", "<p>a</p>\n\n\n\n<p>b</p>", "a\n\nb"},
        NoteCase{"strayAngleTakesTheTagWithIt", "a < b and <b>c", "a c"}),
    [](const auto &info) { return std::string(info.param.name); });

// Guards the running time as well as the text. A rule that looked through the rest of the note for
// a closing tag, from each opening one, would take time that grows with the square of the length.
TEST(ZoteroNotes, HugeNoteWithUnclosedTagsFinishesWithItsTextKept)
{
    // Five megabytes on one line: every <b> opens and none closes.
    QString html;
    // Room is taken once, so the loop doesn't keep moving a growing string.
    html.reserve(5 * 1024 * 1024);
    // Each round adds 16 characters with two opening tags, so 327,680 rounds make 655,360 tags
    // that never close.
    while (html.size() < 5 * 1024 * 1024)
        html += QStringLiteral("<b>word <i>more ");
    html += QStringLiteral("END");
    const QString markdown = noteHTMLToMarkdown(html);
    // Tags without a partner are removed, not turned into stars or left in place.
    EXPECT_FALSE(markdown.contains(QLatin1Char('<')));
    EXPECT_TRUE(markdown.startsWith(QStringLiteral("word more word more")));
    // The end marker shows that the text was not cut off on the way.
    EXPECT_TRUE(markdown.endsWith(QStringLiteral("END")));
}

struct TitleCase
{
    const char *name;
    // Held as QString, unlike the other tables, because some rows are built by repeating a
    // character.
    QString markdown;
    QString title;
};

// The input is Markdown, so this is the step after the HTML conversion.
class NoteTitles : public ::testing::TestWithParam<TitleCase>
{
};

// Title making needs neither a catalogue nor a file, only the Markdown text.
TEST_P(NoteTitles, ComeFromTheFirstLine)
{
    EXPECT_EQ(noteTitle(GetParam().markdown), GetParam().title);
}

// Line feeds at the start are skipped and the heading marks are dropped, with or without a space
// after them. If nothing is left of the line, the fallback title is used, not the next line: "###"
// above "body" gives "Zotero Note". The cut is at 100 characters as a reader counts them: 99
// letters, then e with its accent, are 101 code units but 100 characters, so the accent stays and
// "zzz" goes.
INSTANTIATE_TEST_SUITE_P(
    Zotero, NoteTitles,
    ::testing::Values(TitleCase{"heading", QStringLiteral("## Findings\nmore lines\n"), QStringLiteral("Findings")},
                      TitleCase{"leadingLineFeeds", QStringLiteral("\n\n#Title"), QStringLiteral("Title")},
                      TitleCase{"empty", QString(), QStringLiteral("Zotero Note")},
                      TitleCase{"onlyMarks", QStringLiteral("###   \nbody"), QStringLiteral("Zotero Note")},
                      TitleCase{"long", QString(150, QLatin1Char('x')), QString(100, QLatin1Char('x'))},
                      // A letter with its combining accent is one character.
                      TitleCase{"graphemes", QString(99, QLatin1Char('a')) + QStringLiteral("e\u0301zzz"),
                                QString(99, QLatin1Char('a')) + QStringLiteral("e\u0301")}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Files --------------------------------------------------------------------------------------

class ZoteroFiles : public ::testing::Test
{
protected:
    // Must stay above the two paths, since members are initialised in the order they are declared
    // and both paths are built from it.
    TempHome home;
    QString source = home.path() + QStringLiteral("/source");
    QString target = home.path() + QStringLiteral("/target");
    // Only the two folders are made here; each test fills them with what it needs.
    void SetUp() override
    {
        QDir().mkpath(source);
        QDir().mkpath(target);
    }
};

// Covers one good copy, four refused sources and one occupied target, then looks at the target
// folder as a whole.
TEST_F(ZoteroFiles, OnlyRegularFilesAreCopiedAndNothingHalfWrittenRemains)
{
    writeFile(source + QStringLiteral("/a.pdf"), "%PDF-1.4 whole");
    QString error;
    EXPECT_TRUE(copyRegularFile(source + QStringLiteral("/a.pdf"), target + QStringLiteral("/a.pdf"), &error));
    EXPECT_EQ(readFile(target + QStringLiteral("/a.pdf")), QByteArray("%PDF-1.4 whole"));

    // Opening a pipe for reading normally blocks until someone writes to it, so a copy that didn't
    // check the file type first would hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(source + QStringLiteral("/fifo")).constData(), 0600), 0);
    // A device that never ends, a pipe, a folder and a missing file: none of them is a regular
    // file.
    for (const QString &refused : {QStringLiteral("/dev/zero"), source + QStringLiteral("/fifo"), source,
                                   source + QStringLiteral("/missing.pdf")}) {
        // Cleared in each round, or the message of the previous refusal would satisfy the check
        // below.
        error.clear();
        EXPECT_FALSE(copyRegularFile(refused, target + QStringLiteral("/out"), &error)) << qPrintable(refused);
        EXPECT_FALSE(error.isEmpty());
    }
    // An existing target is never replaced.
    writeFile(target + QStringLiteral("/kept.pdf"), "mine");
    // The error argument may be left out; the return value alone reports the refusal.
    EXPECT_FALSE(copyRegularFile(source + QStringLiteral("/a.pdf"), target + QStringLiteral("/kept.pdf")));
    EXPECT_EQ(readFile(target + QStringLiteral("/kept.pdf")), QByteArray("mine"));
    // Neither "out" nor a partial file under another name may remain, and QDir::Hidden brings
    // names with a leading dot into the list. The entries come sorted by name, so their order is
    // fixed.
    EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("a.pdf"), QStringLiteral("kept.pdf")}));
}

// The source folder mixes files that should arrive with ones that must be left behind, and one
// call handles them all.
TEST_F(ZoteroFiles, SupportingFilesFollowNoLinkAndOverwriteNothing)
{
    writeFile(source + QStringLiteral("/index.html"), "page");
    writeFile(source + QStringLiteral("/style.css"), "css");
    writeFile(source + QStringLiteral("/.hidden"), "h");
    writeFile(source + QStringLiteral("/images/a.png"), "png");
    // The same name on both sides with different content, so the check can tell which of the two
    // survived.
    writeFile(source + QStringLiteral("/existing.txt"), "theirs");
    writeFile(target + QStringLiteral("/existing.txt"), "mine");
    writeFile(home.path() + QStringLiteral("/.ssh/id_rsa"), "secret");
    // One link to a file and one to a folder, both leading out of the source folder. Following
    // either would copy private files into the library.
    QFile::link(home.path() + QStringLiteral("/.ssh/id_rsa"), source + QStringLiteral("/key.txt"));
    QFile::link(home.path() + QStringLiteral("/.ssh"), source + QStringLiteral("/ssh"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(source + QStringLiteral("/pipe")).constData(), 0600), 0);

    // The last argument names a file to leave out, here the page itself, so index.html is expected
    // to be absent.
    copySupportingFiles(source, target, QStringLiteral("index.html"));
    EXPECT_EQ(readFile(target + QStringLiteral("/style.css")), QByteArray("css"));
    EXPECT_EQ(readFile(target + QStringLiteral("/.hidden")), QByteArray("h"));
    EXPECT_EQ(readFile(target + QStringLiteral("/images/a.png")), QByteArray("png"));
    EXPECT_EQ(readFile(target + QStringLiteral("/existing.txt")), QByteArray("mine"));
    // QFileInfo::exists follows links and is false for a broken one, so a link that was copied as
    // a link needs the second question.
    for (const char *absent : {"/index.html", "/key.txt", "/ssh", "/pipe"})
        EXPECT_FALSE(QFileInfo::exists(target + QString::fromLatin1(absent)) || QFileInfo(target + QString::fromLatin1(absent)).isSymLink())
            << absent;
    copySupportingFiles(home.path() + QStringLiteral("/nowhere"), target, QString()); // quietly nothing
}

// --- Catalogue helpers ------------------------------------------------------------------------------

class ZoteroCatalogHelpers : public StoreFixture
{
protected:
    // The base class has to go first, because the next line takes the catalogue's queue.
    void SetUp() override
    {
        StoreFixture::SetUp();
        references = std::make_unique<ReferenceService>(catalog->dbQueue());
    }
    // Reads the stored reference back through the same parser the library uses. Both a missing row
    // and JSON that can't be parsed give an empty result, so a test that needs a reference has to
    // check for one before using it.
    std::optional<CSLItem> reference(const QString &id)
    {
        const auto json = scalar(QStringLiteral("SELECT csl_json FROM citations WHERE item_id = ?"), {id});
        if (!json)
            return std::nullopt;
        const auto metadata = ReferenceMetadata::fromCSLJSON(json->toString());
        return metadata ? std::optional<CSLItem>(metadata->cslItem) : std::nullopt;
    }
    // Made in SetUp and not as a plain member, since it needs the queue of a catalogue that is not
    // there yet at construction.
    std::unique_ptr<ReferenceService> references;
};

// Three pages pass through the same file in turn, and each call reads what the file holds at that
// moment.
TEST_F(ZoteroCatalogHelpers, EnrichingFillsOnlyEmptyFieldsFromMetaTags)
{
    NewItem wanted;
    // Only the type and the title are set, so the site, author, date and abstract are free to be
    // filled.
    wanted.cslJson = QStringLiteral(R"({"type":"webpage","title":"Page"})");
    const AddedItem added = addItem(wanted);
    const QString page = home.path() + QStringLiteral("/page.html");
    writeFile(page, R"(<html><head>
        <meta content="The Site" property="og:site_name">
        <meta property="article:author" content="Jo Writer">
        <meta property="article:published_time" content="2023-04-05T10:00:00Z">
        <meta name="description" content="About things">
        </head></html>)");
    // The reference is changed in the database, not returned, so it is read back afterwards.
    enrichHTMLMetadata(page, added.id, *references);
    const auto item = reference(added.id);
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->containerTitle(), QStringLiteral("The Site"));
    // An absent author list counts as an empty one, so the test stops here and doesn't read a
    // first author that isn't there.
    ASSERT_EQ(item->authors().value_or(QList<CSLName>{}).size(), 1);
    // The name is not split: "Jo Writer" goes whole into both family and literal, and given stays
    // unset.
    EXPECT_EQ(item->authors()->first().family, QStringLiteral("Jo Writer"));
    EXPECT_EQ(item->authors()->first().literal, QStringLiteral("Jo Writer"));
    EXPECT_EQ(item->authors()->first().given, std::nullopt);
    ASSERT_TRUE(item->issued.has_value());
    // The date part of "2023-04-05T10:00:00Z" becomes the numbers 2023, 4 and 5, and the time is
    // dropped.
    EXPECT_EQ(item->issued->dateParts, (QList<QList<qint64>>{{2023, 4, 5}}));
    EXPECT_EQ(item->abstract(), QStringLiteral("About things"));

    // A year alone gives [[2023]]; an item with everything set is left as it was.
    writeFile(page, R"(<meta property="article:published_time" content="2023"><meta property="og:site_name" content="Other">)");
    NewItem second;
    // The site is taken already while the date is open, so one call shows both sides: "Other" is
    // ignored and 2023 is stored.
    second.cslJson = QStringLiteral(R"({"type":"webpage","container-title":"Kept"})");
    const AddedItem yearOnly = addItem(second);
    enrichHTMLMetadata(page, yearOnly.id, *references);
    EXPECT_EQ(reference(yearOnly.id)->issued->dateParts, (QList<QList<qint64>>{{2023}}));
    EXPECT_EQ(reference(yearOnly.id)->containerTitle(), QStringLiteral("Kept"));

    // The stored text is compared as it is, so a change to any field would show, not only to the
    // two that the new page offers.
    const auto before = scalar(QStringLiteral("SELECT csl_json FROM citations WHERE item_id = ?"), {added.id});
    writeFile(page, R"(<meta property="og:site_name" content="Changed"><meta name="author" content="Someone">)");
    enrichHTMLMetadata(page, added.id, *references);
    EXPECT_EQ(scalar(QStringLiteral("SELECT csl_json FROM citations WHERE item_id = ?"), {added.id}), before);

    // No citations row, no file: nothing happens.
    const AddedItem bare = addItem();
    // The page still holds usable tags, so the missing row is the only reason nothing is stored.
    // The call must not create that row.
    enrichHTMLMetadata(page, bare.id, *references);
    EXPECT_FALSE(reference(bare.id).has_value());
    enrichHTMLMetadata(home.path() + QStringLiteral("/missing.html"), added.id, *references);
}

// An item in the bin still counts as imported, so a later run doesn't bring back what the user
// threw away.
TEST_F(ZoteroCatalogHelpers, EarlierImportsCountFromTheBinToo)
{
    NewItem live;
    live.source = QStringLiteral("zotero");
    live.sourceKey = QStringLiteral("LIVE0001");
    addItem(live);
    // A copy of the live item, so the two differ only in their key and in the deletion time that
    // puts this one in the bin.
    NewItem binned = live;
    binned.sourceKey = QStringLiteral("BIN00001");
    binned.deletedAt = QStringLiteral("2026-01-02T00:00:00.000Z");
    addItem(binned);
    EXPECT_TRUE(isAlreadyImported(catalog->dbQueue(), QStringLiteral("zotero"), QStringLiteral("LIVE0001")));
    EXPECT_TRUE(isAlreadyImported(catalog->dbQueue(), QStringLiteral("zotero"), QStringLiteral("BIN00001")));
    EXPECT_FALSE(isAlreadyImported(catalog->dbQueue(), QStringLiteral("zotero"), QStringLiteral("OTHER001")));
    // The key alone is not enough: the same key under another source is a different item.
    EXPECT_FALSE(isAlreadyImported(catalog->dbQueue(), QStringLiteral("clipper"), QStringLiteral("LIVE0001")));
}

// Follows one note through creating, saving and reading back, checking the row and the file
// separately each time.
TEST_F(ZoteroCatalogHelpers, NotesAreWrittenAsRowAndFile)
{
    const AddedItem item = addItem();
    const Note note = NoteService(*catalog).createNote(item.id);
    // The file is there from the moment the note is created, before any text is saved.
    EXPECT_TRUE(QFileInfo::exists(CatalogDatabase::noteFilePath(note.id)));
    NoteService(*catalog).saveNote(note.id, QStringLiteral("Title"), QStringLiteral("# Title\nBody"));
    EXPECT_EQ(readFile(CatalogDatabase::noteFilePath(note.id)), QByteArray("# Title\nBody"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT title FROM notes WHERE id = ?"), {CatalogDatabase::uuidText(note.id)})
                  ->toString(),
              QStringLiteral("Title"));
    // Reading by item goes from the note rows to their files, so this needs both halves to agree.
    EXPECT_EQ(noteContentsOfItem(*catalog, item.id), QStringList{QStringLiteral("# Title\nBody")});
    // An item that is not there: no row, and no file left behind.
    const int filesBefore = int(QDir(CatalogDatabase::dataDirectory() + QStringLiteral("/notes")).entryList(QDir::Files).size());
    // A fresh id belongs to no item, so creating the note has to fail. The file count before and
    // after shows that the failure leaves no text behind without a row.
    EXPECT_ANY_THROW((void)NoteService(*catalog).createNote(CatalogDatabase::newIdText()));
    EXPECT_EQ(QDir(CatalogDatabase::dataDirectory() + QStringLiteral("/notes")).entryList(QDir::Files).size(), filesBefore);
}

// Works on definitions built in memory, so no catalogue is needed.
TEST(ZoteroProperties, TagsPropertyIsTheFirstSystemOneNamedTags)
{
    PropertyDefinition userTags;
    userTags.name = QStringLiteral("Tags");
    PropertyDefinition system = userTags;
    system.isSystem = true;
    system.id = QUuid::createUuid();
    PropertyDefinition lower = system;
    lower.name = QStringLiteral("tags");
    EXPECT_EQ(systemTagsProperty({userTags, lower, system})->id, system.id);
    // Neither of these will do: one has the right name but is not a system property, the other is
    // one but is spelt in small letters.
    EXPECT_FALSE(systemTagsProperty({userTags, lower}).has_value());
}

} // namespace zotero_helpers_test
