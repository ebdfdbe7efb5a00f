#pragma once

#include "VeskAgent/ToolCategory.h"
#include "VeskAgent/ToolExecutionContext.h"
#include "VeskAgent/ToolOutput.h"
#include "VeskAI/ToolCall.h"
#include "VeskAI/ToolInput.h"

#include <QJsonObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <vector>

namespace vesk::agent {

// Everything the model can call. A tool names itself, tells the model what
// it does and what input it takes (a JSON Schema object: "type" "object",
// "properties" with a "type" and "description" per parameter, "required"),
// says how risky a call is, and runs one call.
//
// Tools are immutable: name, description, schema and category never change
// after construction, and execute() keeps no state between calls, so one
// tool object may be shared by several runs (held as AgentToolPtr).
//
// execute() runs on the caller's thread (the agent session's) and may
// suspend while an operation runs. Expected failures (a missing parameter, a
// path outside the allowed folders, a failing operation) come back as a
// ToolOutput with isError set; throwing is for the unexpected, and the
// session then reports "Tool error: " + the exception's text to the model.
// Parameters are read with ToolInput::string, which gives numbers and
// booleans as text, so a model may send "5" or 5 alike.
class AgentTool
{
public:
    virtual ~AgentTool() = default;

    [[nodiscard]] virtual QString name() const = 0;
    [[nodiscard]] virtual QString description() const = 0;
    [[nodiscard]] virtual QJsonObject inputSchema() const = 0;
    [[nodiscard]] virtual ToolCategory category() const = 0;
    // How risky this particular call is: what confirmation decides by. A tool
    // whose calls differ (one that only sometimes writes) overrides it; the
    // default is category().
    [[nodiscard]] virtual ToolCategory categoryFor(const ai::ToolInput &input) const;
    // Input and context are taken by value: the coroutine keeps its own copy.
    [[nodiscard]] virtual QCoro::Task<ToolOutput> execute(ai::ToolInput input, ToolExecutionContext context) const = 0;

    // What the model is told about the tool.
    [[nodiscard]] ai::ToolDefinition toolDefinition() const;
};

using AgentToolPtr = std::shared_ptr<const AgentTool>;
using AgentToolList = std::vector<AgentToolPtr>;

// Builds the usual schema: every parameter a "string" with its description;
// required lists names in order (an empty array when none is required).
struct ToolParameter
{
    QString name;
    QString description;
    bool required = false;
    QString type = QStringLiteral("string");
};
[[nodiscard]] QJsonObject makeObjectSchema(const std::vector<ToolParameter> &parameters);

} // namespace vesk::agent
