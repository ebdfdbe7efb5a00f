#pragma once

// The quiz cards of one library item, and its review session.
//
// States of the session:
//   idle      isReviewing false                 -> startReview (due list not empty)
//   reviewing isReviewing true, no leech card   -> rating past the last card,
//                                                  nextCard past it, endReview: idle;
//                                                  again on a leech: leech
//   leech     isReviewing true, leech card set  -> nextCard / requestRegeneration:
//                                                  reviewing (or idle after the last)
// Every return to idle through endReview reloads the lists. The due list
// keeps each card as it was before its rating; `cards` gets the new state.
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

#include <functional>
#include <optional>

namespace vesk {

class QuizCardsViewModel final : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 dueListLimit = 50;

    // Resolves the item from its storage key and loads its cards at once.
    // `parent` is the owning document model.
    QuizCardsViewModel(std::optional<QuizCardService> cardService, std::optional<QString> storageKey,
                       QObject *parent = nullptr);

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

    // Receives the text asking the assistant for a better card.
    std::function<void(const QString &)> onRegenerateRequest;

    // The due card under review, while a review runs and the index is in range.
    [[nodiscard]] std::optional<QuizCard> currentCard() const;
    // `cards` grouped by type, in type order, only types that have cards.
    [[nodiscard]] QList<QPair<QuizType, QList<QuizCard>>> groupedCards() const;

    void resolveItemId();
    void load();
    // Stores a new card, due now, and appends it to both lists; true when stored.
    bool saveCard(const QuizContent &content, const std::optional<QString> &conversationId = std::nullopt,
                  const std::optional<QString> &groupId = std::nullopt);
    void startReview();
    void recordReview(ReviewRating rating);
    void nextCard();
    void requestRegeneration(const QuizCard &card);
    void endReview();
    void deleteCard(const QUuid &cardId);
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
};

} // namespace vesk
