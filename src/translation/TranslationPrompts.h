#pragma once

// The texts a translation and a word explanation send to the model, built
// afresh for each request from the language pair, the trimmed source text,
// a one-line description of the open document and the pronunciation
// accent. The system prompt is the model's instruction; the user message is
// the conversation's only message, and only it carries the bracketed
// document line.
//
// Pure; any thread.

#include "library/support/Preferences.h"
#include "library/support/TranslationLanguage.h"

#include <QString>

#include <optional>

namespace vesk {

struct LibraryItem;

namespace translation {

struct TranslationPrompt
{
    QString systemPrompt;
    QString userMessage;
    friend bool operator==(const TranslationPrompt &, const TranslationPrompt &) = default;
};

// Which wording a translation gets, in the order the choice is made.
enum class PromptVariant { polish, singleWordChinese, singleWord, translationChinese, translation };

// The source text as it is sent: trimmed of white space and line breaks at
// both ends.
[[nodiscard]] QString trimmedSource(const QString &text);

// zh-Hans, zh-Hant and Classical Chinese get the Chinese wording.
[[nodiscard]] bool isChineseTarget(TranslationLanguage target);
// One piece when split at U+0020 (empty pieces dropped) and under 31
// characters (grapheme clusters): line breaks and tabs do not split, and a
// Han phrase without spaces counts as one word.
[[nodiscard]] bool isSingleWord(const QString &trimmed);
[[nodiscard]] PromptVariant promptVariant(TranslationLanguage source, TranslationLanguage target,
                                          const QString &trimmed);

// "Document: <title> | Author: <author> | Type: <type>", the first two only
// when not empty, the type of the primary attachment ("pdf" without one);
// empty without an item.
[[nodiscard]] QString documentContext(const std::optional<LibraryItem> &item);

// The system prompt and the user message of a translation of `trimmed`.
[[nodiscard]] TranslationPrompt translationPrompt(TranslationLanguage source, TranslationLanguage target,
                                                  const QString &trimmed, const QString &context);

// The word explanation's texts; always in the target language, never with
// the document line.
[[nodiscard]] QString wordExplanationSystemPrompt(TranslationLanguage target, PronunciationAccent accent);
[[nodiscard]] QString wordExplanationUserPrompt(TranslationLanguage target, const QString &word,
                                                const QString &sentence);

} // namespace translation
} // namespace vesk
