#pragma once

// The library's text comparisons, in one place (none folds diacritics):
//   caselessEquals     case-insensitive equality that does not depend on
//                      the locale: full Unicode case folding, canonically
//                      equivalent sequences equal (rule "eq"/"neq",
//                      property and option names);
//   localizedContains  case-insensitive substring search under the user's
//                      current locale (rule "contains");
//   localizedCompare   case-insensitive ordering under the user's current
//                      locale (title and author sort).
// The locale is QLocale() at the time of the call. Collators are cached
// per thread, so these may be called from any thread.

#include <QString>

namespace vesk {

[[nodiscard]] bool caselessEquals(const QString &a, const QString &b);
// False for an empty needle (nothing is found), as for an empty haystack.
[[nodiscard]] bool localizedContains(const QString &haystack, const QString &needle);
// Negative, zero or positive; texts differing only in case compare equal.
[[nodiscard]] int localizedCompare(const QString &a, const QString &b);

} // namespace vesk
