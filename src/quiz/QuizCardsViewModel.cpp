/*
 * Keeps two lists in memory, all cards and the due ones, and walks a review through the due list
 * by index. load() fills both from the catalogue and arms a single-shot timer, which leads back to
 * load() when the next card falls due. Changes go to the database first and reach the lists only
 * if that succeeded, so a failed write leaves the lists as they were. The lists and the session
 * state change through setters that compare first and signal only a real change. While a review
 * runs, refresh() holds back, because a reload would shift the cards under the index; endReview()
 * catches up.
 */
#include "quiz/QuizCardsViewModel.h"

#include "library/catalog/CatalogDatabase.h"
#include "library/catalog/CatalogRecords.h"
#include "library/support/LogCategory.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseError.h"

#include <QUtf8StringView>

#include <QTime>

#include <algorithm>

namespace vesk {

namespace {

// The error's description for the log: domain, code and message where it has them.
QString describe(const std::exception &error)
{
    // QuizCardServiceError is itself a VeskError, so it has to be tested before the general case,
    // or the log line would lose its domain and code.
    if (const auto *e = dynamic_cast<const QuizCardServiceError *>(&error))
        return e->description();
    if (const auto *e = dynamic_cast<const db::DatabaseError *>(&error))
        return e->description();
    if (const auto *e = dynamic_cast<const VeskError *>(&error))
        return e->userMessage();
    return QString::fromUtf8(error.what());
}

// The text shown to the user.
QString localizedDescription(const std::exception &error)
{
    if (const auto *e = dynamic_cast<const VeskError *>(&error))
        return e->userMessage();
    return QString::fromUtf8(error.what());
}

} // namespace

QuizCardsViewModel::QuizCardsViewModel(std::optional<QuizCardService> cardService,
                                       std::optional<QString> storageKey, QObject *parent)
    : QObject(parent), m_cardService(std::move(cardService)), m_storageKey(std::move(storageKey)),
      m_dueTimer(new QTimer(this))
{
    m_dueTimer->setSingleShot(true);
    connect(m_dueTimer, &QTimer::timeout, this, &QuizCardsViewModel::dueTimeReached);
    // The item id must be known before load(), which empties the lists without one. Signals sent
    // from here reach no outside listener, since nobody can have connected yet; callers read the
    // getters after construction.
    resolveItemId();
    load();
}

// m_itemId stays empty in this form, which is why saveCard() refuses; load() goes by m_source
// instead.
QuizCardsViewModel::QuizCardsViewModel(QuizCardService cardService, CardSource source, QObject *parent)
    : QObject(parent), m_cardService(std::move(cardService)), m_source(std::move(source)), m_dueTimer(new QTimer(this))
{
    m_dueTimer->setSingleShot(true);
    connect(m_dueTimer, &QTimer::timeout, this, &QuizCardsViewModel::dueTimeReached);
    load();
}

QDateTime QuizCardsViewModel::now() const
{
    return m_cardService && m_cardService->options().clock ? m_cardService->options().clock()
                                                           : QDateTime::currentDateTimeUtc();
}

// Drops the new cards that exceed today's allowance and keeps every other card, in the same order.
// With a limit of 20 and 18 new cards already reviewed today, the first two new cards of the list
// stay and later ones go. Needs m_cardService to be set, and opens a read of its own, so it must
// not be called from inside another access.
QList<QuizCard> QuizCardsViewModel::withinNewAllowance(QList<QuizCard> due) const
{
    const qint64 limit = settings().dailyNewLimit;
    const QDateTime current = now();
    // The day is the reader's: from local midnight.
    const QDateTime midnight = QDateTime(current.toLocalTime().date(), QTime(0, 0)).toUTC();
    // The limit can be lowered below what was already reviewed: 10 less 15 would give -5, which
    // counts as 0.
    qint64 allowance = std::max<qint64>(0, limit - m_cardService->newCardsReviewedSince(midnight));
    // The counter is captured by reference, so the allowance is used up across the whole list.
    due.removeIf([&allowance](const QuizCard &card) {
        if (card.state != QuizCardState::newCard)
            return false;
        if (allowance > 0) {
            --allowance;
            return false;
        }
        return true;
    });
    return due;
}

void QuizCardsViewModel::armDueTimer()
{
    const QDateTime current = now();
    std::optional<QDateTime> next;
    for (const QuizCard &card : std::as_const(m_cards)) {
        // Cards already due are left out. Otherwise a new card held back by the daily allowance
        // would give a delay of zero, and each reload would arm the timer again at once.
        if (!card.isSuspended && card.dueAt > current && (!next || card.dueAt < *next))
            next = card.dueAt;
    }
    m_nextDueAt = next;
    if (!next) {
        m_dueTimer->stop();
        return;
    }
    // A far due time is looked at again within a day (the timer's range is
    // an int of milliseconds); the first look after it reads the lists.
    const qint64 ms = std::clamp<qint64>(current.msecsTo(*next) + 50, 0, 24ll * 3600 * 1000);
    // The extra 50 ms put the wake-up just after the due moment. A card due in three days gives
    // 259,200,050 ms, cut to 86,400,000, which fits an int.
    m_dueTimer->start(int(ms));
}

bool QuizCardsViewModel::isDueTimerActive() const
{
    return m_dueTimer->isActive();
}

void QuizCardsViewModel::dueTimeReached()
{
    // The timer may wake before the due time, after the one-day cut for instance; then it is only
    // armed again. If a review is running, refresh() does nothing and the timer stays off until
    // endReview() loads.
    if (m_nextDueAt && now() >= *m_nextDueAt)
        refresh();
    else
        armDueTimer();
}

void QuizCardsViewModel::refresh()
{
    if (!m_isReviewing)
        load();
}

// Asked for anew on each call, so a changed limit or leech threshold counts from the next use.
QuizSettings QuizCardsViewModel::settings() const
{
    if (m_cardService && m_cardService->options().settings)
        return m_cardService->options().settings();
    return QuizSettings::current();
}

// The log line is written each time, but a message equal to the one already held sends no signal.
void QuizCardsViewModel::report(const QString &prefix, const std::exception &error, bool setMessage)
{
    logError(LogCategory::store, prefix + describe(error));
    if (!setMessage)
        return;
    const QString message = localizedDescription(error);
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    Q_EMIT errorMessageChanged();
}

void QuizCardsViewModel::setCards(QList<QuizCard> cards)
{
    if (cards == m_cards)
        return;
    m_cards = std::move(cards);
    Q_EMIT cardsChanged();
}

void QuizCardsViewModel::setDueCards(QList<QuizCard> cards)
{
    if (cards == m_dueCards)
        return;
    m_dueCards = std::move(cards);
    Q_EMIT dueCardsChanged();
}

void QuizCardsViewModel::setDueCount(qint64 count)
{
    if (count == m_dueCount)
        return;
    m_dueCount = count;
    Q_EMIT dueCountChanged();
}

void QuizCardsViewModel::setReviewing(bool reviewing)
{
    if (reviewing == m_isReviewing)
        return;
    m_isReviewing = reviewing;
    Q_EMIT isReviewingChanged();
}

// Takes any index without a range check. An index equal to the list size is a normal state, the
// review waiting past its last card, and currentCard() then returns nothing.
void QuizCardsViewModel::setCurrentReviewIndex(qint64 index)
{
    if (index == m_currentReviewIndex)
        return;
    m_currentReviewIndex = index;
    Q_EMIT currentReviewIndexChanged();
}

void QuizCardsViewModel::setLeechDetectedCard(std::optional<QuizCard> card)
{
    if (card == m_leechDetectedCard)
        return;
    m_leechDetectedCard = std::move(card);
    Q_EMIT leechDetectedCardChanged();
}

void QuizCardsViewModel::setItemId(std::optional<QString> id)
{
    if (id == m_itemId)
        return;
    m_itemId = std::move(id);
    Q_EMIT itemIdChanged();
}

std::optional<QuizCard> QuizCardsViewModel::currentCard() const
{
    if (!m_isReviewing || m_currentReviewIndex < 0 || m_currentReviewIndex >= m_dueCards.size())
        return std::nullopt;
    return m_dueCards.at(m_currentReviewIndex);
}

QList<QPair<QuizType, QList<QuizCard>>> QuizCardsViewModel::groupedCards() const
{
    QList<QPair<QuizType, QList<QuizCard>>> groups;
    for (QuizType type : allQuizTypes) {
        QList<QuizCard> ofType;
        // One pass per type, so the cards inside a group keep their order from m_cards.
        for (const QuizCard &card : m_cards) {
            if (card.type == type)
                ofType.append(card);
        }
        if (!ofType.isEmpty())
            groups.append({type, ofType});
    }
    return groups;
}

void QuizCardsViewModel::resolveItemId()
{
    if (!m_storageKey || !m_cardService)
        return;
    try {
        const auto id = m_cardService->database().dbQueue().read([&](db::Database &db) {
            return db.fetchScalar(QStringLiteral("SELECT id FROM items WHERE storage_key = ? LIMIT 1"),
                                  {*m_storageKey});
        });
        setItemId(id ? std::optional<QString>(id->toString()) : std::nullopt);
    } catch (const std::exception &) {
        // A failed lookup is treated like an unknown storage key and is not reported; load() then
        // shows empty lists.
        setItemId(std::nullopt);
    }
}

void QuizCardsViewModel::load()
{
    // With no item and no source, or no service, the lists are emptied rather than left, and
    // arming the timer with no cards stops it.
    if ((!m_itemId && !m_source) || !m_cardService) {
        setCards({});
        setDueCards({});
        setDueCount(0);
        armDueTimer();
        return;
    }
    try {
        if (m_source) {
            // The source runs inside this read and returns its cards by value. The allowance is
            // worked out after the read has ended, because it opens an access of its own.
            QList<QuizCard> cards = m_cardService->database().dbQueue().read(
                [&](db::Database &db) { return m_source(db); });
            const QDateTime current = now();
            QList<QuizCard> due;
            for (const QuizCard &card : std::as_const(cards))
                if (!card.isSuspended && card.dueAt <= current)
                    due.append(card);
            // Stable, so cards due at the same moment keep the order in which the source gave
            // them.
            std::stable_sort(due.begin(), due.end(), [](const QuizCard &a, const QuizCard &b) { return a.dueAt < b.dueAt; });
            setCards(std::move(cards));
            // The allowance comes before the cut to dueListLimit, so new cards that are held back
            // take up none of the 50 places.
            setDueCards(withinNewAllowance(std::move(due)).mid(0, dueListLimit));
        } else {
            setCards(m_cardService->database().dbQueue().read(
                [&](db::Database &db) { return m_cardService->fetchCards(db, *m_itemId); }));
            setDueCards(withinNewAllowance(m_cardService->fetchDueCards(*m_itemId, dueListLimit)));
        }
        // Counts the list after the allowance and the limit, so it can be lower than the number of
        // cards whose due time has passed.
        setDueCount(m_dueCards.size());
    } catch (const std::exception &e) {
        report(QStringLiteral("Failed to load quiz cards: "), e, true);
    }
    // Also reached after a failed read; the timer is then set from whatever cards are still held.
    armDueTimer();
}

bool QuizCardsViewModel::saveCard(const QuizContent &content, const std::optional<QString> &conversationId,
                                  const std::optional<QString> &groupId)
{
    if (!m_itemId || !m_cardService)
        return false;
    // The id is made before anything is stored because the image copy goes into a folder named
    // after it, and the record must already point at that copy.
    const QUuid id = QUuid::createUuid();
    const QString now = CatalogDatabase::formatDate(m_cardService->options().clock());
    try {
        const QuizContent stored = m_cardService->persistOcclusionImage(content, id);
        const QByteArray json = stored.toJson();

        std::optional<QString> collectionId;
        // A read with its own handler: failing to find a collection must not stop the card from
        // being saved.
        try {
            collectionId = m_cardService->database().dbQueue().read(
                [&](db::Database &db) { return m_cardService->firstCollectionId(db, *m_itemId); });
        } catch (const std::exception &) {
            collectionId = std::nullopt; // the card simply belongs to no collection
        }

        QuizCardRecord record;
        record.id = CatalogDatabase::uuidText(id);
        record.itemId = *m_itemId;
        record.collectionId = collectionId;
        record.conversationId = conversationId;
        record.groupId = groupId;
        record.type = toRawValue(stored.type());
        record.contentJson = QUtf8StringView(json).isValidUtf8() ? QString::fromUtf8(json) : QStringLiteral("{}");
        record.state = toRawValue(QuizCardState::newCard);
        // All three dates take the same text, so the card is due from the moment it is created.
        record.dueAt = now;
        record.createdAt = now;
        record.updatedAt = now;
        m_cardService->database().dbQueue().write(
            [&](db::Database &db) { m_cardService->insertCard(db, record); });

        // Built from the record just written, so the lists can be extended without reading the
        // catalogue again.
        const QuizCard card = QuizCard::fromRecord(record, m_cardService->options().clock);
        QList<QuizCard> cards = m_cards;
        cards.append(card);
        setCards(std::move(cards));
        QList<QuizCard> due = m_dueCards;
        due.append(card);
        // Appended without going through the daily allowance, which applies again at the next
        // load(). If a review waits past its end, say at index 3 of 3 cards, the list now has 4
        // and currentCard() names the new one.
        setDueCards(std::move(due));
        setDueCount(m_dueCount + 1);
        return true;
    } catch (const std::exception &e) {
        report(QStringLiteral("Failed to save quiz card: "), e, true);
        return false;
    }
}

void QuizCardsViewModel::startReview()
{
    if (m_dueCards.isEmpty())
        return;
    // The index is set first, so listeners to isReviewingChanged already find the first card.
    setCurrentReviewIndex(0);
    setReviewing(true);
}

// Rates the current card. The service stores the rating before the lists or the index change, so
// after an error the same card is still current and can be rated again.
void QuizCardsViewModel::recordReview(ReviewRating rating)
{
    const std::optional<QuizCard> current = currentCard();
    if (!m_cardService || !current)
        return;
    QuizCard reviewed;
    try {
        reviewed = m_cardService->recordReview(*current, rating);
    } catch (const std::exception &e) {
        report(QStringLiteral("Failed to record review: "), e, true);
        return;
    }

    QList<QuizCard> cards = m_cards;
    const auto it = std::find_if(cards.begin(), cards.end(), [&](const QuizCard &c) { return c.id == reviewed.id; });
    if (it != cards.end())
        *it = reviewed;
    setCards(std::move(cards));

    // The lapses are those stored by this review. Returning here leaves the index on the leech;
    // nextCard() or requestRegeneration() moves the review on.
    if (rating == ReviewRating::again && QuizCardService::isLeech(reviewed.lapses, settings())) {
        // The review waits here for the user's decision.
        setLeechDetectedCard(reviewed);
        return;
    }
    if (rating == ReviewRating::again) {
        QList<QuizCard> due = m_dueCards;
        // Appended before the index moves, so the end test below sees the longer list. With one
        // card at index 0 rated again, the size becomes 2, the index 1, and the review goes on.
        due.append(reviewed);
        setDueCards(std::move(due));
    }
    setCurrentReviewIndex(m_currentReviewIndex + 1);
    if (m_currentReviewIndex >= m_dueCards.size())
        endReview();
}

void QuizCardsViewModel::nextCard()
{
    // Clears the leech, if there is one, without putting the card back at the end of the list,
    // unlike an ordinary "again".
    setLeechDetectedCard(std::nullopt);
    setCurrentReviewIndex(m_currentReviewIndex + 1);
    if (m_currentReviewIndex >= m_dueCards.size())
        endReview();
}

bool QuizCardsViewModel::requestRegeneration(const QuizCard &card)
{
    const QString conceptText = card.sourceText ? *card.sourceText : card.previewText();
    const QString request = QStringLiteral("Regenerate a quiz card for this concept: ") + conceptText
        + QStringLiteral(". Make it clearer and easier to remember.");
    // The card goes only once its replacement has been asked for.
    if (!onRegenerateRequest || !onRegenerateRequest(request)) {
        const QString message = tr("The chat could not take the request now; the card is kept.");
        if (m_errorMessage != message) {
            m_errorMessage = message;
            Q_EMIT errorMessageChanged();
        }
        return false;
    }
    // `card` may refer to an element of the lists or to the leech card, which this line and the
    // next replace, so it must not be read after this point.
    deleteCard(card.id);
    setLeechDetectedCard(std::nullopt);
    // The deleted card has left the list, so the same index names the next
    // one. Past the last card the review stays open (its screen shows it
    // complete) so that the card the chat makes, once saved, joins it.
    setCurrentReviewIndex(std::min<qint64>(m_currentReviewIndex, m_dueCards.size()));
    return true;
}

void QuizCardsViewModel::endReview()
{
    // Reviewing ends before the index goes back to 0. The other way round, currentCard() would
    // briefly name the first card again.
    setReviewing(false);
    setCurrentReviewIndex(0);
    load();
}

// By value: callers pass the id of a card in the lists this replaces.
void QuizCardsViewModel::deleteCard(QUuid cardId)
{
    if (!m_cardService)
        return;
    try {
        m_cardService->database().dbQueue().write(
            [&](db::Database &db) { m_cardService->deleteCard(db, cardId); });
    } catch (const std::exception &e) {
        report(QStringLiteral("Failed to delete quiz card: "), e, true);
        return;
    }
    auto without = [&cardId](QList<QuizCard> list) {
        // Removes every entry with this id, since a card rated again can stand in the due list
        // twice.
        list.removeIf([&cardId](const QuizCard &c) { return c.id == cardId; });
        return list;
    };
    setCards(without(m_cards));
    setDueCards(without(m_dueCards));
    setDueCount(m_dueCards.size());
}

void QuizCardsViewModel::suspendCard(const QuizCard &card)
{
    if (!m_cardService)
        return;
    // Copied: `card` may be an element of the lists replaced below.
    const QUuid id = card.id;
    // The new state comes from the card as passed in, so an outdated copy would repeat the stored
    // state instead of flipping it.
    const bool suspended = !card.isSuspended;
    try {
        m_cardService->setSuspended(id, suspended);
    } catch (const std::exception &e) {
        report(QStringLiteral("Failed to suspend card: "), e, false);
        return;
    }
    // Works on a copy of the list, so the setters can still compare old with new and signal the
    // change.
    auto flipped = [id, suspended](QList<QuizCard> list) {
        for (QuizCard &c : list)
            if (c.id == id)
                c.isSuspended = suspended;
        return list;
    };
    setCards(flipped(m_cards));
    // During a review the due list stays as it is, so the position still
    // names the card that followed; both lists reload when the review ends.
    if (m_isReviewing) {
        setDueCards(flipped(m_dueCards));
        // The leech card is a separate copy, so its flag has to be changed as well.
        if (m_leechDetectedCard && m_leechDetectedCard->id == id) {
            QuizCard leech = *m_leechDetectedCard;
            leech.isSuspended = suspended;
            setLeechDetectedCard(leech);
        }
        return;
    }
    // Outside a review a reload is needed, because suspending or unsuspending changes which cards
    // are active and due.
    load();
}

} // namespace vesk
