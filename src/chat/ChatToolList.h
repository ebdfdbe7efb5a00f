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

// The context a message's tools run in. A chat with a context of its own
// uses it and also allows the data folder's "notes" folder, whose files the
// prompt lists for the read tool. Otherwise: the document's storage folder
// (else the temporary folder) as working directory, only the data folder
// allowed.
[[nodiscard]] agent::ToolExecutionContext runContext(const std::optional<agent::ToolExecutionContext> &chatContext,
                                                     const std::optional<QString> &storageFolder);

} // namespace vesk::chat
