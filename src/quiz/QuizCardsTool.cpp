/*
 * Describes the card tool to the model and answers its calls. The schema and the description tell
 * the model what to send; run() then decodes each element of "cards" merely to learn whether it is
 * usable, and replies with a count or an error the model can act on. The decoded cards are thrown
 * away, so the reply carries no card data. execute() is run() wrapped in a coroutine, and neither
 * changes the tool object.
 */
#include "quiz/QuizCardsTool.h"

#include "quiz/QuizContent.h"

#include <QJsonArray>

namespace vesk {

const QString QuizCardsTool::defaultDescription = QStringLiteral(
    "Render quiz cards for the user as an interactive card carousel in the chat. Use this whenever the user "
    "wants to be quizzed, asks for flashcards, or wants to review or memorize material. Pass the cards directly "
    "through this tool \u2014 do NOT write quiz markup or card XML in your text reply. Choose the card type that "
    "best fits each piece of material: prefer flashcard or cloze for conceptual understanding and free recall. "
    "All text fields are Markdown.");

QuizCardsTool::QuizCardsTool(QString name, QString description)
    : m_name(std::move(name)), m_description(std::move(description))
{
}

// The schema leaves "data" as an open object, so a wrong field inside a card passes it and is
// caught only when run() decodes the card. The shapes per type are given to the model as prose in
// the description of "cards".
QJsonObject QuizCardsTool::inputSchema() const
{
    const QString cardsText = QStringLiteral(
        "The cards. Each item is {\"type\":\"<type>\",\"data\":{...}} where <type> and its data are one of:\n"
        "\u2022 flashcard \u2014 {\"front\": md, \"back\": md}\n"
        "\u2022 cloze \u2014 {\"text\": \"... {{c1::answer}} ...\", \"hint\": md?}  "
        "(use {{c1::...}}, {{c2::...}} for blanks)");
    const QJsonObject item{
        {QStringLiteral("type"), QStringLiteral("object")},
        {QStringLiteral("properties"),
         QJsonObject{{QStringLiteral("type"), QJsonObject{{QStringLiteral("type"), QStringLiteral("string")}}},
                     {QStringLiteral("data"), QJsonObject{{QStringLiteral("type"), QStringLiteral("object")}}}}},
        {QStringLiteral("required"), QJsonArray{QStringLiteral("type"), QStringLiteral("data")}},
    };
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("object")},
        {QStringLiteral("properties"),
         QJsonObject{
             {QStringLiteral("title"),
              QJsonObject{{QStringLiteral("type"), QStringLiteral("string")},
                          {QStringLiteral("description"), QStringLiteral("Optional short title for the card group.")}}},
             {QStringLiteral("cards"),
              QJsonObject{{QStringLiteral("type"), QStringLiteral("array")},
                          {QStringLiteral("description"), cardsText},
                          {QStringLiteral("items"), item}}},
         }},
        {QStringLiteral("required"), QJsonArray{QStringLiteral("cards")}},
    };
}

agent::ToolOutput QuizCardsTool::run(const ai::ToolInput &input)
{
    const std::optional<ai::JSONValue::Array> cards = input.array(QStringLiteral("cards"));
    // An absent list and an empty one get the same error, so below this point there is at least
    // one element to look at.
    if (!cards || cards->empty()) {
        return agent::ToolOutput::error(
            QStringLiteral("Missing required parameter: cards (an array of {\"type\",\"data\"} objects)"));
    }
    qsizetype kept = 0;
    for (const ai::JSONValue &element : *cards) {
        // Only an object can be a card; anything that does not decode is skipped.
        const QJsonValue json = element.toJson();
        if (!json.isObject())
            continue;
        // Decoding serves as the validity test. Only QuizContentError counts as a bad card;
        // another exception would leave run().
        try {
            (void)QuizContent::fromJsonObject(json.toObject());
            ++kept;
        } catch (const QuizContentError &) {
        }
    }
    // One usable card is enough for success. With a string, an undecodable object and a valid
    // flashcard, kept is 1 and the reply says 1 card; the two others are not mentioned.
    if (kept == 0) {
        return agent::ToolOutput::error(QStringLiteral(
            "cards must be objects like {\"type\":\"flashcard\",\"data\":{\"front\":\"...\",\"back\":\"...\"}}."));
    }
    const QString title = input.string(QStringLiteral("title")).value_or(QString());
    // The space belongs to the title part, so a missing title leaves no double space: "Rendered 2
    // quiz card(s) to the user", against "Rendered 2 quiz card(s) "Cells" to the user".
    const QString titlePart = title.isEmpty() ? QString() : QStringLiteral(" \"") + title + QLatin1Char('"');
    return agent::ToolOutput::success(QStringLiteral("Rendered ") + QString::number(kept)
                                      + QStringLiteral(" quiz card(s)") + titlePart
                                      + QStringLiteral(" to the user as an ")
                                      + QStringLiteral("interactive carousel. The user can save any card to "
                                                       "their review deck."));
}

QCoro::Task<agent::ToolOutput> QuizCardsTool::execute(ai::ToolInput input, agent::ToolExecutionContext) const
{
    // There is nothing to await, so the whole check runs in one go once the coroutine starts. The
    // input is a by-value parameter and so lives in the coroutine's own frame.
    co_return run(input);
}

} // namespace vesk
