/*
 * Drives the chat transcript web page through a real view and checks what the page shows and does.
 * Each test hands turns to the chat model, or sends a message to a scripted client, then polls the
 * page with scripts until its state matches, since the page catches up only while the event loop
 * runs. The fixture owns the chat and the view on it, and the tests read the page through the `vk`
 * object or the DOM. Timing matters throughout: a check that something did not happen comes after
 * a wait or an extra script round trip that gives it the chance to happen.
 */
#include "ChatPageSupport.h"

#include "chat/ChatTranscriptModel.h"
#include "chat/ChatViewModel.h"
#include "chat/views/ChatTranscriptView.h"
#include "web/views/RequestFilter.h"
#include "web/views/VeskWebPage.h"
#include "web/views/WebProfile.h"
#include "support/ReplayServer.h"
#include "VeskAgent/ScriptedProvider.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>

#include <memory>

namespace chat_page_test {

using namespace vesk;
using namespace chat_page_support;
using agent::Turn;

// Builds a turn through Turn::make and then sets the streaming flag, which marks an answer that is
// still growing.
Turn turn(Turn::Role role, const QString &content, bool streaming = false)
{
    Turn t = Turn::make(role, content);
    t.isStreaming = streaming;
    return t;
}

// Gives each test a shown view with a loaded page. The view is built on a raw pointer to the chat,
// so the chat has to outlive it; open() and TearDown() both keep to that order.
class ChatPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The view is really shown and laid out, so the tests depend on DISPLAY being set.
        VESK_REQUIRE_SERVICE(hasDisplay(), "an X display");
        open();
    }
    // A new chat (its session takes the client factory then) in a new view.
    void open()
    {
        // The old view goes before the chat it points to is replaced; the other order would leave
        // it with a dangling pointer. SetUp() has already called open() once, so a test that calls
        // it again passes through here with both still alive.
        view.reset();
        chat.reset(ChatViewModel::initForLibrary());
        view = std::make_unique<ChatTranscriptView>(chat.get());
        view->resize(480, 640);
        view->show();
        // Scripts that use `vk` need the loaded page, so nothing is run on it before this wait
        // ends. ASSERT_TRUE returns from the enclosing function, which therefore has to return
        // void.
        ASSERT_TRUE(waitUntil([&] { return view->isPageReady(); }, 30000)) << "the page never loaded";
        // Tests need not wait out the follow and fade delays.
        runScript(view->page(), QStringLiteral("vk.config.followDelayMs = 5; vk.config.fadeDelayMs = 50;"));
    }
    void TearDown() override
    {
        // Same order as in open(): first the view, then the chat it refers to.
        view.reset();
        chat.reset();
    }
    // Asks the page afresh on each call, so two calls in a row may see different states. Take one
    // copy when several checks must agree. A script without a usable result gives an empty array.
    QJsonArray rows() { return runJson(view->page(), QStringLiteral("vk.state()")).array(); }
    // A result that does not convert to a number reads as 0, so a value used as a divisor needs
    // its own check first.
    double number(const QString &expression) { return runScript(view->page(), expression).toDouble(); }

    // Declared before the view, so that implicit destruction, which runs in reverse order, also
    // takes the view down first.
    std::unique_ptr<ChatViewModel> chat;
    std::unique_ptr<ChatTranscriptView> view;
};

// Four turns go in and three rows must come out, with the system turn dropped and the others in
// their order. Heading sizes are compared as ratios to a paragraph, so the test holds for any
// message font size.
TEST_F(ChatPage, RowsInOrderWithoutSystemTurnsAndHeadingsScaleWithTheMessageFont)
{
    chat->setTurns({turn(Turn::Role::user, QStringLiteral("First question")),
                    turn(Turn::Role::system, QStringLiteral("SYSTEM TEXT")),
                    turn(Turn::Role::assistant, QStringLiteral("# One\n\n#### Four\n\n###### Six\n\nBody text.")),
                    turn(Turn::Role::user, QStringLiteral("Second question"))});
    ASSERT_TRUE(waitUntil([&] { return rows().size() == 3; }));
    const QJsonArray r = rows();
    EXPECT_EQ(r[0][QStringLiteral("role")].toString(), QStringLiteral("user"));
    EXPECT_EQ(r[1][QStringLiteral("role")].toString(), QStringLiteral("assistant"));
    EXPECT_EQ(r[2][QStringLiteral("role")].toString(), QStringLiteral("user"));
    EXPECT_TRUE(r[0][QStringLiteral("text")].toString().contains(QStringLiteral("First question")));
    // Looks at the text of the whole body, not just at the rows, so the system text may not turn
    // up elsewhere on the page either.
    EXPECT_FALSE(runScript(view->page(), QStringLiteral("document.body.innerText")).toString().contains(QStringLiteral("SYSTEM TEXT")));

    // The tag name fills %1. With a 20px paragraph, the ratios below would mean an h1 of 26px, an
    // h4 of 20px and an h6 of 17px.
    const QString size = QStringLiteral("parseFloat(getComputedStyle(document.querySelector('.answer %1')).fontSize)");
    const double base = number(size.arg(QStringLiteral("p")));
    ASSERT_GT(base, 0);
    EXPECT_NEAR(number(size.arg(QStringLiteral("h1"))) / base, 1.3, 0.01);
    EXPECT_NEAR(number(size.arg(QStringLiteral("h4"))) / base, 1.0, 0.01);
    EXPECT_NEAR(number(size.arg(QStringLiteral("h6"))) / base, 0.85, 0.01);
    EXPECT_EQ(number(QStringLiteral("parseInt(getComputedStyle(document.querySelector('.answer h6')).fontWeight)")), 600);
    // Ties the paragraph to the size the view hands to the page. chopped(2) drops the
    // two-character unit from the end, so that "15px" would become 15.
    EXPECT_NEAR(base, view->styleJson()[QStringLiteral("vars")][QStringLiteral("--font-size")].toString().chopped(2).toDouble(), 0.01);
}

// The scripted client delivers the answer as one chunk, so any partial text seen here comes from
// the page's own gradual reveal and not from the network's pace.
TEST_F(ChatPage, ScriptedAnswerIsRevealedGraduallyThenWholeAndSelectable)
{
    auto script = std::make_shared<agent::test::ScriptState>();
    const QString answer = QStringLiteral("The answer arrives in one burst and is revealed at a steady pace, "
                                          "a few characters a frame, until the stream ends and the rest runs out.");
    script->rounds = {agent::test::ScriptedRound({ai::StreamChunk::delta(answer)}, std::nullopt, true)};
    // Must come before open(): the chat made in SetUp() took its client factory earlier and would
    // not use this one.
    ChatViewModel::setClientFactory(std::make_shared<agent::test::ScriptedFactory>(script));
    open();
    chat->setInputText(QStringLiteral("Tell me"));
    chat->send();

    // Part of the answer shows while it streams, not selectable.
    ASSERT_TRUE(waitUntil([&] {
        // Two rows are the sent question and the answer. The answer counts as partial once it has
        // some text but still lacks more than ten characters, which keeps a nearly finished reveal
        // from passing.
        const QJsonArray r = rows();
        if (r.size() != 2)
            return false;
        const QString text = r[1][QStringLiteral("text")].toString().trimmed();
        return !text.isEmpty() && text.size() < answer.size() - 10;
    })) << "no partial reveal: " << QJsonDocument(rows()).toJson().toStdString() << " streaming " << chat->isStreaming()
       << " requests " << script->requests.size();
    // A new snapshot, possibly further on than the one the wait accepted. The gate is still shut,
    // so the row is expected to be live, and its text must be a prefix of the answer.
    QJsonArray r = rows();
    EXPECT_TRUE(r[1][QStringLiteral("live")].toBool());
    EXPECT_FALSE(r[1][QStringLiteral("selectable")].toBool());
    EXPECT_TRUE(answer.startsWith(r[1][QStringLiteral("text")].toString().trimmed()));

    // Held shut until the partial state has been checked; opening it lets the scripted round
    // finish.
    script->gate.open();
    ASSERT_TRUE(waitUntil([&] { return !chat->isStreaming(); }));
    // The model stops streaming before the page has shown the rest, so the row's own live flag
    // needs a second wait. Only then can the text be compared as a whole.
    ASSERT_TRUE(waitUntil([&] { return !rows()[1][QStringLiteral("live")].toBool(); }, 30000)) << "the reveal never ended";
    r = rows();
    EXPECT_EQ(r[1][QStringLiteral("text")].toString().trimmed(), answer);
    EXPECT_TRUE(r[1][QStringLiteral("selectable")].toBool());
    // The factory is set on the class, not on this chat, so it would otherwise carry over to chats
    // made by later tests.
    ChatViewModel::setClientFactory(nullptr);
}

// Text added after the reader has scrolled away must not pull the view back down. The test first
// proves that the page was following the end, then scrolls to the top and lets the answer grow.
TEST_F(ChatPage, ReaderScrolledUpStaysPutAfterTheEnd)
{
    QList<Turn> turns;
    // Even numbers are user turns and odd ones assistant turns. With the live answer appended
    // after these 30, the page has 31 rows and the live one has index 30.
    for (int i = 0; i < 30; ++i)
        turns.append(turn(i % 2 ? Turn::Role::assistant : Turn::Role::user, QStringLiteral("Paragraph %1 ").arg(i).repeated(12)));
    Turn live = turn(Turn::Role::assistant, QStringLiteral("Growing answer. ").repeated(10), true);
    turns.append(live);
    chat->setStreaming(true);
    chat->setTurns(turns);
    ASSERT_TRUE(waitUntil([&] { return rows().size() == 31; }));
    // The view is 640 high, so content above 2000 leaves plenty of room to scroll. Without it, the
    // top and the bottom would be the same place.
    ASSERT_TRUE(waitUntil([&] { return number(QStringLiteral("vk.scroll.contentHeight")) > 2000; }));
    ASSERT_TRUE(waitUntil([&] { return runScript(view->page(), QStringLiteral("vk.scroll.nearBottom")).toBool(); }));
    // The stream ends; the reader scrolls to the top; the rest runs out.
    chat->setStreaming(false);
    // The scroll waits until the page itself knows that the stream has ended, so the move to the
    // top happens in the state under test.
    ASSERT_TRUE(waitUntil([&] { return !runScript(view->page(), QStringLiteral("vk.isStreaming()")).toBool(); }));
    // The instant behavior jumps without a smooth scroll that could still be running during later
    // checks. The closing 0 gives the script a plain result.
    runScript(view->page(), QStringLiteral("document.getElementById('scroller').scrollTo({top: 0, behavior: 'instant'}); 0"));
    ASSERT_TRUE(waitUntil([&] { return number(QStringLiteral("document.getElementById('scroller').scrollTop")) == 0; }));
    const double heightBefore = number(QStringLiteral("vk.scroll.contentHeight"));
    // Long enough to add lines, short enough not to wait out a long reveal.
    turns.last().content += QStringLiteral("And a longer ending that adds lines. ").repeated(3);
    // The list holds its own copy of the live turn, so the changes go to turns.last(); changing
    // `live` would not reach the model.
    turns.last().isStreaming = false;
    chat->setTurns(turns);
    ASSERT_TRUE(waitUntil([&] { return !rows()[30][QStringLiteral("live")].toBool(); }, 40000));
    // Proves that the content really grew. Otherwise a scroll position of 0 would say nothing
    // about following.
    ASSERT_TRUE(waitUntil([&] { return number(QStringLiteral("vk.scroll.contentHeight")) > heightBefore; }));
    EXPECT_EQ(number(QStringLiteral("document.getElementById('scroller').scrollTop")), 0);
}

// Tries remote loads in two stages: first through the answer's markdown and raw HTML, then through
// scripts run directly in the page. A local server counts what arrives, and the count must stay at
// 0.
TEST_F(ChatPage, RemoteImagesAndInjectedElementsSendNothing)
{
    test::ReplayServer server;
    const QString base = server.origin();
    // One arg() call replaces each %1, so the three addresses point at the same server under
    // different paths, for a markdown image, a raw img tag and a style rule.
    chat->setTurns({turn(Turn::Role::assistant,
                         QStringLiteral("![leak](%1/markdown.png)\n\n<img src=\"%1/raw.png\">\n\n"
                                        "<style>body{background:url(%1/css.png)}</style>\n\nDone.")
                             .arg(base))});
    // "Done." is the last text of the answer, so seeing it means the parts before it have been
    // rendered too.
    ASSERT_TRUE(waitUntil([&] { return rows().size() == 1 && rows()[0][QStringLiteral("text")].toString().contains(QStringLiteral("Done.")); }));
    EXPECT_EQ(runScript(view->page(), QStringLiteral("document.querySelectorAll('.answer img').length")).toInt(), 0);
    // The image is gone but its alternative text stays readable.
    EXPECT_TRUE(rows()[0][QStringLiteral("text")].toString().contains(QStringLiteral("leak")));
    // Even an element that got into the page could not reach out: the
    // request filter (and the page's policy) stop it.
    web::RequestFilter *filter = web::requestFilter(view->page()->profile());
    ASSERT_NE(filter, nullptr);
    // The catch handles the expected rejection of fetch, so the blocked request does not surface
    // as an unhandled promise error.
    runScript(view->page(), QStringLiteral("const i = new Image(); i.src = '%1/direct.png'; "
                                           "fetch('%1/fetch').catch(() => 0); 0").arg(base));
    // The result is deliberately not asserted: if the page's policy stops a request first, the
    // filter may have nothing to count. The wait gives the requests time, and the server's count
    // decides.
    waitUntil([&] { return filter->blockedCount() > 0; }, 3000);
    // One more round trip through the page before looking at the server.
    runScript(view->page(), QStringLiteral("1"));
    EXPECT_EQ(server.requestCount(), 0);
}

// Clicks links of several kinds and records which opener hears of each. Citation and page links in
// an answer go to the citation opener, web links to the external one, and the page's address must
// not change.
TEST_F(ChatPage, ClickedLinksRouteThroughTheApplication)
{
    std::vector<std::pair<QString, CitationAnchor>> citations;
    std::vector<QUrl> external;
    view->setCitationOpener([&](const QString &key, const CitationAnchor &a) { citations.emplace_back(key, a); });
    view->setExternalOpener([&](const QUrl &url) { external.push_back(url); });
    chat->setTurns({turn(Turn::Role::user, QStringLiteral("[user cite](vesk://cite/userkey) [user web](https://example.org/u)")),
                    turn(Turn::Role::assistant,
                         QStringLiteral("See [the source](vesk://cite/smith2020?page=4&heading=Method), "
                                        "[page 2](vesk://page/2), [web](https://example.org/a), "
                                        "[js](javascript:alert(1)) and [import](vesklore://import?x=1)."))});
    ASSERT_TRUE(waitUntil([&] { return rows().size() == 2; }));
    // Clicks the first match through the DOM. The second script adds one more round trip through
    // the page before the caller goes on.
    const auto click = [&](const QString &selector) {
        runScript(view->page(), QStringLiteral("document.querySelector('%1').click(); 0").arg(selector));
        runScript(view->page(), QStringLiteral("1"));
    };
    click(QStringLiteral(".assistant a[href^=\"vesk://cite\"]"));
    ASSERT_TRUE(waitUntil([&] { return citations.size() == 1; }));
    EXPECT_EQ(citations[0].first, QStringLiteral("smith2020"));
    // Pages are counted from 1 in the link and from 0 in the anchor, so page=4 arrives as 3.
    EXPECT_EQ(citations[0].second.page, 3);
    EXPECT_EQ(citations[0].second.heading, QStringLiteral("Method"));
    click(QStringLiteral(".assistant a[href^=\"vesk://page\"]"));
    ASSERT_TRUE(waitUntil([&] { return citations.size() == 2; }));
    EXPECT_EQ(citations[1].first, QString());
    EXPECT_EQ(citations[1].second.page, 1);
    click(QStringLiteral(".assistant a[href^=\"https\"]"));
    ASSERT_TRUE(waitUntil([&] { return external.size() == 1; }));
    EXPECT_EQ(external[0], QUrl(QStringLiteral("https://example.org/a")));
    // Refused: neither opener hears of them, and the page stays where it is.
    click(QStringLiteral(".assistant a[href^=\"javascript\"]"));
    click(QStringLiteral(".assistant a[href^=\"vesklore\"]"));
    click(QStringLiteral(".user a[href^=\"vesk\"]"));
    // Unlike the three clicks before it, this one is expected to go through. It comes last on
    // purpose for the check below: once its address arrives, the earlier clicks have had their
    // turn, and the citation count must still be 2.
    click(QStringLiteral(".user a[href^=\"https\"]"));
    ASSERT_TRUE(waitUntil([&] { return external.size() == 2; }));
    EXPECT_EQ(citations.size(), 2u);
    EXPECT_EQ(external[1], QUrl(QStringLiteral("https://example.org/u")));
    EXPECT_EQ(view->page()->url(), QUrl(QStringLiteral("qrc:/chat/transcript.html")));
}

// Mixes valid inline and display math with broken TeX, a lone dollar sign and a dollar sign inside
// code, to check where math begins and ends.
TEST_F(ChatPage, MathIsTypesetAndBrokenTexShowsItsSource)
{
    chat->setTurns({turn(Turn::Role::assistant,
                         QStringLiteral("Inline $\\alpha + \\beta$ and display\n\n$$\\frac{a}{b}$$\n\n"
                                        "Broken $\\frac{1}{$ here, a price of $5, and `echo $HOME`."))});
    // Waits for both valid formulas, inline and display; the count may be higher, since the broken
    // one could be included.
    ASSERT_TRUE(waitUntil([&] { return rows().size() == 1 && rows()[0][QStringLiteral("math")].toInt() >= 2; }));
    EXPECT_EQ(runScript(view->page(), QStringLiteral("document.querySelectorAll('.katex-display').length")).toInt(), 1);
    const QString error = runScript(view->page(), QStringLiteral("document.querySelector('.vk-math-error').textContent")).toString();
    // The failed formula keeps its dollar signs, so the reader sees exactly what was written.
    EXPECT_EQ(error, QStringLiteral("$\\frac{1}{$"));
    EXPECT_EQ(runScript(view->page(), QStringLiteral("document.querySelector('.answer code').textContent")).toString(),
              QStringLiteral("echo $HOME"));
    EXPECT_TRUE(rows()[0][QStringLiteral("text")].toString().contains(QStringLiteral("a price of $5")));
}

// Feeds the page very large and malformed messages. Each attempt to run code would set
// window.pwned to a different number, so a single check that it is undefined covers the script
// tag, the error handler and the link.
TEST_F(ChatPage, HostileAnswersRenderWithoutRunningAnything)
{
    // The sentence has 34 characters, so 16000 copies make 544000 characters, or about 1 MB at two
    // bytes each in a QString. The user turn after it is one unbroken word of 200000 letters.
    chat->setTurns({turn(Turn::Role::assistant, QStringLiteral("Plain words, **bold** and `code`. ").repeated(16000)), // about 1 MB
                    turn(Turn::Role::user, QString(200000, QLatin1Char('y'))),
                    turn(Turn::Role::assistant, QStringLiteral("<script>window.pwned = 1</script>\n\n"
                                                               "<img src=x onerror=\"window.pwned = 2\">\n\n"
                                                               "[x](javascript:window.pwned=3)\n\n"
                                                               "$\\frac{$ ") + QString(5000, QLatin1Char('$'))
                                                    + QStringLiteral("\n```\nunclosed fence"))});
    ASSERT_TRUE(waitUntil([&] { return rows().size() == 3; }, 60000));
    // The guard lets the script pass when the javascript link was not rendered as a link at all;
    // if it was, the link gets clicked.
    runScript(view->page(), QStringLiteral("document.querySelector('.row:last-child a') && "
                                           "document.querySelector('.row:last-child a').click(); 0"));
    runScript(view->page(), QStringLiteral("1"));
    EXPECT_EQ(runScript(view->page(), QStringLiteral("typeof window.pwned")).toString(), QStringLiteral("undefined"));
    // The tag must survive as visible text, not be dropped without a trace.
    EXPECT_TRUE(rows()[2][QStringLiteral("text")].toString().contains(QStringLiteral("<script>")));
    EXPECT_EQ(view->page()->url(), QUrl(QStringLiteral("qrc:/chat/transcript.html")));
}

// One row of the geometry table: the arguments for the page's function, followed by the results
// expected from it.
struct BarCase
{
    const char *name;
    // Passed to vk.scrollBarGeometry in this order.
    double h, C, y;
    double thumb, top;
    bool visible;
};

// Checks the scroll bar's arithmetic from a table first, then its showing and fading with real
// content.
TEST_F(ChatPage, ScrollBarGeometry)
{
    // In "half", the thumb is 500 * 500 / 1000 = 250, and 250 of the 500 scrollable units put its
    // top at half of the remaining 250, so 125. Positions beyond either end are clamped: 900 gives
    // the same as 500, and -40 gives 0. In "very_long" the proportion would be 2.5, but the thumb
    // stays at 28, so its lowest top is 500 - 28 = 472.
    const BarCase cases[] = {
        {"fits", 500, 300, 0, 500, 0, false},
        {"half", 500, 1000, 250, 250, 125, true},
        {"at_end", 500, 1000, 500, 250, 250, true},
        {"past_end", 500, 1000, 900, 250, 250, true},
        {"bounced_top", 500, 1000, -40, 250, 0, true},
        {"very_long", 500, 100000, 99500, 28, 472, true},
    };
    for (const BarCase &c : cases) {
        const QJsonObject g =
            runJson(view->page(), QStringLiteral("vk.scrollBarGeometry(%1, %2, %3)").arg(c.h).arg(c.C).arg(c.y)).object();
        EXPECT_NEAR(g[QStringLiteral("thumb")].toDouble(), c.thumb, 0.01) << c.name;
        EXPECT_NEAR(g[QStringLiteral("top")].toDouble(), c.top, 0.01) << c.name;
        EXPECT_EQ(g[QStringLiteral("visible")].toBool(), c.visible) << c.name;
    }
    // A chat that fits never shows its bar; a long one does, then fades.
    chat->setTurns({turn(Turn::Role::user, QStringLiteral("short"))});
    ASSERT_TRUE(waitUntil([&] { return rows().size() == 1; }));
    // An inline opacity that was never set reads as an empty string, which parseFloat would turn
    // into NaN; the fallback makes it 0.
    EXPECT_EQ(number(QStringLiteral("parseFloat(document.getElementById('thumb').style.opacity || '0')")), 0);
    // Long enough for a busy machine to see the bar before it fades.
    runScript(view->page(), QStringLiteral("vk.config.fadeDelayMs = 1500; 0"));
    QList<Turn> many;
    for (int i = 0; i < 40; ++i)
        many.append(turn(Turn::Role::user, QStringLiteral("line %1").arg(i)));
    chat->setTurns(many);
    // The order of the two waits matters: opacity is 0 before the bar appears, so the fade proves
    // something only after 1 has been seen. The 1500 ms delay set above fits within the 5 seconds
    // allowed.
    ASSERT_TRUE(waitUntil([&] { return number(QStringLiteral("parseFloat(document.getElementById('thumb').style.opacity || '0')")) == 1; }, 5000));
    ASSERT_TRUE(waitUntil([&] { return number(QStringLiteral("parseFloat(document.getElementById('thumb').style.opacity)")) == 0; }, 5000));
}

// A sent message's attachments: a fanned stack over the bubble, rearmost
// turned furthest, spreading into a column under the pointer; thumbnails
// arrive small, never the full image.
TEST_F(ChatPage, AttachmentsFanOutAndSpreadOnHover)
{
    // Far larger than a card, so a full-size image passed on to the page would fail the width
    // check further down.
    QImage big(1600, 1200, QImage::Format_RGB32);
    big.fill(Qt::blue);
    QByteArray png;
    // Encodes the picture in memory; the buffer writes straight into `png`.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    big.save(&buffer, "PNG");
    // Fills in what the attachments share; the caller adds the text or image data that suits the
    // type.
    const auto attachment = [](agent::TurnAttachment::AttachmentType type, const QString &label) {
        agent::TurnAttachment a;
        a.id = QUuid::createUuid();
        a.type = type;
        a.label = label;
        return a;
    };
    Turn three = turn(Turn::Role::user, QStringLiteral("Look at these"));
    auto quote = attachment(agent::TurnAttachment::AttachmentType::textSelection, QStringLiteral("Quote"));
    quote.textContent = QStringLiteral("Some quoted words");
    auto image = attachment(agent::TurnAttachment::AttachmentType::imageCapture, QString(300, QLatin1Char('L')));
    image.imageData = png;
    auto broken = attachment(agent::TurnAttachment::AttachmentType::imageCapture, QStringLiteral("Broken"));
    // Bytes that do not decode as an image, so this card must do without a thumbnail.
    broken.imageData = QByteArray("not an image");
    // The order fixes the card indexes below: 0 is the quote at the back, 1 the broken image, 2
    // the real image in front.
    three.attachments = {quote, broken, image};
    Turn one = turn(Turn::Role::user, QStringLiteral("Alone"));
    one.attachments = {quote};
    chat->setTurns({three, one});
    ASSERT_TRUE(waitUntil([&] { return rows().size() == 2; }));
    const QString first = QStringLiteral("document.querySelectorAll('.row.user')[0]");
    // The stack gets this class some time after its row exists, so the cards are read only once it
    // is there.
    ASSERT_TRUE(waitUntil([&] {
        return runScript(view->page(), first + QStringLiteral(".querySelector('.vk-stack').classList.contains('appeared')"))
            .toBool();
    }));
    // Collects the cards' values in one script, so they belong to the same moment. The first 22
    // characters of the source are exactly the length of "data:image/png;base64,", enough to tell
    // an embedded PNG from an address.
    const QJsonArray cards = runJson(view->page(),
        QStringLiteral("([...%1.querySelectorAll('.vk-card')].map(c => ({"
                       "rot: c.style.getPropertyValue('--rot'), dx: c.style.getPropertyValue('--dx'),"
                       "dy: c.style.getPropertyValue('--dy'), z: c.style.zIndex, width: c.getBoundingClientRect().width,"
                       "img: c.querySelector('img') ? c.querySelector('img').naturalWidth : 0,"
                       "src: c.querySelector('img') ? c.querySelector('img').src.slice(0, 22) : '' })))").arg(first))
                                .array();
    ASSERT_EQ(cards.size(), 3);
    // Each step back from the front card turns it by another -1.5 degrees: 0 for index 2, -1.5 for
    // index 1, -3 for index 0.
    EXPECT_EQ(cards[0].toObject()[QStringLiteral("rot")].toString(), QStringLiteral("-3deg"));
    EXPECT_EQ(cards[1].toObject()[QStringLiteral("rot")].toString(), QStringLiteral("-1.5deg"));
    EXPECT_EQ(cards[2].toObject()[QStringLiteral("rot")].toString(), QStringLiteral("0deg"));
    EXPECT_EQ(cards[0].toObject()[QStringLiteral("dx")].toString(), QStringLiteral("-10px"));
    EXPECT_EQ(cards[1].toObject()[QStringLiteral("dy")].toString(), QStringLiteral("-6px"));
    EXPECT_EQ(cards[2].toObject()[QStringLiteral("z")].toString(), QStringLiteral("2"));
    EXPECT_EQ(cards[1].toObject()[QStringLiteral("img")].toInt(), 0) << "undecodable: the symbol only";
    EXPECT_EQ(cards[2].toObject()[QStringLiteral("src")].toString(), QStringLiteral("data:image/png;base64,"));
    EXPECT_GT(cards[2].toObject()[QStringLiteral("img")].toInt(), 0);
    // naturalWidth is the pixel width of the image itself, not its size on screen. The limit is
    // 414 pixels, against 1600 in the source.
    EXPECT_LE(cards[2].toObject()[QStringLiteral("img")].toInt(), 138 * 3) << "a card-sized thumbnail";
    // This card carries the label of 300 letters, which would stretch it well past this width if
    // it were not cut.
    EXPECT_LE(cards[2].toObject()[QStringLiteral("width")].toDouble(), 150.5) << "a long label is cut";

    const auto spread = [&](int row) {
        return runScript(view->page(), QStringLiteral("document.querySelectorAll('.row.user')[%1]"
                                                      ".querySelector('.vk-stack').classList.contains('spread')")
                                           .arg(row))
            .toBool();
    };
    // Sends the event straight to the stack, so no real pointer is needed. The checks after it do
    // not poll, so the page has to switch the class while handling the event.
    const auto hover = [&](int row, const char *type) {
        runScript(view->page(), QStringLiteral("document.querySelectorAll('.row.user')[%1].querySelector('.vk-stack')"
                                               ".dispatchEvent(new MouseEvent('%2'))")
                                    .arg(row)
                                    .arg(QLatin1String(type)));
    };
    hover(0, "mouseenter");
    EXPECT_TRUE(spread(0));
    hover(0, "mouseleave");
    EXPECT_FALSE(spread(0));
    // The second message has a single attachment, so hovering has nothing to spread.
    hover(1, "mouseenter");
    EXPECT_FALSE(spread(1)) << "one card does not spread";
}

} // namespace chat_page_test
