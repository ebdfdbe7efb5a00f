// Fuzz target for quiz input from the model: answer text through the quiz
// markup parser, and the same bytes as stored card content. Only
// QuizContentError may come out of the decoder; the parser never throws.
#include "quiz/QuizContent.h"
#include "quiz/QuizXMLParser.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace vesk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);
    for (const auto &segment : QuizXMLParser::parse(text)) {
        // A text segment is trimmed and never empty; every card writes back.
        if (const QString *t = segment.textValue()) {
            if (t->isEmpty() || *t != t->trimmed())
                std::abort();
        } else if (const QuizContent *card = segment.quizValue()) {
            (void)QuizContent::fromJson(card->toJson());
        } else if (segment.deckValue()->cards.isEmpty()) {
            std::abort();
        }
    }
    (void)QuizXMLParser::containsQuizMarkup(text);
    try {
        const QuizContent content = QuizContent::fromJson(bytes);
        // What reads must write and read back as the same content.
        if (!(QuizContent::fromJson(content.toJson()) == content))
            std::abort();
    } catch (const QuizContentError &) {
    }
    return 0;
}
