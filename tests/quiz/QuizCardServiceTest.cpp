/*
 * Runs the quiz card service against a real catalogue database and checks both what it returns and
 * what the tables hold afterwards. Tests insert raw records dated relative to the fixture's now,
 * call the service, then read rows and counts back with separate queries. The service's clock
 * follows the same now, so moving it changes the time of later calls. Two tables of cases cover
 * the leech rule and the mapping from rows to cards, and the last group works on image files below
 * the fixture's home folder. Settings and rows have to be in place before the review that depends
 * on them.
 */
#include "QuizCatalogFixture.h"

#include "platform/db/DatabaseError.h"
#include "platform/db/FaultInjector.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace vesk;
using vesk::test::QuizCatalogFixture;

namespace {

// Reduces cards to their front texts, so that one comparison checks both which cards came back and
// in what order. It dereferences the flashcard content without a check and therefore suits
// flashcards only.
QStringList fronts(const QList<QuizCard> &cards)
{
    QStringList out;
    for (const QuizCard &c : cards)
        out << c.content.as<FlashcardContent>()->front;
    return out;
}

class QuizCardServiceTest : public QuizCatalogFixture
{
};

// ---- fetches ---------------------------------------------------------------

TEST_F(QuizCardServiceTest, AnItemWithoutCardsGivesEmptyLists)
{
    const QString item = addItem(QStringLiteral("EMPTY001"));
    const QString collection = addCollection(QStringLiteral("C"));
    const QuizCardService s = service();
    queue().read([&](db::Database &db) {
        EXPECT_TRUE(s.fetchCards(db, item).isEmpty());
        EXPECT_TRUE(s.fetchCollectionCards(db, collection).isEmpty());
        // An empty list of ids must mean no cards, not a query without a filter.
        EXPECT_TRUE(s.fetchCardsForItems(db, {}).isEmpty());
        EXPECT_TRUE(s.fetchCardsForItems(db, {item}).isEmpty());
    });
    // fetchDueCards takes no database argument, so it is called outside the read block, unlike the
    // fetches above.
    EXPECT_TRUE(s.fetchDueCards(item, 50).isEmpty());
}

TEST_F(QuizCardServiceTest, TheDueListEndsAtNowToTheMillisecond)
{
    const QString item = addItem(QStringLiteral("DUE00001"));
    // The cards go in from latest to earliest due time, so a query that forgot to sort would
    // return them the wrong way round. Their due times lie 1 ms after now, at now, 1 ms before and
    // 3 days before.
    insert(cardRecord(item, now.addMSecs(1), QStringLiteral("later")));
    insert(cardRecord(item, now, QStringLiteral("now")));
    insert(cardRecord(item, now.addMSecs(-1), QStringLiteral("before")));
    insert(cardRecord(item, now.addDays(-3), QStringLiteral("old")));
    const QuizCardService s = service();
    EXPECT_EQ(fronts(s.fetchDueCards(item, 50)),
              (QStringList{QStringLiteral("old"), QStringLiteral("before"), QStringLiteral("now")}));
    // The limit applies after sorting: with room for two, the most overdue cards stay and the one
    // due at this very moment drops out.
    EXPECT_EQ(fronts(s.fetchDueCards(item, 2)), (QStringList{QStringLiteral("old"), QStringLiteral("before")}));
    // The full list keeps due order, later cards included.
    queue().read([&](db::Database &db) { EXPECT_EQ(s.fetchCards(db, item).size(), 4); });
}

TEST_F(QuizCardServiceTest, SuspendedAndPendingCardsStayOutOfEveryList)
{
    // The three cards share item, collection and due time and differ in their flags, so a missing
    // card can be explained by its flag alone.
    const QString item = addItem(QStringLiteral("FLAGS001"));
    const QString collection = addCollection(QStringLiteral("C"));
    QuizCardRecord suspended = cardRecord(item, now.addDays(-1), QStringLiteral("suspended"));
    suspended.isSuspended = true;
    suspended.collectionId = collection;
    QuizCardRecord pending = cardRecord(item, now.addDays(-1), QStringLiteral("pending"));
    pending.isPending = true;
    pending.collectionId = collection;
    QuizCardRecord active = cardRecord(item, now.addDays(-1), QStringLiteral("active"));
    active.collectionId = collection;
    insert(suspended);
    insert(pending);
    insert(active);
    const QuizCardService s = service();
    const QStringList onlyActive{QStringLiteral("active")};
    EXPECT_EQ(fronts(s.fetchDueCards(item, 50)), onlyActive);
    queue().read([&](db::Database &db) {
        EXPECT_EQ(fronts(s.fetchCards(db, item)), onlyActive);
        EXPECT_EQ(fronts(s.fetchCollectionCards(db, collection)), onlyActive);
        EXPECT_EQ(fronts(s.fetchCardsForItems(db, {item})), onlyActive);
        // By id, whatever the flags.
        EXPECT_TRUE(s.fetchCard(db, QUuid(suspended.id)).isSuspended);
        // An unknown id raises the service's own error, in contrast to the list fetches, which
        // return an empty list when nothing matches.
        EXPECT_THROW((void)s.fetchCard(db, QUuid::createUuid()), QuizCardServiceError);
    });
}

TEST_F(QuizCardServiceTest, CardsOfSeveralItemsComeInDueOrder)
{
    const QString a = addItem(QStringLiteral("ITEMA001"));
    const QString b = addItem(QStringLiteral("ITEMB001"));
    const QString c = addItem(QStringLiteral("ITEMC001"));
    insert(cardRecord(a, now.addDays(2), QStringLiteral("a2")));
    insert(cardRecord(b, now.addDays(1), QStringLiteral("b1")));
    insert(cardRecord(c, now, QStringLiteral("c0")));
    insert(cardRecord(a, now.addDays(-1), QStringLiteral("a-1")));
    const QuizCardService s = service();
    queue().read([&](db::Database &db) {
        // The third id holds SQL text. Bound as a value it matches no item; pasted into the
        // statement it would change the query. Card c0 must be absent because its item was not
        // asked for, and b1 falls between the two cards of item a, which shows that the order is
        // by due time and not by item.
        EXPECT_EQ(fronts(s.fetchCardsForItems(db, {a, b, QStringLiteral("') OR 1=1 --")})),
                  (QStringList{QStringLiteral("a-1"), QStringLiteral("b1"), QStringLiteral("a2")}));
    });
}

TEST_F(QuizCardServiceTest, ANewCardBelongsToTheCollectionTheItemJoinedFirst)
{
    const QString item = addItem(QStringLiteral("COLL0001"));
    // The collection joined last is created first, so picking by creation order would give the
    // wrong answer. What counts is the date of joining: two days ago comes before now.
    const QString later = addCollection(QStringLiteral("Later"));
    const QString first = addCollection(QStringLiteral("First"));
    addToCollection(item, later, now);
    addToCollection(item, first, now.addDays(-2));
    const QString lonely = addItem(QStringLiteral("NOCOLL01"));
    const QuizCardService s = service();
    queue().read([&](db::Database &db) {
        EXPECT_EQ(s.firstCollectionId(db, item), first);
        // An item in no collection gives an empty optional, so a new card can be stored without a
        // collection.
        EXPECT_EQ(s.firstCollectionId(db, lonely), std::nullopt);
    });
}

// Both inserts are refused by the database: the first repeats a primary id, the second names an
// item that does not exist. The error leaves the write block unchanged in type, and the count
// shows that just the original card remains.
TEST_F(QuizCardServiceTest, InsertRefusesADuplicateIdOrAMissingItem)
{
    const QString item = addItem(QStringLiteral("INSERT01"));
    const QuizCardRecord r = insert(cardRecord(item, now));
    const QuizCardService s = service();
    EXPECT_THROW(queue().write([&](db::Database &db) { s.insertCard(db, r); }), db::DatabaseError);
    QuizCardRecord orphan = cardRecord(QStringLiteral("NO-SUCH-ITEM"), now);
    EXPECT_THROW(queue().write([&](db::Database &db) { s.insertCard(db, orphan); }), db::DatabaseError);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM quiz_cards")), 1);
}

TEST_F(QuizCardServiceTest, DeletingACardOrItsItemTakesItsLogAlong)
{
    const QString item = addItem(QStringLiteral("DELETE01"));
    // Two cards with one review each make it visible that deleting the first card removes its own
    // log row and leaves the other's.
    const QuizCardRecord first = insert(cardRecord(item, now));
    const QuizCardRecord second = insert(cardRecord(item, now));
    const QuizCardService s = service();
    (void)s.recordReview(QuizCard::fromRecord(first), ReviewRating::good);
    (void)s.recordReview(QuizCard::fromRecord(second), ReviewRating::good);
    queue().write([&](db::Database &db) { s.deleteCard(db, QUuid(first.id)); });
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM quiz_review_log WHERE card_id = ?"), {first.id}), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM quiz_review_log")), 1);
    // Deleting an id that matches nothing is no error.
    queue().write([&](db::Database &db) { s.deleteCard(db, QUuid::createUuid()); });
    // The item is deleted with plain SQL and not through the service, so the removal of its cards
    // and their log rows has to come from the database schema.
    queue().write([&](db::Database &db) { db.execute(QStringLiteral("DELETE FROM items WHERE id = ?"), {item}); });
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM quiz_cards")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM quiz_review_log")), 0);
}

// ---- reviews -----------------------------------------------------------------

TEST_F(QuizCardServiceTest, AReviewUpdatesTheCardAndAppendsOneLogRow)
{
    const QString item = addItem(QStringLiteral("REVIEW01"));
    const QuizCardRecord r = insert(cardRecord(item, now.addDays(-1)));
    const QuizCard before = QuizCard::fromRecord(r);
    // Easy takes a new card straight to the review state with an interval of whole days. That is
    // what allows the due time below to be computed from scheduledDays; a learning step of minutes
    // would not fit that sum.
    const QuizCard after = service().recordReview(before, ReviewRating::easy);

    EXPECT_EQ(after.id, before.id);
    EXPECT_EQ(after.state, QuizCardState::review);
    EXPECT_EQ(after.reps, 1);
    EXPECT_EQ(after.lastReviewAt, now);
    EXPECT_EQ(after.updatedAt, now);
    EXPECT_EQ(after.dueAt, now.addDays(after.scheduledDays));
    EXPECT_NE(after, before);
    // The returned card must equal the one read back from the row, so a caller can go on using it
    // without fetching again.
    EXPECT_EQ(after, QuizCard::fromRecord(*row(r.id)));

    const auto logs = queue().read([&](db::Database &db) {
        return db.fetchAll<QuizReviewLogRecord>(QStringLiteral("SELECT * FROM quiz_review_log"));
    });
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].cardId, r.id);
    // Ratings are logged as numbers, with easy as 4.
    EXPECT_EQ(logs[0].rating, 4);
    EXPECT_EQ(logs[0].state, QStringLiteral("new")); // the state before the review
    EXPECT_EQ(logs[0].scheduledDays, after.scheduledDays);
    EXPECT_EQ(logs[0].reviewedAt, CatalogDatabase::formatDate(now));
    // Parsing the id and writing it again must give the same text, which holds only for an
    // upper-case UUID without braces.
    EXPECT_EQ(QUuid(logs[0].id).toString(QUuid::WithoutBraces).toUpper(), logs[0].id);
}

TEST_F(QuizCardServiceTest, AReviewOfAVanishedCardWritesNothing)
{
    const QString item = addItem(QStringLiteral("VANISH01"));
    const QuizCardRecord r = insert(cardRecord(item, now));
    const QuizCard card = QuizCard::fromRecord(r);
    // The card object in memory outlives its row. A review of it has to fail as a whole, since a
    // log row on its own would refer to a card that is gone.
    queue().write([&](db::Database &db) { db.execute(QStringLiteral("DELETE FROM quiz_cards")); });
    EXPECT_THROW((void)service().recordReview(card, ReviewRating::good), db::DatabaseError);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM quiz_review_log")), 0);
}

TEST_F(QuizCardServiceTest, ARefusedSchedulingWritesNothing)
{
    const QString item = addItem(QStringLiteral("REFUSE01"));
    const QuizCardRecord r = insert(cardRecord(item, now));
    QuizCardService::Options o = options();
    // The remaining options stay those of the fixture, so the invalid time is the one reason for
    // the scheduler to refuse.
    o.clock = [] { return QDateTime(); }; // no valid review time
    // A try block is used in place of EXPECT_THROW because the error's code and both of its texts
    // are compared.
    try {
        (void)QuizCardService(*catalog, o).recordReview(QuizCard::fromRecord(r), ReviewRating::good);
        FAIL() << "no error";
    } catch (const QuizCardServiceError &e) {
        EXPECT_EQ(e.code(), QuizCardServiceError::Code::schedulingFailed);
        EXPECT_EQ(e.userMessage(), QStringLiteral("FSRS scheduling failed"));
        EXPECT_EQ(e.description(), QStringLiteral("Error Domain=QuizCardService Code=500 \"FSRS scheduling failed\""));
    }
    // The whole record is compared, so a changed counter or update time would show up as well as a
    // changed schedule.
    EXPECT_EQ(*row(r.id), r);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM quiz_review_log")), 0);
}

TEST_F(QuizCardServiceTest, ANegativeStabilityInTheRowStoresFiniteValues)
{
    const QString item = addItem(QStringLiteral("BROKEN01"));
    QuizCardRecord r = cardRecord(item, now);
    r.state = QStringLiteral("review");
    // Three values are out of range at once: a negative stability, a difficulty above 10 and a
    // last review 5 days in the future. The review must repair them and not carry them on into the
    // stored row.
    r.stability = -7;
    r.difficulty = 40;
    r.lastReviewAt = CatalogDatabase::formatDate(now.addDays(5)); // later than the review
    insert(r);
    const QuizCard after = service().recordReview(QuizCard::fromRecord(r), ReviewRating::hard);
    // The checks read the row again, because the aim is that the broken numbers are replaced in
    // the database and not just in the returned card.
    const QuizCardRecord stored = *row(r.id);
    EXPECT_TRUE(std::isfinite(stored.stability) && stored.stability > 0);
    EXPECT_TRUE(stored.difficulty >= 1 && stored.difficulty <= 10);
    // The last review lies after this one, so the elapsed time is held at 0 where a subtraction
    // would give -5.
    EXPECT_EQ(stored.elapsedDays, 0);
    EXPECT_GE(after.dueAt, now);
}

// Every statement of a review failing in turn: the card row and the log stay
// exactly as they were, the automatic suspension of a leech included.
TEST_F(QuizCardServiceTest, AReviewAndItsLeechSuspensionAreOneTransaction)
{
    const QString item = addItem(QStringLiteral("ATOMIC01"));
    QuizCardRecord r = cardRecord(item, now.addDays(-1));
    r.state = QStringLiteral("review");
    r.stability = 5;
    r.difficulty = 6;
    r.lapses = 5; // the next lapse makes it a leech
    r.reps = 9;
    r.lastReviewAt = CatalogDatabase::formatDate(now.addDays(-6));
    insert(r);
    // The same card object is used for every attempt. That is valid because each failed attempt
    // must leave the row as it was, so the object still matches it.
    const QuizCard card = QuizCard::fromRecord(r);
    const QuizCardService s = service();

    int failedSteps = 0;
    // Makes statement 1 fail, then statement 2, and so on, with a fresh review each time. The loop
    // has no fixed end: it stops once n is larger than the number of statements in a review, when
    // the fault does not fire and the review goes through.
    for (int n = 1;; ++n) {
        db::FaultInjector::failNthStatement(n, QStringLiteral("library.sqlite"));
        bool threw = false;
        try {
            (void)s.recordReview(card, ReviewRating::again);
        } catch (const std::exception &) {
            threw = true;
        }
        const bool fired = db::FaultInjector::fired();
        // Cleared before the checks below, because row() and count() run statements of their own
        // and a fault that has not fired yet could hit them.
        db::FaultInjector::clear();
        if (!fired) {
            // In this last pass nothing was made to fail, so the review has to succeed. It is the
            // single successful one, which is why exactly one log row is expected at the end.
            EXPECT_FALSE(threw);
            break;
        }
        ++failedSteps;
        EXPECT_TRUE(threw) << "step " << n;
        EXPECT_EQ(*row(r.id), r) << "step " << n;
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM quiz_review_log")), 0) << "step " << n;
    }
    // This lower limit also catches a fault injector that never fires; the loop would then end in
    // its first pass with no failure tested.
    EXPECT_GE(failedSteps, 4); // begin, update, log row, suspension (and commit)
    const QuizCardRecord stored = *row(r.id);
    EXPECT_TRUE(stored.isSuspended);
    EXPECT_EQ(stored.lapses, 6);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM quiz_review_log")), 1);
}

// One setting of the leech rule, the card's lapses before the review, and whether the review
// should suspend it. The two settings are QVariants so that a row can tell a value that is absent
// from a stored 0 or false.
struct LeechCase
{
    const char *name;
    QVariant threshold;     // invalid: not stored
    QVariant autoSuspend;   // invalid: not stored
    qint64 lapsesBefore;    // of a review card
    ReviewRating rating;
    bool suspended;
};

class QuizLeechTest : public QuizCatalogFixture, public testing::WithParamInterface<LeechCase>
{
};

TEST_P(QuizLeechTest, SuspendsALeechWhenAsked)
{
    const LeechCase &c = GetParam();
    // An invalid QVariant leaves the key out of the settings, so that the service has to use its
    // default.
    if (c.threshold.isValid())
        storedSettings.insert(QuizSettings::leechThresholdKey, c.threshold);
    if (c.autoSuspend.isValid())
        storedSettings.insert(QuizSettings::autoSuspendLeechKey, c.autoSuspend);
    const QString item = addItem(QStringLiteral("LEECH001"));
    QuizCardRecord r = cardRecord(item, now.addDays(-1));
    r.state = QStringLiteral("review");
    r.stability = 4;
    r.difficulty = 7;
    r.lapses = c.lapsesBefore;
    r.lastReviewAt = CatalogDatabase::formatDate(now.addDays(-5));
    insert(r);
    const QuizCard after = service().recordReview(QuizCard::fromRecord(r), c.rating);
    // The suspension must appear both in the returned card and in the stored row, because a caller
    // may go on with either.
    EXPECT_EQ(after.isSuspended, c.suspended);
    EXPECT_EQ(row(r.id)->isSuspended, c.suspended);
}

// The lapse of the current review counts: with the default threshold of 6, 5 earlier lapses plus
// Again make 6 and suspend, while 4 make 5 and do not. A threshold of 0 or below is replaced by 6;
// taken literally, 0 would suspend at the third lapse in the row that expects no suspension. Good
// and Hard add no lapse and never suspend, even for a card with 20 lapses.
const LeechCase leechCases[] = {
    {"DefaultSixReached", {}, {}, 5, ReviewRating::again, true},
    {"DefaultSixNotYet", {}, {}, 4, ReviewRating::again, false},
    {"ThresholdThree", 3, {}, 2, ReviewRating::again, true},
    {"ThresholdZeroMeansSix", 0, {}, 2, ReviewRating::again, false},
    {"ThresholdZeroMeansSixReached", 0, {}, 5, ReviewRating::again, true},
    {"NegativeThresholdMeansSix", -4, {}, 3, ReviewRating::again, false},
    {"GoodNeverMakesALeech", {}, {}, 20, ReviewRating::good, false},
    {"HardNeverMakesALeech", 3, {}, 20, ReviewRating::hard, false},
    {"AutoSuspendOff", {}, false, 5, ReviewRating::again, false},
    {"AutoSuspendOnExplicitly", {}, true, 5, ReviewRating::again, true},
};

INSTANTIATE_TEST_SUITE_P(Rules, QuizLeechTest, testing::ValuesIn(leechCases),
                         [](const testing::TestParamInfo<LeechCase> &info) { return info.param.name; });

TEST_F(QuizCardServiceTest, SuspendingAndUnsuspending)
{
    const QString item = addItem(QStringLiteral("SUSP0001"));
    const QuizCardRecord r = insert(cardRecord(item, now));
    const QuizCardService s = service();
    // Time moves on after the service was created, so the update time can match only if the
    // service asks the clock at each call.
    now = now.addSecs(60);
    s.setSuspended(QUuid(r.id), true);
    EXPECT_TRUE(row(r.id)->isSuspended);
    EXPECT_EQ(row(r.id)->updatedAt, CatalogDatabase::formatDate(now));
    EXPECT_TRUE(s.fetchDueCards(item, 50).isEmpty());
    s.setSuspended(QUuid(r.id), false);
    // The due time did not change while the card was suspended, so the card is due again at once.
    EXPECT_EQ(s.fetchDueCards(item, 50).size(), 1);
    s.setSuspended(QUuid::createUuid(), true); // no such card: nothing happens
}

// ---- row mapping -------------------------------------------------------------

struct RowCase
{
    const char *name;
    // Edits an otherwise ordinary record before it is inserted, so each case states just the
    // columns it spoils.
    std::function<void(QuizCardRecord &)> change;
    // Receives the time at which the row was read, because dates that cannot be parsed are
    // replaced by it.
    std::function<void(const QuizCard &, const QDateTime &now)> check;
};

class QuizRowMappingTest : public QuizCatalogFixture, public testing::WithParamInterface<RowCase>
{
};

TEST_P(QuizRowMappingTest, NeverFailsAndFallsBack)
{
    const QString item = addItem(QStringLiteral("ROWS0001"));
    QuizCardRecord r = cardRecord(item, now.addDays(-2));
    GetParam().change(r);
    insert(r);
    // An hour after now and two days after the stored due time, so a date that fell back to the
    // read time cannot be confused with a stored one.
    const QDateTime readAt = now.addSecs(3600);
    // The record is read back from the database before it is mapped, so the case also covers what
    // the columns do to the odd values.
    const QuizCard card = QuizCard::fromRecord(*row(r.id), [&] { return readAt; });
    GetParam().check(card, readAt);
}

// The content a card gets when its JSON cannot be used: a flashcard with a question mark on both
// sides.
const FlashcardContent questionMarks{QStringLiteral("?"), QStringLiteral("?")};

// A row that cannot be understood still has to give a card, so each column falls back on its own.
// Unusable content becomes the question marks while the type column keeps its value, even if the
// two then disagree. An unknown type becomes a flashcard and an unknown state a new card. Due and
// creation dates fall back to the time of reading, which makes the card due at once.
const RowCase rowCases[] = {
    {"EmptyJsonObject", [](QuizCardRecord &r) { r.contentJson = QStringLiteral("{}"); },
     [](const QuizCard &c, const QDateTime &) {
         EXPECT_EQ(c.content, QuizContent(questionMarks));
         EXPECT_EQ(c.type, QuizType::flashcard);
     }},
    {"NotJson", [](QuizCardRecord &r) { r.contentJson = QStringLiteral("<quiz>"); r.type = QStringLiteral("cloze"); },
     [](const QuizCard &c, const QDateTime &) {
         EXPECT_EQ(c.content, QuizContent(questionMarks));
         EXPECT_EQ(c.type, QuizType::cloze); // the type column is not reconciled
     }},
    {"CapitalisedType",
     [](QuizCardRecord &r) {
         // The type inside the JSON is matched with its case, so the capital letter alone makes
         // this otherwise complete content unusable.
         r.contentJson = QStringLiteral(R"({"type":"Choice","data":{"question":"q","choices":[],"correctIndex":0}})");
         r.type = QStringLiteral("choice");
     },
     [](const QuizCard &c, const QDateTime &) {
         EXPECT_EQ(c.content, QuizContent(questionMarks));
         EXPECT_EQ(c.type, QuizType::choice);
     }},
    {"UnknownTypeAndState", [](QuizCardRecord &r) { r.type = QStringLiteral("essay"); r.state = QStringLiteral("Review"); },
     [](const QuizCard &c, const QDateTime &) {
         EXPECT_EQ(c.type, QuizType::flashcard);
         // State names are also compared with their case: "Review" is not "review" and counts as
         // unknown.
         EXPECT_EQ(c.state, QuizCardState::newCard);
     }},
    {"DueWithoutFractionIsDueWhenRead", [](QuizCardRecord &r) { r.dueAt = QStringLiteral("2026-05-01T10:00:00Z"); },
     [](const QuizCard &c, const QDateTime &readAt) { EXPECT_EQ(c.dueAt, readAt); }},
    {"EmptyDates",
     [](QuizCardRecord &r) {
         r.dueAt = QString();
         r.lastReviewAt = QString();
         r.createdAt = QStringLiteral("yesterday");
     },
     [](const QuizCard &c, const QDateTime &readAt) {
         EXPECT_EQ(c.dueAt, readAt);
         // The last review has no fallback date. Using the read time here would claim a review
         // that never took place.
         EXPECT_EQ(c.lastReviewAt, std::nullopt);
         EXPECT_EQ(c.createdAt, readAt);
     }},
    {"ParsedDatesAndCopiedFields",
     [](QuizCardRecord &r) {
         r.lastReviewAt = QStringLiteral("2026-04-30T08:15:00.125Z");
         r.sourceText = QStringLiteral("src");
         r.conversationId = QStringLiteral("conv");
         r.reps = 3;
         r.state = QStringLiteral("relearning");
     },
     [](const QuizCard &c, const QDateTime &) {
         // The milliseconds must survive parsing, since due times are compared to the millisecond
         // elsewhere.
         EXPECT_EQ(c.lastReviewAt, QDateTime(QDate(2026, 4, 30), QTime(8, 15, 0, 125), Qt::UTC));
         EXPECT_EQ(c.sourceText, QStringLiteral("src"));
         EXPECT_EQ(c.conversationId, QStringLiteral("conv"));
         EXPECT_EQ(c.reps, 3);
         EXPECT_EQ(c.state, QuizCardState::relearning);
     }},
};

INSTANTIATE_TEST_SUITE_P(Rows, QuizRowMappingTest, testing::ValuesIn(rowCases),
                         [](const testing::TestParamInfo<RowCase> &info) { return info.param.name; });

// A row id that does not parse is replaced by a random one at each read, so two reads of the same
// row give cards that differ. A valid id is kept, and two reads then compare equal.
TEST_F(QuizCardServiceTest, AnIdThatIsNoUuidGetsAFreshOneEachRead)
{
    const QString item = addItem(QStringLiteral("IDS00001"));
    QuizCardRecord bad = cardRecord(item, now);
    bad.id = QStringLiteral("card-1");
    insert(bad);
    const QuizCardRecord good = insert(cardRecord(item, now));
    const QuizCardRecord badRow = *row(bad.id);
    EXPECT_NE(QuizCard::fromRecord(badRow).id, QuizCard::fromRecord(badRow).id);
    // With a fixed clock, a date taken from the time of reading is the same in both reads and
    // cannot make the two cards differ.
    const auto clock = [this] { return now; };
    EXPECT_EQ(QuizCard::fromRecord(*row(good.id), clock), QuizCard::fromRecord(*row(good.id), clock));
    EXPECT_EQ(QuizCard::fromRecord(*row(good.id)).id, QUuid(good.id));
}

// ---- occlusion images ----------------------------------------------------------

class QuizOcclusionImageTest : public QuizCardServiceTest
{
protected:
    // Creates the parent folder when needed and replaces an existing file of that name. The file
    // is closed when the function returns, so the bytes are on disk before the service opens the
    // path.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = home.path() + QStringLiteral("/src/") + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // The start of a PNG file followed by 64 zero bytes, 80 bytes in all. The explicit length of
    // 16 is needed because the literal contains zero bytes and would otherwise end after the first
    // 8. It is no complete picture, so the service must accept a file without decoding it.
    static QByteArray png() { return QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + QByteArray(64, '\0'); }
    // Builds occlusion content with one mask and one label, so that a test can see whether these
    // survive when the path is replaced.
    static QuizContent occlusion(const QString &path)
    {
        return OcclusionContent{path, {{{QStringLiteral("x"), 0.5}}}, {QStringLiteral("L")}};
    }
    // The image path after the service has handled the content. It must be given occlusion
    // content, as the pointer is not checked.
    QString stored(const QuizContent &c) { return c.as<OcclusionContent>()->imageURL; }
};

TEST_F(QuizOcclusionImageTest, CopiesAnImageIntoTheCardsFolder)
{
    const QString source = writeFile(QStringLiteral("diagram.png"), png());
    // Two cards use the same source picture. Each gets a copy in a folder named after its own id,
    // so equal file names do not collide and one card's copy does not depend on the other's.
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    const QuizCardService s = service();
    const QuizContent a = s.persistOcclusionImage(occlusion(source), first);
    const QuizContent b = s.persistOcclusionImage(occlusion(source), second);
    const QString expectedA = CatalogDatabase::deckAttachmentsDirectory() + QLatin1Char('/')
        + CatalogDatabase::uuidText(first) + QStringLiteral("/diagram.png");
    EXPECT_EQ(stored(a), expectedA);
    EXPECT_NE(stored(b), stored(a));
    QFile copy(stored(b));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), png());
    // Only the path may change; the masks have to come through as they were.
    EXPECT_EQ(a.as<OcclusionContent>()->masks, occlusion(source).as<OcclusionContent>()->masks);
    // An existing copy is used as it is.
    QFile(source).remove();
    // The new source is still accepted as a PNG but has different bytes, so the comparison at the
    // end can tell a kept copy from one that was written again.
    writeFile(QStringLiteral("diagram.png"), png() + "changed");
    const QuizContent again = s.persistOcclusionImage(occlusion(source), first);
    EXPECT_EQ(stored(again), expectedA);
    QFile kept(expectedA);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), png());
}

TEST_F(QuizOcclusionImageTest, LeavesPathsWithoutAFileAndOtherCardsAlone)
{
    const QuizCardService s = service();
    // An absolute path without a file, a web address, a relative path and an empty path all come
    // back unchanged and without an error, so such a card can still be saved.
    for (const QString &path : {QStringLiteral("/no/such/image.png"), QStringLiteral("https://example.org/a.png"),
                                QStringLiteral("relative.png"), QString()}) {
        EXPECT_EQ(s.persistOcclusionImage(occlusion(path), QUuid::createUuid()), occlusion(path));
    }
    // The front of a flashcard may look like a path, but it is text. Only occlusion content is
    // searched for an image.
    const QuizContent flash = FlashcardContent{QStringLiteral("/etc/passwd"), QString()};
    EXPECT_EQ(s.persistOcclusionImage(flash, QUuid::createUuid()), flash);
    // The deck folder must stay empty, so not even a folder for the card may be left behind.
    EXPECT_TRUE(QDir(CatalogDatabase::deckAttachmentsDirectory()).isEmpty());
}

TEST_F(QuizOcclusionImageTest, RefusesFilesThatAreNoReasonableImage)
{
    // The name says PNG but the content is plain text, so the decision has to come from the bytes
    // and not from the extension.
    const QString text = writeFile(QStringLiteral("secrets.png"), "api_key=abc\n");
    const QString big = writeFile(QStringLiteral("huge.png"), png());
    // Growing the file keeps its PNG start, so the size, one byte over the limit, is the only
    // thing wrong with it.
    QFile(big).resize(QuizCardService::maxOcclusionImageBytes + 1);
    const QString folder = home.path() + QStringLiteral("/src/folder.png");
    QDir().mkpath(folder);
    const QString link = home.path() + QStringLiteral("/src/link.png");
    // The link leads to the text file, so following it must not end in a copy either.
    QFile::link(text, link);
    const QuizCardService s = service();
    // A file that exists but is unsuitable raises an error, while a path without a file is passed
    // over. The path is printed on failure because the loop covers four different reasons.
    for (const QString &path : {text, big, folder, link}) {
        EXPECT_THROW((void)s.persistOcclusionImage(occlusion(path), QUuid::createUuid()), QuizImageError)
            << qPrintable(path);
    }
    EXPECT_TRUE(QDir(CatalogDatabase::deckAttachmentsDirectory()).isEmpty());
}

TEST_F(QuizOcclusionImageTest, AFolderThatCannotBeMadeFailsTheSave)
{
    const QString source = writeFile(QStringLiteral("a.png"), png());
    // A plain file where the deck folder should be.
    const QString blocker = home.path() + QStringLiteral("/blocked");
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // This form takes the deck folder as an argument, which lets the test point it at the plain
    // file. No card folder can be created below a file, and the error must reach the caller
    // instead of content with a path to a copy that does not exist.
    EXPECT_THROW((void)QuizCardService::persistOcclusionImage(occlusion(source), QUuid::createUuid(), blocker),
                 QuizImageError);
}

} // namespace
