#pragma once

#include <QString>

namespace vesk::agent {

// The result of one tool call as the model reads it. Tools report every
// expected failure this way (isError set, content the reason), never by
// throwing.
struct ToolOutput
{
    QString content;
    bool isError = false;

    [[nodiscard]] static ToolOutput success(QString text) { return {std::move(text), false}; }
    [[nodiscard]] static ToolOutput error(QString text) { return {std::move(text), true}; }

    bool operator==(const ToolOutput &) const = default;
};

} // namespace vesk::agent
