#pragma once

// Pieces of a reference's text shared by the formatted references and the
// interchange formats. Internal to the citations library; pure functions.

#include "library/model/CSLItem.h"

#include <QString>

namespace vesk::citations {

// The non-dropping particle and a space when set, then the family name
// (nothing when absent): "van Roe".
[[nodiscard]] QString familyText(const CSLName &name);

// The issued year in decimal digits, or empty when the item has none.
[[nodiscard]] QString yearText(const CSLItem &item);

// True when the name has a family and a given part and both are written in
// Han, Hiragana, Katakana or Hangul (a literal name never counts). Such a
// name is written family name first with nothing between the parts, and its
// given name is never cut to an initial.
[[nodiscard]] bool isCJKName(const CSLName &name);

} // namespace vesk::citations
