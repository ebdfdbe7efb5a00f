#pragma once

// The whole state of one chat: the visible conversation, the composer
// (text, chips, attachments, chosen skill), the answer being received, the
// tool call waiting for the user, the error banner, the history drawer and
// the current conversation's identity. It owns the agent session that runs,
// loads and deletes the chat's conversations.
//
// Two kinds, one class: a document chat (made by the document model's chat
// maker, holding the model weakly, with the item's storage folder as its
// tools' working directory) and the library chat (made by the application
// state, holding it weakly, item id "library").
//
// Observation: each field has its own change signal, and changed() follows
// every one. A write of an equal value is stored without a signal, except
// for turns, pendingAttachments, pendingToolConfirmation, toolContext,
// sessionService, parent and appState, which always notify.
//
// Answer: idle -> streaming (send() empties the composer, sets isStreaming
// and the stream task; the task reads the page text, notes, memory files,
// voice profile and skills on a worker, then makes the tools and runs the
// session, and consumeSessionEvents folds its events) -> idle (the stream
// ends or fails, or stopStreaming). An answer that fails stays as a
// finished turn carrying the error (appended to the session file unless the
// session stored it), and contextHistory() keeps it out of every later
// request. A task stopped while its worker reads
// sends nothing; a stopped task's stream is cancelled and its consumer then
// changes nothing more. send() does nothing while streaming.
//
// Tool confirmation: makeToolConfirmation() gives the session a callback
// that, where the level asks, publishes a PendingConfirmation here through
// a queued call with this chat as context, and waits for approve/deny. A
// confirmation whose chat is gone, that a newer one replaces, or that is
// waiting when the answer is stopped is answered false.
//
// Sessions: loading reads the session file on a worker and drops the result
// when another session became current meanwhile; deleting removes the file
// on a worker without waiting.
//
// Main thread only: every field is read and written there; the agent
// session's run and its confirmation callback run there too.

#include "ui/AppStateLink.h"
#include "chat/ChatCompletionItem.h"
#include "chat/CitationLinks.h"
#include "chat/ConversationService.h"
#include "chat/LLMContextProvider.h"
#include "chat/ToolConfirmation.h"
#include "library/model/LibraryItem.h"
#include "library/support/AgentPermissionLevel.h"
#include "VeskAgent/AgentSession.h"
#include "VeskAgent/EventStream.h"
#include "VeskAgent/SessionEvent.h"
#include "VeskAgent/ToolExecutionContext.h"
#include "VeskAgent/Turn.h"
#include "VeskAgent/skills/Skill.h"
#include "VeskAI/ProviderConfig.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vesk {

class DocumentViewModel;
class Preferences;

namespace ai {
class ProviderRegistry;
}

// The handle of one answer's streaming task: cancelling it stops the run
// (its event stream is cancelled) and makes its consumer drop whatever
// still arrives. Compared by identity.
class ChatStreamTask final
{
public:
    void cancel();
    [[nodiscard]] bool isCancelled() const { return m_cancelled; }
    // The consumer's hook to its stream; cleared when the consumer ends.
    void bind(std::function<void()> cancelStream) { m_cancelStream = std::move(cancelStream); }

private:
    bool m_cancelled = false;
    std::function<void()> m_cancelStream;
};

class ChatViewModel final : public QObject
{
    Q_OBJECT
public:
    // Runs a step on the main thread after a delay (the citation opener's
    // half second); the step is dropped when `context` goes first.
    using DelayedStep = std::function<void(int ms, QObject *context, std::function<void()> step)>;

    ~ChatViewModel() override;

    // --- Creation ---------------------------------------------------------------
    // The library chat: no parent, no tool context.
    [[nodiscard]] static ChatViewModel *initForLibrary(QObject *owner = nullptr);
    // A document's chat, owned by the model and holding it weakly; with a
    // working directory, tools work there and only there.
    [[nodiscard]] static ChatViewModel *init(DocumentViewModel *parent, std::optional<QString> workingDirectory);
    // The document model's chat maker: the item's storage folder as working
    // directory; for a library item, its UUID text as item id and a
    // conversation service over the model's catalogue. A document outside
    // the library gets neither, so it writes and lists no rows.
    [[nodiscard]] static ChatViewModel *makeForDocument(DocumentViewModel &parent);

    // The provider clients every new chat's session uses (tests install a
    // scripted factory); the default goes through the provider router with
    // the credential resolver.
    static void setClientFactory(std::shared_ptr<agent::ProviderClientFactory> factory);
    [[nodiscard]] static std::shared_ptr<agent::ProviderClientFactory> clientFactory();

    // --- Provider settings (read at each message; never fail) ----------------
    [[nodiscard]] static ai::ProviderConfig chatProviderConfig();
    [[nodiscard]] static ai::ProviderConfig researchProviderConfig();
    [[nodiscard]] static ai::ProviderConfig chatProviderConfig(const Preferences &preferences,
                                                               const ai::ProviderRegistry &registry);
    [[nodiscard]] static ai::ProviderConfig researchProviderConfig(const Preferences &preferences,
                                                                   const ai::ProviderRegistry &registry);

    // --- Sending ------------------------------------------------------------------
    // Sends the composer's message: builds its text (skill marker and
    // referenced-documents block), records the conversation's row, takes
    // the context snapshot, empties the composer and starts the answer's
    // task. The page text, the notes, the memory files, the voice profile
    // and the user skills are read on a worker before the run starts.
    // Nothing happens for an empty composer, nor while an answer is still
    // streaming (the composer keeps what it holds). Main thread; never fails.
    void send();

    // "[[skill:<id>]]", then a line feed and the body when the body is not
    // empty. Pure.
    [[nodiscard]] static QString skillMarkerText(const QString &skillId, const QString &body);
    // The "<referenced-documents>" block: library lines first, then notes,
    // each attribute value escaped. Pure.
    [[nodiscard]] static QString referencedDocumentsBlock(const QList<ChatCompletionItem::LibraryRefPayload> &library,
                                                          const QList<ChatCompletionItem::NoteRefPayload> &notes);

    [[nodiscard]] const LLMContextProvider &contextProvider() const { return m_contextProvider; }

    // --- Fields ------------------------------------------------------------------
    [[nodiscard]] DocumentViewModel *parentDocument() const;
    [[nodiscard]] AppStateLink *appState() const { return m_appState.data(); }
    void setAppState(AppStateLink *state);

    [[nodiscard]] const QList<agent::Turn> &turns() const { return m_turns; }
    void setTurns(QList<agent::Turn> turns);
    [[nodiscard]] const QString &inputText() const { return m_inputText; }
    void setInputText(const QString &text);
    [[nodiscard]] bool isStreaming() const { return m_isStreaming; }
    void setStreaming(bool streaming);
    [[nodiscard]] const std::optional<agent::Skill> &selectedSkill() const { return m_selectedSkill; }
    void setSelectedSkill(const std::optional<agent::Skill> &skill);
    [[nodiscard]] const QList<ChatCompletionItem> &activeTokens() const { return m_activeTokens; }
    void setActiveTokens(const QList<ChatCompletionItem> &tokens);
    [[nodiscard]] const QList<agent::TurnAttachment> &pendingAttachments() const { return m_pendingAttachments; }
    void setPendingAttachments(QList<agent::TurnAttachment> attachments);
    [[nodiscard]] qint64 inputResetToken() const { return m_inputResetToken; }
    void setInputResetToken(qint64 token);
    [[nodiscard]] const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    void setErrorMessage(const std::optional<QString> &message);
    [[nodiscard]] const std::optional<PendingConfirmation> &pendingToolConfirmation() const
    {
        return m_pendingToolConfirmation;
    }
    [[nodiscard]] const std::optional<QString> &researchActivity() const { return m_researchActivity; }
    void setResearchActivity(const std::optional<QString> &activity);
    [[nodiscard]] const std::optional<LibraryItem> &pendingLibraryRef() const { return m_pendingLibraryRef; }
    void setPendingLibraryRef(const std::optional<LibraryItem> &item);
    [[nodiscard]] QUuid sessionId() const { return m_sessionId; }
    void setSessionId(const QUuid &id);
    [[nodiscard]] const std::optional<ConversationService> &sessionService() const { return m_sessionService; }
    void setSessionService(std::optional<ConversationService> service);
    [[nodiscard]] const std::vector<ConversationMeta> &sessionList() const { return m_sessionList; }
    void setSessionList(std::vector<ConversationMeta> list);
    [[nodiscard]] bool showHistory() const { return m_showHistory; }
    void setShowHistory(bool show);
    [[nodiscard]] std::optional<QString> itemId() const { return m_itemId; }
    void setItemId(std::optional<QString> id);
    [[nodiscard]] const std::shared_ptr<ChatStreamTask> &streamTask() const { return m_streamTask; }
    void setStreamTask(std::shared_ptr<ChatStreamTask> task);
    [[nodiscard]] bool sessionRecordCreated() const { return m_sessionRecordCreated; }
    void setSessionRecordCreated(bool created);
    [[nodiscard]] const std::optional<agent::ToolExecutionContext> &toolContext() const { return m_toolContext; }
    void setToolContext(std::optional<agent::ToolExecutionContext> context);

    [[nodiscard]] agent::AgentSession &engine() { return *m_engine; }
    // The tools' working directory of a document chat with a storage folder.
    [[nodiscard]] std::optional<QString> storageFolder() const;
    // Where the session files lie: the data folder's "chats".
    [[nodiscard]] const QString &conversationsFolder() const { return m_conversationsFolder; }

    // --- Applying an answer's events ---------------------------------------------
    // Folds the run's events into the turns until the stream ends or fails;
    // then clears isStreaming and researchActivity, and shows a failure
    // other than a cancellation in the banner and on the current turn.
    // `task` (may be null) is the answer's handle: once it is cancelled,
    // nothing more is applied. Stops at once when this chat is destroyed.
    QCoro::Task<void> consumeSessionEvents(agent::EventStream<agent::SessionEvent> stream,
                                           std::shared_ptr<ChatStreamTask> task = nullptr);

    // --- Tool confirmation -----------------------------------------------------------
    // The session's callback for the level: none at full; at smart one that
    // lets read-only calls run unasked; at restricted one that asks for
    // every call. Holds this chat weakly.
    [[nodiscard]] agent::ConfirmToolUse makeToolConfirmation(AgentPermissionLevel level);
    void approveToolUse();
    void denyToolUse();

    // --- Citations -------------------------------------------------------------------
    // Navigates in this chat's document for an empty key or the document's
    // own cite key; otherwise opens the library item with that key and
    // navigates in the tab in front half a second later.
    void openCitation(const QString &citeKey, const CitationAnchor &anchor);
    void setDelayedStep(DelayedStep step) { m_delayedStep = std::move(step); }

    // --- Attachments -------------------------------------------------------------------
    // Image attachments (a page, a region, a picture) are refused, with this
    // text in the banner, while the chat's model record says it has no
    // vision; none for a model with vision or without a record. Pure.
    [[nodiscard]] static std::optional<QString> imageAttachmentRefusal(const std::optional<ai::ModelInfo> &model);
    void addSelectionAttachment(const QString &text, qint64 pageIndex);
    void addRegionCaptureAttachment(const QByteArray &imageData, qint64 pageIndex);
    void addPastedImage(const QByteArray &imageData);
    void addImageAttachment(const QByteArray &imageData, const QString &label);
    // Renders the current page at 150 DPI on a worker and appends it as PNG
    // when done; nothing without a document, a PDF or that page.
    void addPageImageAttachment();
    void removeAttachment(const QUuid &attachmentId);

    // --- Sessions ------------------------------------------------------------------------
    void startNewChat();
    void loadSession(const QUuid &sessionId);
    void refreshSessionList();
    void deleteSession(const QUuid &sessionId);
    // Creates the current conversation's row at its first message, else
    // updates its title and count; `text` is the message's title source.
    void recordSession(const QString &text);
    void stopStreaming();

    // The turns the next message carries as history: finished ones only,
    // without the answers that failed (kept in the transcript and the
    // session file, marked by their error, but never sent again), except
    // a failed answer that made tool calls. Pure.
    [[nodiscard]] static QList<agent::Turn> contextHistory(const QList<agent::Turn> &turns);

    // Moves skill identifiers from stored assistant turns to the user turn
    // before them (metadata and marker). Pure.
    [[nodiscard]] static QList<agent::Turn> restoreSkillMarkers(QList<agent::Turn> turns);

signals:
    void changed();
    void parentChanged();
    void appStateChanged();
    void turnsChanged();
    void inputTextChanged();
    void isStreamingChanged();
    void selectedSkillChanged();
    void activeTokensChanged();
    void pendingAttachmentsChanged();
    void inputResetTokenChanged();
    void errorMessageChanged();
    void pendingToolConfirmationChanged();
    void researchActivityChanged();
    void pendingLibraryRefChanged();
    void sessionIdChanged();
    void sessionServiceChanged();
    void sessionListChanged();
    void showHistoryChanged();
    void itemIdChanged();
    void streamTaskChanged();
    void sessionRecordCreatedChanged();
    void toolContextChanged();

private:
    explicit ChatViewModel(QObject *owner);

    struct PreparedMessage;
    // The answer's task: the worker's reads, then the tools and the run.
    QCoro::Task<void> runMessage(std::shared_ptr<ChatStreamTask> task, std::shared_ptr<PreparedMessage> prepared);

    template <typename T, typename Signal>
    void assign(T &field, const T &value, Signal signal)
    {
        if (field == value)
            return;
        field = value;
        notify(signal);
    }
    template <typename Signal>
    void notify(Signal signal)
    {
        emit(this->*signal)();
        emit changed();
    }

    // Event folding: the current assistant turn is found from the end.
    void applySessionEvent(const agent::SessionEvent &event, std::optional<QUuid> &current);
    [[nodiscard]] qsizetype currentTurnIndex(const std::optional<QUuid> &current) const;
    qsizetype currentOrNewTurn(std::optional<QUuid> &current);
    // `storedBySession`: the session wrote the failed turn itself (a
    // provider's error chunk, or an error event carrying the stored turn);
    // otherwise it is appended here.
    void applyFailure(const agent::RunFailure &failure, const std::optional<QUuid> &current, bool storedBySession);
    void storeFailedTurn(const agent::Turn &turn);
    void endAnswer();

    void setPendingToolConfirmation(std::optional<PendingConfirmation> pending);
    void publishConfirmation(PendingConfirmation pending);
    void resolveToolConfirmation(bool approved);

    [[nodiscard]] AppStateLink *citationAppState() const;
    void appendAttachment(agent::TurnAttachment attachment);

    QPointer<DocumentViewModel> m_parent;
    QPointer<AppStateLink> m_appState;
    QList<agent::Turn> m_turns;
    QString m_inputText;
    bool m_isStreaming = false;
    std::optional<agent::Skill> m_selectedSkill;
    QList<ChatCompletionItem> m_activeTokens;
    QList<agent::TurnAttachment> m_pendingAttachments;
    qint64 m_inputResetToken = 0;
    std::optional<QString> m_errorMessage;
    std::optional<PendingConfirmation> m_pendingToolConfirmation;
    std::optional<QString> m_researchActivity;
    std::optional<LibraryItem> m_pendingLibraryRef;
    QUuid m_sessionId;
    std::optional<ConversationService> m_sessionService;
    std::vector<ConversationMeta> m_sessionList;
    bool m_showHistory = false;
    std::optional<QString> m_itemId;
    QString m_conversationsFolder;
    std::shared_ptr<agent::AgentSession> m_engine; // shared with its workers
    std::shared_ptr<ChatStreamTask> m_streamTask;
    bool m_sessionRecordCreated = false;
    std::optional<agent::ToolExecutionContext> m_toolContext;
    // Asked for but not yet published (the queued call is on its way).
    std::vector<std::weak_ptr<ToolConfirmationContinuation>> m_unpublishedConfirmations;
    DelayedStep m_delayedStep;
    quint64 m_loadGeneration = 0;
    LLMContextProvider m_contextProvider;
};

} // namespace vesk
