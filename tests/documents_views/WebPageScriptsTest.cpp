// The pure pieces of the web-page viewer: script literals, the navigation
// rule, the highlight row, geometry and zoom, the folder scheme's checks,
// and the shared resign-active observer.

#include "ui/controls/ResignObserver.h"
#include "documents/views/WebPageScripts.h"
#include "web/views/FolderScheme.h"
#include "viewer/views/popups/FloatingPopup.h"
#include "viewer/views/popups/SelectionActions.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vesk {
namespace {

// --- Script literals ------------------------------------------------------------------

struct LiteralCase
{
    // Becomes the last part of the test's name through the generator at the suite's end, so it has
    // to be unique in the list and made of letters and digits.
    const char *name;
    QString text;
};

class ScriptLiteralTest : public ::testing::TestWithParam<LiteralCase>
{};

TEST_P(ScriptLiteralTest, ReadsBackAsTheSameTextOnOneLine)
{
    // The literal brings its own double quotes. Put between brackets it is a one-element array, a
    // root QJsonDocument accepts, and at(0) is then the text after unescaping.
    const QString literal = scriptStringLiteral(GetParam().text);
    // A JSON string is a script string; read back, it is the text.
    const QJsonDocument doc = QJsonDocument::fromJson((u'[' + literal + u']').toUtf8());
    ASSERT_TRUE(doc.isArray()) << literal.toStdString();
    EXPECT_EQ(doc.array().at(0).toString(), GetParam().text);
    // A raw line break ends a quoted script string with a syntax error, and older script engines
    // treat U+2028 and U+2029 the same way. They have to appear as escapes, which still read back
    // as the same characters.
    for (const QChar c : literal) {
        EXPECT_NE(c, u'\n');
        EXPECT_NE(c, u'\r');
        EXPECT_NE(c.unicode(), 0x2028);
        EXPECT_NE(c.unicode(), 0x2029);
    }
    // An HTML parser ends an inline script at its closing tag even inside a quoted string, so the
    // two characters may not stand side by side in the literal.
    EXPECT_FALSE(literal.contains(QLatin1String("</")));
}

// The backslash case holds a backslash followed by the letter n, which must not come back as a
// line break. U+0001 and U+001F stand for the control characters, which JSON admits only in
// escaped form.
INSTANTIATE_TEST_SUITE_P(Texts, ScriptLiteralTest,
                         ::testing::Values(LiteralCase{"apostrophe", QStringLiteral("it's 'quoted'")},
                                           LiteralCase{"quote", QStringLiteral("say \"hi\"")},
                                           LiteralCase{"backslash", QStringLiteral("C:\\path\\n")},
                                           LiteralCase{"lineBreak", QStringLiteral("l1\nl2\r\n")},
                                           LiteralCase{"lineSeparator", QStringLiteral("a\u2028b\u2029c")},
                                           LiteralCase{"scriptEnd", QStringLiteral("</script><b>")},
                                           LiteralCase{"control", QString(QChar(1)) + QChar(0x1f)}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(WebPageScripts, CallsTakeLiterals)
{
    // Arguments are joined with a comma and a space, and the call ends in a semicolon. The
    // comparison is exact, so a change in spacing or quoting shows up here.
    EXPECT_EQ(highlightSelectionScript(QStringLiteral("rgba(255,212,0,0.35)"), QStringLiteral("underline")),
              QStringLiteral("VeskHighlighter.highlightSelection(\"rgba(255,212,0,0.35)\", \"underline\");"));
    // The apostrophe passes through unescaped, because the literal is delimited by double quotes.
    EXPECT_EQ(removeHighlightScript(QStringLiteral("a'b")), QStringLiteral("VeskHighlighter.remove(\"a'b\");"));
    AnnotationRecord row;
    row.id = QStringLiteral("id\\1");
    // The position is JSON held as text, and the page gets it as a string, not as an object. It is
    // therefore escaped a second time: its two characters backslash and n turn into two
    // backslashes and n in the script, and unquoting gives the stored JSON back unchanged.
    row.positionJson = QStringLiteral("{\"text\":\"x'\\ny\"}");
    row.color = QStringLiteral("red");
    row.type = QStringLiteral("highlight");
    EXPECT_EQ(restoreHighlightScript(row),
              QStringLiteral("VeskHighlighter.restore(\"id\\\\1\", \"{\\\"text\\\":\\\"x'\\\\ny\\\"}\", \"red\", "
                             "\"highlight\");"));
    // Only the argument is pinned, not the script around it. The separator has to arrive as the
    // six characters of its escape.
    EXPECT_TRUE(scrollToHeadingScript(QStringLiteral("a\u2028b")).contains(QLatin1String("\"a\\u2028b\"")));
    EXPECT_TRUE(findTextScript(QStringLiteral("x\ny")).contains(QLatin1String("\"x\\ny\"")));
}

// --- Navigation -----------------------------------------------------------------------

struct NavigationCase
{
    const char *name;
    QString url;
    // Whether the user followed a link; false stands for redirects, frames and other loads the
    // page starts.
    bool linkClick;
    bool live;
    // Empty for a page without a live address. The test keeps that apart from an empty QUrl by
    // passing nullopt on.
    std::optional<QString> liveURL;
    WebNavigation expected;
};

class WebNavigationTest : public ::testing::TestWithParam<NavigationCase>
{};

TEST_P(WebNavigationTest, Decides)
{
    const NavigationCase &c = GetParam();
    // A missing address stays nullopt here; turning it into QUrl() would test a different input.
    const std::optional<QUrl> live = c.liveURL ? std::optional(QUrl(*c.liveURL)) : std::nullopt;
    EXPECT_EQ(decideWebNavigation(QUrl(c.url), c.linkClick, c.live, live), c.expected);
}

// Uses the numeric host on purpose: localhost with the same port reaches the same machine, yet the
// rule has to treat it as another host because the names differ.
const QString kLive = QStringLiteral("http://127.0.0.1:8080/page");

// Without a live page, http and https are cancelled, clicked or not, while mailto and the folder
// scheme pass. On a live page a clicked link to another host goes to the browser, but the same
// move without a click is allowed, so redirects keep working. An empty address is allowed.
INSTANTIATE_TEST_SUITE_P(
    Policy, WebNavigationTest,
    ::testing::Values(
        NavigationCase{"noURL", QString(), true, true, kLive, WebNavigation::allow},
        NavigationCase{"storedHttps", QStringLiteral("https://example.org/"), true, false, {}, WebNavigation::cancel},
        NavigationCase{"storedHttpFrame", QStringLiteral("http://example.org/f"), false, false, {},
                       WebNavigation::cancel},
        NavigationCase{"storedMailto", QStringLiteral("mailto:a@b.c"), true, false, {}, WebNavigation::allow},
        NavigationCase{"storedFolder", QStringLiteral("vesk-folder://abc/page.html"), true, false, {},
                       WebNavigation::allow},
        NavigationCase{"liveSameHost", QStringLiteral("http://127.0.0.1:8080/other"), true, true, kLive,
                       WebNavigation::allow},
        NavigationCase{"liveOtherHost", QStringLiteral("http://localhost:8080/other"), true, true, kLive,
                       WebNavigation::openExternally},
        NavigationCase{"liveOtherHostNotClicked", QStringLiteral("http://localhost:8080/r"), false, true, kLive,
                       WebNavigation::allow},
        NavigationCase{"liveOtherScheme", QStringLiteral("data:text/html,x"), true, true, kLive,
                       WebNavigation::allow},
        NavigationCase{"liveURLCleared", QStringLiteral("https://example.org/"), true, false, {},
                       WebNavigation::cancel}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(WebPageScripts, OnlyWebAddressesOpenInTheBrowser)
{
    EXPECT_TRUE(opensInBrowser(QUrl(QStringLiteral("https://example.org/"))));
    // QUrl lowers the scheme while parsing, so capitals make no difference.
    EXPECT_TRUE(opensInBrowser(QUrl(QStringLiteral("HTTP://example.org/"))));
    EXPECT_FALSE(opensInBrowser(QUrl(QStringLiteral("file:///etc/passwd"))));
    EXPECT_FALSE(opensInBrowser(QUrl(QStringLiteral("javascript:alert(1)"))));
    EXPECT_FALSE(opensInBrowser(QUrl(QStringLiteral("vesk-folder://abc/x.html"))));
    // An empty address has no scheme and is refused like the others.
    EXPECT_FALSE(opensInBrowser(QUrl()));
}

// --- Highlight rows -------------------------------------------------------------------

QJsonObject createBody()
{
    // A complete, acceptable message. The sources value is JSON packed into a string, as the
    // highlighter sends it, not a nested object. Each call builds a new object, so a case can
    // change its copy freely.
    return QJsonObject{{QStringLiteral("action"), QStringLiteral("create")},
                       {QStringLiteral("id"), QStringLiteral("h1")},
                       {QStringLiteral("color"), QStringLiteral("rgba(255,212,0,0.35)")},
                       {QStringLiteral("type"), QStringLiteral("highlight")},
                       {QStringLiteral("sources"), QStringLiteral("{\"text\":\"Hello\",\"startMeta\":{}}")}};
}

// The first value comes back as the row's itemId, the second as its attachmentId.
const WebHighlightOwner kOwner{QStringLiteral("ITEM"), QStringLiteral("ATT")};

TEST(WebHighlightRow, CarriesTheFixedFields)
{
    // Key and time are handed in by the caller, so the row is the same on each run and can be
    // compared field by field.
    const auto row = webHighlightRow(createBody(), kOwner, QStringLiteral("KEY12345"), QStringLiteral("now"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->id, QStringLiteral("h1"));
    EXPECT_EQ(row->userId, QStringLiteral("local"));
    EXPECT_EQ(row->itemId, QStringLiteral("ITEM"));
    EXPECT_EQ(row->attachmentId, QStringLiteral("ATT"));
    EXPECT_EQ(row->key, QStringLiteral("KEY12345"));
    // The text is parsed out of the sources, while positionJson further down keeps the whole
    // sources string unparsed.
    EXPECT_EQ(row->text, QStringLiteral("Hello"));
    // The message has no sort index; a web row gets this constant.
    EXPECT_EQ(row->sortIndex, QStringLiteral("00000|000000|000000"));
    EXPECT_EQ(row->positionKind, QStringLiteral("web"));
    EXPECT_EQ(row->positionJson, createBody().value(QStringLiteral("sources")).toString());
    EXPECT_EQ(row->source, QStringLiteral("vesklore"));
    EXPECT_FALSE(row->isExternal);
    // Optional fields the message says nothing about stay unset instead of becoming empty strings.
    EXPECT_FALSE(row->authorName || row->comment || row->pageLabel || row->styleJson || row->sourceKey
                 || row->deletedAt);
    EXPECT_EQ(row->createdAt, QStringLiteral("now"));
    EXPECT_EQ(row->updatedAt, QStringLiteral("now"));
}

struct RowCase
{
    const char *name;
    // Edits a good body in place, one field per case.
    std::function<void(QJsonObject &)> change;
    bool stored;
    // Looked at only when the row is stored; the refused cases set it to false without effect.
    bool hasText;
};

class WebHighlightRowTest : public ::testing::TestWithParam<RowCase>
{};

TEST_P(WebHighlightRowTest, StoresOrRefuses)
{
    // Starting from a good body with a single change means a refusal can come only from that
    // change.
    QJsonObject body = createBody();
    GetParam().change(body);
    const auto row = webHighlightRow(body, kOwner, QStringLiteral("K"), QStringLiteral("now"));
    // Ends the test on a mismatch, so the text check below runs only for a row that was expected.
    ASSERT_EQ(row.has_value(), GetParam().stored);
    if (row)
        EXPECT_EQ(row->text.has_value(), GetParam().hasText);
}

// A missing, mistyped, empty or oversized field refuses the row. Sources that cannot be read as an
// object with a string text are still stored, just without text. The sizes show that 10000
// characters of id and 1048576 of sources are too many, not where the limits lie.
INSTANTIATE_TEST_SUITE_P(
    Bodies, WebHighlightRowTest,
    ::testing::Values(
        RowCase{"noSources", [](QJsonObject &b) { b.remove(QStringLiteral("sources")); }, false, false},
        RowCase{"numberId", [](QJsonObject &b) { b[QStringLiteral("id")] = 5; }, false, false},
        RowCase{"emptyId", [](QJsonObject &b) { b[QStringLiteral("id")] = QString(); }, false, false},
        RowCase{"hugeId", [](QJsonObject &b) { b[QStringLiteral("id")] = QString(10000, u'x'); }, false, false},
        RowCase{"megabyteSources",
                [](QJsonObject &b) { b[QStringLiteral("sources")] = QString(1024 * 1024, u'x'); }, false, false},
        RowCase{"noColor", [](QJsonObject &b) { b.remove(QStringLiteral("color")); }, false, false},
        RowCase{"sourcesNotJSON", [](QJsonObject &b) { b[QStringLiteral("sources")] = QStringLiteral("{"); }, true,
                false},
        RowCase{"sourcesWithoutText",
                [](QJsonObject &b) { b[QStringLiteral("sources")] = QStringLiteral("{\"startMeta\":{}}"); }, true,
                false},
        RowCase{"textNotString",
                [](QJsonObject &b) { b[QStringLiteral("sources")] = QStringLiteral("{\"text\":3}"); }, true, false},
        RowCase{"sourcesArray", [](QJsonObject &b) { b[QStringLiteral("sources")] = QStringLiteral("[1]"); }, true,
                false}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Geometry and zoom ------------------------------------------------------------------

TEST(WebPageGeometry, ScalesPagePointsIntoTheView)
{
    // The page reports a point in its own viewport, which is then scaled to the view: x is 100 *
    // 800 / 400 = 200 and y is 50 * 600 / 200 = 150.
    const auto p = pagePointInView(100, 50, 400, 200, QSizeF(800, 600));
    ASSERT_TRUE(p);
    EXPECT_DOUBLE_EQ(p->x(), 200);
    EXPECT_DOUBLE_EQ(p->y(), 150);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The viewport sizes are divisors that come from the page, so zero, negative and non-finite
    // values give no point instead of a useless one.
    EXPECT_FALSE(pagePointInView(1, 1, 0, 200, QSizeF(800, 600)));
    EXPECT_FALSE(pagePointInView(1, 1, 400, -1, QSizeF(800, 600)));
    EXPECT_FALSE(pagePointInView(nan, 1, 400, 200, QSizeF(800, 600)));
    EXPECT_FALSE(pagePointInView(1, 1, std::numeric_limits<double>::infinity(), 200, QSizeF(800, 600)));
}

TEST(WebPageGeometry, MessageNumbersMustBeFinite)
{
    const QJsonObject body{{QStringLiteral("x"), 3.5}, {QStringLiteral("s"), QStringLiteral("3")}};
    EXPECT_EQ(messageNumber(body, QStringLiteral("x")), 3.5);
    // A number written as text is not converted, and a missing field is not read as 0. Both give
    // nullopt, so the caller can drop the message.
    EXPECT_FALSE(messageNumber(body, QStringLiteral("s")));
    EXPECT_FALSE(messageNumber(body, QStringLiteral("missing")));
}

TEST(WebPageGeometry, PopupSitsAboveOrUnderTheSelectionInsideTheWindow)
{
    const QSize popup(300, 40);
    const QSize window(1000, 700);
    // Centred on the selection, x is 500 - 300 / 2 = 350. Above it with a gap of 6, y is 300 - 40
    // - 6 = 254.
    EXPECT_EQ(textPopupOrigin(QPointF(500, 300), QPointF(500, 340), popup, window), QPoint(350, 254));
    // No room above: 6 points under the selection's bottom.
    EXPECT_EQ(textPopupOrigin(QPointF(500, 20), QPointF(500, 60), popup, window), QPoint(350, 66));
    // Kept inside at the sides.
    EXPECT_EQ(textPopupOrigin(QPointF(10, 300), QPointF(10, 340), popup, window).x(), 0);
    // Centred it would start at 990 - 150 = 840, so it is pulled back to 1000 - 300 = 700, where
    // its right edge meets the window's.
    EXPECT_EQ(textPopupOrigin(QPointF(990, 300), QPointF(990, 340), popup, window).x(), 700);
}

TEST(WebPageZoom, KeepsTheTabsRangeAndAppliesTheEngines)
{
    // The engine takes factors from 0.25 to 5.0, so values outside are brought to the nearer end.
    // NaN has no nearer end and falls back to 1.0.
    EXPECT_DOUBLE_EQ(engineZoomFactor(0.1), 0.25);
    EXPECT_DOUBLE_EQ(engineZoomFactor(10), 5.0);
    EXPECT_DOUBLE_EQ(engineZoomFactor(1.5), 1.5);
    EXPECT_DOUBLE_EQ(engineZoomFactor(std::numeric_limits<double>::quiet_NaN()), 1.0);
    // Movements this small give no new level, in either direction, so the caller has nothing to
    // apply.
    EXPECT_FALSE(wheelZoomLevel(1.0, 0.01));
    EXPECT_FALSE(wheelZoomLevel(1.0, -0.005));
    EXPECT_DOUBLE_EQ(*wheelZoomLevel(1.0, 10), 1.1);
    // Results beyond the range stop at 10.0 and 0.1. That range is wider than the engine's: a tab
    // level of 10 is drawn at a factor of 5.
    EXPECT_DOUBLE_EQ(*wheelZoomLevel(9.9, 50), 10.0);
    EXPECT_DOUBLE_EQ(*wheelZoomLevel(0.2, -90), 0.1);
}

TEST(WebPageNote, QuoteBlockOfTwoLines)
{
    // Each quoted line gets its own marker. The bare marker keeps the source line a separate
    // paragraph inside the same quote, and the leading blank line parts the block from the note
    // text before it.
    EXPECT_EQ(noteQuoteBlock(QStringLiteral("l1\nl2"), QStringLiteral("[[Web Page]]")),
              QStringLiteral("\n\n> l1\n> l2\n>\n> \u2014 [[Web Page]]\n"));
}

// --- Folder scheme ----------------------------------------------------------------------

class FolderSchemeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The served folder lies one level below the temporary folder, which leaves room for a
        // file beside it that must stay out of reach.
        root = m_dir.filePath(QStringLiteral("page"));
        QDir().mkpath(root + QStringLiteral("/img"));
        write(root + QStringLiteral("/index.html"));
        write(root + QStringLiteral("/img/a b.png"));
        write(m_dir.filePath(QStringLiteral("secret.txt")));
        // Two links inside the folder: this one leads out of it, the next one to a file within.
        // Together they show that the target decides, not the link's own place.
        QFile::link(m_dir.filePath(QStringLiteral("secret.txt")), root + QStringLiteral("/link.txt"));
        QFile::link(root + QStringLiteral("/index.html"), root + QStringLiteral("/inside.html"));
        // Comes last, once the folder exists: addRoot returns an optional token and gives none for
        // a path that is not a folder.
        token = *handler.addRoot(root);
    }
    // ASSERT_TRUE needs a function returning void. A failure ends this helper only, not the
    // caller.
    static void write(const QString &path)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // The token is the host part of the address; an empty host argument means the registered one.
    QUrl url(const QString &path, const QString &host = {}) const
    {
        QUrl u;
        u.setScheme(QStringLiteral("vesk-folder"));
        u.setHost(host.isEmpty() ? token : host);
        u.setPath(path);
        return u;
    }

    QTemporaryDir m_dir;
    web::FolderSchemeHandler handler;
    QString root;
    QString token;
};

TEST_F(FolderSchemeTest, ServesFilesInsideTheRootOnly)
{
    // The temporary folder may itself be reached through a link, so expected paths are built from
    // the canonical root, the form resolve answers in.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    EXPECT_EQ(handler.resolve(url(QStringLiteral("/index.html"))), canonicalRoot + QStringLiteral("/index.html"));
    EXPECT_EQ(handler.resolve(url(QStringLiteral("/img/a b.png"))), canonicalRoot + QStringLiteral("/img/a b.png"));
    EXPECT_EQ(handler.resolve(url(QStringLiteral("/inside.html"))), canonicalRoot + QStringLiteral("/index.html"));
    EXPECT_FALSE(handler.resolve(url(QStringLiteral("/../secret.txt"))));
    EXPECT_FALSE(handler.resolve(url(QStringLiteral("/img/%2E%2E/%2E%2E/secret.txt"))));
    EXPECT_FALSE(handler.resolve(url(QStringLiteral("/link.txt")))); // a link out of the folder
    EXPECT_FALSE(handler.resolve(url(QStringLiteral("/img"))));      // a folder
    EXPECT_FALSE(handler.resolve(url(QStringLiteral("/missing.html"))));
    // The path exists, but the host is not a registered token.
    EXPECT_FALSE(handler.resolve(url(QStringLiteral("/index.html"), QStringLiteral("0123456789abcdef"))));
    // Names a real file inside the root; the scheme alone is the reason for the refusal.
    QUrl file = QUrl::fromLocalFile(root + QStringLiteral("/index.html"));
    EXPECT_FALSE(handler.resolve(file));
}

TEST_F(FolderSchemeTest, AddressesAndRemoval)
{
    // urlFor is the inverse of resolve. The space in the file name has to survive the way there
    // and back.
    const auto address = handler.urlFor(token, root + QStringLiteral("/img/a b.png"));
    ASSERT_TRUE(address);
    EXPECT_EQ(address->scheme(), QStringLiteral("vesk-folder"));
    EXPECT_EQ(address->host(), token);
    EXPECT_TRUE(handler.resolve(*address));
    // A path outside the root gets no address at all, so the refusal does not wait until resolve.
    EXPECT_FALSE(handler.urlFor(token, m_dir.filePath(QStringLiteral("secret.txt"))));
    // Registering the same folder again gives a new token, so two tabs on one folder do not share
    // a registration.
    const auto second = handler.addRoot(root);
    ASSERT_TRUE(second);
    EXPECT_NE(*second, token);
    handler.removeRoot(token);
    // The file is still there; removing the token is enough to make an address handed out earlier
    // useless.
    EXPECT_FALSE(handler.resolve(*address));
    EXPECT_FALSE(handler.addRoot(m_dir.filePath(QStringLiteral("secret.txt"))));
}

// --- Resign observer ------------------------------------------------------------------

TEST(ResignObserver, ClosesEveryObservingPanelOnceAndNothingAfterRemoval)
{
    QObject first;
    // Held by pointer so that it can be destroyed halfway through, while its registration remains.
    auto second = std::make_unique<QObject>();
    int closedFirst = 0;
    int closedSecond = 0;
    QMetaObject::Connection a;
    QMetaObject::Connection b;
    observeResignActive(&first, [&] { ++closedFirst; }, a);
    observeResignActive(second.get(), [&] { ++closedSecond; }, b);
    // Emitting the signal by hand stands in for the window system. Becoming active must not close
    // a panel.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(closedFirst + closedSecond, 0);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(closedFirst, 1);
    EXPECT_EQ(closedSecond, 1);
    removeResignObserver(a);
    // Removal also clears the caller's handle, so testing the handle tells whether a panel is
    // still registered.
    EXPECT_FALSE(a);
    second.reset(); // gone without closing: its registration finds no panel
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(closedFirst, 1);
    EXPECT_EQ(closedSecond, 1);
    // Its panel is already destroyed; taking the leftover registration away has to work all the
    // same.
    removeResignObserver(b);
}

} // namespace
} // namespace vesk
