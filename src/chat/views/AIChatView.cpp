/*
 * Builds the chat panel's widgets once and then keeps them in step with the chat model through its
 * signals. An outer stack swaps the chat column with the history drawer, and an inner one swaps
 * the empty state with the transcript. Clicks call the model, whose change signals lead back to
 * the update methods, which read the state afresh. Read-aloud runs through the voice model, with
 * the marked turn and a starting flag shared by playAudio and the speaking signal. When shown, the
 * panel finds the ancestor that carries the tab property and watches it for changes.
 */
#include "chat/views/AIChatView.h"

#include "chat/views/ChatComposerController.h"
#include "chat/views/ChatHistoryDrawer.h"
#include "chat/views/ChatInputBar.h"
#include "chat/views/ChatInputTextView.h"
#include "chat/views/ToolConfirmationBar.h"
#include "chat/views/ChatModelMenuButton.h"

#include "ui/SymbolMap.h"
#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"
#include "ui/controls/VeskToolButton.h"
#include "chat/ChatViewModel.h"
#include "chat/AnswerActivity.h"
#include "chat/ChatTranscriptModel.h"
#include "chat/views/ChatTranscriptView.h"
#include "voice/VoiceViewModel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace vesk {

namespace {

// Colours the text by changing one role in a copy of the label's palette, so the other roles stay
// as they were. The colour is fixed at the time of the call.
QLabel *makeLabel(const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

} // namespace

// Either model may be null: the connections to it are then left out and the update methods fall
// back to their defaults. The order counts, because the widget members have no value until they
// are assigned here, and the update calls at the end use nearly all of them.
AIChatView::AIChatView(ChatViewModel *chatVM, VoiceViewModel *voiceVM, QuizCardSaver onSaveQuizCard, QWidget *parent)
    : QWidget(parent), m_chat(chatVM), m_voice(voiceVM), m_saveQuizCard(std::move(onSaveQuizCard))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Header.
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("chatHeader"));
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(10, 10, 10, 10);
    headerLayout->setSpacing(8);
    m_title = makeLabel(style::systemFont(16, QFont::DemiBold), style::primaryText(), header);
    m_historyButton = new VeskToolButton(namedSymbol(u"list.bullet"), tr("Chat History"), header);
    m_newChatButton = new VeskToolButton(namedSymbol(u"plus.bubble"), tr("New Chat"), header);
    headerLayout->addWidget(m_title);
    headerLayout->addStretch(1);
    headerLayout->addWidget(m_historyButton);
    headerLayout->addWidget(m_newChatButton);
    layout->addWidget(header);

    m_content = new QStackedWidget(this);
    // The stretch gives the stack all the height the header leaves.
    layout->addWidget(m_content, 1);

    // The chat column.
    m_column = new QWidget(m_content);
    m_column->setObjectName(QStringLiteral("chatColumn"));
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_body = new QStackedWidget(m_column);
    // Of the column's rows the body alone has a stretch, so it gives up height when the banner,
    // the confirmation row or a taller input needs it.
    column->addWidget(m_body, 1);

    m_emptyState = new QWidget(m_body);
    m_emptyState->setObjectName(QStringLiteral("emptyState"));
    auto *empty = new QVBoxLayout(m_emptyState);
    empty->setSpacing(12);
    // This stretch and its twin after the chip share the spare height equally, which centres the
    // group vertically.
    empty->addStretch(1);
    m_emptySymbol = new QLabel(m_emptyState);
    m_emptySymbol->setAlignment(Qt::AlignCenter);
    m_emptySymbol->setPixmap(symbols::pixmap(namedSymbol(u"bubble.left.and.text.bubble.right"), style::tertiaryText(), 40,
                                             devicePixelRatioF()));
    m_emptyTitle = makeLabel(style::systemFont(16, QFont::DemiBold), style::secondaryText(), m_emptyState);
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    QFont subtitleFont = style::systemFont(14);
    if (style::usesSerifDesign())
        subtitleFont.setStyleHint(QFont::Serif);
    m_emptySubtitle = makeLabel(subtitleFont, style::tertiaryText(), m_emptyState);
    m_emptySubtitle->setAlignment(Qt::AlignCenter);
    m_emptySubtitle->setWordWrap(true);
    m_emptySubtitle->setContentsMargins(24, 0, 24, 0);
    m_skillChip = makeLabel(style::systemFont(11), style::secondaryText(), m_emptyState);
    m_skillChip->setObjectName(QStringLiteral("skillChip"));
    m_skillChip->setAlignment(Qt::AlignCenter);
    const QColor chipFill = style::accent(0.10);
    m_skillChip->setStyleSheet(QStringLiteral("QLabel#skillChip { background: rgba(%1,%2,%3,%4); border-radius: 9px; padding: 4px 8px; }")
                                   .arg(chipFill.red()).arg(chipFill.green()).arg(chipFill.blue()).arg(chipFill.alphaF()));
    empty->addWidget(m_emptySymbol);
    empty->addWidget(m_emptyTitle);
    empty->addWidget(m_emptySubtitle);
    // The alignment keeps the chip as wide as its text; without it the layout would stretch the
    // filled background across the column.
    empty->addWidget(m_skillChip, 0, Qt::AlignHCenter);
    empty->addStretch(1);
    m_body->addWidget(m_emptyState);

    m_transcript = new ChatTranscriptView(chatVM, m_body);
    m_body->addWidget(m_transcript);

    // The error banner, in the message column with 10 points at both sides.
    auto *bannerHolder = new QWidget(m_column);
    auto *bannerLayout = new QVBoxLayout(bannerHolder);
    bannerLayout->setContentsMargins(10, 4, 10, 4);
    m_errorBanner = new ChatErrorBanner(chatVM, bannerHolder);
    bannerLayout->addWidget(m_errorBanner);
    column->addWidget(bannerHolder);
    // The holder is hidden along with the message, since its margins of 4 above and 4 below would
    // otherwise leave an 8 point gap. With the holder as the connection's context, the lambda is
    // dropped when the holder is destroyed.
    if (chatVM)
        connect(chatVM, &ChatViewModel::errorMessageChanged, bannerHolder,
                [this, bannerHolder] { bannerHolder->setVisible(m_chat && m_chat->errorMessage()); });
    // The signal reports later changes only, so a message that is already there has to be read
    // here.
    bannerHolder->setVisible(chatVM && chatVM->errorMessage());

    // The confirmation bar's place: 10 points at the sides, 4 below.
    m_confirmationRow = new QWidget(m_column);
    m_confirmationRow->setObjectName(QStringLiteral("confirmationRow"));
    auto *confirmLayout = new QVBoxLayout(m_confirmationRow);
    confirmLayout->setContentsMargins(10, 0, 10, 4);
    column->addWidget(m_confirmationRow);

    // The input card with the composer, bound to the chat.
    m_inputBar = new ChatInputBar(chatVM, m_column);
    m_input = m_inputBar->composer();
    m_composer = new ChatComposerController(chatVM, this);
    // The field gets the controller's own focus reference, so focus requests made through the
    // controller concern this input.
    m_input->setFocusRef(m_composer->focusRef());
    ChatComposerController::bindComposer(m_input, chatVM);
    auto *inputHolder = new QWidget(m_column);
    auto *inputLayout = new QVBoxLayout(inputHolder);
    inputLayout->setContentsMargins(10, 6, 10, 6);
    inputLayout->addWidget(m_inputBar);
    column->addWidget(inputHolder);
    // Tests whether a source function has been set, then asks it for the store. This must come
    // after the input bar is made, because setProviderStore reaches the model menu through it.
    if (const auto &source = providerStoreSource())
        setProviderStore(source());

    m_drawer = new ChatHistoryDrawer(chatVM, m_content);
    m_content->addWidget(m_column);
    m_content->addWidget(m_drawer);

    connect(m_historyButton, &QAbstractButton::clicked, this, &AIChatView::toggleHistory);
    connect(m_newChatButton, &QAbstractButton::clicked, this, [this] {
        if (m_chat)
            m_chat->startNewChat();
    });
    // The parameter was moved from in the initialiser list, so the member is what gets passed on.
    m_transcript->setQuizCardSaver(m_saveQuizCard);
    // The transcript names a turn by its id only. The turn is looked up in the model at the time
    // of the click, and an id that is no longer there does nothing.
    connect(m_transcript, &ChatTranscriptView::playRequested, this, [this](const QUuid &id) {
        if (!m_chat)
            return;
        for (const agent::Turn &turn : m_chat->turns()) {
            if (turn.id == id) {
                playAudio(turn);
                return;
            }
        }
    });
    connect(m_transcript, &ChatTranscriptView::stopRequested, this, &AIChatView::stopAudio);
    if (voiceVM) {
        connect(voiceVM, &VoiceViewModel::isSpeakingChanged, this, [this] {
            // speak() first stops the reading before: that is no end.
            if (m_voice && !m_voice->isSpeaking() && !m_startingSpeech)
                m_playingTurnId.reset();
            updateReadAloud();
        });
    }
    // The update methods take nothing from the signals and read the model again, so it does no
    // harm if one runs more often than needed.
    if (chatVM) {
        connect(chatVM, &ChatViewModel::showHistoryChanged, this, &AIChatView::updateHeader);
        connect(chatVM, &ChatViewModel::turnsChanged, this, &AIChatView::updateColumn);
        connect(chatVM, &ChatViewModel::selectedSkillChanged, this, &AIChatView::updateColumn);
        connect(chatVM, &ChatViewModel::pendingToolConfirmationChanged, this, &AIChatView::updateConfirmation);
    }
    // Brings the widgets to the models' present state, which may already hold turns, a skill or a
    // pending confirmation. The two stacks must have their pages by now, as setCurrentWidget needs
    // a page that was added.
    updateHeader();
    updateColumn();
    updateConfirmation();
    updateReadAloud();
}

AIChatView::~AIChatView() = default;

// Both early returns come before any state changes, so a turn without speakable text leaves a
// running reading and its mark alone.
void AIChatView::playAudio(const agent::Turn &turn)
{
    if (!m_voice)
        return;
    const QString text = speechText(turn.content);
    if (text.isEmpty())
        return;
    m_playingTurnId = turn.id;
    // Example: turn A is being read and B is requested. The mark is already B when speak() stops
    // A, and the signal then reports silence; without the flag the handler would clear B's mark
    // just as B starts.
    m_startingSpeech = true;
    m_voice->speak(text);
    m_startingSpeech = false;
    updateReadAloud();
}

void AIChatView::stopAudio()
{
    if (m_voice)
        m_voice->stop();
    // Cleared here as well, so the mark goes even when the voice model is gone and can send no
    // signal.
    m_playingTurnId.reset();
    updateReadAloud();
}

void AIChatView::updateReadAloud()
{
    // Both conditions are needed: the voice model may be speaking something that is no turn of
    // this chat, and a mark may be set before speech has begun.
    const bool playing = m_voice && m_voice->isSpeaking() && m_playingTurnId;
    // The first argument says whether there is a voice model at all, the second which turn is
    // playing, by its id as text, or none.
    m_transcript->transcript()->setReadAloud(
        !m_voice.isNull(), playing ? std::optional<QString>(agent::uuidText(*m_playingTurnId)) : std::nullopt);
}

ChatViewModel *AIChatView::chatViewModel() const
{
    return m_chat.data();
}

QString AIChatView::title() const
{
    return m_title->text();
}

QWidget *AIChatView::drawer() const
{
    return m_drawer;
}

QString AIChatView::emptyTitle() const
{
    return m_emptyTitle->text();
}

QString AIChatView::emptySubtitle() const
{
    return m_emptySubtitle->text();
}

// Visibility is asked relative to the empty state, not the screen, so the answer is also right
// while the panel itself is not shown.
QString AIChatView::skillChipText() const
{
    return m_skillChip->isVisibleTo(m_emptyState) ? m_skillChip->text() : QString();
}

// Changes the model only; the page and the button follow when showHistoryChanged reaches
// updateHeader.
void AIChatView::toggleHistory()
{
    if (!m_chat)
        return;
    if (m_chat->showHistory()) {
        m_chat->setShowHistory(false);
        return;
    }
    m_chat->refreshSessionList(); // also while the panel is off screen
    m_chat->setShowHistory(true);
}

// A static inside the function is made at the first call, so it exists however early a caller
// comes. It is returned by reference, which lets the setter replace it for all panels; those
// already built keep the store they have.
std::function<ai::ConfiguredProviderStore *()> &AIChatView::providerStoreSource()
{
    static std::function<ai::ConfiguredProviderStore *()> source;
    return source;
}

void AIChatView::setProviderStoreSource(std::function<ai::ConfiguredProviderStore *()> source)
{
    providerStoreSource() = std::move(source);
}

void AIChatView::setProviderStore(ai::ConfiguredProviderStore *store)
{
    m_inputBar->modelMenuButton()->setProviderStore(store);
}

QWidget *AIChatView::errorRow() const
{
    return m_errorBanner;
}

// The input also counts as not visible while the history drawer is in front, because the stack
// hides the column. No focus is requested then.
void AIChatView::focusInput()
{
    if (!m_input->isVisible())
        return;
    m_composer->focusInput();
}

// One flag drives the title, the button's look and the page, so they cannot disagree. Without a
// chat model the flag is false and the chat column shows.
void AIChatView::updateHeader()
{
    const bool open = m_chat && m_chat->showHistory();
    m_title->setText(open ? tr("History") : tr("AI Chat"));
    m_historyButton->setSystemImage(open ? namedSymbol(u"xmark") : namedSymbol(u"list.bullet"));
    m_historyButton->setSelected(open);
    m_historyButton->setTooltipText(open ? tr("Close History") : tr("Chat History"));
    // The two pages have different pointer types, and the cast gives the conditional a common one.
    m_content->setCurrentWidget(open ? static_cast<QWidget *>(m_drawer) : m_column);
}

void AIChatView::updateColumn()
{
    const bool document = m_chat && m_chat->parentDocument();
    const bool empty = !m_chat || m_chat->turns().isEmpty();
    m_emptyTitle->setText(document ? tr("Ask about this Document") : tr("Ask anything"));
    m_emptySubtitle->setText(document ? tr("Ask questions, get summaries, or find information in your document.")
                                      : tr("Ask questions or chat with AI — no document needed."));
    // The conditional yields a temporary, which the reference keeps alive to the end of the
    // function.
    const auto &skill = m_chat ? m_chat->selectedSkill() : std::optional<agent::Skill>{};
    m_skillChip->setText(skill ? tr("Skill: ") + skill->name : QString());
    m_skillChip->setVisible(skill.has_value());
    m_body->setCurrentWidget(empty ? m_emptyState : static_cast<QWidget *>(m_transcript));
}

// Works in two steps so that one call can replace a bar. If request B follows A, the first step
// drops A's bar and the second makes B's; if the pending request is still A, neither step runs and
// the bar stays as it is.
void AIChatView::updateConfirmation()
{
    const auto &pending = m_chat ? m_chat->pendingToolConfirmation() : std::optional<PendingConfirmation>{};
    if (m_confirmationBar && (!pending || m_confirmationBar->confirmation() != *pending)) {
        // Later: this runs inside the bar's own click.
        m_confirmationBar->hide();
        m_confirmationBar->deleteLater();
        // Cleared at once, though the widget lives on until the event loop deletes it. The next
        // step relies on this to make a new bar.
        m_confirmationBar = nullptr;
    }
    if (pending && !m_confirmationBar) {
        // The callbacks hold a weak pointer to the model, so a click after the model is gone does
        // nothing.
        QPointer<ChatViewModel> chat = m_chat;
        m_confirmationBar = new ToolConfirmationBar(
            *pending,
            [chat] {
                if (chat)
                    chat->approveToolUse();
            },
            [chat] {
                if (chat)
                    chat->denyToolUse();
            },
            m_confirmationRow);
        m_confirmationRow->layout()->addWidget(m_confirmationBar);
    }
    // Hiding the row also takes away its bottom margin of 4.
    m_confirmationRow->setVisible(pending.has_value());
}

bool AIChatView::isTabActive() const
{
    return style::isTabActive(this);
}

void AIChatView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. The panel has not newly appeared then, so the focus is left where it is.
    if (event->spontaneous())
        return;
    watchTabActivity();
    m_composer->panelAppeared(); // a reference handed over before, then focus 0.1 s later
}

// Runs at each show rather than once in the constructor, because the panel may have been moved
// under another parent since. The search starts at the parent, so a property on the panel itself
// is not considered.
void AIChatView::watchTabActivity()
{
    // The nearest ancestor carrying the property decides; follow its changes.
    QObject *holder = nullptr;
    for (QObject *o = parent(); o; o = o->parent()) {
        if (o->property(style::kIsTabActiveProperty).isValid()) {
            holder = o;
            break;
        }
    }
    // With the same holder the filter is already in place, and eventFilter has kept
    // m_lastTabActive up to date. This also covers finding no holder twice.
    if (holder == m_tabHolder)
        return;
    if (m_tabHolder)
        m_tabHolder->removeEventFilter(this);
    m_tabHolder = holder;
    if (holder)
        holder->installEventFilter(this);
    m_lastTabActive = isTabActive();
}

// The event arrives for a change of any dynamic property on the holder, so the new state is
// compared with the last one. Going from active to inactive tells the composer and emits
// tabDeactivated; going back tells the composer only. The event is passed on, not consumed.
bool AIChatView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_tabHolder && event->type() == QEvent::DynamicPropertyChange) {
        const bool active = isTabActive();
        if (m_lastTabActive != active)
            m_composer->setTabActive(active); // inactive closes the composer's popup
        if (m_lastTabActive && !active)
            emit tabDeactivated();
        m_lastTabActive = active;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vesk
