// The Markdown preview: its page key, style text and page building as
// tables, and the page in a real web engine on test-env's X display —
// reference and browser links, scripts that must not run, which images
// load, and scrolling to a heading.

#include "ui/DocumentAction.h"
#include "chat_views/ChatPageSupport.h"
#include "chat/CitationLinks.h"
#include "documents/MarkdownPreviewRenderer.h"
#include "documents/views/NotePreviewView.h"
#include "library/support/Preferences.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QWebEnginePage>
#include <QTest>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <memory>

namespace vesk {
namespace {

using chat_page_support::runScript;
using chat_page_support::waitUntil;

// Builds the settings by position: text font, size, code font, accent colour. The tests below
// spell these defaults out in their expected keys and CSS, so changing one here means changing
// them there.
NotePreviewView::Typography typography(double size = 16.0, QString family = QStringLiteral(".AppleSystemUIFont"))
{
    return {std::move(family), size, QStringLiteral("Menlo"), QStringLiteral("#0CA69A")};
}

TEST(NotePreviewPageTest, TheKeyHoldsTheSizeAsStoredAndTheStyleTruncatesIt)
{
    // With 16.5 the key ends in 16.5 while the CSS below says 16px, so sizes 16.0 and 16.5 get
    // different keys but the same root font size.
    const QString key = NotePreviewView::pageKeyFor(QStringLiteral("x"), false, typography(16.5));
    EXPECT_TRUE(key.endsWith(QStringLiteral("-false-16.5-.AppleSystemUIFont-Menlo-#0CA69A"))) << key.toStdString();
    // A whole size keeps one decimal in the key: 16 is written as 16.0.
    EXPECT_TRUE(NotePreviewView::pageKeyFor(QStringLiteral("x"), true, typography(16)).contains(QStringLiteral("-true-16.0-")));
    const QString css = NotePreviewView::styleText(typography(16.5));
    EXPECT_TRUE(css.contains(QStringLiteral("html { font-size: 16px; }")));
}

// The default family is a marker, not a font to look up: it is swapped for the whole fallback
// stack, and no @font-face rule is written for it.
TEST(NotePreviewPageTest, TheSystemFontNameGivesTheSystemStack)
{
    const QString css = NotePreviewView::styleText(typography());
    EXPECT_TRUE(css.contains(QStringLiteral("--text-font: \"-apple-system\", -apple-system, BlinkMacSystemFont, "
                                            "\"Helvetica Neue\", \"PingFang SC\", \"Hiragino Sans GB\", "
                                            "\"Microsoft YaHei\", Arial, sans-serif;")))
        << css.toStdString();
    EXPECT_FALSE(css.contains(QStringLiteral("@font-face")));
    EXPECT_TRUE(css.contains(QStringLiteral(".vesk-tag { color: #0CA69A; }")));
}

TEST(NotePreviewPageTest, HostileSettingsStayInsideTheirQuotes)
{
    // The family tries to close the quoted string, the rule and the style element in turn. The
    // accent is no hex colour, so the expected result is the fallback #0CA69A rather than an
    // edited form of the input.
    NotePreviewView::Typography t = typography(16, QStringLiteral("Evil\"; } </style><script>x()</script>"));
    t.accentColorHex = QStringLiteral("red; background: url(http://x)");
    const QString css = NotePreviewView::styleText(t);
    EXPECT_FALSE(css.contains(u'<'));
    EXPECT_FALSE(css.contains(QStringLiteral("http://x")));
    EXPECT_TRUE(css.contains(QStringLiteral("--accent-color: #0CA69A;")));
}

TEST(NotePreviewPageTest, PlaceholdersInTheDocumentShowAsWritten)
{
    // The body contains two of the placeholder names itself. Text that has been inserted must not
    // be searched again: filling DOWN_HTML first and the others afterwards would turn the body
    // into "css and darkmode".
    const QString page = NotePreviewView::buildPage(QStringLiteral("<style>DOWN_CSS</style><b class=CUSTOM_CSS>DOWN_HTML</b>"),
                                                    QStringLiteral("<p>DOWN_CSS and CUSTOM_CSS</p>"),
                                                    QStringLiteral("css"), true, {});
    EXPECT_EQ(page, QStringLiteral("<style>css</style><b class=darkmode><p>DOWN_CSS and CUSTOM_CSS</p></b>"));
    EXPECT_TRUE(NotePreviewView::buildPage(QStringLiteral("CUSTOM_CSS"), {}, {}, false, {}) == QStringLiteral("lightmode"));
}

TEST(NotePreviewPageTest, TheMissingTemplateFallbackEscapesTheText)
{
    // With no template, the plain text in the last argument is the page's only content, so it has
    // to be escaped here: the Markdown renderer's output is not used.
    EXPECT_EQ(NotePreviewView::buildPage(std::nullopt, {}, {}, false, QStringLiteral("<script>x</script> & more")),
              QStringLiteral("<html><body>&lt;script&gt;x&lt;/script&gt; &amp; more</body></html>"));
}

TEST(NotePreviewPageTest, TheTemplateStartsWithItsPolicy)
{
    QFile file(QStringLiteral(":/Preview.bundle/index.html"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    const qsizetype policy = text.indexOf(QStringLiteral("Content-Security-Policy"));
    // indexOf gives -1 for a missing text, which would pass as "before" everything below. With
    // policy at 0 or more, a missing script tag or placeholder fails its comparison as well.
    ASSERT_GE(policy, 0);
    // A policy given in a meta element governs only what follows it, so it has to come before the
    // first script and before the document's own HTML.
    EXPECT_LT(policy, text.indexOf(QStringLiteral("<script")));
    EXPECT_LT(policy, text.indexOf(QStringLiteral("DOWN_HTML")));
    EXPECT_TRUE(text.contains(QStringLiteral("script-src 'self';")));
    for (const char *asset : {"js/katex.min.js", "js/auto-render.js", "js/highlight.min.js", "js/vesk-preview.js",
                              "css/katex.min.css", "css/preview.css", "css/highlight.css"})
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/Preview.bundle/") + QLatin1String(asset))) << asset;
}

// The reference is percent-decoded, so %40, %2C and %20 come back as @, comma and space. An
// address that carries nothing gives an empty string.
TEST(NotePreviewPageTest, ReferenceAddressesDecode)
{
    EXPECT_EQ(NotePreviewView::referenceFromURL(QUrl(QStringLiteral("vesk-ref:Page%205"))), QStringLiteral("Page 5"));
    EXPECT_EQ(NotePreviewView::referenceFromURL(QUrl(QStringLiteral("vesk-ref:%40key%2C%20p.3"))),
              QStringLiteral("@key, p.3"));
    EXPECT_EQ(NotePreviewView::referenceFromURL(QUrl(QStringLiteral("vesk-ref://"))), QString());
}

// Drives a real NotePreviewView on a temporary base folder. The view's callbacks append to
// m_opened and m_refs and finished loads raise m_loads, so tests act on the page and then wait for
// these to change.
class NotePreviewViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp also skips the test body, so no test sees a null m_view; TearDown
        // still runs, and resetting an empty pointer does nothing.
        if (!chat_page_support::hasDisplay())
            GTEST_SKIP() << "needs test-env's X display";
        m_base = m_home.path() + QStringLiteral("/docs");
        ASSERT_TRUE(QDir().mkpath(m_base + QStringLiteral("/images")));
        QImage pic(8, 8, QImage::Format_RGB32);
        pic.fill(Qt::red);
        ASSERT_TRUE(pic.save(m_base + QStringLiteral("/images/in.png")));
        ASSERT_TRUE(pic.save(m_home.path() + QStringLiteral("/outside.png")));
        // The link lies inside the base folder but its target does not, so a check of the path's
        // text alone would let it through.
        QFile::link(m_home.path() + QStringLiteral("/outside.png"), m_base + QStringLiteral("/images/link.png"));
        m_view = std::make_unique<NotePreviewView>();
        m_view->resize(700, 400);
        m_view->setURLOpener([this](const QUrl &url) { m_opened << url; });
        m_view->setReferenceHandler([this](const QString &ref) { m_refs << ref; });
        QObject::connect(m_view->webView()->page(), &QWebEnginePage::loadFinished, [this] { ++m_loads; });
        m_view->setBaseFolder(m_base);
        m_view->show();
    }
    // Destroys the view while the lists and the counter its callbacks write to still exist. Left
    // to member destruction, m_loads, m_refs and m_opened would go first, being declared after
    // m_view.
    void TearDown() override { m_view.reset(); }

    // Shows `markdown` and waits for the page's start script.
    void load(const QString &markdown)
    {
        // Taken before setContent so that an earlier page's load can't satisfy the wait. The text
        // must differ from what is already loaded, because an unchanged key starts no new load and
        // the wait would run out.
        const int before = m_loads;
        m_view->setContent(markdown);
        // Loads asked for before the first one started are folded into
        // one: wait for a load of a page with this (non-empty) text.
        ASSERT_TRUE(waitUntil([&] {
            return m_loads > before
                   && js(QStringLiteral("document.readyState === 'complete' && "
                                        "document.querySelector('.heti').children.length > 0")).toBool();
        }));
    }
    QVariant js(const QString &script) { return runScript(m_view->webView()->page(), script); }
    // A real mouse click on the i-th link, so it carries a user gesture.
    void clickLink(int i)
    {
        // Aims 3 pixels in from the link's left edge and at half its height, in viewport
        // coordinates. The link must therefore be on screen; nothing here scrolls to it.
        const QVariantList r = js(QStringLiteral("(function () { var b = document.querySelectorAll('a')[%1]"
                                                 ".getBoundingClientRect(); return [b.left + 3, b.top + b.height / 2]; })()")
                                      .arg(i))
                                   .toList();
        ASSERT_EQ(r.size(), 2);
        // The web view hands its input to a child widget, reachable as its focus proxy; a click
        // sent to the view itself would not reach the page.
        QWidget *target = m_view->webView()->focusProxy();
        ASSERT_TRUE(target);
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(r[0].toInt(), r[1].toInt()));
    }

    test::TempHome m_home;
    QString m_base;
    std::unique_ptr<NotePreviewView> m_view;
    QList<QUrl> m_opened;
    QStringList m_refs;
    int m_loads = 0;
};

TEST_F(NotePreviewViewTest, ReferenceLinksGoToTheHandlerAndWebLinksToTheOpener)
{
    // Three link forms in a fixed order, since clickLink counts anchors: an explicit vesk-ref
    // link, a web link, and the double-bracket form that the renderer turns into a link.
    load(QStringLiteral("[Page 5](vesk-ref://Page%205) and [site](https://example.org/a) and [[Page 7]]"));
    const QUrl page = m_view->webView()->url();
    clickLink(0);
    ASSERT_TRUE(waitUntil([&] { return !m_refs.isEmpty(); }));
    EXPECT_EQ(m_refs.first(), QStringLiteral("Page 5"));
    clickLink(1);
    ASSERT_TRUE(waitUntil([&] { return !m_opened.isEmpty(); }));
    EXPECT_EQ(m_opened.first(), QUrl(QStringLiteral("https://example.org/a")));
    clickLink(2);
    ASSERT_TRUE(waitUntil([&] { return m_refs.size() == 2; }));
    EXPECT_EQ(m_refs[1], QStringLiteral("Page 7"));
    // The address is unchanged after three clicks: each went to a callback and none navigated the
    // preview.
    EXPECT_EQ(m_view->webView()->url(), page);
}

TEST_F(NotePreviewViewTest, ScriptsInTheDocumentDoNotRunButTheBundleDoes)
{
    // Each way of running script would set window.pwned, so one check for undefined covers the
    // script element, the onerror handler and the javascript link.
    load(QStringLiteral("<script>window.pwned = 1;</script>\n\n<img src=\"nope.png\" onerror=\"window.pwned = 2\">\n\n"
                        "<iframe src=\"file:///etc/passwd\"></iframe>\n\n[x](javascript:window.pwned=3)\n\n"
                        "$$x^2$$\n\n<b>raw html</b>"));
    // Proves that scripts do run on this page; otherwise the undefined below could simply mean
    // that scripting was off.
    EXPECT_TRUE(waitUntil([&] { return js(QStringLiteral("!!document.querySelector('.katex')")).toBool(); }))
        << "the bundle's math did not run";
    js(QStringLiteral("document.querySelector('a').click()"));
    // Lets pending events run, so that whatever the click started has had its turn before the
    // value is read.
    QTest::qWait(0);
    EXPECT_EQ(js(QStringLiteral("typeof window.pwned")).toString(), QStringLiteral("undefined"));
    EXPECT_EQ(js(QStringLiteral("document.querySelector('b').textContent")).toString(), QStringLiteral("raw html"));
}

TEST_F(NotePreviewViewTest, OnlyImagesOfTheBaseFolderLoad)
{
    // Four sources in index order: a file in the base folder, a relative path that climbs out, a
    // link that leads out, and an absolute file address. The last three all lead to the same valid
    // outside.png, so a width of 0 can't be blamed on a bad image.
    load(QStringLiteral("![in](images/in.png)\n\n![out](../outside.png)\n\n![link](images/link.png)\n\n"
                        "<img id=\"abs\" src=\"file://") + m_home.path() + QStringLiteral("/outside.png\">"));
    auto width = [&](int i) {
        return js(QStringLiteral("document.querySelectorAll('img')[%1].naturalWidth").arg(i)).toInt();
    };
    ASSERT_TRUE(waitUntil([&] {
        // complete also turns true for an image that failed, so this wait ends for the refused
        // ones too. naturalWidth then tells them apart: 8 for a loaded picture, 0 for a refused
        // one.
        return js(QStringLiteral("Array.from(document.images).every(function (i) { return i.complete; })")).toBool();
    }));
    EXPECT_EQ(width(0), 8);
    EXPECT_EQ(width(1), 0);
    EXPECT_EQ(width(2), 0) << "a link out of the folder was followed";
    EXPECT_EQ(width(3), 0);
}

TEST_F(NotePreviewViewTest, AnUnchangedKeyOrBaseDoesNotReload)
{
    load(QStringLiteral("# Same"));
    // Builds are compared with this count rather than a fixed number, as loading may already have
    // taken more than one.
    const int builds = m_view->pageBuildCount();
    m_view->setContent(QStringLiteral("# Same"));
    m_view->setBaseFolder(m_base);
    // The line height is not part of what decides a rebuild, while the font size below is. The
    // counts are read straight after setValue, so a change has to reach the view synchronously.
    Preferences::shared().setValue(QStringLiteral("noteEditorLineHeight"), 1.6);
    EXPECT_EQ(m_view->pageBuildCount(), builds);
    Preferences::shared().setValue(QStringLiteral("noteEditorFontSize"), 19.0);
    EXPECT_EQ(m_view->pageBuildCount(), builds + 1);
    // Preferences::shared() is not owned by the fixture, so the changed value is taken out again.
    Preferences::shared().remove(QStringLiteral("noteEditorFontSize"));
}

TEST_F(NotePreviewViewTest, ScrollsToHeadingNAndIgnoresOnePastTheEnd)
{
    QString text;
    // Replacing each "ww" with "w " turns 400 letters into 200 short words that can wrap, which
    // makes the page far taller than the 400-pixel view.
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("# Heading %1\n\n%2\n\n").arg(i).arg(QString(400, u'w').replace(QStringLiteral("ww"), QStringLiteral("w ")));
    load(text);
    // The headings are numbered 0 to 39, so 40 is the first index past the end.
    m_view->scrollToHeading(40);
    QTest::qWait(0);
    // A round trip through the page: a scroll wrongly sent by the call above would have run before
    // scrollY is read.
    js(QStringLiteral("0"));
    EXPECT_EQ(js(QStringLiteral("window.scrollY")).toInt(), 0);
    // Nine more sections follow heading 30, leaving enough page below it for the heading to reach
    // the top.
    m_view->scrollToHeading(30);
    ASSERT_TRUE(waitUntil([&] {
        return js(QStringLiteral("Math.abs(document.querySelectorAll('h1')[30].getBoundingClientRect().top) < 30")).toBool();
    }));
}

TEST_F(NotePreviewViewTest, CitationLinksGoToTheCitationHandler)
{
    QStringList cited;
    m_view->setCitationHandler([&](const QString &link) { cited << link; });
    load(QStringLiteral("See [Smith](vesk://cite/Smith2020?page=3#Methods) and [p. 2](vesk://page/2)."));
    const QUrl page = m_view->webView()->url();
    clickLink(0);
    ASSERT_TRUE(waitUntil([&] { return cited.size() == 1; }));
    const auto parsed = parseCitationURL(cited[0]);
    ASSERT_TRUE(parsed) << qPrintable(cited[0]);
    // The key is in the path part of the link. A URL's host is lowercased, so a key placed there
    // would come back as smith2020.
    EXPECT_EQ(parsed->first, QStringLiteral("Smith2020")) << "the key keeps its letter case";
    // Links count pages from 1 and the anchor from 0: page=3 gives 2, and the page/2 link below
    // gives 1.
    EXPECT_EQ(parsed->second, (CitationAnchor{2, QStringLiteral("Methods"), {}, {}}));
    clickLink(1);
    ASSERT_TRUE(waitUntil([&] { return cited.size() == 2; }));
    EXPECT_EQ(parseCitationURL(cited[1])->second.page, 1);
    EXPECT_EQ(m_view->webView()->url(), page) << "the preview stays where it is";
    // Citation links must not reach the web opener as well.
    EXPECT_TRUE(m_opened.isEmpty());
}

// A passage asked for before the page has loaded (a tab opened for the
// link) is shown once it has, and one asked for after at once.
struct PassageCase
{
    const char *name;
    bool beforeLoad;
    // Each row sets just one of heading and text; the other stays nullopt.
    std::optional<QString> heading;
    std::optional<QString> text;
    const char *shown; // script: true once the passage is on screen
};

class NotePreviewPassage : public NotePreviewViewTest, public ::testing::WithParamInterface<PassageCase>
{
};

TEST_P(NotePreviewPassage, IsShownWhenThePageIsThere)
{
    const PassageCase &c = GetParam();
    QString text;
    for (int i = 0; i < 30; ++i)
        text += QStringLiteral("## Part %1\n\n%2\n\n").arg(i).arg(QString(400, u'w').replace(QStringLiteral("ww"), QStringLiteral("w ")));
    // Parts 0 to 29 come first, so this is the h2 at index 30 that the scripts look up. The ten
    // parts after it leave room to scroll it to the top.
    text += QStringLiteral("## Methods\n\nWe sampled forty readers at random.\n\n");
    for (int i = 30; i < 40; ++i)
        text += QStringLiteral("## Part %1\n\n%2\n\n").arg(i).arg(QString(400, u'w').replace(QStringLiteral("ww"), QStringLiteral("w ")));
    if (c.beforeLoad) {
        m_view->setContent(text);
        m_view->revealPassage(c.heading, c.text);
        // Confirms that the request really was made early. No events are processed between
        // setContent and here, so the page can't have finished.
        EXPECT_FALSE(m_view->isPageLoaded());
        // The same text again keeps the key, so this starts no second build; it waits for the load
        // already under way, which has to carry the waiting passage through.
        load(text);
    } else {
        load(text);
        // load() only looks at the document from outside. The view's own flag is waited for
        // separately, so that this branch tests the immediate path and not the deferred one.
        ASSERT_TRUE(waitUntil([&] { return m_view->isPageLoaded(); }));
        m_view->revealPassage(c.heading, c.text);
    }
    // Polled, since scrolling and selecting happen in the page after the call has returned.
    ASSERT_TRUE(waitUntil([&] { return js(QString::fromUtf8(c.shown)).toBool(); }))
        << "scrollY " << js(QStringLiteral("window.scrollY")).toInt();
}

// Heading rows want the heading within 40 pixels of the top, text rows want the passage selected.
// Both also require scrollY above 0, so a page that never moved can't pass. The selection is
// lowercased because "Forty Readers" has to find "forty readers", and the selection keeps the
// page's spelling.
INSTANTIATE_TEST_SUITE_P(
    Passages, NotePreviewPassage,
    ::testing::Values(
        PassageCase{"AHeadingBeforeTheLoad", true, QStringLiteral("Methods"), std::nullopt,
                    "(function () { var h = document.querySelectorAll('h2'); var t = h[30]"
                    ".getBoundingClientRect().top; return window.scrollY > 0 && Math.abs(t) < 40; })()"},
        PassageCase{"AHeadingAfterTheLoad", false, QStringLiteral("Methods"), std::nullopt,
                    "(function () { var h = document.querySelectorAll('h2'); var t = h[30]"
                    ".getBoundingClientRect().top; return window.scrollY > 0 && Math.abs(t) < 40; })()"},
        PassageCase{"TextBeforeTheLoad", true, std::nullopt, QStringLiteral("forty readers"),
                    "window.scrollY > 0 && String(window.getSelection()).toLowerCase() === 'forty readers'"},
        PassageCase{"TextAfterTheLoadAnyCase", false, std::nullopt, QStringLiteral("Forty Readers"),
                    "window.scrollY > 0 && String(window.getSelection()).toLowerCase() === 'forty readers'"}),
    [](const auto &info) { return std::string(info.param.name); });

// A web image becomes a note naming it (the page loads nothing from the
// web), and the "render math" setting decides whether KaTeX runs.
TEST_F(NotePreviewViewTest, AWebImageIsNamedAndMathFollowsTheSetting)
{
    // The C++ literal yields $a\,b$. Markdown reads a backslash before punctuation as an escape
    // and would drop it, leaving a plain comma, so the formula has to be kept away from that step.
    load(QStringLiteral("![fig](https://example.org/fig.png)\n\n$a\\,b$"));
    EXPECT_EQ(js(QStringLiteral("document.querySelectorAll('.heti img').length")).toInt(), 0);
    EXPECT_EQ(js(QStringLiteral("document.querySelector('.vesk-remote-image').textContent")).toString(),
              QStringLiteral("Remote image not loaded: https://example.org/fig.png"));
    EXPECT_GT(js(QStringLiteral("document.querySelectorAll('.katex').length")).toInt(), 0);
    // The thin space reached KaTeX (its annotation keeps the source).
    EXPECT_EQ(js(QStringLiteral("document.querySelector('.katex annotation').textContent")).toString(),
              QStringLiteral("a\\,b"));

    Preferences::shared().setValue(QStringLiteral("noteEditorRenderMath"), false);
    // The added "off" makes this a new text, so load() has a fresh page to wait for, and the check
    // below can tell it from the first page.
    load(QStringLiteral("![fig](https://example.org/fig.png)\n\n$a\\,b$ off"));
    EXPECT_EQ(js(QStringLiteral("document.querySelectorAll('.katex').length")).toInt(), 0);
    // With math off the source stays as typed, dollar signs and backslash included.
    EXPECT_TRUE(js(QStringLiteral("document.querySelector('.heti').textContent")).toString().contains(
        QStringLiteral("$a\\,b$ off")));
    Preferences::shared().remove(QStringLiteral("noteEditorRenderMath"));
}

// The outline's headings are the preview's: the same list, in the same
// order, for the texts whose headings a line rule gets wrong.
struct SameHeadingsCase
{
    const char *name;
    const char *text;
};

class NotePreviewHeadingsTest : public NotePreviewViewTest, public ::testing::WithParamInterface<SameHeadingsCase>
{
};

TEST_P(NotePreviewHeadingsTest, OutlineAndPreviewAgree)
{
    // The blank line ends whatever block the sample finishes with, and "end" becomes a paragraph
    // of its own, adding a heading to neither list.
    const QString text = QString::fromUtf8(GetParam().text) + QStringLiteral("\n\nend");
    load(text);
    QStringList outline;
    // Level and title are joined so that a wrong level fails too: the Setext sample gives "1
    // Title", "2 Sub", "1 After".
    for (const MarkdownHeading &heading : parseMarkdownHeadings(text))
        outline << QString::number(heading.level) + u' ' + heading.title;
    // Builds the same "level title" lines from the page: the digit comes from the tag name, H2
    // giving 2, and runs of white space become one space. textContent drops inline markup, so the
    // outline must give "2 In a list" without the asterisks.
    const QString shown = js(QStringLiteral(R"JS(Array.prototype.map.call(
  document.querySelectorAll('h1,h2,h3,h4,h5,h6'),
  function (h) { return h.tagName.substring(1) + ' ' + h.textContent.replace(/\s+/g, ' ').trim(); }).join('\n'))JS")).toString();
    EXPECT_EQ(outline.join(u'\n'), shown);
    // Two empty lists would agree as well; every sample has at least one heading.
    EXPECT_FALSE(outline.isEmpty());
}

// Lines that look like headings inside indented or fenced code must appear in neither list: the
// Indented sample leaves just "1 After" and TildeFence just "2 After". Headings inside a quote or
// a list item do count.
INSTANTIATE_TEST_SUITE_P(
    Texts, NotePreviewHeadingsTest,
    ::testing::Values(SameHeadingsCase{"Setext", "Title\n=====\n\ntext\n\nSub\n---\n# After"},
                      SameHeadingsCase{"Quoted", "> # Quoted\n> text\n\n# After"},
                      SameHeadingsCase{"Indented", "para\n\n    # code, not a heading\n\n# After"},
                      SameHeadingsCase{"BacktickFence", "```\n# in code\n```\n# After"},
                      SameHeadingsCase{"TildeFence", "~~~\n# in code\n~~~\n## After"},
                      SameHeadingsCase{"ListedAndMarked", "- ## In a *list*\n\n# `code` title"}),
    [](const ::testing::TestParamInfo<SameHeadingsCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace vesk
