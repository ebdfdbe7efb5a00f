#pragma once

// The quiz cards of one library item, and its review session.
//
// States of the session:
//   idle      isReviewing false                 -> startReview (due list not empty)
//   reviewing isReviewing true, no leech card   -> rating past the last card,
//                                                  nextCard past it, endReview: idle;
//                                                  again on a leech: leech
//   leech     isReviewing true, leech card set  -> nextCard: reviewing (or idle
//                                                  after the last); requestRegeneration:
//                                                  reviewing, past the last card it
//                                                  waits (no current card) for the
//                                                  replacement to be saved
// Every return to idle through endReview reloads the lists. The due list
// keeps each card as it was before its rating; `cards` gets the new state.
// A card rated again comes back at the end of the running review, as its
// learning step intends.
//
// Outside a review the due list follows the clock: one timer is set for the
// next due time of the cards, and refresh() (a tab or panel coming to the
// front) reads the lists again. New cards in the due list are capped by the
// day's allowance ("Daily New Cards" less the new cards reviewed since
// local midnight).
//
// Main thread only. Every operation is synchronous (it blocks on the
// catalogue's queue) and handles its own errors: it logs one line in the
// store category and, except for suspension, sets errorMessage. Without a
// service or an item every operation does nothing.

#include "quiz/QuizCard.h"
#include "quiz/QuizCardService.h"
#include "quiz/QuizScheduler.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

namespace vesk {

namespace db {
class Database;
}

class QuizCardsViewModel final : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 dueListLimit = 50;

    // Resolves the item from its storage key and loads its cards at once.
    // `parent` is the owning document model.
    QuizCardsViewModel(std::optional<QuizCardService> cardService, std::optional<QString> storageKey,
                       QObject *parent = nullptr);
    // The cards of many items (a collection's Study Now), read by `source`
    // inside the catalogue's read access; nothing can be saved to it.
    using CardSource = std::function<QList<QuizCard>(db::Database &)>;
    QuizCardsViewModel(QuizCardService cardService, CardSource source, QObject *parent = nullptr);

    [[nodiscard]] const QList<QuizCard> &cards() const { return m_cards; }
    [[nodiscard]] const QList<QuizCard> &dueCards() const { return m_dueCards; }
    [[nodiscard]] qint64 dueCount() const { return m_dueCount; }
    [[nodiscard]] bool isReviewing() const { return m_isReviewing; }
    [[nodiscard]] qint64 currentReviewIndex() const { return m_currentReviewIndex; }
    void setCurrentReviewIndex(qint64 index);
    [[nodiscard]] const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    [[nodiscard]] const std::optional<QuizCard> &leechDetectedCard() const { return m_leechDetectedCard; }
    void setLeechDetectedCard(std::optional<QuizCard> card);
    [[nodiscard]] const std::optional<QString> &itemId() const { return m_itemId; }
    [[nodiscard]] const std::optional<QString> &storageKey() const { return m_storageKey; }
    [[nodiscard]] const std::optional<QuizCardService> &cardService() const { return m_cardService; }

    // Receives the text asking the assistant for a better card; true when
    // the chat took the request (a busy chat refuses it).
    std::function<bool(const QString &)> onRegenerateRequest;

    // The due card under review, while a review runs and the index is in range.
    [[nodiscard]] std::optional<QuizCard> currentCard() const;
    // `cards` grouped by type, in type order, only types that have cards.
    [[nodiscard]] QList<QPair<QuizType, QList<QuizCard>>> groupedCards() const;

    void resolveItemId();
    void load();
    // load() unless a review runs.
    void refresh();
    // When the next card of the lists falls due after now; the due timer is
    // set for then.
    [[nodiscard]] const std::optional<QDateTime> &nextDueAt() const { return m_nextDueAt; }
    [[nodiscard]] bool isDueTimerActive() const;
    // What the due timer runs: refresh() once the clock has passed nextDueAt.
    void dueTimeReached();
    // Stores a new card, due now, and appends it to both lists; true when stored.
    bool saveCard(const QuizContent &content, const std::optional<QString> &conversationId = std::nullopt,
                  const std::optional<QString> &groupId = std::nullopt);
    void startReview();
    void recordReview(ReviewRating rating);
    void nextCard();
    // Asks the chat for a better card; deletes this one only once the chat
    // took the request. Returns whether it did.
    bool requestRegeneration(const QuizCard &card);
    void endReview();
    void deleteCard(QUuid cardId);
    // Flips the card's suspension and reloads; during a review it only marks
    // the card in both lists, which reload when the review ends.
    void suspendCard(const QuizCard &card);

Q_SIGNALS:
    void cardsChanged();
    void dueCardsChanged();
    void dueCountChanged();
    void isReviewingChanged();
    void currentReviewIndexChanged();
    void errorMessageChanged();
    void leechDetectedCardChanged();
    void itemIdChanged();

private:
    void setCards(QList<QuizCard> cards);
    void setDueCards(QList<QuizCard> cards);
    void setDueCount(qint64 count);
    void setReviewing(bool reviewing);
    void setItemId(std::optional<QString> id);
    void report(const QString &prefix, const std::exception &error, bool setMessage);
    [[nodiscard]] QuizSettings settings() const;
    [[nodiscard]] QDateTime now() const;
    [[nodiscard]] QList<QuizCard> withinNewAllowance(QList<QuizCard> due) const;
    void armDueTimer();

    std::optional<QuizCardService> m_cardService;
    std::optional<QString> m_storageKey;
    QList<QuizCard> m_cards;
    QList<QuizCard> m_dueCards;
    qint64 m_dueCount = 0;
    bool m_isReviewing = false;
    qint64 m_currentReviewIndex = 0;
    std::optional<QString> m_errorMessage;
    std::optional<QuizCard> m_leechDetectedCard;
    std::optional<QString> m_itemId;
    CardSource m_source;
    std::optional<QDateTime> m_nextDueAt;
    QTimer *m_dueTimer = nullptr;
};

} // namespace vesk
