#pragma once

// The quiz markup an assistant may write into an answer: single cards as
// <quiz type="..."> elements, titled groups as <deck title="..."> elements.
// The parse cuts a finished answer into text, card and deck segments.
//
// The markup is defined by regular expressions (lazy bodies, dot matching
// line breaks, Unicode \s and \w); this is a hand-written scanner with the
// same matches, in linear time, so no answer - however long or malformed -
// can make it backtrack without end. Positions are UTF-16 code units.
// Pure functions; callable from any thread.

#include "quiz/QuizContent.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <variant>

namespace vesk {

class QuizXMLParser final
{
public:
    // One piece of a parsed answer: a stretch of text (trimmed, never
    // empty), one card, or one deck with at least one card.
    class ContentSegment final
    {
    public:
        enum class Kind { text, quiz, deck };

        static ContentSegment text(QString text) { return ContentSegment(std::move(text)); }
        static ContentSegment quiz(QuizContent content) { return ContentSegment(std::move(content)); }
        static ContentSegment deck(QuizDeck deck) { return ContentSegment(std::move(deck)); }

        [[nodiscard]] Kind kind() const { return Kind(m_value.index()); }
        [[nodiscard]] const QString *textValue() const { return std::get_if<QString>(&m_value); }
        [[nodiscard]] const QuizContent *quizValue() const { return std::get_if<QuizContent>(&m_value); }
        [[nodiscard]] const QuizDeck *deckValue() const { return std::get_if<QuizDeck>(&m_value); }

        bool operator==(const ContentSegment &) const = default;

    private:
        template <class T>
        explicit ContentSegment(T value) : m_value(std::move(value)) {}
        std::variant<QString, QuizContent, QuizDeck> m_value;
    };

    // True when the text holds "<quiz" followed by white space, or "<deck"
    // followed by white space or ">". A cheap check before parsing.
    [[nodiscard]] static bool containsQuizMarkup(QStringView text);

    // The whole parse: decks first, then single cards in the text around
    // and between them. Malformed markup is text; an element that does not
    // make a card (or a deck without cards) disappears.
    [[nodiscard]] static QList<ContentSegment> parse(QStringView text);

    // One whole <deck> element, tags included; nothing when it holds no
    // valid card. Text between its cards is dropped.
    [[nodiscard]] static std::optional<QuizDeck> parseDeck(QStringView element);

    // One whole <quiz> element, tags included.
    [[nodiscard]] static std::optional<QuizContent> parseQuiz(QStringView element);

    // The trimmed text of the first <name>...</name> in the body.
    [[nodiscard]] static std::optional<QString> extractTag(QStringView name, QStringView body);
};

} // namespace vesk
