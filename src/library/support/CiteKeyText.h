#pragma once

// The text pieces of cite keys (library/model/CiteKeys.h builds and stores
// the keys): names and titles turned into key pieces. Below the catalogue,
// so that its one-time key repair uses the same rules. Pure; any thread.

#include <QSet>
#include <QString>

#include <optional>

namespace vesk {

// At most three capitalised non-stop words, not reduced to ASCII.
[[nodiscard]] QString citeKeyTitleWords(const QString &title);
// Latin, no diacritics, lower case, particles dropped, ASCII letters and digits.
[[nodiscard]] QString normalizeCiteKeyName(const QString &name);
[[nodiscard]] QString asciiAlphanumerics(const QString &text);
// Any script to Latin, then diacritics removed; case unchanged.
[[nodiscard]] QString latinWithoutDiacritics(const QString &text);
// The key piece of a name given as a particle and a family name: both kept
// (van + Dam gives vandam).
[[nodiscard]] QString citeKeyParticleName(const QString &particle, const QString &family);
// The key piece of an author text: the first person's family name (with
// its particle), or the first word of a name that is not a person's (an
// organisation), as citeKeyLiteralWord.
[[nodiscard]] QString citeKeyAuthorTextPart(const QString &authorText);
// The key piece of a literal name (an organisation, or text not read as a
// person): its first word that is neither a stop word nor a particle, as
// the family word of a person ("World Health Organization" gives world,
// "The LaTeX3 Project Team" latex3); the first word when all are.
[[nodiscard]] QString citeKeyLiteralWord(const QString &literal);
// A name's key piece cut to kCiteKeyNameLength at a word: its words
// (particles dropped unless `keepParticles`) are joined while they fit;
// only a first word longer than the limit is cut inside.
[[nodiscard]] QString citeKeyNameWords(const QString &name, bool keepParticles);
// The key piece the rule made of an author text while a literal name gave
// its whole text cut after kCiteKeyNameLength characters; such keys are
// still known as generated ones.
[[nodiscard]] QString citeKeyAuthorTextPartCutAnywhere(const QString &authorText);
// The key from its three pieces: a title part without author starts lower-case.
[[nodiscard]] QString combineCiteKey(const QString &authorPart, const QString &titlePart, std::optional<qint64> year);
// Whether `key` is `base` or `base` with one or two letters a to z after it,
// as the uniqueness rule makes them.
[[nodiscard]] bool isCiteKeyOf(const QString &key, const QString &base);

// The keys tried for a base, in order: the base, the base with one letter
// "a" to "z", then with two letters "aa" to "zz". A library can hold more
// than 27 items that make the same base (notes all titled alike), and each
// still needs a key of its own to be cited.
inline constexpr int kCiteKeyCandidateCount = 1 + 26 + 26 * 26;
[[nodiscard]] QString citeKeyCandidate(const QString &base, int index);

inline constexpr qsizetype kCiteKeyNameLength = 32;
// White-space separated words, as the short-title rule counts them.
[[nodiscard]] qsizetype citeKeyWordCount(const QString &text);

[[nodiscard]] const QSet<QString> &citeKeyStopWords();
[[nodiscard]] const QSet<QString> &citeKeyNameParticles();

} // namespace vesk
