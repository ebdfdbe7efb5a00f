#pragma once

// The tools a chat message offers the model, made afresh for every
// message, in a fixed order: the document's two tools, the library's
// search and research (with an index), the search, program, quiz and
// memory tools, the file tools the settings allow where the chat has a
// folder of its own, and "read" once more when notes are to be read.
// Names and descriptions are the chat's own (resource files).
//
// "fetch_web" is made through a hook: until the web-fetch tool is
// installed there, a stand-in answers that fetching is not set up.
//
// Main thread (the tools are made there; they run on the session's).

#include "VeskAgent/AgentTool.h"
#include "VeskAgent/ToolExecutionContext.h"
#include "VeskAI/ProviderConfig.h"
#include "library/model/LibraryEnums.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vesk {
class FTSIndexService;
}

namespace vesk::chat {

struct ToolListInputs
{
    struct Document
    {
        QString filePath;
        ContentType contentType = ContentType::pdf;
        int pageCount = 0;
        bool hasNotes = false;
    };
    std::optional<Document> document;
    std::shared_ptr<const FTSIndexService> index; // none: no library search or research
    ai::ProviderConfig researchConfig;
    std::function<void(const QString &)> onResearchActivity; // any thread
    bool toolsEnabled = true;     // "agentToolsEnabled"
    bool readFileEnabled = true;  // "agentReadFileEnabled"
    bool writeFileEnabled = true; // "agentWriteFileEnabled"
    bool hasToolContext = false;
    bool hasNoteReferences = false;
};

[[nodiscard]] agent::AgentToolList buildToolList(const ToolListInputs &inputs);

// Makes the "fetch_web" tool from its name and description.
using WebFetchToolFactory = std::function<agent::AgentToolPtr(const QString &name, const QString &description)>;
// Installs the maker (an empty one puts the stand-in back). Main thread.
void setWebFetchToolFactory(WebFetchToolFactory factory);

// Stand-in for "fetch_web" until the web-fetch tool is installed through
// setWebFetchToolFactory: it fetches nothing and says so to the model.
class WebFetchToolStandIn final : public agent::AgentTool
{
public:
    static inline const QString kName = QStringLiteral("fetch_web");
    static inline const QString kNotConfigured = QStringLiteral("Web fetch is not configured.");

    WebFetchToolStandIn(QString name, QString description)
        : m_name(std::move(name)), m_description(std::move(description))
    {
    }
    [[nodiscard]] QString name() const override { return m_name; }
    [[nodiscard]] QString description() const override { return m_description; }
    [[nodiscard]] QJsonObject inputSchema() const override;
    [[nodiscard]] agent::ToolCategory category() const override { return agent::ToolCategory::readOnly; }
    [[nodiscard]] QCoro::Task<agent::ToolOutput> execute(ai::ToolInput input,
                                                         agent::ToolExecutionContext context) const override;

private:
    QString m_name;
    QString m_description;
};

// The context a message's tools run in. A chat with a context of its own
// uses it and also allows the data folder's "notes" folder, whose files the
// prompt lists for the read tool. Otherwise: the document's storage folder
// (else the temporary folder) as working directory, only the data folder
// allowed.
[[nodiscard]] agent::ToolExecutionContext runContext(const std::optional<agent::ToolExecutionContext> &chatContext,
                                                     const std::optional<QString> &storageFolder);

} // namespace vesk::chat
