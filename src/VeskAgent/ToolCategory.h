#pragma once

#include <QString>

#include <optional>

namespace vesk::agent {

// How risky a tool call is; drives whether the user is asked first.
enum class ToolCategory {
    readOnly,  // only reads
    write,     // changes files
    dangerous, // can do anything (a shell)
};

[[nodiscard]] QString toRawValue(ToolCategory category);
// Exactly the three raw texts, case included; anything else gives none.
[[nodiscard]] std::optional<ToolCategory> toolCategoryFromRawValue(const QString &text);

} // namespace vesk::agent
