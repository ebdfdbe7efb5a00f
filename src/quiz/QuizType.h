#pragma once

#include <QString>

#include <array>
#include <optional>

namespace vesk {

// The six kinds of quiz card. The order of the cases is the order of every
// list of types (grouping by type relies on it).
enum class QuizType { cloze, choice, flashcard, occlusion, matching, ordering };

inline constexpr std::array<QuizType, 6> allQuizTypes = {
    QuizType::cloze, QuizType::choice, QuizType::flashcard,
    QuizType::occlusion, QuizType::matching, QuizType::ordering,
};

[[nodiscard]] QString toRawValue(QuizType type);
// Exact, case-sensitive; any other text gives nothing.
[[nodiscard]] std::optional<QuizType> quizTypeFromRawValue(const QString &raw);

// The learning state of a stored card. The ordinals match the scheduler's
// states one to one.
enum class QuizCardState { newCard = 0, learning = 1, review = 2, relearning = 3 };

[[nodiscard]] QString toRawValue(QuizCardState state);
[[nodiscard]] std::optional<QuizCardState> quizCardStateFromRawValue(const QString &raw);

// sRGB accent colour of a card type (opacity 1), shared by the card chrome,
// the type badge and the deck views. Kept as plain numbers so the logic
// target needs no GUI module; views turn it into a QColor.
struct QuizAccentColor
{
    double red = 0;
    double green = 0;
    double blue = 0;
    bool operator==(const QuizAccentColor &) const = default;
};

[[nodiscard]] QuizAccentColor accentColor(QuizType type);

// What every view shows of a type: one row per type, in type order.
struct QuizTypeInfo
{
    QuizType type;
    const char16_t *rawValue;
    const char16_t *title;  // the badge's and the card list's name of the type
    const char16_t *symbol; // the symbol name of its badge
    QuizAccentColor accent;
};

[[nodiscard]] const QuizTypeInfo &quizTypeInfo(QuizType type);
[[nodiscard]] QString quizTypeTitle(QuizType type);
[[nodiscard]] QString quizTypeSymbolName(QuizType type);

} // namespace vesk
