/*
 * Builds the system and user texts for translating, polishing and explaining words, as plain
 * string work without stored state. For a translation, promptVariant() picks the wording from the
 * language pair and the shape of the text, and translationPrompt() fills in the language names and
 * appends the text with its document line. Word explanations take a separate path through two
 * functions that share only the target language. Texts are joined with + and not with arg(), so a
 * sequence such as %1 in the user's text is sent unchanged.
 */
#include "translation/TranslationPrompts.h"

#include "library/model/LibraryEnums.h"
#include "library/model/LibraryItem.h"
#include "platform/core/Text.h"

#include <QStringList>

namespace vesk::translation {

namespace {

// Longest text (in grapheme clusters) that still counts as one word.
constexpr qsizetype kMaxWordCharacters = 30;

// The returned phrase has to fit into the middle of a sentence, as in "Translate from
// auto-detected language to ...". The Chinese translation message receives the same English
// phrase.
QString sourceLabel(TranslationLanguage source)
{
    return source == TranslationLanguage::autoDetect ? QStringLiteral("auto-detected language") : englishName(source);
}

// The brackets matter: the system prompts for translation and for single words tell the model to
// use bracketed context for disambiguation and to keep it out of the output. An empty context adds
// nothing, not even an empty pair of brackets.
QString contextSuffix(const QString &context)
{
    return context.isEmpty() ? QString() : QStringLiteral("\n\n[") + context + u']';
}

} // namespace

// Only the ends are trimmed; line breaks and runs of spaces inside the text stay as they are. A
// blank text becomes empty, which is what callers test for.
QString trimmedSource(const QString &text)
{
    return text.trimmed();
}

bool isChineseTarget(TranslationLanguage target)
{
    return target == TranslationLanguage::zhHans || target == TranslationLanguage::zhHant
        || target == TranslationLanguage::lzh;
}

// Expects text that is already trimmed, because a line break or tab left at an end would count
// towards the length limit. "photosynthesis" is one piece of 14 clusters and passes, while
// "machine learning" is two pieces and does not. An unbroken Han sentence of 31 clusters fails on
// length alone. Empty text yields no pieces, so it is not a word.
bool isSingleWord(const QString &trimmed)
{
    return trimmed.split(u' ', Qt::SkipEmptyParts).size() == 1 && text::graphemeCount(trimmed) <= kMaxWordCharacters;
}

PromptVariant promptVariant(TranslationLanguage source, TranslationLanguage target, const QString &trimmed)
{
    // This test comes first, so even a single word is polished when both languages are equal.
    // Automatic detection on both sides is excluded because it names no language to polish in.
    // Simplified to Traditional Chinese are two different values and therefore count as a
    // translation.
    if (source == target && source != TranslationLanguage::autoDetect)
        return PromptVariant::polish;
    // Only the target decides the language of the instructions; a Chinese source translated into
    // English still gets the English wording.
    const bool chinese = isChineseTarget(target);
    if (isSingleWord(trimmed))
        return chinese ? PromptVariant::singleWordChinese : PromptVariant::singleWord;
    return chinese ? PromptVariant::translationChinese : PromptVariant::translation;
}

// With the title "Dune", no author and no attachment the result is "Document: Dune | Type: pdf".
// The type is added for every item, so the result is empty only when there is no item.
QString documentContext(const std::optional<LibraryItem> &item)
{
    if (!item)
        return {};
    QStringList parts;
    if (!item->title.isEmpty())
        parts << QStringLiteral("Document: ") + item->title;
    if (!item->author.isEmpty())
        parts << QStringLiteral("Author: ") + item->author;
    const Attachment *primary = item->primaryAttachment();
    parts << QStringLiteral("Type: ") + (primary ? toRawValue(primary->contentType) : QStringLiteral("pdf"));
    return parts.join(QStringLiteral(" | "));
}

// Expects `trimmed` to have gone through trimmedSource(), since the choice of variant measures it
// as it stands. `context` is the bare line without brackets, or empty.
TranslationPrompt translationPrompt(TranslationLanguage source, TranslationLanguage target, const QString &trimmed,
                                    const QString &context)
{
    const QString t = englishName(target);
    const QString s = sourceLabel(source);
    // The text "bank" with the context "Type: pdf" becomes "bank", a blank line, then "[Type:
    // pdf]". Each variant ends its user message with this tail.
    const QString tail = trimmed + contextSuffix(context);
    switch (promptVariant(source, target, trimmed)) {
    case PromptVariant::polish:
        return {QStringLiteral("You are an expert editor and native ") + t
                    + QStringLiteral(" writer. Revise the text to improve clarity, conciseness, and coherence so it "
                                     "reads like polished native prose. Preserve the original meaning and tone. "
                                     "Output only the revised text. Begin directly with the revised text. Do not "
                                     "add any preamble, labels, or commentary."),
                QStringLiteral("Polish the following ") + t + QStringLiteral(" text:\n\n") + tail};
    // Neither single-word variant names the source language; the model is asked to report it in
    // the first line of its answer.
    case PromptVariant::singleWordChinese:
        return {QStringLiteral("你是一位翻译引擎。当文本是单个单词时，请给出：单词原始形态（如有）、语种、对应音标或转写、"
                               "所有含义（含词性）、至少三条双语示例。格式：\n"
                               "[语种] / 音标\n"
                               "[词性] 含义\n"
                               "例句：\n"
                               "1. 例句 (翻译)\n"
                               "如果提供了文档上下文（方括号内），用它来消歧术语，但不要在输出中包含它。"),
                QStringLiteral("翻译为") + t + QStringLiteral("：\n\n") + tail};
    case PromptVariant::singleWord:
        return {QStringLiteral("You are a translation engine. When the input is a single word, provide: original "
                               "form (if applicable), source language, phonetic transcription, all meanings with "
                               "parts of speech, and at least 3 bilingual example sentences. Format:\n"
                               "[Language] / Phonetics\n"
                               "[POS] Meaning\n"
                               "Examples:\n"
                               "1. Example (Translation)\n"
                               "If document context is provided in brackets, use it to disambiguate terminology but "
                               "do not include it in your output."),
                QStringLiteral("Translate to ") + t + QStringLiteral(":\n\n") + tail};
    case PromptVariant::translationChinese:
        // The quotes around 重塑 are ASCII, the colons full-width.
        return {QStringLiteral("你是一位资深中文重塑专家。你的任务不是逐字翻译，而是\"重塑\"：完全吸收原文的思想、逻辑、"
                               "语气和意图，然后彻底抛弃原文的语法结构，以中文母语者的思维，用最自然、最地道的")
                    + t
                    + QStringLiteral("重新表达。要求：\n"
                                     "- 不出现翻译腔，读者应感受不到翻译痕迹\n"
                                     "- 长句拆短，被动转主动，符合中文表达习惯\n"
                                     "- 保持原文的风格和语气\n"
                                     "- 专业术语准确，通用表达地道\n"
                                     "- 只输出重塑后的译文，不要任何解释\n"
                                     "如果提供了文档上下文（方括号内），用它来消歧术语，但不要在输出中包含它。"
                                     "直接以译文开头，不要加任何前言、标签或评论。"),
                QStringLiteral("将以下") + s + QStringLiteral("文本重塑为") + t + QStringLiteral("：\n\n") + tail};
    // Leaves the switch for the return below, so that every path returns a value. With no default
    // label, compilers that check enum switches can point out a variant added without a case.
    case PromptVariant::translation:
        break;
    }
    return {QStringLiteral("You are a professional translator. Your goal is to produce a translation that reads as "
                           "if originally written in ")
                + t
                + QStringLiteral(" by a native speaker. Requirements:\n"
                                 "- Convey the meaning, tone, and intent accurately\n"
                                 "- Use natural ")
                + t
                + QStringLiteral(" sentence structures and idioms, not calques from the source\n"
                                 "- Break up overly long sentences when needed for readability\n"
                                 "- Keep technical terms accurate and domain-appropriate\n"
                                 "- Output only the translated text, no explanations\n"
                                 "If document context is provided in brackets, use it to disambiguate terminology "
                                 "but do not include it in your output. Begin directly with the translated text. Do "
                                 "not add any preamble, labels, or commentary."),
            QStringLiteral("Translate from ") + s + QStringLiteral(" to ") + t + QStringLiteral(":\n\n") + tail};
}

// Any accent other than American selects the British sentence. The accent governs only the
// phonetics, while the language of the explanation comes from `target`.
QString wordExplanationSystemPrompt(TranslationLanguage target, PronunciationAccent accent)
{
    const QString accentSentence = accent == PronunciationAccent::american
                                       ? QStringLiteral("Use American English pronunciation (AmE IPA).")
                                       : QStringLiteral("Use British English pronunciation (BrE IPA).");
    return QStringLiteral("You are an expert word analyst. ") + accentSentence
         + QStringLiteral(" Provide a deep, insightful explanation of the given word using the exact format "
                          "specified. All translations and explanations should be in ")
         + englishName(target)
         + QStringLiteral(". Use markdown formatting. Be concise but illuminating. If the word appears in the given "
                          "sentence context, tailor collocations and examples to that context.");
}

QString wordExplanationUserPrompt(TranslationLanguage target, const QString &word, const QString &sentence)
{
    const QString t = englishName(target);
    QString prompt = QStringLiteral("Explain this word in depth:\n\n**Word:** ") + word;
    // Without a sentence the whole line is dropped, so the model sees no empty context heading.
    if (!sentence.isEmpty())
        prompt += QStringLiteral("\n**Sentence context:** ") + sentence;
    // The braces in {Word}, {phonetics} and the translation slot are sent literally, as blanks for
    // the model to fill in. Only the name of the target language is inserted here, in three
    // places.
    prompt += QStringLiteral("\n\nUse this exact format (translate all annotations and explanations into ") + t
            + QStringLiteral("):\n\n## {Word}  /{phonetics}/  {") + t
            + QStringLiteral(" translation}\n\n"
                             "### Core Semantics\n"
                             "- **Original Image**: one-sentence physical image of the word's origin\n"
                             "- **Core Imagery**: formula (e.g., warmth + time + protection = incubation)\n"
                             "- **Explanation**: insightful analysis of deep meaning and modern usage\n\n"
                             "### One-liner\n"
                             "> \"English sentence demonstrating nuanced usage. ")
            + t
            + QStringLiteral(" philosophical summary.\"\n\n"
                             "### Collocations\n"
                             "Common collocations, especially those appearing in the given sentence context.\n\n"
                             "### Derivatives\n"
                             "Related derived words with brief meanings.\n\n"
                             "### Memory\n"
                             "Etymology-based deep memory technique.");
    return prompt;
}

} // namespace vesk::translation
