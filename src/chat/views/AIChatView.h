#pragma once

// The chat panel beside a document and in the library window: a header
// (title, history and new-chat buttons), then either the history drawer or
// the chat column: the empty state or the transcript, the error row, the
// tool confirmation row and the input slot, top to bottom.
//
// It keeps no chat state: everything shown follows the chat view model's
// signals, and the buttons call its operations. The transcript page is made
// with the panel, so the first message shows without waiting for it.
//
// Read-aloud: playAudio hands a turn's speech text to the voice model and
// marks that turn; only the marked turn's bubble shows its playing state,
// and only while the voice model speaks; the mark goes when it stops.
//
// Main thread.

#include "VeskAgent/Turn.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace vesk {

namespace ai {
class ConfiguredProviderStore;
}

class ChatComposerController;
class ChatErrorBanner;
class ChatHistoryDrawer;
class ChatInputBar;
class ChatInputTextView;
class ChatTranscriptView;
class ChatViewModel;
class QuizContent;
class ToolConfirmationBar;
class VeskToolButton;
class VoiceViewModel;

class AIChatView final : public QWidget
{
    Q_OBJECT
public:
    using QuizCardSaver = std::function<bool(const QuizContent &)>;

    // voiceVM: the document's read-aloud model (none in the library chat).
    AIChatView(ChatViewModel *chatVM, VoiceViewModel *voiceVM, QuizCardSaver onSaveQuizCard, QWidget *parent = nullptr);
    ~AIChatView() override;

    [[nodiscard]] ChatViewModel *chatViewModel() const;
    [[nodiscard]] bool hasVoice() const { return !m_voice.isNull(); }
    [[nodiscard]] bool hasQuizCardSaver() const { return static_cast<bool>(m_saveQuizCard); }
    [[nodiscard]] const QuizCardSaver &quizCardSaver() const { return m_saveQuizCard; }

    // Reads a turn aloud (nothing without a voice model or speakable text).
    void playAudio(const agent::Turn &turn);
    void stopAudio();
    [[nodiscard]] const std::optional<QUuid> &playingTurnId() const { return m_playingTurnId; }

    // Opens the drawer (refreshing the session list first) or closes it.
    void toggleHistory();

    // The application's configured providers for the model menu; panels
    // made later take the source's store (AppDelegate sets it).
    void setProviderStore(ai::ConfiguredProviderStore *store);
    static void setProviderStoreSource(std::function<ai::ConfiguredProviderStore *()> source);
    // Puts the keyboard focus into the input; nothing when it has no window.
    void focusInput();

    // Parts, for the shell and for tests.
    [[nodiscard]] QString title() const;
    [[nodiscard]] VeskToolButton *historyButton() const { return m_historyButton; }
    [[nodiscard]] VeskToolButton *newChatButton() const { return m_newChatButton; }
    [[nodiscard]] QWidget *drawer() const;
    [[nodiscard]] QWidget *chatColumn() const { return m_column; }
    [[nodiscard]] QWidget *emptyState() const { return m_emptyState; }
    [[nodiscard]] ChatTranscriptView *transcriptView() const { return m_transcript; }
    [[nodiscard]] QWidget *errorRow() const;
    [[nodiscard]] ChatErrorBanner *errorBanner() const { return m_errorBanner; }
    [[nodiscard]] ChatInputBar *inputBar() const { return m_inputBar; }
    [[nodiscard]] ChatHistoryDrawer *historyDrawer() const { return m_drawer; }
    [[nodiscard]] QWidget *confirmationRow() const { return m_confirmationRow; }
    // The bar while a confirmation is pending, else none.
    [[nodiscard]] ToolConfirmationBar *confirmationBar() const { return m_confirmationBar; }
    [[nodiscard]] ChatInputTextView *inputField() const { return m_input; }
    [[nodiscard]] ChatComposerController *composerController() const { return m_composer; }
    [[nodiscard]] QString emptyTitle() const;
    [[nodiscard]] QString emptySubtitle() const;
    // "Skill: <name>" while a skill is chosen and the chat is empty, else empty.
    [[nodiscard]] QString skillChipText() const;
    // The tab holding the panel is in front (style::isTabActive).
    [[nodiscard]] bool isTabActive() const;

signals:
    // The tab holding the panel went to the back.
    void tabDeactivated();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateHeader();
    void updateColumn();
    void updateConfirmation();
    void updateReadAloud();
    void watchTabActivity();
    static std::function<ai::ConfiguredProviderStore *()> &providerStoreSource();

    QPointer<ChatViewModel> m_chat;
    QPointer<VoiceViewModel> m_voice;
    std::optional<QUuid> m_playingTurnId;
    bool m_startingSpeech = false;
    QuizCardSaver m_saveQuizCard;

    QLabel *m_title;
    VeskToolButton *m_historyButton;
    VeskToolButton *m_newChatButton;
    QStackedWidget *m_content;
    ChatHistoryDrawer *m_drawer;
    QWidget *m_column;
    QStackedWidget *m_body;
    QWidget *m_emptyState;
    QLabel *m_emptySymbol;
    QLabel *m_emptyTitle;
    QLabel *m_emptySubtitle;
    QLabel *m_skillChip;
    ChatTranscriptView *m_transcript;
    ChatErrorBanner *m_errorBanner;
    ChatInputBar *m_inputBar;
    QWidget *m_confirmationRow;
    ToolConfirmationBar *m_confirmationBar = nullptr;
    ChatInputTextView *m_input;
    ChatComposerController *m_composer;
    QPointer<QObject> m_tabHolder;
    bool m_lastTabActive = true;
};

} // namespace vesk
