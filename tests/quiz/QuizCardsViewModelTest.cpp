/*
 * Drives the quiz cards view model against a catalog database from the shared fixture, with a
 * settable clock and settings. Tests insert rows first and then build the model, which reads them
 * on construction; they act through its public calls and check its lists, its signals and the
 * stored rows. The first suite covers loading, reviewing, leeches, regeneration, saving and
 * injected database failures. The later suites reuse the same fixture for cards that return within
 * a session, the due timer, and the daily limit on new cards.
 */
#include "QuizCatalogFixture.h"

#include "platform/db/FaultInjector.h"
#include "quiz/QuizCardsViewModel.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

using namespace vesk;
using vesk::test::QuizCatalogFixture;

namespace {

// Adds one item with a known storage key to the catalog and records the store's critical log lines
// while a test runs.
class QuizCardsViewModelTest : public QuizCatalogFixture
{
protected:
    void SetUp() override
    {
        // The base must run first, since addItem writes to the catalog it sets up. The captured
        // lines are static and outlive a test, so they are cleared before the handler goes in.
        QuizCatalogFixture::SetUp();
        itemId = addItem(storageKey);
        s_captured.clear();
        m_previousHandler = qInstallMessageHandler(&QuizCardsViewModelTest::capture);
    }

    void TearDown() override
    {
        // The message handler is global to the process; leaving this one installed would keep
        // capturing after the test has ended.
        qInstallMessageHandler(m_previousHandler);
        QuizCatalogFixture::TearDown();
    }

    // Rows inserted after this call are not in the model's lists until it reads again through
    // load(), refresh() or the end of a review.
    std::unique_ptr<QuizCardsViewModel> model()
    {
        return std::make_unique<QuizCardsViewModel>(service(), storageKey);
    }

    // A review card that one more lapse turns into a leech (threshold 6).
    QuizCardRecord nearLeech(const QString &front)
    {
        // Due a day ago, so it sorts ahead of cards due now. With 5 lapses stored, one "again"
        // rating brings the count to 6.
        QuizCardRecord r = cardRecord(itemId, now.addDays(-1), front);
        r.state = QStringLiteral("review");
        r.stability = 3;
        r.difficulty = 7;
        r.lapses = 5;
        r.reps = 12;
        r.lastReviewAt = CatalogDatabase::formatDate(now.addDays(-4));
        return insert(r);
    }

    static QStringList fronts(const QList<QuizCard> &cards)
    {
        QStringList out;
        for (const QuizCard &c : cards)
            out << c.previewText();
        return out;
    }

    // Error lines of the store category, as the log calls hand them to Qt.
    static void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        // The category is wrapped in a QByteArray to compare its characters; two plain char
        // pointers would compare by address.
        if (type == QtCriticalMsg && QByteArray(context.category) == "org.vesklore.Vesklore.store")
            s_captured << message;
    }
    static QString logSinceStart() { return s_captured.join(u'\n'); }
    static void markLog() { s_captured.clear(); }

    // Static because qInstallMessageHandler takes a plain function pointer, which cannot carry a
    // fixture object.
    static inline QStringList s_captured;
    QtMessageHandler m_previousHandler = nullptr;

    const QString storageKey = QStringLiteral("DOC00001");
    QString itemId;
};

TEST_F(QuizCardsViewModelTest, WithoutAnItemEverythingIsEmptyAndSavesFail)
{
    // Three ways to have no item: no storage key, a key the catalog does not know, and no service.
    // The elements of an initializer list are const and a unique_ptr cannot be copied, so the loop
    // binds by reference.
    for (auto &vm : {std::make_unique<QuizCardsViewModel>(service(), std::nullopt),
                     std::make_unique<QuizCardsViewModel>(service(), QStringLiteral("NOSUCH01")),
                     std::make_unique<QuizCardsViewModel>(std::nullopt, storageKey)}) {
        EXPECT_EQ(vm->itemId(), std::nullopt);
        EXPECT_TRUE(vm->cards().isEmpty());
        EXPECT_EQ(vm->dueCount(), 0);
        EXPECT_FALSE(vm->saveCard(FlashcardContent{QStringLiteral("Q"), QStringLiteral("A")}));
        vm->startReview();
        EXPECT_FALSE(vm->isReviewing());
        EXPECT_EQ(vm->currentCard(), std::nullopt);
        // The failed save above shows up only in its return value; no message is set for the user.
        EXPECT_EQ(vm->errorMessage(), std::nullopt);
    }
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM quiz_cards")), 0);
}

TEST_F(QuizCardsViewModelTest, LoadsTheItemsCardsAndTheDueList)
{
    // Inserted in the reverse of due order, so the expected order below comes from sorting by due
    // time and not from insertion. The third card is due as well but belongs to another item.
    insert(cardRecord(itemId, now.addDays(3), QStringLiteral("later")));
    insert(cardRecord(itemId, now.addDays(-1), QStringLiteral("due")));
    insert(cardRecord(addItem(QStringLiteral("OTHER001")), now, QStringLiteral("other item")));
    auto vm = model();
    EXPECT_EQ(vm->itemId(), itemId);
    EXPECT_EQ(fronts(vm->cards()), (QStringList{QStringLiteral("due"), QStringLiteral("later")}));
    EXPECT_EQ(fronts(vm->dueCards()), QStringList{QStringLiteral("due")});
    EXPECT_EQ(vm->dueCount(), 1);
}

TEST_F(QuizCardsViewModelTest, AReviewWalksTheDueCardsAndReloadsAtTheEnd)
{
    // The three cards share one due time, so the test compares with a copy of the due list and
    // does not assume an order by name.
    for (const char *front : {"one", "two", "three"})
        insert(cardRecord(itemId, now.addSecs(-60), QString::fromLatin1(front)));
    auto vm = model();
    ASSERT_EQ(vm->dueCount(), 3);
    QSignalSpy indexSpy(vm.get(), &QuizCardsViewModel::currentReviewIndexChanged);
    QSignalSpy reviewingSpy(vm.get(), &QuizCardsViewModel::isReviewingChanged);

    vm->startReview();
    EXPECT_TRUE(vm->isReviewing());
    const QList<QuizCard> dueBefore = vm->dueCards();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(vm->currentCard().has_value()) << i;
        EXPECT_EQ(*vm->currentCard(), dueBefore[i]);
        // Each rating moves the index on by one. The third takes it to 3, past the last card,
        // which ends the review and resets it to 0.
        vm->recordReview(ReviewRating::good);
        if (i < 2) {
            EXPECT_EQ(vm->currentReviewIndex(), i + 1);
            // The due list keeps the card as it was; the card list has the new state.
            EXPECT_EQ(vm->dueCards()[i], dueBefore[i]);
            // A new card rated good goes to learning, not straight to review.
            EXPECT_EQ(vm->cards()[i].state, QuizCardState::learning);
        }
    }
    EXPECT_FALSE(vm->isReviewing());
    EXPECT_EQ(vm->currentReviewIndex(), 0);
    EXPECT_EQ(vm->currentCard(), std::nullopt);
    EXPECT_TRUE(vm->dueCards().isEmpty()); // all now due ten minutes later
    EXPECT_EQ(vm->cards().size(), 3);
    // Once for the start and once for the end.
    EXPECT_EQ(reviewingSpy.count(), 2);
    EXPECT_EQ(indexSpy.count(), 4); // 1, 2, 3, then back to 0
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM quiz_review_log")), 3);
}

TEST_F(QuizCardsViewModelTest, ALeechStopsTheReviewUntilTheUserDecides)
{
    nearLeech(QStringLiteral("leech"));
    insert(cardRecord(itemId, now, QStringLiteral("next")));
    auto vm = model();
    vm->startReview();
    ASSERT_EQ(vm->currentCard()->previewText(), QStringLiteral("leech"));
    // The sixth lapse reaches the threshold. The rating is stored, but the index stays at 0 until
    // nextCard() is called.
    vm->recordReview(ReviewRating::again);
    ASSERT_TRUE(vm->leechDetectedCard().has_value());
    EXPECT_EQ(vm->leechDetectedCard()->lapses, 6);
    EXPECT_TRUE(vm->leechDetectedCard()->isSuspended); // suspended automatically
    EXPECT_EQ(vm->currentReviewIndex(), 0);
    EXPECT_TRUE(vm->isReviewing());

    // Clears the notice and does the step that the rating held back.
    vm->nextCard();
    EXPECT_EQ(vm->leechDetectedCard(), std::nullopt);
    EXPECT_EQ(vm->currentCard()->previewText(), QStringLiteral("next"));
    vm->recordReview(ReviewRating::good);
    EXPECT_FALSE(vm->isReviewing());
    // The suspended leech has left the lists.
    EXPECT_EQ(fronts(vm->cards()), QStringList{QStringLiteral("next")});
}

TEST_F(QuizCardsViewModelTest, HardOnACardPastTheThresholdIsNoLeech)
{
    QuizCardRecord r = nearLeech(QStringLiteral("many lapses"));
    // Changes the single row behind the record's back, before the model reads it. r still says 5
    // lapses afterwards and is used only for its id.
    queue().write([&](db::Database &db) { db.execute(QStringLiteral("UPDATE quiz_cards SET lapses = 9")); });
    auto vm = model();
    vm->startReview();
    // Hard adds no lapse, so even a count of 9 raises no notice and the review simply moves on to
    // its end.
    vm->recordReview(ReviewRating::hard);
    EXPECT_EQ(vm->leechDetectedCard(), std::nullopt);
    EXPECT_FALSE(vm->isReviewing());
    EXPECT_FALSE(row(r.id)->isSuspended);
}

TEST_F(QuizCardsViewModelTest, SuspendFromTheLeechNoticeUnsuspendsAnAutoSuspendedCard)
{
    const QuizCardRecord r = nearLeech(QStringLiteral("leech"));
    // Auto-suspension is on when nothing is stored, as the test above shows. Turned off here, the
    // notice still appears but the card stays active.
    storedSettings.insert(QuizSettings::autoSuspendLeechKey, false);
    auto vm = model();
    vm->startReview();
    vm->recordReview(ReviewRating::again);
    ASSERT_TRUE(vm->leechDetectedCard().has_value());
    EXPECT_FALSE(vm->leechDetectedCard()->isSuspended);
    // The notice's Suspend: suspend, then move on.
    vm->suspendCard(*vm->leechDetectedCard());
    EXPECT_TRUE(row(r.id)->isSuspended);
    // During the review both lists keep the card, marked, so the position
    // still names the card that followed it.
    ASSERT_EQ(vm->cards().size(), 1);
    EXPECT_TRUE(vm->cards().first().isSuspended);
    ASSERT_EQ(vm->dueCards().size(), 1);
    EXPECT_TRUE(vm->dueCards().first().isSuspended);
    vm->nextCard();
    EXPECT_FALSE(vm->isReviewing());
    EXPECT_TRUE(vm->cards().isEmpty()) << "the lists reload when the review ends";
    // Flipping again unsuspends.
    QuizCard suspended = QuizCard::fromRecord(*row(r.id));
    vm->suspendCard(suspended);
    EXPECT_FALSE(row(r.id)->isSuspended);
    // Outside a review the lists are read again at once, so the card is back without a call to
    // load().
    EXPECT_EQ(vm->cards().size(), 1);
}

TEST_F(QuizCardsViewModelTest, RegeneratingTheLastDueCardDeletesItAndWaitsForItsReplacement)
{
    QuizCardRecord withSource = nearLeech(QStringLiteral("front text"));
    queue().write([&](db::Database &db) {
        // The regeneration request quotes the source text when there is one; otherwise it falls
        // back to the card's preview, as the second half shows.
        db.execute(QStringLiteral("UPDATE quiz_cards SET source_text = 'the source' WHERE id = ?"), {withSource.id});
    });
    auto vm = model();
    QStringList requests;
    // Returning true means that the chat took the request. The card is deleted only on that
    // answer.
    vm->onRegenerateRequest = [&requests](const QString &text) { requests << text; return true; };
    vm->startReview();
    vm->recordReview(ReviewRating::again);
    ASSERT_TRUE(vm->leechDetectedCard().has_value());
    // The rated card is the only one, so deleting it leaves the due list empty while the review
    // stays open.
    vm->requestRegeneration(*vm->leechDetectedCard());
    EXPECT_EQ(requests, QStringList{QStringLiteral(
                            "Regenerate a quiz card for this concept: the source. Make it clearer and easier to remember.")});
    EXPECT_TRUE(vm->isReviewing()) << "open, complete, until the replacement comes";
    EXPECT_FALSE(vm->currentCard());
    EXPECT_EQ(vm->leechDetectedCard(), std::nullopt);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM quiz_cards")), 0);
    // The "again" rating had been logged; its log row goes away together with the card.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM quiz_review_log")), 0);
    ASSERT_TRUE(vm->saveCard(FlashcardContent{QStringLiteral("clearer"), QStringLiteral("A")}));
    ASSERT_TRUE(vm->currentCard()) << "the chat's new card reaches the review";
    EXPECT_EQ(vm->currentCard()->previewText(), QStringLiteral("clearer"));
    // Ends the review and removes the replacement, so that the second half starts without cards.
    vm->endReview();
    vm->deleteCard(vm->cards().first().id);

    // Without a source text the preview stands in; the next card becomes current.
    insert(cardRecord(itemId, now.addSecs(-2), QStringLiteral("first")));
    insert(cardRecord(itemId, now.addSecs(-1), QStringLiteral("second")));
    // The model already exists here, so the two new rows have to be read in explicitly.
    vm->load();
    vm->startReview();
    // Works on any current card, without a leech notice. The deleted card leaves the due list, so
    // index 0 now names "second".
    vm->requestRegeneration(*vm->currentCard());
    EXPECT_EQ(requests.last(), QStringLiteral(
                                   "Regenerate a quiz card for this concept: first. Make it clearer and easier to remember."));
    EXPECT_TRUE(vm->isReviewing());
    EXPECT_EQ(vm->currentCard()->previewText(), QStringLiteral("second"));
}

TEST_F(QuizCardsViewModelTest, ACardSavedDuringAReviewJoinsItAtTheEnd)
{
    const QString collection = addCollection(QStringLiteral("Biology"));
    // The item's membership is what gives the saved card its collection; saveCard() is never told
    // about it.
    addToCollection(itemId, collection, now.addDays(-1));
    insert(cardRecord(itemId, now.addSecs(-5), QStringLiteral("old")));
    auto vm = model();
    vm->startReview();
    ASSERT_TRUE(vm->saveCard(ClozeContent{QStringLiteral("{{c1::Mitochondria}} make energy"), std::nullopt},
                             QStringLiteral("conv-1"), QStringLiteral("group-1")));
    // Both the count and the list grow during the review, without waiting for a reload.
    EXPECT_EQ(vm->dueCount(), 2);
    EXPECT_EQ(vm->dueCards().size(), 2);
    const QuizCard saved = vm->dueCards().last();
    EXPECT_EQ(saved.type, QuizType::cloze);
    EXPECT_EQ(saved.state, QuizCardState::newCard);
    // The due time comes from the fixture's clock, which makes an exact comparison possible.
    EXPECT_EQ(saved.dueAt, now);
    EXPECT_EQ(saved.lastReviewAt, std::nullopt);

    const QuizCardRecord stored = *row(CatalogDatabase::uuidText(saved.id));
    EXPECT_EQ(stored.collectionId, collection);
    EXPECT_EQ(stored.conversationId, QStringLiteral("conv-1"));
    EXPECT_EQ(stored.groupId, QStringLiteral("group-1"));
    // An absent hint is left out of the stored JSON instead of being written as null.
    EXPECT_EQ(stored.contentJson, QStringLiteral(R"({"type":"cloze","data":{"text":"{{c1::Mitochondria}} make energy"}})"));
    EXPECT_FALSE(stored.isPending);

    // Rates "old", which was current when the new card was appended; the saved card follows it.
    vm->recordReview(ReviewRating::good);
    EXPECT_EQ(vm->currentCard(), saved);
    vm->recordReview(ReviewRating::good);
    EXPECT_FALSE(vm->isReviewing());
}

TEST_F(QuizCardsViewModelTest, TheDueListHoldsTheFiftyEarliest)
{
    // With the default limit of 20 new cards a day, the cap of 50 could not be seen.
    storedSettings.insert(QuizSettings::dailyNewLimitKey, 100); // above the list's own cap
    queue().write([&](db::Database &db) {
        for (int i = 0; i < 60; ++i) {
            // Due times rise with i, from 1000 to 941 seconds ago, so the fifty earliest are cards
            // 0 to 49. The full card list is not capped and holds all 60.
            QuizCardRecord r = cardRecord(itemId, now.addSecs(-1000 + i), QString::number(i));
            db.insert(r);
        }
    });
    auto vm = model();
    EXPECT_EQ(vm->dueCount(), 50);
    EXPECT_EQ(vm->dueCards().first().previewText(), QStringLiteral("0"));
    EXPECT_EQ(vm->dueCards().last().previewText(), QStringLiteral("49"));
    EXPECT_EQ(vm->cards().size(), 60);
}

TEST_F(QuizCardsViewModelTest, GroupsCardsByTypeInTypeOrder)
{
    auto vm = model();
    // Saved as ordering, flashcard, cloze, flashcard, so the order of the groups cannot come from
    // the order of saving. Types without cards get no group, and within a group the cards keep the
    // order in which they were saved.
    vm->saveCard(OrderingContent{QStringLiteral("o"), {QStringLiteral("1"), QStringLiteral("2")}});
    vm->saveCard(FlashcardContent{QStringLiteral("f1"), QStringLiteral("b")});
    vm->saveCard(ClozeContent{QStringLiteral("c"), std::nullopt});
    vm->saveCard(FlashcardContent{QStringLiteral("f2"), QStringLiteral("b")});
    const auto groups = vm->groupedCards();
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0].first, QuizType::cloze);
    EXPECT_EQ(groups[1].first, QuizType::flashcard);
    EXPECT_EQ(fronts(groups[1].second), (QStringList{QStringLiteral("f1"), QStringLiteral("f2")}));
    EXPECT_EQ(groups[2].first, QuizType::ordering);
}

TEST_F(QuizCardsViewModelTest, FailuresAreReportedAndChangeNothing)
{
    insert(cardRecord(itemId, now.addSecs(-1), QStringLiteral("a")));
    auto vm = model();
    // A copy taken before the first fault, to compare with the lists after each failure.
    const QList<QuizCard> cards = vm->cards();
    markLog();

    // A failed suspension is logged but not shown.
    db::FaultInjector::failNthStatement(1, QStringLiteral("library.sqlite"));
    vm->suspendCard(cards.first());
    db::FaultInjector::clear();
    EXPECT_EQ(vm->errorMessage(), std::nullopt);
    EXPECT_EQ(logSinceStart(), QStringLiteral("Failed to suspend card: "
                                              "SQLite error 10: injected fault - while executing `BEGIN IMMEDIATE`"));

    // A failed delete leaves both lists and sets the message.
    db::FaultInjector::failNthStatement(1, QStringLiteral("library.sqlite"));
    vm->deleteCard(cards.first().id);
    db::FaultInjector::clear();
    EXPECT_EQ(vm->cards(), cards);
    EXPECT_EQ(vm->dueCards().size(), 1);
    // The user sees only the bare reason, while the log line has its own prefix in front.
    EXPECT_EQ(vm->errorMessage(), QStringLiteral("injected fault"));
    EXPECT_TRUE(logSinceStart().contains(QStringLiteral("Failed to delete quiz card: ")));

    // A failed rating keeps the same card current.
    vm->startReview();
    // Lets one statement through and fails the next, a later point than in the two cases above.
    db::FaultInjector::failNthStatement(2, QStringLiteral("library.sqlite"));
    vm->recordReview(ReviewRating::good);
    db::FaultInjector::clear();
    EXPECT_EQ(vm->currentReviewIndex(), 0);
    EXPECT_EQ(vm->currentCard(), cards.first());
    EXPECT_TRUE(logSinceStart().contains(QStringLiteral("Failed to record review: ")));
    // With the fault gone, the same card can be rated again. It is the only one due, so the review
    // ends.
    vm->recordReview(ReviewRating::good);
    EXPECT_FALSE(vm->isReviewing());
}

TEST_F(QuizCardsViewModelTest, AnOcclusionCardFromAnyFileIsRefused)
{
    // The file exists and can be read, so the refusal cannot be put down to a missing path. Its
    // content is plain text, not an image.
    const QString secret = home.path() + QStringLiteral("/notes.txt");
    QFile f(secret);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("password=hunter2\n");
    f.close();
    auto vm = model();
    markLog();
    EXPECT_FALSE(vm->saveCard(OcclusionContent{secret, {}, {}}));
    // Unlike a save without an item, this refusal also sets a message for the user.
    EXPECT_TRUE(vm->errorMessage().has_value());
    EXPECT_TRUE(logSinceStart().contains(QStringLiteral("Failed to save quiz card: ")));
    EXPECT_TRUE(vm->cards().isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM quiz_cards")), 0);
    // The refused file must not have been copied into the attachments directory either.
    EXPECT_TRUE(QDir(CatalogDatabase::deckAttachmentsDirectory()).isEmpty());
}

} // namespace

namespace {

// Adds nothing of its own; it gives the tests below a suite name while keeping the same setup.
class QuizReviewLoopTest : public QuizCardsViewModelTest
{
};

TEST_F(QuizReviewLoopTest, ACardRatedAgainComesBackInTheSessionAndAfterItsStep)
{
    // Due half a minute before the other card, so it is shown first.
    insert(cardRecord(itemId, now.addSecs(-60), QStringLiteral("hard one")));
    insert(cardRecord(itemId, now.addSecs(-30), QStringLiteral("easy one")));
    auto vm = model();
    vm->startReview();
    ASSERT_EQ(vm->currentCard()->previewText(), QStringLiteral("hard one"));
    vm->recordReview(ReviewRating::again);
    vm->recordReview(ReviewRating::easy);
    // Before the session completes, the card rated again is shown once more.
    ASSERT_TRUE(vm->isReviewing());
    ASSERT_TRUE(vm->currentCard());
    EXPECT_EQ(vm->currentCard()->previewText(), QStringLiteral("hard one"));
    // A second "again" queues the card once more, so the rating after it is for the same card, and
    // that "good" ends the session.
    vm->recordReview(ReviewRating::again);
    vm->recordReview(ReviewRating::good);
    EXPECT_FALSE(vm->isReviewing());

    // Idle: nothing is due, one timer waits for the learning step.
    EXPECT_EQ(vm->dueCount(), 0);
    ASSERT_TRUE(vm->nextDueAt());
    EXPECT_TRUE(vm->isDueTimerActive());
    // The wait is the learning step of the card last rated good, at most 600 seconds.
    const qint64 wait = now.secsTo(*vm->nextDueAt());
    EXPECT_GT(wait, 0);
    EXPECT_LE(wait, 10 * 60);
    QSignalSpy due(vm.get(), &QuizCardsViewModel::dueCountChanged);
    // A call before the time is due must change nothing and arm the timer again, or the card would
    // never be announced.
    vm->dueTimeReached(); // early: the clock has not moved
    EXPECT_EQ(vm->dueCount(), 0);
    EXPECT_TRUE(vm->isDueTimerActive());
    // Moves the clock by the longest wait allowed above, so the step has certainly passed.
    now = now.addSecs(10 * 60);
    vm->dueTimeReached();
    EXPECT_EQ(vm->dueCount(), 1) << "the Review button is back";
    // The spy was set before the early call too, so a single signal shows that the early call sent
    // none.
    EXPECT_EQ(due.count(), 1);
    vm->startReview();
    ASSERT_TRUE(vm->currentCard());
    EXPECT_EQ(vm->currentCard()->previewText(), QStringLiteral("hard one"));
}

TEST_F(QuizReviewLoopTest, RefreshReadsTheDueListOnlyOutsideAReview)
{
    insert(cardRecord(itemId, now.addSecs(-10), QStringLiteral("one")));
    auto vm = model();
    insert(cardRecord(itemId, now.addSecs(-5), QStringLiteral("two"))); // written elsewhere
    // Starting a review does not read the database again either, so the list still holds the one
    // card from construction.
    vm->startReview();
    vm->refresh();
    EXPECT_EQ(vm->dueCards().size(), 1) << "a running review keeps its list";
    vm->endReview();
    vm->refresh();
    EXPECT_EQ(vm->dueCards().size(), 2);
}

// The expected number is the smaller of newDue and what the limit leaves after today's reviews,
// never below zero: limit 5 with 3 reviewed leaves 2 of 5, and limit 2 with 4 reviewed leaves 0.
struct DailyLimitCase
{
    const char *name;
    std::optional<qint64> limit; // stored; none: the default 20
    qint64 reviewedToday;        // new cards reviewed since midnight
    qint64 newDue;
    qint64 expectedNew;
};

// The base is already a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second testing::Test.
class DailyNewLimit : public QuizCardsViewModelTest, public testing::WithParamInterface<DailyLimitCase>
{
};

TEST_P(DailyNewLimit, CapsTheNewCardsOfTheDueListNotTheOthers)
{
    const DailyLimitCase &c = GetParam();
    if (c.limit)
        storedSettings.insert(QuizSettings::dailyNewLimitKey, *c.limit);
    for (qint64 i = 0; i < c.reviewedToday; ++i) {
        // Due tomorrow, so these cards stay out of the due list themselves. What uses up the limit
        // is the log row with state "new" written next, which needs the id of the stored card.
        const QuizCardRecord done = insert(cardRecord(itemId, now.addDays(1), QStringLiteral("done %1").arg(i)));
        QuizReviewLogRecord log{CatalogDatabase::newIdText(), done.id, 3, QStringLiteral("new"), 0, 0,
                                CatalogDatabase::formatDate(now.addSecs(-60))};
        queue().write([&](db::Database &db) { db.insert(log); });
    }
    // A new card reviewed yesterday does not count against today.
    const QuizCardRecord old = insert(cardRecord(itemId, now.addDays(3), QStringLiteral("old")));
    QuizReviewLogRecord yesterday{CatalogDatabase::newIdText(), old.id, 3, QStringLiteral("new"), 0, 0,
                                  CatalogDatabase::formatDate(now.addDays(-2))};
    queue().write([&](db::Database &db) { db.insert(yesterday); });
    for (qint64 i = 0; i < c.newDue; ++i)
        insert(cardRecord(itemId, now.addSecs(-100 + i), QStringLiteral("new %1").arg(i)));
    // Due after every new card, yet it has to appear even when the limit cuts the new ones off.
    QuizCardRecord review = cardRecord(itemId, now.addSecs(-1), QStringLiteral("review"));
    review.state = QStringLiteral("review");
    review.stability = 5;
    review.difficulty = 5;
    review.lastReviewAt = CatalogDatabase::formatDate(now.addDays(-5));
    insert(review);

    auto vm = model();
    qint64 fresh = 0;
    bool reviewShown = false;
    for (const QuizCard &card : vm->dueCards()) {
        fresh += card.state == QuizCardState::newCard ? 1 : 0;
        reviewShown = reviewShown || card.previewText() == QStringLiteral("review");
    }
    EXPECT_EQ(fresh, c.expectedNew);
    EXPECT_TRUE(reviewShown) << "cards under review are never held back";
    // When the day's limit is spent, no new card is left to stand at the front.
    if (c.expectedNew > 0)
        EXPECT_EQ(vm->dueCards().front().previewText(), QStringLiteral("new 0")) << "the earliest new cards come first";
}

// A stored limit of 0 does not mean "no new cards": it acts like no setting, so 20 of the 25 are
// shown.
INSTANTIATE_TEST_SUITE_P(QuizCards, DailyNewLimit,
                         testing::Values(DailyLimitCase{"DefaultTwentyOfThirty", std::nullopt, 0, 30, 20},
                                         DailyLimitCase{"ThreeOfFive", 3, 0, 5, 3},
                                         DailyLimitCase{"WhatIsLeftOfTheDay", 5, 3, 5, 2},
                                         DailyLimitCase{"SpentForToday", 2, 4, 5, 0},
                                         DailyLimitCase{"ZeroIsTheDefault", 0, 0, 25, 20}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(QuizReviewLoopTest, RegenerateKeepsTheCardWhenTheChatIsBusy)
{
    insert(cardRecord(itemId, now.addSecs(-2), QStringLiteral("first")));
    insert(cardRecord(itemId, now.addSecs(-1), QStringLiteral("second")));
    auto vm = model();
    bool busy = true;
    QStringList sent;
    // Captures by reference, so changing busy further down changes the answer of the handler
    // already installed.
    vm->onRegenerateRequest = [&](const QString &text) {
        if (busy)
            return false;
        sent << text;
        return true;
    };
    vm->startReview();
    // The chat declines, so the call returns false, keeps the card and its place, and sets a
    // message.
    EXPECT_FALSE(vm->requestRegeneration(*vm->currentCard()));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM quiz_cards")), 2) << "nothing deleted";
    EXPECT_EQ(vm->currentCard()->previewText(), QStringLiteral("first"));
    EXPECT_TRUE(vm->errorMessage().has_value());
    busy = false;
    EXPECT_TRUE(vm->requestRegeneration(*vm->currentCard()));
    EXPECT_EQ(sent.size(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM quiz_cards")), 1);
    // The chat's new card reaches the review in progress.
    ASSERT_TRUE(vm->saveCard(FlashcardContent{QStringLiteral("clearer first"), QStringLiteral("A")}));
    // The replacement joins at the end of the due list, so "second" stays current and the new card
    // comes after it.
    EXPECT_EQ(vm->currentCard()->previewText(), QStringLiteral("second"));
    vm->recordReview(ReviewRating::good);
    ASSERT_TRUE(vm->currentCard());
    EXPECT_EQ(vm->currentCard()->previewText(), QStringLiteral("clearer first"));
}

} // namespace
