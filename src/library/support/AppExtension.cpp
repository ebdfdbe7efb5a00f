/*
 * Maps each panel to its stored text and to the title, symbol name and description shown for it,
 * with one switch for each. Reading stored text back goes through allCases and toRawValue, so both
 * directions share one spelling, and a new panel must join the list as well as the switches.
 */
#include "library/support/AppExtension.h"

namespace vesk {

QString toRawValue(AppExtension extension)
{
    switch (extension) {
    case AppExtension::notes: return QStringLiteral("notes");
    case AppExtension::translation: return QStringLiteral("translation");
    // Changing this text would leave preferences that already hold it unreadable as this panel.
    case AppExtension::quizCards: return QStringLiteral("flashcards");
    }
    return {};
}

template <>
QList<AppExtension> allCases<AppExtension>()
{
    return {AppExtension::notes, AppExtension::translation, AppExtension::quizCards};
}

template <>
std::optional<AppExtension> fromRawValue<AppExtension>(const QString &raw)
{
    // Only the stored spelling matches: "flashcards" gives quizCards, while "quizCards" gives
    // none.
    for (AppExtension e : allCases<AppExtension>()) {
        if (toRawValue(e) == raw)
            return e;
    }
    return std::nullopt;
}

QString title(AppExtension extension)
{
    switch (extension) {
    case AppExtension::notes: return QStringLiteral("Notes");
    case AppExtension::translation: return QStringLiteral("Translation");
    case AppExtension::quizCards: return QStringLiteral("Quiz Cards");
    }
    return {};
}

QString icon(AppExtension extension)
{
    switch (extension) {
    case AppExtension::notes: return QStringLiteral("note.text");
    case AppExtension::translation: return QStringLiteral("translate");
    case AppExtension::quizCards: return QStringLiteral("rectangle.on.rectangle.angled");
    }
    return {};
}

QString extensionDescription(AppExtension extension)
{
    switch (extension) {
    case AppExtension::notes: return QStringLiteral("Rich markdown notes panel with Mermaid diagrams and image paste.");
    case AppExtension::translation: return QStringLiteral("Translate selected text using AI-powered translation.");
    case AppExtension::quizCards: return QStringLiteral("Spaced repetition quiz cards with FSRS scheduling.");
    }
    return {};
}

} // namespace vesk
