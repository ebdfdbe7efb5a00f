#pragma once

// The fixed texts of the chat's prompt (kept as resource files, so a change
// of wording is a change of one file) and the escaping every attribute value
// of the prompt's tagged blocks goes through. Any thread; never fails.

#include <QString>

namespace vesk::PromptText {

// The text of a resource file under ":/ChatPrompts/", e.g. "text-A.txt" or
// "tools/read.txt"; the empty text for a name that is not there.
[[nodiscard]] QString resource(const QString &name);
// A tool's description as the chat gives it, by the tool's name.
[[nodiscard]] QString toolDescription(const QString &toolName);

// Attribute values of the prompt's tagged text: "&" first (so an entity
// already in the text is escaped again), then "<", ">" and the double
// quote. Apostrophes and line breaks stay.
[[nodiscard]] QString escapeAttribute(QString value);

// The placeholder the citation texts hold where the cite key goes.
inline constexpr const char *kCiteKeyPlaceholder = "{{key}}";

} // namespace vesk::PromptText
