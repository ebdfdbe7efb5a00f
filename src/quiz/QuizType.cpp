/*
 * Translates quiz types and card states to their raw text and back, and gives views the title,
 * symbol and colour of a type. The type functions read one constant table indexed by the enum's
 * ordinal. Both reverse lookups compare against toRawValue(), so the two directions cannot drift
 * apart.
 */
#include "quiz/QuizType.h"

namespace vesk {

namespace {

constexpr std::array<QuizTypeInfo, allQuizTypes.size()> kTypes{{
    {QuizType::cloze, u"cloze", u"Cloze", u"text.redaction", {0.16, 0.68, 0.63}},
    {QuizType::choice, u"choice", u"Choice", u"checklist", {0.95, 0.61, 0.20}},
    {QuizType::flashcard, u"flashcard", u"Flashcard", u"rectangle.on.rectangle.angled", {0.37, 0.44, 0.93}},
    {QuizType::occlusion, u"occlusion", u"Occlusion", u"eye.slash", {0.27, 0.72, 0.45}},
    {QuizType::matching, u"matching", u"Matching", u"arrow.left.arrow.right", {0.91, 0.39, 0.62}},
    {QuizType::ordering, u"ordering", u"Ordering", u"list.number", {0.58, 0.40, 0.92}},
}};

// Row i describes type i.
constexpr bool rowsInTypeOrder()
{
    // Also catches a forgotten row: the array length comes from allQuizTypes, so a missing last
    // row would be zero-filled, read as cloze and differ from the type expected there.
    for (size_t i = 0; i < kTypes.size(); ++i)
        if (kTypes[i].type != allQuizTypes[i])
            return false;
    return true;
}
static_assert(rowsInTypeOrder());

} // namespace

const QuizTypeInfo &quizTypeInfo(QuizType type)
{
    const auto index = size_t(type);
    // A negative ordinal becomes a huge size_t, so this one comparison covers both ends. A value
    // outside the enum gets the flashcard row instead of reading past the table.
    return kTypes[index < kTypes.size() ? index : size_t(QuizType::flashcard)];
}

QString quizTypeTitle(QuizType type)
{
    return QString::fromUtf16(quizTypeInfo(type).title);
}

QString quizTypeSymbolName(QuizType type)
{
    return QString::fromUtf16(quizTypeInfo(type).symbol);
}

QString toRawValue(QuizType type)
{
    return QString::fromUtf16(quizTypeInfo(type).rawValue);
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
    // Reached for a value outside the enum, which then reads as new. Leaving out a default label
    // lets the compiler warn when a state has no case.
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
    return quizTypeInfo(type).accent;
}

} // namespace vesk
