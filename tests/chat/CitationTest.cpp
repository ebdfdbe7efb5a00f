// Citation links: the parse table (forms, letter case, bad numbers, double
// decoding, "+" and a bad "%"), and navigation on PDFs made here: in the
// chat's own document at once, in another item opened first and moved to
// after the delay (a fake timer), in web documents by notice and in media
// documents by seek.
#include "ChatTestSupport.h"

#include "chat/CitationLinks.h"
#include "documents/MediaDocument.h"
#include "documents/MediaSeekRequests.h"
#include "documents/WebPageNotifications.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/ViewerViewModel.h"

#include <QDir>
#include <QFile>

#include <cmath>
#include <limits>
#include <ostream>

namespace vesk {
// Used by googletest to show both anchors when a comparison fails. It stands in the anchor's own
// namespace because that is where the lookup searches. An absent part prints as "-", so an empty
// heading can be told from a missing one.
std::ostream &operator<<(std::ostream &out, const CitationAnchor &a)
{
    return out << "{page=" << (a.page ? std::to_string(*a.page) : "-") << " heading="
               << a.heading.value_or("-").toStdString() << " time=" << (a.time ? std::to_string(*a.time) : "-")
               << " text=" << a.text.value_or("-").toStdString() << "}";
}
} // namespace vesk

namespace vesk::chat_test::citation_test {

// One link and what parsing it must give. When `key` is none, the anchor is not looked at.
struct ParseCase
{
    const char *name;
    const char *link;
    // Three states: none when the link is no citation, an empty string when it points into the
    // chat's own document, otherwise the cite key.
    std::optional<QString> key; // none: no citation
    CitationAnchor anchor;
};

// This and the next three helpers set one part of the anchor and leave the others absent. The
// index is 0-based, so `?page=3` is expected as `page(2)`.
CitationAnchor page(qint64 index) { return CitationAnchor{index, {}, {}, {}}; }
CitationAnchor heading(const char *text) { return CitationAnchor{{}, QString::fromUtf8(text), {}, {}}; }
CitationAnchor passage(const char *text) { return CitationAnchor{{}, {}, {}, QString::fromUtf8(text)}; }
// In seconds: "1.5e2" is read as 150 and "0x10" as 16, while clock text such as "12:30" gives no
// time.
CitationAnchor time(double seconds) { return CitationAnchor{{}, {}, seconds, {}}; }

const std::optional<QString> kKey = QStringLiteral("KEY");
const std::optional<QString> kNone;

// A bad number costs only its own item: the key survives and the page or time stays absent. A bad
// "%" in the query costs the whole query, so `?page=2&text=50%` loses its page too. A bad "%" in
// the key leaves no citation at all.
std::vector<ParseCase> parseCases()
{
    // Parsing subtracts 1 from the page. The smallest 64-bit number has nothing below it and is
    // rejected, while the number one above it lands exactly on this value.
    constexpr qint64 smallest = std::numeric_limits<qint64>::min();
    // A heading is decoded twice: "Batch%2520Endpoints" becomes "Batch%20Endpoints" and then
    // "Batch Endpoints". When the second pass fails, the first result stays, as with "50% off". A
    // "+" must turn into a space before "%2B" is decoded, or "C%2B%2B+templates" would lose the
    // pluses of "C++". A fragment serves as the heading only when the query gives none. A key may
    // be followed by more path parts, which are dropped.
    return {
        {"KeyAlone", "vesk://cite/KEY", kKey, {}},
        {"KeyWithTrailingParts", "vesk://cite/KEY/more", kKey, {}},
        {"PercentEncodedKey", "vesk://cite/Smith%202020", QStringLiteral("Smith 2020"), {}},
        {"EmptyKey", "vesk://cite/", kNone, {}},
        {"NoPath", "vesk://cite", kNone, {}},
        {"SchemeInCapitals", "VESK://cite/KEY", kNone, {}},
        {"HostInCapitals", "vesk://Cite/KEY", kNone, {}},
        {"AnotherScheme", "https://cite/KEY", kNone, {}},
        {"AnotherHost", "vesk://quote/KEY", kNone, {}},
        {"PageIsOneBased", "vesk://cite/KEY?page=3", kKey, page(2)},
        {"ALaterBadPageIsIgnored", "vesk://cite/KEY?page=3&page=x", kKey, page(2)},
        {"ALaterGoodPageWins", "vesk://cite/KEY?page=3&page=7", kKey, page(6)},
        {"PageZeroGivesMinusOne", "vesk://cite/KEY?page=0", kKey, page(-1)},
        {"PageWithPlusSign", "vesk://cite/KEY?page=%2B5", kKey, page(4)},
        {"EmptyPage", "vesk://cite/KEY?page=", kKey, {}},
        {"PageWithoutValue", "vesk://cite/KEY?page", kKey, {}},
        {"PageWithSpaces", "vesk://cite/KEY?page=%203", kKey, {}},
        {"FractionalPage", "vesk://cite/KEY?page=2.5", kKey, {}},
        {"SmallestPageIsRejected", "vesk://cite/KEY?page=-9223372036854775808", kKey, {}},
        {"PageJustAboveTheSmallest", "vesk://cite/KEY?page=-9223372036854775807", kKey, page(smallest)},
        {"PageBeyondSixtyFourBits", "vesk://cite/KEY?page=9223372036854775808", kKey, {}},
        {"HeadingDecodedTwice", "vesk://cite/KEY?heading=Batch%2520Endpoints", kKey, heading("Batch Endpoints")},
        {"HeadingWhoseSecondDecodingFails", "vesk://cite/KEY?heading=50%25%20off", kKey, heading("50% off")},
        {"PlusInAHeadingIsASpace", "vesk://cite/KEY?heading=Related+Work", kKey, heading("Related Work")},
        {"EncodedPlusIsAPlus", "vesk://cite/KEY?text=C%2B%2B+templates", kKey, passage("C++ templates")},
        {"HeadingWithoutValueIsAbsent", "vesk://cite/KEY?heading=A&heading", kKey, {}},
        {"EmptyHeadingIsKept", "vesk://cite/KEY?heading=", kKey, heading("")},
        {"TextAndPage", "vesk://cite/KEY?page=3&text=attention+is+all", kKey,
         CitationAnchor{2, {}, {}, QStringLiteral("attention is all")}},
        {"ABadPercentMakesTheQueryUnreadable", "vesk://cite/KEY?page=2&text=50%", kKey, {}},
        {"ABadPercentInTheKeyIsNoCitation", "vesk://cite/K%G1", kNone, {}},
        {"TimeInSeconds", "vesk://cite/KEY?time=750", kKey, time(750)},
        {"TimeWithExponent", "vesk://cite/KEY?time=1.5e2", kKey, time(150)},
        {"TimeInHexadecimal", "vesk://cite/KEY?time=0x10", kKey, time(16)},
        {"TimeAsClockTextIsIgnored", "vesk://cite/KEY?time=12:30", kKey, {}},
        {"TimeWithLeadingSpaceIsIgnored", "vesk://cite/KEY?time=%2012", kKey, {}},
        {"EmptyTimeIsIgnored", "vesk://cite/KEY?time=", kKey, {}},
        {"OtherItemsAreIgnored", "vesk://cite/KEY?lang=en&page=1", kKey, page(0)},
        {"FragmentIsNotPartOfTheQuery", "vesk://cite/KEY?page=4#top", kKey, CitationAnchor{3, QStringLiteral("top"), {}, {}}},
        {"FragmentNamesTheHeading", "vesk://cite/KEY#Methods", kKey, heading("Methods")},
        {"FragmentHeadingDecoded", "vesk://cite/KEY#Results%20and%20Discussion", kKey, heading("Results and Discussion")},
        {"QueryHeadingWinsOverTheFragment", "vesk://cite/KEY?heading=Intro#Methods", kKey, heading("Intro")},
        {"EmptyFragmentNamesNothing", "vesk://cite/KEY#", kKey, {}},
        {"FragmentBesideTheText", "vesk://cite/KEY?text=we+sampled#Methods", kKey,
         CitationAnchor{{}, QStringLiteral("Methods"), {}, QStringLiteral("we sampled")}},
        {"OwnPage", "vesk://page/12", QString(), page(11)},
        {"OwnPageInWords", "vesk://page/twelve", kNone, {}},
        {"OwnPageWithoutNumber", "vesk://page/", kNone, {}},
        {"OwnPageIgnoresTheQuery", "vesk://page/2?text=x", QString(), page(1)},
        {"OwnSmallestPage", "vesk://page/-9223372036854775808", kNone, {}},
    };
}

class CitationParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(CitationParseTest, LinksParseToAKeyAndAnAnchor)
{
    const ParseCase &c = GetParam();
    const auto parsed = parseCitationURL(QString::fromUtf8(c.link));
    // Compares only whether there is a citation. It is an ASSERT because the lines below read both
    // optionals.
    ASSERT_EQ(parsed.has_value(), c.key.has_value()) << c.link;
    if (!parsed)
        return;
    EXPECT_EQ(parsed->first, *c.key);
    EXPECT_EQ(parsed->second, c.anchor);
}

INSTANTIATE_TEST_SUITE_P(Links, CitationParseTest, testing::ValuesIn(parseCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// Kept out of the table because not-a-number is unequal to itself: comparing two anchors that hold
// it would fail even when the parsing is right.
TEST(CitationNotANumberTest, NotANumberTimeIsRead)
{
    const auto parsed = parseCitationURL(QStringLiteral("vesk://cite/KEY?time=nan"));
    ASSERT_TRUE(parsed && parsed->second.time);
    EXPECT_TRUE(std::isnan(*parsed->second.time));
}

// --- Navigation ---------------------------------------------------------------------------------

struct ScheduledStep
{
    // The delay the chat asked for. It is recorded and never waited for.
    int ms;
    // A QPointer, so a test can see whether the object the step is tied to still exists when the
    // step is due.
    QPointer<QObject> context;
    std::function<void()> step;
};

// Puts the fake application state over the fixture's catalogue and store, and holds back delayed
// steps so that a test can look at both sides of the delay without waiting.
class CitationNavigationTest : public ChatFixture
{
protected:
    // The store and the catalogue are members of the base class, so they exist before their
    // addresses are passed on here.
    CitationNavigationTest() : m_app(&m_store, &m_catalog) {}

    // Steps are kept until the test runs them.
    void useFakeTimer(ChatViewModel &chat)
    {
        // The chat calls this where it would otherwise start a timer. It captures the fixture,
        // which therefore has to outlive every use of the chat.
        chat.setDelayedStep([this](int ms, QObject *context, std::function<void()> step) {
            m_steps.push_back({ms, context, std::move(step)});
        });
    }

    FakeAppState m_app;
    std::vector<ScheduledStep> m_steps;
};

TEST_F(CitationNavigationTest, TheChatsOwnCiteKeyMovesItsDocumentWithoutOpeningAnything)
{
    const LibraryItem item = importPDF(QStringLiteral("smith.pdf"), 6, QStringLiteral("smith2020"));
    DocumentViewModel *model = m_app.openPDF(item);
    ChatViewModel *chat = model->chat();
    ASSERT_NE(chat, nullptr);
    useFakeTimer(*chat);
    // The page and the text disagree on purpose. Index 2 is the third page, while "Page 5" stands
    // only on the fifth, so the position tells whether the page or the find moved the view last.
    chat->openCitation(QStringLiteral("smith2020"), CitationAnchor{2, {}, {}, QStringLiteral("Page 5")});
    // The page moves at once; a find quick enough to finish inside the
    // call has already gone on to its first match.
    if (model->viewer()->searchResults().isEmpty())
        EXPECT_EQ(model->viewer()->currentPageIndex(), 2) << "the page at once";
    EXPECT_EQ(model->viewer()->searchQuery(), QStringLiteral("Page 5"));
    // The find may still be running when `openCitation` returns, so its results are waited for.
    // The first match is on the fifth page, index 4.
    ASSERT_TRUE(waitUntil([&] { return !model->viewer()->searchResults().isEmpty(); }));
    EXPECT_EQ(model->viewer()->currentPageIndex(), 4) << "the find shows its first match";
    EXPECT_TRUE(m_app.opened.isEmpty());
    // The chat's own document takes the direct way: no item is opened and no delayed step is left
    // behind.
    EXPECT_TRUE(m_steps.empty());

    chat->openCitation(QString(), CitationAnchor{0, {}, {}, {}});
    EXPECT_EQ(model->viewer()->currentPageIndex(), 0) << "an empty key is this document";
}

TEST_F(CitationNavigationTest, AnotherItemIsOpenedAndMovedToHalfASecondLater)
{
    const LibraryItem own = importPDF(QStringLiteral("own.pdf"), 2, QStringLiteral("own2019"));
    const LibraryItem other = importPDF(QStringLiteral("jones.pdf"), 5, QStringLiteral("jones2021"));
    // Opened by the test itself through `openPDF`, which does not record anything in `opened`.
    // That list therefore counts only what the chat asks for.
    DocumentViewModel *ownModel = m_app.openPDF(own);
    ChatViewModel *chat = ownModel->chat();
    useFakeTimer(*chat);

    // The key belongs to the other item, so the chat of "own.pdf" has to find that item in the
    // library and open it.
    chat->openCitation(QStringLiteral("jones2021"), CitationAnchor{3, {}, {}, {}});
    ASSERT_EQ(m_app.opened.size(), 1);
    EXPECT_EQ(m_app.opened[0].id, other.id);
    ASSERT_EQ(m_steps.size(), 1u);
    EXPECT_EQ(m_steps[0].ms, 500);
    // Opening put the new tab in front, so this is the document of "jones.pdf" and not the chat's
    // own.
    const std::optional<OpenTabLink> front = m_app.activeTabLink();
    ASSERT_TRUE(front && front->model);
    EXPECT_EQ(front->model->viewer()->currentPageIndex(), 0) << "nothing moves before the delay";
    EXPECT_EQ(ownModel->viewer()->currentPageIndex(), 0);

    // The object the step hangs on must still be there half a second after the click.
    ASSERT_TRUE(m_steps[0].context);
    // Runs the held step by hand, in place of the 500 ms passing.
    m_steps[0].step();
    EXPECT_EQ(front->model->viewer()->currentPageIndex(), 3);
    EXPECT_EQ(ownModel->viewer()->currentPageIndex(), 0) << "the chat's own document stays";
}

TEST_F(CitationNavigationTest, TheLibraryChatOpensThroughItsAppStateAndUnknownKeysDoNothing)
{
    // The returned item is not needed: the chat finds it by its cite key.
    importPDF(QStringLiteral("jones.pdf"), 3, QStringLiteral("jones2021"));
    std::unique_ptr<ChatViewModel> chat(ChatViewModel::initForLibrary());
    useFakeTimer(*chat);
    chat->openCitation(QStringLiteral("jones2021"), CitationAnchor{1, {}, {}, {}});
    // The key is known, but without an application state there is nothing that could open the
    // item. The call must pass quietly.
    EXPECT_TRUE(m_app.opened.isEmpty()) << "no application state yet";

    chat->setAppState(&m_app);
    // An unknown key must neither open a tab nor leave a step that would later move whatever is in
    // front.
    chat->openCitation(QStringLiteral("nobody1999"), CitationAnchor{1, {}, {}, {}});
    EXPECT_TRUE(m_app.opened.isEmpty());
    EXPECT_TRUE(m_steps.empty());
    // An empty key means the chat's own document, which a library chat lacks.
    chat->openCitation(QString(), CitationAnchor{1, {}, {}, {}});
    EXPECT_TRUE(m_app.opened.isEmpty()) << "the library chat has no document of its own";

    chat->openCitation(QStringLiteral("jones2021"), CitationAnchor{1, {}, {}, {}});
    ASSERT_EQ(m_app.opened.size(), 1);
    ASSERT_EQ(m_steps.size(), 1u);
    m_app.setActive(std::nullopt); // the library came to the front meanwhile
    m_steps[0].step();             // nothing to move, nothing breaks
    // Running the same step again with the tab back in front now moves it. The step looks up the
    // front tab when it runs, not when it is scheduled.
    m_app.setActive(0);
    m_steps[0].step();
    EXPECT_EQ(m_app.activeTabLink()->model->viewer()->currentPageIndex(), 1);
}

// A link followed outside any document (a library item's note) goes
// through the library's chat: the cited item opens, then turns to the page.
struct OutsideLinkCase
{
    const char *name;
    QString link;
    bool followed;      // what followCitationLinkIn answers
    bool opensTheItem;  // jones2021 is opened
    int page;           // 0-based page it turns to, when opened
};

// Lets googletest show a row by its name instead of dumping the bytes of the struct.
void PrintTo(const OutsideLinkCase &c, std::ostream *os) { *os << c.name; }

class OutsideLinkTest : public CitationNavigationTest, public testing::WithParamInterface<OutsideLinkCase>
{
};

TEST_P(OutsideLinkTest, TheLibraryChatFollowsALinkFromOutsideTheChat)
{
    const OutsideLinkCase &c = GetParam();
    importPDF(QStringLiteral("jones.pdf"), 3, QStringLiteral("jones2021"));
    std::unique_ptr<ChatViewModel> chat(ChatViewModel::initForLibrary());
    chat->setAppState(&m_app);
    useFakeTimer(*chat);
    // The answer says whether the link was a citation link, not whether an item was found.
    // "nobody1999" gives true although nothing opens; a web address gives false, so a caller can
    // treat it as an ordinary link.
    EXPECT_EQ(followCitationLinkIn(chat.get(), c.link), c.followed);
    EXPECT_FALSE(followCitationLinkIn(nullptr, c.link)) << "no chat, nothing follows it";
    ASSERT_EQ(m_app.opened.size(), c.opensTheItem ? 1 : 0);
    // The rest needs an opened tab and a held step, which these rows do not have.
    if (!c.opensTheItem)
        return;
    ASSERT_EQ(m_steps.size(), 1u);
    m_app.setActive(0);
    m_steps[0].step();
    EXPECT_EQ(m_app.activeTabLink()->model->viewer()->currentPageIndex(), c.page);
}

INSTANTIATE_TEST_SUITE_P(
    Links, OutsideLinkTest,
    testing::Values(
        OutsideLinkCase{"APageOfACitedItem", QStringLiteral("vesk://cite/jones2021?page=2"), true, true, 1},
        OutsideLinkCase{"AnUnknownKey", QStringLiteral("vesk://cite/nobody1999?page=2"), true, false, 0},
        OutsideLinkCase{"NoCitationLink", QStringLiteral("https://example.org/jones2021"), false, false, 0},
        OutsideLinkCase{"AnEmptyKey", QStringLiteral("vesk://cite/?page=2"), false, false, 0}),
    [](const testing::TestParamInfo<OutsideLinkCase> &info) { return std::string(info.param.name); });

TEST_F(CitationNavigationTest, PagesOutsideTheDocumentOrPastIntAreIgnored)
{
    const LibraryItem item = importPDF(QStringLiteral("short.pdf"), 3);
    DocumentViewModel *model = m_app.openPDF(item);
    // Starts on the last page, so a wrong jump to the first page would show.
    model->viewer()->goToPage(2);
    // The three pages have the indexes 0 to 2, so -1 and 3 lie just outside. Cut to 32 bits, 2^32
    // + 1 would become 1, a page that exists; the range therefore has to be checked on the 64-bit
    // value before it is narrowed.
    for (const qint64 index : {qint64(-1), qint64(3), (qint64(1) << 32) + 1, std::numeric_limits<qint64>::max()}) {
        navigateToAnchor(*model, CitationAnchor{index, {}, {}, {}});
        EXPECT_EQ(model->viewer()->currentPageIndex(), 2) << index;
    }
}

// `navigateToAnchor` on its own ignores a page past the end. `openCitation` goes to the last page
// instead and leaves a message in the chat.
TEST_F(CitationNavigationTest, APagePastTheEndShowsTheLastPageAndSaysSo)
{
    const LibraryItem item = importPDF(QStringLiteral("short.pdf"), 3, QStringLiteral("short2021"));
    DocumentViewModel *model = m_app.openPDF(item);
    ChatViewModel *chat = model->chat();
    ASSERT_NE(chat, nullptr);
    struct PageCase
    {
        qint64 index;
        int shown;
        // Whether the chat must hold a message afterwards.
        bool told;
    };
    // Index 3 is the first one past the end: the view goes to index 2 and the message speaks of
    // page 4. Index 41 gives page 42 in the same way. The largest case stops one below the 64-bit
    // maximum because the expected text adds 1 to it. A negative index moves nothing and says
    // nothing.
    for (const PageCase c : {PageCase{1, 1, false}, PageCase{2, 2, false}, PageCase{3, 2, true}, PageCase{41, 2, true},
                             PageCase{std::numeric_limits<qint64>::max() - 1, 2, true}, PageCase{-1, 0, false}}) {
        // Each case starts from the first page without a message, so neither the position nor the
        // message can be left over from the case before.
        model->viewer()->goToPage(0);
        chat->setErrorMessage(std::nullopt);
        chat->openCitation(QStringLiteral("short2021"), CitationAnchor{c.index, {}, {}, {}});
        EXPECT_EQ(model->viewer()->currentPageIndex(), c.shown) << c.index;
        ASSERT_EQ(chat->errorMessage().has_value(), c.told) << c.index;
        if (c.told)
            EXPECT_EQ(*chat->errorMessage(), QStringLiteral("Page ") + QString::number(c.index + 1)
                                                 + QStringLiteral(" does not exist: \u201C") + model->title()
                                                 + QStringLiteral("\u201D has 3 pages."));
    }
}

TEST_F(CitationNavigationTest, AWebDocumentKeepsItsPassageForItsViewerAlone)
{
    DocumentViewModel first(ContentType::markdown);
    DocumentViewModel other(ContentType::html);
    // The notification object is shared by all documents, so this spy hears both models.
    QSignalSpy posted(&WebPageNotifications::shared(), &WebPageNotifications::passagePosted);
    EXPECT_FALSE(navigateToAnchor(first, CitationAnchor{{}, QStringLiteral("Methods"), {}, QStringLiteral("x")}));
    navigateToAnchor(other, CitationAnchor{{}, {}, {}, QStringLiteral("we sampled")});
    navigateToAnchor(other, CitationAnchor{2, {}, {}, {}}); // nothing to keep
    // Three anchors were followed, but the last holds only a page. With neither a heading nor a
    // text there is no passage to keep.
    ASSERT_EQ(posted.count(), 2);
    // The document comes first in the signal, which lets a viewer tell whether the passage is
    // meant for it.
    EXPECT_EQ(posted[0][0].value<const QObject *>(), &first);
    using Passage = WebPageNotifications::Passage;
    // The anchor had both a heading and the text "x". Only the heading is kept, the same
    // preference as when scrolling.
    EXPECT_EQ(WebPageNotifications::shared().takePassage(&first), (Passage{QStringLiteral("Methods"), std::nullopt}));
    EXPECT_FALSE(WebPageNotifications::shared().takePassage(&first)) << "taken once";
    EXPECT_EQ(WebPageNotifications::shared().takePassage(&other), (Passage{std::nullopt, QStringLiteral("we sampled")}));
    {
        // Its passage is still waiting when this inner scope ends and destroys the model.
        DocumentViewModel closed(ContentType::markdown);
        navigateToAnchor(closed, CitationAnchor{{}, QStringLiteral("Gone"), {}, {}});
    }
    // A new model may be given the address of the closed one. Passages are asked for by address,
    // so one left behind could be handed to the wrong document.
    DocumentViewModel reused(ContentType::markdown);
    EXPECT_FALSE(WebPageNotifications::shared().takePassage(&reused)) << "a closed document's passage is forgotten";
}

TEST_F(CitationNavigationTest, WebDocumentsScrollToTheHeadingElseFindTheText)
{
    QSignalSpy headings(&WebPageNotifications::shared(), &WebPageNotifications::scrollToHeading);
    QSignalSpy finds(&WebPageNotifications::shared(), &WebPageNotifications::findText);
    // Each type gets three anchors: heading with text, text alone, page alone. That makes one
    // scroll and one find for each type, so two of each over both rounds.
    for (const ContentType type : {ContentType::html, ContentType::markdown}) {
        DocumentViewModel model(type);
        navigateToAnchor(model, CitationAnchor{4, QStringLiteral("Methods"), {}, QStringLiteral("we sampled")});
        navigateToAnchor(model, CitationAnchor{4, {}, {}, QStringLiteral("we sampled")});
        navigateToAnchor(model, CitationAnchor{4, {}, {}, {}});
    }
    ASSERT_EQ(headings.count(), 2);
    EXPECT_EQ(headings[0][0].toString(), QStringLiteral("Methods"));
    ASSERT_EQ(finds.count(), 2) << "a heading wins over the text; a page alone does nothing";
    EXPECT_EQ(finds[0][0].toString(), QStringLiteral("we sampled"));
}

TEST_F(CitationNavigationTest, AMediaDocumentSeeksToTheTime)
{
    const QString folder = path(QStringLiteral("media"));
    QDir().mkpath(folder);
    QFile metadata(folder + QStringLiteral("/metadata.json"));
    ASSERT_TRUE(metadata.open(QIODevice::WriteOnly));
    metadata.write(R"({"title":"Talk","author":"A","sourceURL":"https://example.org/v","embedType":"link"})");
    // Closed first, so that the metadata is fully on disk before the document reads it.
    metadata.close();
    auto media = std::make_shared<MediaDocument>(QUrl::fromLocalFile(folder));
    DocumentViewModel model(media);
    std::vector<std::pair<const MediaDocument *, double>> seeks;
    // Declared after `seeks` and so destroyed before it. The connection ends with this object, and
    // the lambda can never write to a vector that is gone.
    QObject receiver;
    QObject::connect(&MediaSeekRequests::shared(), &MediaSeekRequests::seekRequested, &receiver,
                     [&](const MediaDocument *document, double seconds) { seeks.emplace_back(document, seconds); });
    navigateToAnchor(model, CitationAnchor{{}, {}, 750.0, {}});
    // Page and text mean nothing to a player, so an anchor without a time asks for no seek.
    navigateToAnchor(model, CitationAnchor{2, {}, {}, QStringLiteral("x")});
    // A negative time lies before the start and is dropped, not moved to 0.
    navigateToAnchor(model, CitationAnchor{{}, {}, -3.0, {}});
    ASSERT_EQ(seeks.size(), 1u) << "only a time a player can go to";
    // The request names the document, so a player can tell its own requests from those for other
    // open media.
    EXPECT_EQ(seeks[0].first, media.get());
    EXPECT_EQ(seeks[0].second, 750.0);
}

} // namespace vesk::chat_test::citation_test
