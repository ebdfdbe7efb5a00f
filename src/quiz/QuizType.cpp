#include "quiz/QuizType.h"

namespace vesk {

QString toRawValue(QuizType type)
{
    switch (type) {
    case QuizType::cloze: return QStringLiteral("cloze");
    case QuizType::choice: return QStringLiteral("choice");
    case QuizType::flashcard: return QStringLiteral("flashcard");
    case QuizType::occlusion: return QStringLiteral("occlusion");
    case QuizType::matching: return QStringLiteral("matching");
    case QuizType::ordering: return QStringLiteral("ordering");
    }
    return QStringLiteral("flashcard");
}

std::optional<QuizType> quizTypeFromRawValue(const QString &raw)
{
    for (QuizType type : allQuizTypes) {
        if (toRawValue(type) == raw)
            return type;
    }
    return std::nullopt;
}

QString toRawValue(QuizCardState state)
{
    switch (state) {
    case QuizCardState::newCard: return QStringLiteral("new");
    case QuizCardState::learning: return QStringLiteral("learning");
    case QuizCardState::review: return QStringLiteral("review");
    case QuizCardState::relearning: return QStringLiteral("relearning");
    }
    return QStringLiteral("new");
}

std::optional<QuizCardState> quizCardStateFromRawValue(const QString &raw)
{
    for (QuizCardState state : {QuizCardState::newCard, QuizCardState::learning,
                                QuizCardState::review, QuizCardState::relearning}) {
        if (toRawValue(state) == raw)
            return state;
    }
    return std::nullopt;
}

QuizAccentColor accentColor(QuizType type)
{
    switch (type) {
    case QuizType::cloze: return {0.16, 0.68, 0.63};
    case QuizType::choice: return {0.95, 0.61, 0.20};
    case QuizType::flashcard: return {0.37, 0.44, 0.93};
    case QuizType::occlusion: return {0.27, 0.72, 0.45};
    case QuizType::matching: return {0.91, 0.39, 0.62};
    case QuizType::ordering: return {0.58, 0.40, 0.92};
    }
    return {};
}

} // namespace vesk
