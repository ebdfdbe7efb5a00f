/*
 * Assembles the tools that go out with one chat message and the context they run in. buildToolList
 * appends tools in a fixed order, gated by the optionals and flags of its inputs, and checks last
 * whether notes still need a reader. runContext separately picks the working folder and the
 * allowed paths. Neither function keeps state between calls, so a changed setting shows in the
 * next list that is built.
 */
#include "chat/ChatToolList.h"

#include "chat/PromptText.h"
#include "chat/tools/DocumentTools.h"
#include "chat/tools/LearningLogTools.h"
#include "chat/tools/MemoryTools.h"
#include "chat/tools/ResearchTool.h"
#include "chat/tools/VeskCLITool.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/fulltext/FTSSearchTool.h"
#include "quiz/QuizCardsTool.h"
#include "search/AcademicSearchTool.h"
#include "search/fetch/WebFetchTool.h"
#include "search/WebSearchTool.h"
#include "VeskAgent/tools/BuiltInTools.h"

#include <QDir>

#include <algorithm>

namespace vesk::chat {

namespace {

// Looks the text up under the name the tool is built with, so both come from one constant.
QString describe(const QString &name) { return PromptText::toolDescription(name); }

} // namespace

agent::AgentToolList buildToolList(const ToolListInputs &inputs)
{
    agent::AgentToolList tools;
    if (inputs.document) {
        const ToolListInputs::Document &document = *inputs.document;
        tools.push_back(std::make_shared<ReadDocumentTool>(document.filePath, document.contentType,
                                                           ReadDocumentTool::kName, describe(ReadDocumentTool::kName)));
        tools.push_back(std::make_shared<SearchDocumentTool>(document.filePath, document.contentType,
                                                             SearchDocumentTool::kName,
                                                             describe(SearchDocumentTool::kName)));
    }
    // A null index drops both library tools; the tools after this block do not depend on it.
    if (inputs.index) {
        tools.push_back(
            std::make_shared<FTSSearchTool>(FTSSearchTool::kName, describe(FTSSearchTool::kName), inputs.index));
        tools.push_back(std::make_shared<ResearchTool>(ResearchTool::kName, agent::ToolCategory::readOnly,
                                                       describe(ResearchTool::kName), inputs.index,
                                                       inputs.researchConfig, inputs.onResearchActivity));
    }
    tools.push_back(std::make_shared<AcademicSearchTool>());
    tools.push_back(std::make_shared<WebSearchTool>(WebSearchTool::kName, describe(WebSearchTool::kName)));
    tools.push_back(std::make_shared<WebFetchTool>(WebFetchTool::kName, describe(WebFetchTool::kName)));
    tools.push_back(std::make_shared<VeskCLITool>(VeskCLITool::kName, describe(VeskCLITool::kName)));
    tools.push_back(std::make_shared<QuizCardsTool>(QuizCardsTool::defaultName, describe(QuizCardsTool::defaultName)));
    tools.push_back(std::make_shared<UpdateMemoryTool>());
    tools.push_back(std::make_shared<UpdateUserProfileTool>());
    tools.push_back(std::make_shared<LogLearningTool>());
    tools.push_back(std::make_shared<PromoteMemoryTool>());
    tools.push_back(std::make_shared<SearchLearningLogTool>());
    // Both the setting and a chat context are needed. Read and write then have switches of their
    // own, while the shell tool follows this outer condition alone.
    if (inputs.toolsEnabled && inputs.hasToolContext) {
        if (inputs.readFileEnabled)
            tools.push_back(std::make_shared<agent::ReadTool>());
        if (inputs.writeFileEnabled)
            tools.push_back(std::make_shared<agent::WriteTool>(agent::ToolCategory::write));
        tools.push_back(std::make_shared<agent::BashTool>(agent::ToolCategory::dangerous));
    }
    // Notes are read with "read" even where the file tools are off: their
    // paths are in the prompt or the message.
    const bool notes = (inputs.document && inputs.document->hasNotes) || inputs.hasNoteReferences;
    // Asks the finished list rather than the flags, so "read" is not offered twice. With notes and
    // readFileEnabled false, the search finds nothing and the tool is appended at the end.
    const bool hasRead = std::any_of(tools.begin(), tools.end(), [](const agent::AgentToolPtr &tool) {
        return tool->name() == QLatin1String("read");
    });
    if (notes && !hasRead)
        tools.push_back(std::make_shared<agent::ReadTool>());
    return tools;
}

agent::ToolExecutionContext runContext(const std::optional<agent::ToolExecutionContext> &chatContext,
                                       const std::optional<QString> &storageFolder)
{
    const QDir data(CatalogDatabase::dataDirectory());
    if (chatContext) {
        // Works on a copy: the extra path lasts for this message and does not pile up in the
        // chat's own context.
        agent::ToolExecutionContext context = *chatContext;
        context.allowedPaths.append(data.filePath(QStringLiteral("notes")));
        return context;
    }
    // Without a storage folder the tools start in the temporary folder, yet the allowed list still
    // holds just the data folder.
    return agent::ToolExecutionContext::local(storageFolder.value_or(QDir::tempPath()), {data.path()});
}

} // namespace vesk::chat
