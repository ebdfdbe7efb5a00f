/*
 * Holds the state of one chat, of the library or of a document, and turns the events of a running
 * answer into the list of turns the page draws. consumeSessionEvents() awaits the session's stream
 * and passes each event to applySessionEvent(), which finds the live turn by id; a failed end goes
 * through applyFailure(), and stopStreaming() cuts the run short. Tool calls that need a yes wait
 * on a continuation, which has to be resumed on every way out or the run hangs. Loading, deleting
 * and page rendering run on the worker pool and share the engine or the PDF by shared_ptr.
 */
#include "chat/ChatViewModel.h"

#include "chat/SkillMarkers.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/store/LibraryStore.h"
#include "library/support/LogCategory.h"
#include "library/support/Preferences.h"
#include "platform/core/Text.h"
#include "platform/core/WorkerPool.h"
#include "platform/pdf/PDFDocument.h"
#include "viewer/DocumentState.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/PDFRenderingService.h"
#include "viewer/VeskloreDocument.h"
#include "VeskAgent/AgentError.h"
#include "VeskAgent/RouterClientFactory.h"
#include "VeskAgent/skills/SkillManager.h"
#include "VeskAI/CredentialResolver.h"
#include "VeskAI/OneShotCompletion.h"
#include "VeskAI/ProviderRegistry.h"

#include <QBuffer>
#include <QDir>
#include <QFutureWatcher>
#include <QImage>
#include <QMutex>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <limits>
#include <utility>
#include <variant>

namespace vesk {

using agent::SessionEvent;
using agent::ToolCategory;
using agent::ToolUseRecord;
using agent::Turn;
using agent::TurnAttachment;

namespace {

// The one tool whose arguments are shown while they still arrive; toolInputDelta events of other
// tools are ignored.
const QString kQuizCardsTool = QStringLiteral("quiz_cards");
// Counted in graphemes, so a cut title does not split an emoji or an accented letter made of
// several code points.
constexpr int kTitleCharacters = 50;
// PDF points are 1/72 inch, so a page of 612 by 792 points comes out at about 1275 by 1650 pixels.
constexpr double kPagePictureDPI = 150.0;
// Time given to a newly opened document before openCitation() looks for its tab's model and jumps
// to the anchor.
constexpr int kCitationDelayMs = 500;

QMutex &clientFactoryMutex()
{
    static QMutex mutex;
    return mutex;
}

// Hands out a reference to the shared slot itself, so a caller must hold clientFactoryMutex() for
// as long as it reads or writes through it.
std::shared_ptr<agent::ProviderClientFactory> &installedClientFactory()
{
    static std::shared_ptr<agent::ProviderClientFactory> factory;
    return factory;
}

// The turn starts as streaming: contextHistory() leaves it out and stopStreaming() looks for it by
// this flag, so every path that ends an answer has to clear it.
Turn newAssistantTurn(QString content, std::optional<QString> thinking)
{
    Turn turn = Turn::make(Turn::Role::assistant, std::move(content));
    turn.isStreaming = true;
    turn.thinking = std::move(thinking);
    return turn;
}

// Replaces the record with the same id (the first one), else appends.
void putToolRecord(QList<ToolUseRecord> &records, const ToolUseRecord &record)
{
    for (ToolUseRecord &existing : records) {
        if (existing.id == record.id) {
            existing = record;
            return;
        }
    }
    records.append(record);
}

// A cancelled run is no error to the user: applyFailure() then shows neither a banner nor a marked
// turn.
bool isCancellation(const agent::RunFailure &failure)
{
    const std::optional<agent::AgentError> error = failure.as<agent::AgentError>();
    return error && error->code() == agent::AgentError::Code::cancelled;
}

// Page indexes count from 0 and labels from 1: index 0 gives "Page 1, selected text".
QString pageLabel(qint64 pageIndex, const QString &what)
{
    return QStringLiteral("Page ") + QString::number(pageIndex + 1) + QStringLiteral(", ") + what;
}

// The new id is what removeAttachment() matches, so two attachments with the same label and
// content can still be removed one by one.
TurnAttachment makeAttachment(TurnAttachment::AttachmentType type, QString label)
{
    TurnAttachment attachment;
    attachment.id = QUuid::createUuid();
    attachment.type = type;
    attachment.label = std::move(label);
    return attachment;
}

// The page at 150 DPI as PNG bytes; none when the page, the bitmap or the
// encoding is missing. Runs on a worker.
std::optional<QByteArray> renderPagePNG(std::shared_ptr<pdf::PDFDocument> pdf, int pageIndex)
{
    // The index is checked here, on the worker, against the same PDF object that is then rendered;
    // a negative index or one equal to the page count yields nothing.
    if (!pdf || pageIndex < 0 || pageIndex >= pdf->pageCount())
        return std::nullopt;
    const std::shared_ptr<pdf::PDFPage> page = pdf->page(pageIndex);
    if (!page)
        return std::nullopt;
    const std::optional<QImage> image = PDFRenderingService().renderPageImage(*page, kPagePictureDPI);
    if (!image || image->isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image->save(&buffer, "PNG"))
        return std::nullopt;
    return bytes;
}

} // namespace

// --- Stream task ----------------------------------------------------------------------------

void ChatStreamTask::cancel()
{
    // The flag is set before the callback runs, so a consumer woken by the cancelled stream
    // already sees isCancelled(). The callback is moved out of the member first: it runs at most
    // once, and a bind(nullptr) made while it runs does not destroy the function being executed.
    if (m_cancelled)
        return;
    m_cancelled = true;
    if (auto cancelStream = std::exchange(m_cancelStream, nullptr))
        cancelStream();
}

// --- Creation -------------------------------------------------------------------------------

ChatViewModel::ChatViewModel(QObject *owner)
    : QObject(owner), m_sessionId(QUuid::createUuid()),
      m_conversationsFolder(QDir(CatalogDatabase::dataDirectory()).filePath(QStringLiteral("chats"))),
      m_engine(std::make_shared<agent::AgentSession>(m_conversationsFolder, clientFactory()))
{
    // Kept in a member so that the delay can be replaced. With QTimer the step is dropped when the
    // context object is destroyed before the time is up.
    m_delayedStep = [](int ms, QObject *context, std::function<void()> step) {
        QTimer::singleShot(ms, context, std::move(step));
    };
}

// Only the published confirmation is denied here. One whose bar is still queued is denied through
// the destroyed() connection made in makeToolConfirmation().
ChatViewModel::~ChatViewModel()
{
    // A run still waiting on this chat's bar must not wait for ever.
    if (m_pendingToolConfirmation && m_pendingToolConfirmation->continuation)
        m_pendingToolConfirmation->continuation->resume(false);
    if (m_streamTask)
        m_streamTask->cancel();
}

ChatViewModel *ChatViewModel::initForLibrary(QObject *owner) { return new ChatViewModel(owner); }

// The document serves both as QObject owner, which deletes the chat with it, and as m_parent,
// which citations and page pictures use. Without a working directory no tool context is set, and
// storageFolder() then returns none.
ChatViewModel *ChatViewModel::init(DocumentViewModel *parent, std::optional<QString> workingDirectory)
{
    auto *chat = new ChatViewModel(parent);
    chat->m_parent = parent;
    if (workingDirectory)
        chat->setToolContext(agent::ToolExecutionContext::local(*workingDirectory, {*workingDirectory}));
    return chat;
}

ChatViewModel *ChatViewModel::makeForDocument(DocumentViewModel &parent)
{
    ChatViewModel *chat = init(&parent, parent.itemStorageFolder());
    // Keyed by the item's id, not its storage key. A document that is not
    // a library item keeps no rows: its conversations would otherwise mix
    // with the library chat's, which have no item either.
    if (const std::optional<LibraryItem> item = parent.libraryItem()) {
        chat->setItemId(CatalogDatabase::uuidText(item->id));
        if (CatalogDatabase *database = parent.database())
            chat->setSessionService(ConversationService{database});
    }
    return chat;
}

// Installing null is allowed: the next clientFactory() call then builds the default router factory
// again.
void ChatViewModel::setClientFactory(std::shared_ptr<agent::ProviderClientFactory> factory)
{
    QMutexLocker lock(&clientFactoryMutex());
    installedClientFactory() = std::move(factory);
}

// The default is built on first use under the lock, so two threads asking at once get the same
// object. The return value is copied before the lock is released. Credentials are looked up by the
// lambda when it is called with a provider id, not when the factory is built.
std::shared_ptr<agent::ProviderClientFactory> ChatViewModel::clientFactory()
{
    QMutexLocker lock(&clientFactoryMutex());
    std::shared_ptr<agent::ProviderClientFactory> &factory = installedClientFactory();
    if (!factory)
        factory = std::make_shared<agent::RouterClientFactory>(
            ai::ProviderRouter(), [](const QString &providerId) { return ai::CredentialResolver::resolve(providerId); });
    return factory;
}

// --- Provider settings ------------------------------------------------------------------------

ai::ProviderConfig ChatViewModel::chatProviderConfig()
{
    return chatProviderConfig(Preferences::shared(), ai::ProviderRegistry::shared());
}

ai::ProviderConfig ChatViewModel::researchProviderConfig()
{
    return researchProviderConfig(Preferences::shared(), ai::ProviderRegistry::shared());
}

// The settings and the registry come in as arguments, so the result depends on nothing else. A
// thinking budget and effort are set together or not at all: only for a model the registry records
// as reasoning, and only while the effort is not "off".
ai::ProviderConfig ChatViewModel::chatProviderConfig(const Preferences &preferences,
                                                     const ai::ProviderRegistry &registry)
{
    const QString providerId = preferences.hasStoredValue(prefkeys::aiProvider)
                                   ? preferences.stringValue(prefkeys::aiProvider)
                                   : Preferences::defaultAIProvider();
    const QString model = ai::modelOrDefault(registry, providerId, preferences.stringValue(prefkeys::aiModel));

    // Stays false when the provider or the model is not in the registry, so an unknown model is
    // asked without thinking settings.
    bool reasons = false;
    if (const std::optional<ai::ProviderInfo> provider = registry.provider(providerId)) {
        for (const ai::ModelInfo &info : provider->models) {
            if (info.id == model) {
                reasons = info.reasoning;
                break;
            }
        }
    }
    const QString effort = preferences.hasStoredValue(QStringLiteral("thinkingEffort"))
                               ? preferences.stringValue(QStringLiteral("thinkingEffort"))
                               : QStringLiteral("high");
    std::optional<int> budget;
    std::optional<QString> thinkingEffort;
    if (reasons && effort != QLatin1String("off")) {
        const qint64 stored = preferences.intValue(prefkeys::thinkingBudget, 10000);
        // The stored number is 64-bit and the config takes an int: 0, negative values and values
        // such as 3000000000 become 10000 instead of wrapping in the cast.
        budget = stored < 1 || stored > std::numeric_limits<int>::max() ? 10000 : int(stored);
        thinkingEffort = effort;
    }
    return ai::ProviderConfig{providerId, model, budget, thinkingEffort};
}

// Research runs with the chat's provider, so a stored research model has to be one of that
// provider's; an empty one means the chat's model. Thinking settings are left out even when the
// chat uses them.
ai::ProviderConfig ChatViewModel::researchProviderConfig(const Preferences &preferences,
                                                         const ai::ProviderRegistry &registry)
{
    const QString researchModel = preferences.stringValue(QStringLiteral("researchModel"));
    const ai::ProviderConfig chat = chatProviderConfig(preferences, registry);
    return ai::ProviderConfig{chat.providerId, researchModel.isEmpty() ? chat.model : researchModel, std::nullopt,
                              std::nullopt};
}

// --- Fields ----------------------------------------------------------------------------------------

DocumentViewModel *ChatViewModel::parentDocument() const { return m_parent.data(); }

void ChatViewModel::setAppState(AppStateLink *state)
{
    m_appState = state;
    notify(&ChatViewModel::appStateChanged);
}

// Announces the change even when the new list equals the old one. Code that edits m_turns in place
// has to call notify() itself.
void ChatViewModel::setTurns(QList<Turn> turns)
{
    m_turns = std::move(turns);
    notify(&ChatViewModel::turnsChanged);
}

void ChatViewModel::setInputText(const QString &text) { assign(m_inputText, text, &ChatViewModel::inputTextChanged); }
void ChatViewModel::setStreaming(bool streaming)
{
    assign(m_isStreaming, streaming, &ChatViewModel::isStreamingChanged);
}
void ChatViewModel::setSelectedSkill(const std::optional<agent::Skill> &skill)
{
    assign(m_selectedSkill, skill, &ChatViewModel::selectedSkillChanged);
}
void ChatViewModel::setActiveTokens(const QList<ChatCompletionItem> &tokens)
{
    assign(m_activeTokens, tokens, &ChatViewModel::activeTokensChanged);
}
void ChatViewModel::setPendingAttachments(QList<TurnAttachment> attachments)
{
    m_pendingAttachments = std::move(attachments);
    notify(&ChatViewModel::pendingAttachmentsChanged);
}
void ChatViewModel::setInputResetToken(qint64 token)
{
    assign(m_inputResetToken, token, &ChatViewModel::inputResetTokenChanged);
}
void ChatViewModel::setErrorMessage(const std::optional<QString> &message)
{
    assign(m_errorMessage, message, &ChatViewModel::errorMessageChanged);
}
void ChatViewModel::setResearchActivity(const std::optional<QString> &activity)
{
    assign(m_researchActivity, activity, &ChatViewModel::researchActivityChanged);
}
void ChatViewModel::setPendingLibraryRef(const std::optional<LibraryItem> &item)
{
    assign(m_pendingLibraryRef, item, &ChatViewModel::pendingLibraryRefChanged);
}
void ChatViewModel::setSessionId(const QUuid &id) { assign(m_sessionId, id, &ChatViewModel::sessionIdChanged); }
void ChatViewModel::setSessionService(std::optional<ConversationService> service)
{
    m_sessionService = service;
    notify(&ChatViewModel::sessionServiceChanged);
}
void ChatViewModel::setSessionList(std::vector<ConversationMeta> list)
{
    assign(m_sessionList, list, &ChatViewModel::sessionListChanged);
}
void ChatViewModel::setShowHistory(bool show) { assign(m_showHistory, show, &ChatViewModel::showHistoryChanged); }
void ChatViewModel::setItemId(std::optional<QString> id) { assign(m_itemId, id, &ChatViewModel::itemIdChanged); }
void ChatViewModel::setStreamTask(std::shared_ptr<ChatStreamTask> task)
{
    assign(m_streamTask, task, &ChatViewModel::streamTaskChanged);
}
void ChatViewModel::setSessionRecordCreated(bool created)
{
    assign(m_sessionRecordCreated, created, &ChatViewModel::sessionRecordCreatedChanged);
}
void ChatViewModel::setToolContext(std::optional<agent::ToolExecutionContext> context)
{
    m_toolContext = std::move(context);
    notify(&ChatViewModel::toolContextChanged);
}

// The folder is the tool context's working directory, so it follows whatever setToolContext() last
// set.
std::optional<QString> ChatViewModel::storageFolder() const
{
    if (!m_toolContext)
        return std::nullopt;
    return m_toolContext->workingDirectory;
}

// --- Applying an answer's events --------------------------------------------------------------

qsizetype ChatViewModel::currentTurnIndex(const std::optional<QUuid> &current) const
{
    if (!current)
        return -1;
    for (qsizetype i = m_turns.size() - 1; i >= 0; --i) {
        if (m_turns[i].id == *current)
            return i;
    }
    return -1;
}

// For tool calls that come before any text or thinking: an empty assistant turn is added to carry
// them. Its id is written back to current, so later deltas land in the same turn instead of
// opening another.
qsizetype ChatViewModel::currentOrNewTurn(std::optional<QUuid> &current)
{
    const qsizetype index = currentTurnIndex(current);
    if (index >= 0)
        return index;
    m_turns.append(newAssistantTurn(QString(), std::nullopt));
    current = m_turns.last().id;
    return m_turns.size() - 1;
}

// A case that changes the turns leaves the switch with break and reaches the notify() at the end;
// a case that changed nothing returns early. A new case has to keep to this, or the page is
// redrawn for nothing or misses a change.
void ChatViewModel::applySessionEvent(const SessionEvent &event, std::optional<QUuid> &current)
{
    switch (event.kind) {
    case SessionEvent::Kind::delta: {
        const qsizetype index = currentTurnIndex(current);
        if (index >= 0) {
            m_turns[index].content += event.text;
        } else {
            m_turns.append(newAssistantTurn(event.text, std::nullopt));
            current = m_turns.last().id;
        }
        break;
    }
    case SessionEvent::Kind::thinkingDelta: {
        const qsizetype index = currentTurnIndex(current);
        if (index >= 0) {
            // Absent thinking and empty thinking are different values, so the first piece sets the
            // optional and later pieces are appended to it.
            std::optional<QString> &thinking = m_turns[index].thinking;
            thinking = thinking ? *thinking + event.text : event.text;
        } else {
            m_turns.append(newAssistantTurn(QString(), event.text));
            current = m_turns.last().id;
        }
        break;
    }
    case SessionEvent::Kind::toolInputDelta: {
        if (event.toolName != kQuizCardsTool)
            return;
        const qsizetype index = currentOrNewTurn(current);
        // A stand-alone record made of the arguments so far, under the single key "_partial". It
        // replaces the earlier preview with the same id, so partialJSON has to carry the whole
        // text received so far and not just the newest piece. stopStreaming() recognises
        // unfinished calls by this key.
        ToolUseRecord preview;
        preview.id = event.toolId;
        preview.name = event.toolName;
        preview.input = ai::ToolInput{{QStringLiteral("_partial"), ai::JSONValue::string(event.partialJSON)}};
        preview.status = agent::ToolUseStatus::executing;
        putToolRecord(m_turns[index].toolUses, preview);
        break;
    }
    case SessionEvent::Kind::toolUseStarted:
    case SessionEvent::Kind::toolUsePending: {
        // A preview with the same id is overwritten in place, so a call that was shown while its
        // arguments arrived keeps its position among the turn's calls and does not appear twice.
        const qsizetype index = currentOrNewTurn(current);
        putToolRecord(m_turns[index].toolUses, event.record);
        break;
    }
    case SessionEvent::Kind::toolUseCompleted: {
        // A result is only ever written over a known call. Without a live turn or a record with
        // that id it is dropped, and no turn is made for it.
        const qsizetype index = currentTurnIndex(current);
        if (index < 0)
            return;
        QList<ToolUseRecord> &records = m_turns[index].toolUses;
        auto found = std::find_if(records.begin(), records.end(),
                                  [&](const ToolUseRecord &record) { return record.id == event.record.id; });
        if (found == records.end())
            return;
        *found = event.record;
        break;
    }
    case SessionEvent::Kind::finished: {
        // A user turn is appended as it is and leaves current alone; an assistant turn closes the
        // live one.
        const Turn &turn = event.turn;
        if (turn.role == Turn::Role::user) {
            m_turns.append(turn);
            break;
        }
        const qsizetype index = currentTurnIndex(current);
        if (index >= 0) {
            // The final text replaces the sum of the deltas, and the final calls replace the
            // previews. The shown turn keeps its own id, so a transcript row keyed by that id
            // carries on instead of being swapped for a new one. Thinking collected from deltas
            // stays when the final turn brings none.
            Turn &shown = m_turns[index];
            shown.content = turn.content;
            shown.isStreaming = false;
            shown.toolUses = turn.toolUses;
            if (turn.thinking)
                shown.thinking = turn.thinking;
        } else {
            Turn copy = turn;
            copy.isStreaming = false;
            m_turns.append(copy);
        }
        // The model answers again after its tools, in a new turn below.
        if (!turn.toolUses.isEmpty())
            current.reset();
        break;
    }
    case SessionEvent::Kind::error: {
        const QString message = event.failure.message;
        setErrorMessage(message);
        // Three outcomes: a stored turn replaces the live one, or is appended when there is none;
        // a live turn without a stored one is marked failed in place; with neither, only the
        // banner is set. In the last case applyFailure() adds a turn once the stream ends with a
        // failure.
        qsizetype index = currentTurnIndex(current);
        // The session stored the failed answer and sends it along: the
        // transcript shows that turn, as a restart reads it back.
        if (!event.turn.id.isNull()) {
            Turn stored = event.turn;
            stored.isStreaming = false;
            if (!stored.error)
                stored.error = message;
            if (index >= 0) {
                m_turns[index] = stored;
            } else {
                m_turns.append(stored);
                index = m_turns.size() - 1;
            }
            // The stored turn has its own id, so current must follow it. With the old id
            // applyFailure() would not find the turn and would append a second failed one.
            current = stored.id;
            break;
        }
        if (index < 0)
            return;
        m_turns[index].isStreaming = false;
        m_turns[index].error = message;
        break;
    }
    }
    notify(&ChatViewModel::turnsChanged);
}

// The common end of a finished, failed or stopped answer. It touches only the chat's flags; the
// turns have to be closed by the caller.
void ChatViewModel::endAnswer()
{
    setStreaming(false);
    setResearchActivity(std::nullopt);
}

void ChatViewModel::applyFailure(const agent::RunFailure &failure, const std::optional<QUuid> &current,
                                 bool storedBySession)
{
    // For a cancelled run everything is skipped but endAnswer(). stopStreaming() is what marks the
    // turn of a stopped answer.
    if (!isCancellation(failure)) {
        setErrorMessage(failure.message);
        // A refused run stored nothing, not even its question: the banner
        // alone tells of it.
        const std::optional<agent::AgentError> agentError = failure.as<agent::AgentError>();
        const bool refused = agentError && agentError->code() == agent::AgentError::Code::conversationBusy;
        // The answer that failed stays in the transcript, finished and
        // marked with the banner's text; a failure before any text gets a
        // turn of its own, so the question does not stand unanswered.
        qsizetype index = currentTurnIndex(current);
        // A run refused as busy gets no turn of its own. If a live turn exists nonetheless it is
        // closed and marked, but still not stored.
        if (index < 0 && !refused) {
            m_turns.append(newAssistantTurn(QString(), std::nullopt));
            index = m_turns.size() - 1;
        }
        if (index >= 0) {
            m_turns[index].isStreaming = false;
            m_turns[index].error = failure.message;
            notify(&ChatViewModel::turnsChanged);
            if (!storedBySession && !refused)
                storeFailedTurn(m_turns[index]);
        }
    }
    endAnswer();
}

void ChatViewModel::storeFailedTurn(const Turn &turn)
{
    // One appended line, as the session writes each of its turns from here.
    try {
        // A failed write is logged and goes no further: the turn stays on screen and
        // applyFailure() still reaches endAnswer().
        m_engine->store().appendTurn(turn, m_sessionId);
    } catch (const std::exception &error) {
        logError(LogCategory::store, QStringLiteral("Store failed answer failed: ") + QString::fromUtf8(error.what()));
    }
}

// Makes the list the model is given from the list the page shows. Streaming turns are dropped
// first, so that answeredTurns() judges finished turns only.
QList<Turn> ChatViewModel::contextHistory(const QList<Turn> &turns)
{
    QList<Turn> history;
    history.reserve(turns.size());
    for (const Turn &turn : turns) {
        // Still streaming: the model has not said it yet.
        if (turn.isStreaming)
            continue;
        history.append(turn);
    }
    // An answer that failed is not handed back as what the model said, and a
    // question that got no answer goes with it; a failed answer that made
    // tool calls goes on, as the calls and their results did happen.
    return agent::AgentSession::answeredTurns(history);
}

QCoro::Task<void> ChatViewModel::consumeSessionEvents(agent::EventStream<SessionEvent> stream,
                                                      std::shared_ptr<ChatStreamTask> task)
{
    // The coroutine can outlive the chat. After each co_await, self has to be tested before a
    // member is used.
    QPointer<ChatViewModel> self(this);
    // Lives in this frame: its connection ends with the consumer.
    QObject frameGuard;
    connect(this, &QObject::destroyed, &frameGuard, [&stream] { stream.cancel(); });
    if (task)
        task->bind([&stream] { stream.cancel(); });
    std::optional<QUuid> current;
    // Whether the session stored the failed answer itself: a provider's
    // error chunk ends the run silently after storing it, an error event
    // that carries a turn (one with an id) has stored that turn; any other
    // announced failure stored nothing.
    bool failureAnnounced = false;
    bool failedTurnStored = false;
    // Checked right after each wait. Leaving on it skips endAnswer() on purpose: either the chat
    // is gone, or stopStreaming() has already reset the flags and closed the turn, and an event
    // that still arrives must not change it again.
    const auto stopped = [&] { return !self || (task && task->isCancelled()); };
    while (true) {
        auto next = stream.next();
        std::optional<SessionEvent> event = co_await next;
        if (stopped())
            break;
        if (!event) {
            // The third argument says whether the session has stored the failed answer. No error
            // event before the end: true. An error event with a turn id: true. An error event with
            // a null id: false, and applyFailure() then writes the turn itself. A wrong true loses
            // the answer at the next load; a wrong false writes it twice.
            if (const std::optional<agent::RunFailure> failure = stream.failure())
                applyFailure(*failure, current, !failureAnnounced || failedTurnStored);
            else
                endAnswer();
            break;
        }
        if (event->kind == SessionEvent::Kind::error) {
            failureAnnounced = true;
            failedTurnStored = failedTurnStored || !event->turn.id.isNull();
        }
        applySessionEvent(*event, current);
    }
    // The bound callback refers to the stream in this frame, while the task may be held longer by
    // the chat. Without this, a later cancel() would reach into a destroyed frame.
    if (task)
        task->bind(nullptr);
}

// --- Tool confirmation ------------------------------------------------------------------------

agent::ConfirmToolUse ChatViewModel::makeToolConfirmation(AgentPermissionLevel level)
{
    if (level == AgentPermissionLevel::full)
        return {};
    const bool readOnlyRuns = level == AgentPermissionLevel::smart;
    QPointer<ChatViewModel> weakChat(this);
    return [weakChat, readOnlyRuns](ai::ToolCall call, ToolCategory category) -> QCoro::Task<bool> {
        if (readOnlyRuns && category == ToolCategory::readOnly)
            co_return true;
        // The callback may be kept longer than the chat, so the pointer is read at the time of the
        // call; without a chat there is nobody to ask, and the answer is no.
        ChatViewModel *chat = weakChat.data();
        if (!chat)
            co_return false;
        auto continuation = std::make_shared<ToolConfirmationContinuation>();
        // Gone before or while it waits: denied.
        QObject::connect(chat, &QObject::destroyed, continuation.get(),
                         [raw = continuation.get()] { raw->resume(false); });
        // Registered before the bar is queued: between here and publishConfirmation() the call is
        // not yet in m_pendingToolConfirmation, and stopStreaming() can deny it only through this
        // list. The list holds weak pointers and does not keep a finished call alive.
        chat->m_unpublishedConfirmations.push_back(continuation);
        PendingConfirmation pending{std::move(call), category, continuation};
        // Queued, so the bar is published from the chat's event loop and not inside this call. Qt
        // drops the queued step when the chat is destroyed first, which makes the raw pointer in
        // the lambda valid whenever it runs.
        QMetaObject::invokeMethod(
            chat, [chat, pending] { chat->publishConfirmation(pending); }, Qt::QueuedConnection);
        const bool approved = co_await *continuation;
        co_return approved;
    };
}

void ChatViewModel::setPendingToolConfirmation(std::optional<PendingConfirmation> pending)
{
    m_pendingToolConfirmation = std::move(pending);
    notify(&ChatViewModel::pendingToolConfirmationChanged);
}

void ChatViewModel::publishConfirmation(PendingConfirmation pending)
{
    // Takes this call off the waiting list, as the pending field now stands for it, and clears out
    // entries whose continuation has already gone.
    std::erase_if(m_unpublishedConfirmations, [&](const std::weak_ptr<ToolConfirmationContinuation> &waiting) {
        const std::shared_ptr<ToolConfirmationContinuation> alive = waiting.lock();
        return !alive || alive == pending.continuation;
    });
    if (pending.continuation && pending.continuation->isResumed())
        return; // answered meanwhile (the chat was stopped)
    // The older call is taken out first and denied only after the new one is in place, so whatever
    // the denial sets off finds the new call in the field.
    std::optional<PendingConfirmation> replaced = std::exchange(m_pendingToolConfirmation, std::nullopt);
    setPendingToolConfirmation(std::move(pending));
    // An older unanswered call must not wait for ever.
    if (replaced && replaced->continuation)
        replaced->continuation->resume(false);
}

void ChatViewModel::resolveToolConfirmation(bool approved)
{
    if (!m_pendingToolConfirmation)
        return;
    // Copied and cleared before resuming: the resumed run may ask for its next tool, and clearing
    // afterwards could wipe that new question. A second click finds the field empty and does
    // nothing.
    const PendingConfirmation taken = *m_pendingToolConfirmation;
    setPendingToolConfirmation(std::nullopt);
    if (taken.continuation)
        taken.continuation->resume(approved);
}

void ChatViewModel::approveToolUse() { resolveToolConfirmation(true); }
void ChatViewModel::denyToolUse() { resolveToolConfirmation(false); }

// --- Citations -----------------------------------------------------------------------------------

AppStateLink *ChatViewModel::citationAppState() const
{
    if (m_parent)
        return m_parent->appState();
    return m_appState.data();
}

// An empty key or the open document's own key jumps within this document at once. Another key is
// looked up in the library, opened, and followed by the jump after a delay. A key that no item has
// does nothing, without a message.
void ChatViewModel::openCitation(const QString &citeKey, const CitationAnchor &anchor)
{
    DocumentViewModel *document = m_parent.data();
    // What the document could not show (a page past its end) is said here,
    // beside the link the user followed.
    const auto go = [](QPointer<ChatViewModel> chat, DocumentViewModel &target, const CitationAnchor &where) {
        const std::optional<QString> notice = navigateToAnchor(target, where);
        if (notice && chat)
            chat->setErrorMessage(notice);
    };
    if (citeKey.isEmpty()) {
        if (document)
            go(this, *document, anchor);
        return;
    }
    if (document) {
        const std::optional<LibraryItem> own = document->libraryItem();
        if (own && own->citeKey == citeKey) {
            go(this, *document, anchor);
            return;
        }
    }
    AppStateLink *state = citationAppState();
    if (!state)
        return;
    LibraryStore *store = state->libraryItemStore();
    if (!store)
        return;
    const std::optional<LibraryItem> item = store->itemByCiteKey(citeKey);
    if (!item)
        return;
    state->openLibraryItem(*item);
    QPointer<AppStateLink> weakState(state);
    // The context is the app state and not the chat, so the jump still happens if the chat closes
    // during the delay; only a notice is then lost, as the guarded chat pointer is null.
    m_delayedStep(kCitationDelayMs, state, [weakState, anchor, go, chat = QPointer<ChatViewModel>(this)] {
        if (!weakState)
            return;
        const std::optional<OpenTabLink> tab = weakState->activeTabLink();
        if (tab && tab->model)
            go(chat, *tab->model, anchor);
    });
}

// --- Attachments -------------------------------------------------------------------------------

std::optional<QString> ChatViewModel::imageAttachmentRefusal(const std::optional<ai::ModelInfo> &model)
{
    // A model without a record may read images: only its record says no.
    if (!model || model->supportsVision)
        return std::nullopt;
    const QString name = model->name.isEmpty() ? model->id : model->name;
    return name + QStringLiteral(" cannot read images. Choose a model with vision in the model menu to attach a "
                                 "page or a picture.");
}

// Selections, captures, pasted images and page pictures all pass through here, so the vision check
// cannot be missed by one of them. It uses the model chosen at this moment: a page rendered in the
// background is judged when it arrives, not when it was asked for.
void ChatViewModel::appendAttachment(TurnAttachment attachment)
{
    if (attachment.type == TurnAttachment::AttachmentType::imageCapture) {
        // Sent anyway, the picture would be dropped or refused by the
        // provider after the question is gone from the composer.
        if (const std::optional<QString> refusal = imageAttachmentRefusal(chatProviderConfig().modelInfo())) {
            setErrorMessage(refusal);
            return;
        }
    }
    m_pendingAttachments.append(std::move(attachment));
    notify(&ChatViewModel::pendingAttachmentsChanged);
}

void ChatViewModel::addSelectionAttachment(const QString &text, qint64 pageIndex)
{
    TurnAttachment attachment =
        makeAttachment(TurnAttachment::AttachmentType::textSelection, pageLabel(pageIndex, QStringLiteral("selected text")));
    attachment.textContent = text;
    attachment.pageIndex = pageIndex;
    appendAttachment(std::move(attachment));
}

void ChatViewModel::addRegionCaptureAttachment(const QByteArray &imageData, qint64 pageIndex)
{
    TurnAttachment attachment = makeAttachment(TurnAttachment::AttachmentType::imageCapture,
                                               pageLabel(pageIndex, QStringLiteral("region capture")));
    attachment.imageData = imageData;
    attachment.pageIndex = pageIndex;
    appendAttachment(std::move(attachment));
}

void ChatViewModel::addPastedImage(const QByteArray &imageData)
{
    addImageAttachment(imageData, QStringLiteral("Pasted image"));
}

void ChatViewModel::addImageAttachment(const QByteArray &imageData, const QString &label)
{
    TurnAttachment attachment = makeAttachment(TurnAttachment::AttachmentType::imageCapture, label);
    attachment.imageData = imageData;
    appendAttachment(std::move(attachment));
}

void ChatViewModel::addPageImageAttachment()
{
    DocumentViewModel *document = m_parent.data();
    if (!document)
        return;
    // Index and label are fixed now, so turning the page while the worker renders does not change
    // what is attached.
    const int pageIndex = document->state()->currentPageIndex();
    VeskloreDocument *pdfHolder = document->document();
    std::shared_ptr<pdf::PDFDocument> pdf = pdfHolder ? pdfHolder->pdfDocument() : nullptr;
    if (!pdf)
        return;
    const QString label = pageLabel(pageIndex, document->title());
    // Owned by the chat, so closing the chat deletes the watcher and the result is ignored. The
    // job holds its own reference to the PDF and can finish after the document has closed.
    auto *watcher = new QFutureWatcher<std::optional<QByteArray>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, label, pageIndex] {
        watcher->deleteLater();
        const std::optional<QByteArray> png = watcher->result();
        if (!png)
            return;
        TurnAttachment attachment = makeAttachment(TurnAttachment::AttachmentType::imageCapture, label);
        attachment.imageData = *png;
        attachment.pageIndex = pageIndex;
        appendAttachment(std::move(attachment));
    });
    watcher->setFuture(QtConcurrent::run(workerPool(), renderPagePNG, std::move(pdf), pageIndex));
}

void ChatViewModel::removeAttachment(const QUuid &attachmentId)
{
    const qsizetype removed = m_pendingAttachments.removeIf(
        [&](const TurnAttachment &attachment) { return attachment.id == attachmentId; });
    // An unknown id changes nothing and is not announced.
    if (removed > 0)
        notify(&ChatViewModel::pendingAttachmentsChanged);
}

// --- Sessions ------------------------------------------------------------------------------------

void ChatViewModel::startNewChat()
{
    setTurns({});
    // The new id also invalidates a load still under way, since loadSession() compares ids before
    // it shows a result.
    setSessionId(QUuid::createUuid());
    // Makes the next recordSession() create a row for the new id instead of updating one.
    setSessionRecordCreated(false);
    setSelectedSkill(std::nullopt);
    setActiveTokens({});
    setPendingAttachments({});
    setInputText(QString());
    setErrorMessage(std::nullopt);
    setShowHistory(false);
    // The composer drops its chips and text on every new chat.
    setInputResetToken(m_inputResetToken + 1);
}

void ChatViewModel::loadSession(const QUuid &sessionId)
{
    setSessionId(sessionId);
    // A stored conversation already has its row, so its next message updates that row.
    setSessionRecordCreated(true);
    setTurns({});
    setShowHistory(false);
    // Id and generation catch different cases. Loading A, then B, then A again leaves the first
    // result with the right id but generation 1 instead of 3; startNewChat() does not raise the
    // generation but changes the id.
    const quint64 generation = ++m_loadGeneration;
    using Loaded = std::variant<QList<Turn>, QString>;
    auto *watcher = new QFutureWatcher<Loaded>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, sessionId] {
        watcher->deleteLater();
        // A late load of a session no longer shown is dropped.
        if (generation != m_loadGeneration || sessionId != m_sessionId)
            return;
        const Loaded loaded = watcher->result();
        if (const auto *turns = std::get_if<QList<Turn>>(&loaded))
            setTurns(restoreSkillMarkers(*turns));
        else
            setErrorMessage(QStringLiteral("Failed to load session: ") + std::get<QString>(loaded));
    });
    // The worker holds the engine and not the chat, so it may finish after the chat is gone.
    // Exceptions become the text alternative of the variant, which the finished handler shows as
    // the error.
    watcher->setFuture(QtConcurrent::run(workerPool(), [engine = m_engine, sessionId]() -> Loaded {
        try {
            return engine->loadTurns(sessionId);
        } catch (const VeskError &error) {
            return error.userMessage();
        } catch (const std::exception &error) {
            return QString::fromUtf8(error.what());
        }
    }));
}

// Stored answers carry the skill's name in their metadata, while the page reads it from the
// question. For each such answer the name goes to the nearest user turn above: a question
// "Explain" below a skill "x" gets the metadata and a marker for "x" in front of its text. Values
// the question already has are kept, so a second answer to the same question adds nothing.
QList<Turn> ChatViewModel::restoreSkillMarkers(QList<Turn> turns)
{
    static const QString skillKey = QStringLiteral("skill");
    for (qsizetype i = 0; i < turns.size(); ++i) {
        Turn &assistant = turns[i];
        if (assistant.role != Turn::Role::assistant || !assistant.metadata.contains(skillKey))
            continue;
        const QString name = assistant.metadata.value(skillKey);
        for (qsizetype j = i - 1; j >= 0; --j) {
            Turn &user = turns[j];
            if (user.role != Turn::Role::user)
                continue;
            if (!user.metadata.contains(skillKey))
                user.metadata.insert(skillKey, name);
            if (parseSkillMarkers(user.content).names.isEmpty())
                user.content = withSkillMarker(name, user.content);
            break;
        }
        // Removed even when no user turn stands above, so running this again over the result
        // changes nothing.
        assistant.metadata.remove(skillKey);
    }
    return turns;
}

// A failed query empties the list instead of keeping old rows. Without a service the list is left
// as it is.
void ChatViewModel::refreshSessionList()
{
    if (!m_sessionService)
        return;
    try {
        setSessionList(m_sessionService->list(m_itemId));
    } catch (const std::exception &) {
        setSessionList({});
    }
}

void ChatViewModel::deleteSession(const QUuid &sessionId)
{
    if (m_sessionService) {
        try {
            m_sessionService->remove(sessionId);
        } catch (const std::exception &) {
            // The row stays; the file goes anyway.
        }
    }
    // Runs in the background with its own reference to the engine; the list below is updated at
    // once, without waiting for the file.
    QFuture<void> removal =
        QtConcurrent::run(workerPool(), [engine = m_engine, sessionId] { engine->deleteSession(sessionId); });
    Q_UNUSED(removal);
    std::vector<ConversationMeta> list = m_sessionList;
    std::erase_if(list, [&](const ConversationMeta &meta) { return meta.id == sessionId; });
    setSessionList(std::move(list));
    // Deleting the conversation on screen opens a fresh one, so later messages are not written
    // under the deleted id.
    if (sessionId == m_sessionId)
        startNewChat();
}

// The first message of a chat creates the row, titled with that text; later ones update title and
// count. Without a service, as for a document outside the library, nothing is recorded.
void ChatViewModel::recordSession(const QString &text)
{
    if (!m_sessionService)
        return;
    if (!m_sessionRecordCreated) {
        // A failed creation is tried again at the next message; marking it
        // created would make every later update match no row.
        const bool created =
            m_sessionService->create(m_sessionId, text::leftGraphemes(text, kTitleCharacters), m_itemId).has_value();
        setSessionRecordCreated(created);
        return;
    }
    // Used as title only when no user turn is in the list; otherwise the first question replaces
    // it, so the title does not change with each message.
    QString source = text;
    // Starts at 1: with a question, its finished answer and one turn still streaming, the row gets
    // 3, as the streaming turn is not counted.
    qint64 count = 1;
    bool sawUser = false;
    for (const Turn &turn : m_turns) {
        if (!sawUser && turn.role == Turn::Role::user) {
            // The row names the question as typed, not what travels with it.
            source = plainMessageTitle(turn.content, [](const QString &id) {
                for (const agent::Skill &skill : agent::SkillManager::shared().installedSkills())
                    if (skill.id == id)
                        return skill.name;
                return QString();
            });
            sawUser = true;
        }
        if (!turn.isStreaming)
            ++count;
    }
    try {
        m_sessionService->update(m_sessionId, text::leftGraphemes(source, kTitleCharacters), count);
    } catch (const std::exception &) {
        // Dropped: the row keeps its earlier title and count.
    }
}

// The order matters: the task is cancelled first, so the consumer applies no more events; then
// waiting confirmations are denied, and only then is the turn closed. Without a running answer the
// steps find nothing to do.
void ChatViewModel::stopStreaming()
{
    if (m_streamTask) {
        m_streamTask->cancel();
        setStreamTask(nullptr);
    }
    endAnswer();
    // A stopped run's tool must not run later on an approval nobody sees
    // belongs to it, also when its bar is still on its way.
    for (const std::weak_ptr<ToolConfirmationContinuation> &waiting : std::exchange(m_unpublishedConfirmations, {}))
        if (const std::shared_ptr<ToolConfirmationContinuation> continuation = waiting.lock())
            continuation->resume(false);
    resolveToolConfirmation(false);
    // Closes the newest streaming turn only and leaves finished turns untouched.
    for (qsizetype i = m_turns.size() - 1; i >= 0; --i) {
        if (m_turns[i].isStreaming) {
            Turn &turn = m_turns[i];
            turn.isStreaming = false;
            // As the session keeps it: marked stopped, with the calls that
            // were made (a call whose arguments were still arriving was not).
            turn.metadata.insert(QStringLiteral("stopped"), QStringLiteral("true"));
            // A call whose input is just {"_partial": ...} is the preview made for toolInputDelta
            // and is removed. One with real arguments stays, also when it has not completed.
            turn.toolUses.removeIf([](const ToolUseRecord &record) {
                return record.input.keys().size() == 1 && record.input.value(QStringLiteral("_partial"));
            });
            notify(&ChatViewModel::turnsChanged);
            break;
        }
    }
}

} // namespace vesk
