#pragma once

#include "library/support/RawValue.h"

namespace vesk {

// The languages the translation feature offers; the raw value is the code
// stored in "translationSourceLang" / "translationTargetLang". `autoDetect`
// (raw "auto") is automatic detection, meant for the source side.
enum class TranslationLanguage { autoDetect, en, zhHans, zhHant, ja, ko, fr, de, es, it, pt, ru, ar, lzh };

[[nodiscard]] QString toRawValue(TranslationLanguage language);
template <>
[[nodiscard]] std::optional<TranslationLanguage> fromRawValue<TranslationLanguage>(const QString &raw);
template <>
[[nodiscard]] QList<TranslationLanguage> allCases<TranslationLanguage>();

// Every case but autoDetect, in order (the target menus).
[[nodiscard]] QList<TranslationLanguage> targetLanguages();
// English name, written into prompts.
[[nodiscard]] QString englishName(TranslationLanguage language);
// Native name, shown in menus.
[[nodiscard]] QString displayName(TranslationLanguage language);
// The identity of a language in lists and menus: its raw value.
[[nodiscard]] QString id(TranslationLanguage language);
// Hashes the raw value, so a language hashes like its stored code.
[[nodiscard]] size_t qHash(TranslationLanguage language, size_t seed = 0) noexcept;

} // namespace vesk
