#pragma once

// A quiz card as the transcript page draws it:
//   {"key", "id" (the content's own, to know a card again), "type", "label",
//    "symbol" (its name), "accent" ("r, g, b"), "data" (the type's texts as
//    safe HTML, see below), "error" (null or what is wrong with the card)}
// The answers are not in it (the page shows what the user may see): no
// choice's right index or explanation, no cloze answer, no flashcard back,
// no occlusion label, and ordering items and matching right entries go in
// a shown order of the card's own. quizCardAnswer gives them one at a time
// when the user asks.
// Texts are the Markdown renderer's safe HTML with math left for the page
// to typeset; a cloze text goes out cut into its plain parts and its gaps.
// Plain texts (`TextForm::plain`, for cards still streaming in; the card
// has "plain": true) go as they are, for the page to set as text with its
// math marked: a card of 2 KB costs no Markdown parse and no escaping, and
// the finished call sends the rich form.
// An occlusion image goes out as a "data:" URL, read and scaled down here
// (the page loads no files); a missing, unreadable or oversized image goes
// out as its reason instead.
//
// Main thread (the image cache is not locked).

#include "quiz/QuizContent.h"

#include <QJsonObject>
#include <QString>

namespace vesk {

enum class TextForm { markdown, plain };
[[nodiscard]] QJsonObject quizCardJson(const QuizContent &card, const QString &key, TextForm form = TextForm::markdown);
// One answer of a card, in the form its card went out in; null when the
// card has no such answer. `what`: "choice" ({"correctIndex", "explanation"}),
// "gap:<name>" ({part index: HTML} of that gap's parts), "back" (HTML),
// "label:<mask>" (HTML), "order" (for each place of the right order, the
// shown index of its item), "match:<left>:<shown right>" (bool).
[[nodiscard]] QJsonValue quizCardAnswer(const QuizContent &card, const QString &what, TextForm form = TextForm::markdown);
// A card the model sent that does not read: its place in the deck, saying why.
[[nodiscard]] QJsonObject unreadableCardJson(const QString &key, const QString &reason);

// The HTML of one card text: Markdown, or one plain paragraph for a line
// of plain words (the same HTML, without the parser).
[[nodiscard]] QString quizTextHtml(const QString &markdown);

struct QuizPageImage
{
    QString url;   // "data:image/...;base64,..." or empty
    QString error; // why there is none
    int width = 0; // of the image as read, before scaling
    int height = 0;
};

// Read once per file version and kept for the process's life (a few).
// Images are refused above maxImageBytes or maxImagePixels; what is shown
// is at most maxShownSide pixels on its longer side.
[[nodiscard]] QuizPageImage quizPageImage(const QString &path);

inline constexpr qint64 maxImageBytes = 64ll * 1024 * 1024;
inline constexpr qint64 maxImagePixels = 100ll * 1000 * 1000;
inline constexpr int maxShownSide = 1600;

} // namespace vesk
