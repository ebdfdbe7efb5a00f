// Sending a message: the composer becomes one user turn, the row is
// recorded, and the answer's task reads what the prompt needs on a worker,
// then makes the tools of the moment and runs the agent session.
//
// Main thread: send() and the task's steps before and after the worker.
// The worker only reads (the document's page, the catalogue's notes, the
// memory files, the voice profile, the user skills) and touches no field.

#include "chat/ChatToolList.h"
#include "chat/ChatViewModel.h"
#include "chat/PromptText.h"
#include "chat/SkillMarkers.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/store/LibraryStore.h"
#include "library/support/Preferences.h"
#include "viewer/DocumentViewModel.h"
#include "VeskAgent/skills/SkillLoader.h"
#include "VeskAgent/skills/SkillManager.h"
#include "VeskAgent/AgentError.h"
#include "VeskAI/LLMProviderError.h"
#include "platform/core/WorkerPool.h"

#include <QCoreApplication>
#include <QDir>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>

namespace vesk {

using agent::Turn;

namespace chatsend {

const QString kGo = QStringLiteral("Go");
const QString kSkillKey = QStringLiteral("skill");
constexpr int kMaxIterations = 10;

// The effective skill: a skill chip, else the first marker naming an
// installed skill (id or name, any case), else the chosen one.
std::optional<agent::Skill> effectiveSkill(const QList<ChatCompletionItem> &chips, const QStringList &markerNames,
                                           const std::vector<agent::Skill> &installed,
                                           const std::optional<agent::Skill> &selected)
{
    for (const ChatCompletionItem &chip : chips) {
        if (const auto *skill = std::get_if<agent::Skill>(&chip.kind))
            return *skill;
    }
    for (const QString &name : markerNames) {
        for (const agent::Skill &skill : installed) {
            if (skill.id.compare(name, Qt::CaseInsensitive) == 0 || skill.name.compare(name, Qt::CaseInsensitive) == 0)
                return skill;
        }
    }
    return selected;
}

// The application's index as a shared handle: the store's own when it is
// the same service (it keeps it alive through a long research run).
std::shared_ptr<const FTSIndexService> indexService(AppStateLink *state)
{
    if (!state)
        return {};
    FTSIndexService *raw = state->ftsIndexService();
    if (!raw)
        return {};
    if (LibraryStore *store = state->libraryItemStore(); store && store->ftsIndexService().get() == raw)
        return store->ftsIndexService();
    // Borrowed: the application keeps its index for the rest of its run.
    return std::shared_ptr<const FTSIndexService>(std::shared_ptr<const FTSIndexService>(), raw);
}

// Whether a run failed before the message reached any model: the session
// refused it (no usable provider, no credential, a run still going), so
// the text goes back into the composer rather than being lost.
bool refusedBeforeSending(const std::optional<QString> &error)
{
    if (!error)
        return false;
    return *error == ai::LLMProviderError::missingAPIKey().userMessage()
        || *error == agent::AgentError::noProvider().userMessage()
        || *error == agent::AgentError::conversationBusy().userMessage()
        || error->startsWith(QStringLiteral("Unknown provider: "));
}

struct WorkerResult
{
    ChatContextSnapshot snapshot;
    QString systemPrompt;
    std::vector<agent::AgentSkill> skills;
};

} // namespace chatsend

struct ChatViewModel::PreparedMessage
{
    agent::SessionRunRequest request; // all but the prompt, tools, context, skills and confirmation
    std::optional<agent::Skill> skill;
    LLMContextProvider::CapturedSnapshot captured;
    chat::ToolListInputs tools;
    std::optional<agent::ToolExecutionContext> toolContext;
    std::optional<QString> parentStorageFolder;
    AgentPermissionLevel level = AgentPermissionLevel::smart;
    QString skillsFolder;
    LLMContextProvider provider;
    QString composerText; // what the composer held, to give back on a refusal
};

QString ChatViewModel::skillMarkerText(const QString &skillId, const QString &body)
{
    QString text = QStringLiteral("[[skill:") + skillId + QStringLiteral("]]");
    if (!body.isEmpty())
        text += QLatin1Char('\n') + body;
    return text;
}

QString ChatViewModel::referencedDocumentsBlock(const QList<ChatCompletionItem::LibraryRefPayload> &library,
                                                const QList<ChatCompletionItem::NoteRefPayload> &notes)
{
    using PromptText::escapeAttribute;
    const auto attribute = [](const QString &name, const QString &value) {
        return QLatin1Char(' ') + name + QStringLiteral("=\"") + value + QLatin1Char('"');
    };
    QStringList lines{QStringLiteral("<referenced-documents>")};
    for (const ChatCompletionItem::LibraryRefPayload &reference : library) {
        const QString key = escapeAttribute(reference.citeKey.value_or(reference.storageKey));
        lines.append(QStringLiteral("  <doc") + attribute(QStringLiteral("cite-key"), key) +
                     attribute(QStringLiteral("title"), escapeAttribute(reference.title)) +
                     attribute(QStringLiteral("author"), escapeAttribute(reference.author)) +
                     attribute(QStringLiteral("pages"), QString::number(reference.pageCount)) +
                     attribute(QStringLiteral("format"), escapeAttribute(reference.contentType)) +
                     attribute(QStringLiteral("link"), QStringLiteral("vesk://cite/") + key) + QStringLiteral(" />"));
    }
    for (const ChatCompletionItem::NoteRefPayload &note : notes) {
        lines.append(QStringLiteral("  <note") + attribute(QStringLiteral("title"), escapeAttribute(note.title)) +
                     attribute(QStringLiteral("path"), escapeAttribute(note.path)) + QStringLiteral(" />"));
    }
    lines.append(QStringLiteral("</referenced-documents>"));
    return lines.join(QLatin1Char('\n'));
}

void ChatViewModel::send()
{
    // A second run of this conversation would be refused by the session
    // and lose the composer; the answer in progress must end first.
    if (m_isStreaming)
        return;
    const QString text = m_inputText.trimmed();
    const SkillMarkers markers = parseSkillMarkers(text);
    const QString body = markers.remainder.trimmed();
    if (body.isEmpty() && markers.names.isEmpty() && m_activeTokens.isEmpty())
        return;
    // A run of this conversation that is still ending (another window's, or
    // one whose stop is still unwinding) would refuse the message; the
    // composer keeps it.
    if (m_engine && m_engine->isRunning(m_sessionId)) {
        setErrorMessage(agent::AgentError::conversationBusy().userMessage());
        return;
    }
    const QString composerText = m_inputText;

    QList<agent::TurnAttachment> attachments = m_pendingAttachments;
    const QList<ChatCompletionItem> chips = m_activeTokens;
    setInputText(QString());
    setActiveTokens({});
    setPendingAttachments({});
    setInputResetToken(m_inputResetToken + 1);
    setStreaming(true);
    setErrorMessage(std::nullopt);

    const std::optional<agent::Skill> skill = chatsend::effectiveSkill(
        chips, markers.names, agent::SkillManager::shared().installedSkills(), m_selectedSkill);
    QString message;
    QString title;
    if (skill) {
        message = skillMarkerText(skill->id, body);
        title = body.isEmpty() ? skill->name : body;
    } else {
        message = title = body.isEmpty() ? chatsend::kGo : body;
    }

    QList<ChatCompletionItem::LibraryRefPayload> libraryRefs;
    QList<ChatCompletionItem::NoteRefPayload> noteRefs;
    for (const ChatCompletionItem &chip : chips) {
        if (const auto *library = std::get_if<ChatCompletionItem::LibraryRefPayload>(&chip.kind))
            libraryRefs.append(*library);
        else if (const auto *note = std::get_if<ChatCompletionItem::NoteRefPayload>(&chip.kind))
            noteRefs.append(*note);
    }
    if (!libraryRefs.isEmpty() || !noteRefs.isEmpty())
        message += QStringLiteral("\n\n") + referencedDocumentsBlock(libraryRefs, noteRefs);

    recordSession(title);

    DocumentViewModel *parent = m_parent.data();
    AppStateLink *state = parent && parent->appState() ? parent->appState() : m_appState.data();

    auto prepared = std::make_shared<PreparedMessage>();
    prepared->composerText = composerText;
    prepared->skill = skill;
    prepared->captured = LLMContextProvider::captureSnapshot(parent, state);

    agent::SessionRunRequest &request = prepared->request;
    request.message = message;
    request.attachments = std::move(attachments);
    // Turns still streaming and failed answers never go back to the model.
    request.history = contextHistory(m_turns);
    request.sessionId = m_sessionId;
    request.config = chatProviderConfig();
    if (skill)
        request.metadata.insert(chatsend::kSkillKey, skill->id);
    request.maxIterations = chatsend::kMaxIterations;
    request.thinkingBudget = request.config.thinkingBudget;
    request.thinkingEffort = request.config.thinkingEffort;

    const Preferences &preferences = Preferences::shared();
    chat::ToolListInputs &tools = prepared->tools;
    if (const std::optional<ChatContextSnapshot::DocumentContext> &document = prepared->captured.snapshot.document)
        tools.document = chat::ToolListInputs::Document{document->filePath, document->contentType, document->pageCount};
    tools.index = chatsend::indexService(state);
    if (tools.index) {
        tools.researchConfig = researchProviderConfig();
        tools.onResearchActivity = [weak = QPointer<ChatViewModel>(this)](const QString &activity) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [weak, activity] {
                    if (weak)
                        weak->setResearchActivity(activity);
                },
                Qt::QueuedConnection);
        };
    }
    tools.toolsEnabled = preferences.boolValue(prefkeys::agentToolsEnabled, true);
    tools.readFileEnabled = preferences.boolValue(prefkeys::agentReadFileEnabled, true);
    tools.writeFileEnabled = preferences.boolValue(prefkeys::agentWriteFileEnabled, true);
    tools.hasToolContext = m_toolContext.has_value();
    tools.hasNoteReferences = !noteRefs.isEmpty();
    prepared->toolContext = m_toolContext;
    prepared->parentStorageFolder = parent ? parent->itemStorageFolder() : std::nullopt;
    prepared->level = preferences.agentPermissionLevel();
    prepared->skillsFolder = agent::SkillManager::userSkillsDirectory();
    prepared->provider = m_contextProvider;

    auto task = std::make_shared<ChatStreamTask>();
    setStreamTask(task);
    QCoro::Task<void> running = runMessage(std::move(task), std::move(prepared));
    Q_UNUSED(running); // runs on by itself; the stream task's handle stops it
}

QCoro::Task<void> ChatViewModel::runMessage(std::shared_ptr<ChatStreamTask> task,
                                            std::shared_ptr<PreparedMessage> prepared)
{
    QPointer<ChatViewModel> self(this);
    QFuture<chatsend::WorkerResult> reading = QtConcurrent::run(workerPool(), [prepared] {
        chatsend::WorkerResult result;
        LLMContextProvider::completeSnapshot(prepared->captured);
        result.snapshot = prepared->captured.snapshot;
        result.systemPrompt = prepared->provider.buildSystemPrompt(result.snapshot, prepared->skill);
        if (!prepared->skillsFolder.isEmpty())
            result.skills =
                agent::SkillLoader::loadSkills({prepared->skillsFolder}, agent::SkillSource::user).skills;
        return result;
    });
    co_await reading;
    // A read done before send() returned would resume here at once: give a
    // Stop pressed right after Send its turn first.
    auto turn = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await turn;
    // Stopped or gone meanwhile: nothing is sent.
    if (!self || task->isCancelled())
        co_return;
    chatsend::WorkerResult result = reading.result();

    agent::SessionRunRequest request = std::move(prepared->request);
    request.systemPrompt = std::move(result.systemPrompt);
    request.skills = std::move(result.skills);
    chat::ToolListInputs &inputs = prepared->tools;
    if (inputs.document && result.snapshot.document)
        inputs.document->hasNotes = !result.snapshot.document->notes.isEmpty();
    agent::AgentToolList tools = chat::buildToolList(inputs);
    if (!tools.empty()) {
        request.context = chat::runContext(prepared->toolContext, prepared->parentStorageFolder);
        request.tools = std::move(tools);
    }
    request.confirmToolUse = makeToolConfirmation(prepared->level);
    agent::EventStream<agent::SessionEvent> stream = m_engine->run(std::move(request));
    QCoro::Task<void> consuming = consumeSessionEvents(std::move(stream), task);
    co_await consuming;
    // Refused before any model saw it: the typed text comes back, unless
    // the user has typed something new meanwhile.
    if (self && !task->isCancelled() && chatsend::refusedBeforeSending(m_errorMessage) && m_inputText.isEmpty())
        setInputText(prepared->composerText);
}

} // namespace vesk
