#pragma once

#include "quiz/QuizClock.h"
#include "quiz/QuizContent.h"
#include "quiz/QuizType.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace vesk {

struct QuizCardRecord;

// One stored card with its review state. Equal only when all fields are
// equal, so a card before and after a review compares unequal.
struct QuizCard
{
    QUuid id;
    QString itemId;
    std::optional<QString> conversationId;
    std::optional<QString> groupId;
    QuizType type = QuizType::flashcard;
    QuizContent content;
    QuizCardState state = QuizCardState::newCard;
    QDateTime dueAt;
    double stability = 0;
    double difficulty = 0;
    qint64 elapsedDays = 0;
    qint64 scheduledDays = 0;
    qint64 reps = 0;
    qint64 lapses = 0;
    std::optional<QDateTime> lastReviewAt;
    bool isSuspended = false;
    std::optional<QString> annotationId;
    std::optional<QString> sourceText;
    std::optional<QString> pageContext;
    bool isPending = false;
    QDateTime createdAt;
    QDateTime updatedAt;

    bool operator==(const QuizCard &) const = default;

    // A short text for lists, rows and the regeneration prompt; line breaks
    // are kept.
    [[nodiscard]] QString previewText() const;

    // The first link in the card's texts to a page of a document (a
    // citation link with a page, or a page of the chat's own document), and
    // that page counted from 1; none when the card names no page.
    struct SourcePage
    {
        QString link;
        qint64 page = 0;
        bool operator==(const SourcePage &) const = default;
    };
    [[nodiscard]] std::optional<SourcePage> sourcePage() const;

    // Never fails: an id that is no UUID gets a new random one, an unknown
    // type is a flashcard, content that does not decode is the "?" flashcard,
    // an unknown state is new, and a date that does not parse is `now()`
    // (absent for the last review).
    [[nodiscard]] static QuizCard fromRecord(const QuizCardRecord &record,
                                             const QuizClock &now = systemQuizClock());
};

size_t qHash(const QuizCard &card, size_t seed = 0);

} // namespace vesk
