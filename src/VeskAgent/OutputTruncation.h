#pragma once

#include <QString>

namespace vesk::agent {

namespace OutputTruncation {

// text unchanged when it has at most limit characters (grapheme clusters);
// otherwise its first limit characters followed by
// "\n\n[Truncated at <limit> characters]".
[[nodiscard]] QString truncate(const QString &text, qsizetype limit);

} // namespace OutputTruncation
} // namespace vesk::agent
