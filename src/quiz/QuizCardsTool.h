#pragma once

// The agent tool "quiz_cards": the model hands over cards in the stored
// content form; the chat draws them as a carousel from the call's input.
// The tool only checks and counts them. Immutable; execute() touches no
// shared state and may run on any thread, several calls at once.

#include "VeskAgent/AgentTool.h"

#include <QString>

namespace vesk {

class QuizCardsTool final : public agent::AgentTool
{
public:
    static inline const QString defaultName = QStringLiteral("quiz_cards");
    static const QString defaultDescription;

    explicit QuizCardsTool(QString name = defaultName, QString description = defaultDescription);

    [[nodiscard]] QString name() const override { return m_name; }
    [[nodiscard]] QString description() const override { return m_description; }
    [[nodiscard]] QJsonObject inputSchema() const override;
    [[nodiscard]] agent::ToolCategory category() const override { return agent::ToolCategory::readOnly; }
    [[nodiscard]] QCoro::Task<agent::ToolOutput> execute(ai::ToolInput input,
                                                         agent::ToolExecutionContext context) const override;

    // The same check without a coroutine.
    [[nodiscard]] static agent::ToolOutput run(const ai::ToolInput &input);

private:
    QString m_name;
    QString m_description;
};

} // namespace vesk
