#pragma once

// The content of a quiz card and the one JSON form in which it is stored
// (quiz_cards.content_json) and exchanged (the quiz_cards tool, chat answers):
//   {"type":"<raw type>","data":{<payload fields in declaration order>}}
// Written compact, "type" first, absent optional fields left out. Reading
// ignores unknown members and key order, and accepts null for an optional
// field.

#include "platform/core/Error.h"
#include "quiz/QuizType.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <variant>

namespace vesk {

struct ClozeContent
{
    QString text; // gaps written {{cN::answer}} or {{cN::answer::hint}}
    std::optional<QString> hint;
    bool operator==(const ClozeContent &) const = default;
};

struct ChoiceContent
{
    QString question;
    QStringList choices;
    qint64 correctIndex = 0;
    std::optional<QString> explanation;
    bool operator==(const ChoiceContent &) const = default;
};

struct FlashcardContent
{
    QString front;
    QString back;
    bool operator==(const FlashcardContent &) const = default;
};

struct OcclusionContent
{
    QString imageURL; // a file-system path, despite the name
    // One map per region; "x", "y", "w", "h" are fractions of the image size.
    // Other keys are carried along.
    QList<QMap<QString, double>> masks;
    QStringList labels;
    bool operator==(const OcclusionContent &) const = default;
};

struct MatchingContent
{
    struct Pair
    {
        QString left;
        QString right;
        bool operator==(const Pair &) const = default;
    };
    QList<Pair> pairs;
    bool operator==(const MatchingContent &) const = default;
};

struct OrderingContent
{
    QString prompt;
    QStringList items; // in their correct order
    bool operator==(const OrderingContent &) const = default;
};

// A failed decode (or the one failing encode: a mask number that is not
// finite). `codingPath` names where it failed, e.g. {"data", "choices", "1"}.
class QuizContentError final : public VeskError
{
public:
    enum class Kind { dataCorrupted, keyNotFound, typeMismatch, invalidValue };
    QuizContentError(Kind kind, QStringList codingPath, QString description);

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] const QStringList &codingPath() const { return m_codingPath; }
    [[nodiscard]] QString description() const { return userMessage(); }

private:
    Kind m_kind;
    QStringList m_codingPath;
};

// One card's content: a tagged union with one case per QuizType, same order.
class QuizContent final
{
public:
    using Payload = std::variant<ClozeContent, ChoiceContent, FlashcardContent,
                                 OcclusionContent, MatchingContent, OrderingContent>;

    // An empty flashcard; lists need a default value.
    QuizContent() : m_payload(FlashcardContent{}) {}
    QuizContent(ClozeContent c) : m_payload(std::move(c)) {}
    QuizContent(ChoiceContent c) : m_payload(std::move(c)) {}
    QuizContent(FlashcardContent c) : m_payload(std::move(c)) {}
    QuizContent(OcclusionContent c) : m_payload(std::move(c)) {}
    QuizContent(MatchingContent c) : m_payload(std::move(c)) {}
    QuizContent(OrderingContent c) : m_payload(std::move(c)) {}

    [[nodiscard]] QuizType type() const { return static_cast<QuizType>(m_payload.index()); }
    [[nodiscard]] const Payload &payload() const { return m_payload; }

    template <class T>
    [[nodiscard]] const T *as() const { return std::get_if<T>(&m_payload); }

    // The stored text: compact UTF-8 JSON. Throws QuizContentError only when
    // a mask holds a number JSON cannot represent (NaN, infinity).
    [[nodiscard]] QByteArray toJson() const;

    // Throw QuizContentError (malformed JSON, unknown "type", a missing or
    // mistyped member).
    [[nodiscard]] static QuizContent fromJson(const QByteArray &json);
    [[nodiscard]] static QuizContent fromJsonObject(const QJsonObject &object);
    // The same as fromJson(json.toUtf8()), without the conversion and the
    // QJsonDocument when the text is in the plain form.
    [[nodiscard]] static QuizContent fromJsonText(QStringView json);
    // Text in the plain form read straight from its characters: the
    // members known to the type, each once, "type" before "data", strings
    // with the usual escapes, a short integer index; no occlusion card.
    // Nothing for any other text, valid or not.
    [[nodiscard]] static std::optional<QuizContent> fromPlainJsonText(QStringView json);

    // The card shown when stored content cannot be read: front "?", back "?".
    [[nodiscard]] static QuizContent placeholder();

    bool operator==(const QuizContent &) const = default;

private:
    Payload m_payload;
};

size_t qHash(const QuizContent &content, size_t seed = 0);

// A titled group of contents shown together in a chat answer.
struct QuizDeck
{
    QUuid id;
    QString title;
    QList<QuizContent> cards;
    bool operator==(const QuizDeck &) const = default;
};

} // namespace vesk
