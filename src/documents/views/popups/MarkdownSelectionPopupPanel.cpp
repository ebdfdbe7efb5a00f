/*
 * Runs a floating button row over an editor selection, from creation to fade-out. present()
 * replaces the popup on screen, and the constructor builds the row, positions it and starts
 * watching for reasons to close. An AI button starts a detached coroutine whose answer comes back
 * through streamFinished(), which either puts a diff in the editor and swaps the buttons or closes
 * the popup. A generation counter ties each answer to the run that asked for it, so answers from
 * replaced or closed runs are dropped. dismiss() is the common way out and undoes whatever is
 * still pending.
 */
#include "documents/views/popups/MarkdownSelectionPopupPanel.h"

#include "VeskAI/OneShotCompletion.h"
#include "VeskAI/ProviderRegistry.h"
#include "notes/NotesViewModel.h"
#include "translation/TranslationViewModel.h"
#include "voice/VoiceViewModel.h"
#include "ui/SymbolMap.h"
#include "ui/controls/PopupControls.h"
#include "documents/editor/MarkdownSourceEditor.h"
#include "library/support/Preferences.h"
#include "platform/net/CancellationToken.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/views/popups/FloatingPopup.h"
#include "viewer/views/popups/SelectionActions.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMimeData>
#include <QMouseEvent>

namespace vesk {

namespace {

// The QPointer turns null by itself when the popup is deleted, for instance together with its
// parent window, so current() does not return a dangling pointer.
QPointer<MarkdownSelectionPopupPanel> &currentPopup()
{
    static QPointer<MarkdownSelectionPopupPanel> popup;
    return popup;
}

} // namespace

MarkdownSelectionPopupPanel *MarkdownSelectionPopupPanel::current() { return currentPopup().data(); }

MarkdownSelectionPopupPanel *MarkdownSelectionPopupPanel::present(const QString &selectedText, int start, int length,
                                                                  MarkdownSourceEditor *textView,
                                                                  DocumentViewModel *model, QPoint anchor)
{
    // The old popup goes even when the checks below refuse a new one. It is still fading when
    // currentPopup() is overwritten, which is why its fade-out callback compares before clearing.
    if (MarkdownSelectionPopupPanel *old = current())
        old->dismiss();
    // The constructor dereferences textView and takes its window as parent, so both must exist by
    // then.
    if (!textView || !textView->window())
        return nullptr;
    auto *popup = new MarkdownSelectionPopupPanel(selectedText, start, length, textView, model, anchor);
    currentPopup() = popup;
    return popup;
}

MarkdownSelectionPopupPanel::MarkdownSelectionPopupPanel(const QString &selectedText, int start, int length,
                                                         MarkdownSourceEditor *textView, DocumentViewModel *model,
                                                         QPoint anchor)
    : QWidget(textView->window()), m_model(model), m_selectedText(selectedText), m_start(start), m_length(length),
      m_textView(textView), m_anchor(anchor)
{
    setObjectName(QStringLiteral("markdownSelectionPopup"));
    // Without focus of its own the popup leaves the keyboard with the editor, so the user can go
    // on typing while it is open.
    setFocusPolicy(Qt::NoFocus);
    buildContent();
    // The size has to be settled before place(), which computes the origin from size().
    adjustSize();
    place();
    show();
    raise();
    popupFadeInAnimation(this);
    // Installed on the application, the filter sees presses on widgets outside this popup too.
    qApp->installEventFilter(this);
    m_watches.append(connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                             [this](Qt::ApplicationState state) {
                                 if (state != Qt::ApplicationActive)
                                     dismiss();
                             }));
    m_watches.append(connect(textView, &MarkdownSourceEditor::mousePressed, this, [this] { dismiss(); }));
    // Qt clears QPointers before it emits destroyed, so m_textView is already null here and
    // dismiss() skips the diff rejection.
    m_watches.append(connect(textView, &QObject::destroyed, this, [this] { dismiss(); }));
}

// Also covers deletion without dismiss(), as when the parent window is destroyed. The token is
// cancelled before it is deleted, so that a running request is told to stop.
MarkdownSelectionPopupPanel::~MarkdownSelectionPopupPanel()
{
    qApp->removeEventFilter(this);
    if (m_cancel)
        m_cancel->cancel();
    delete m_cancel.data();
}

void MarkdownSelectionPopupPanel::buildContent()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setSpacing(2);
    layout->setContentsMargins(6, 8, 6, 8);
    layout->setAlignment(Qt::AlignVCenter);
    QPointer<MarkdownSelectionPopupPanel> self(this);
    // Wraps an action so that a click does nothing once the popup is gone or fading out; the
    // buttons remain visible during the fade.
    const auto act = [self](auto action) {
        return [self, action] {
            if (self && !self->m_dismissing)
                action(self.data());
        };
    };
    // Does not add to m_actionViews, unlike icon below, because Accept and Reject are built with
    // it as well and belong to m_diffViews.
    const auto labeled = [&](const char16_t *symbol, const QString &title, auto action) {
        auto *button = new PopupLabeledButton(namedSymbol(symbol), title, act(action), row);
        layout->addWidget(button);
        return button;
    };
    const auto icon = [&](const char16_t *symbol, const QString &title, auto action) {
        auto *button = new PopupIconButton(namedSymbol(symbol), title, act(action), row);
        // iconButton() finds the button by this object name, so the titles of icon buttons must
        // stay distinct.
        button->setObjectName(title);
        layout->addWidget(button);
        m_actionViews.append(button);
        return button;
    };
    m_improveButton = labeled(u"wand.and.stars", QStringLiteral("Improve"),
                              [](MarkdownSelectionPopupPanel *p) { p->runAIAction(AIAction::improve); });
    m_grammarButton = labeled(u"textformat.abc", QStringLiteral("Grammar"),
                              [](MarkdownSelectionPopupPanel *p) { p->runAIAction(AIAction::grammar); });
    m_actionViews.append(m_improveButton);
    m_actionViews.append(m_grammarButton);
    QWidget *separator = makePopupSeparator();
    layout->addWidget(separator);
    m_actionViews.append(separator);
    if (m_model) {
        if (Preferences::shared().isPluginEnabled(AppExtension::translation))
            icon(u"translate", QStringLiteral("Translate"), [](MarkdownSelectionPopupPanel *p) { p->translateSelection(); });
        m_speakButton = icon(u"speaker.wave.2", QStringLiteral("Play Sound"),
                             [](MarkdownSelectionPopupPanel *p) { p->toggleSpeech(); });
    }
    separator = makePopupSeparator();
    layout->addWidget(separator);
    m_actionViews.append(separator);
    icon(u"doc.on.doc", QStringLiteral("Copy"), [](MarkdownSelectionPopupPanel *p) { p->copySelection(); });
    m_acceptButton = labeled(u"checkmark", QStringLiteral("Accept"), [](MarkdownSelectionPopupPanel *p) { p->acceptDiff(); });
    m_rejectButton = labeled(u"xmark", QStringLiteral("Reject"), [](MarkdownSelectionPopupPanel *p) { p->rejectDiff(); });
    // Hidden before the constructor calls adjustSize(), so the first size counts only the action
    // buttons. showDiffActions() later swaps the two lists.
    m_diffViews = {m_acceptButton.data(), m_rejectButton.data()};
    for (QWidget *view : std::as_const(m_diffViews))
        view->hide();
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(makePopupBackground(row, 8));
}

void MarkdownSelectionPopupPanel::place()
{
    QWidget *window = parentWidget();
    if (!window)
        return;
    move(textPopupOrigin(QPointF(m_anchor), size(), window->size()));
}

QString MarkdownSelectionPopupPanel::userMessage(AIAction action, const QString &text)
{
    return (action == AIAction::improve ? QStringLiteral("Improve the following text:\n\n")
                                        : QStringLiteral("Fix the grammar in the following text:\n\n")) +
           text;
}

// The reply is used as the replacement text after nothing more than trimming, so both prompts must
// forbid any surrounding remarks.
QString MarkdownSelectionPopupPanel::systemPrompt(AIAction action)
{
    if (action == AIAction::improve)
        return QStringLiteral("You are a writing assistant. Improve the given text for clarity, conciseness, and "
                              "readability while preserving the original meaning and tone. Output ONLY the improved "
                              "text, nothing else.");
    return QStringLiteral("You are a grammar correction engine. Fix all grammar, spelling, and punctuation errors in "
                          "the given text. Output ONLY the corrected text, nothing else.");
}

// Read afresh for each run, so a changed preference applies from the next click.
ai::ProviderConfig MarkdownSelectionPopupPanel::providerConfig()
{
    // The translation's choice: the popup's rewrites go where its requests go.
    const Preferences &prefs = Preferences::shared();
    return ai::ProviderConfig{TranslationViewModel::translationProviderId(prefs),
                              TranslationViewModel::translationModelId(prefs, ai::ProviderRegistry::shared()),
                              std::nullopt, std::nullopt};
}

void MarkdownSelectionPopupPanel::stopLoading()
{
    if (m_activeLoadingButton)
        m_activeLoadingButton->stopLoading();
    m_activeLoadingButton = nullptr;
}

void MarkdownSelectionPopupPanel::runAIAction(AIAction action)
{
    // A shown diff must be accepted or rejected first; a run still waiting may be replaced by
    // another.
    if (m_dismissing || m_isDiffShowing)
        return;
    if (m_streaming) {
        // Makes the running request stale before it is cancelled, so an answer it still delivers
        // is ignored. Clicking Improve and then Grammar takes the counter from 1 to 2 here and to
        // 3 below; the Improve answer carries 1 and is dropped.
        ++m_generation;
        if (m_cancel)
            m_cancel->cancel();
        stopLoading();
    }
    PopupLabeledButton *button = action == AIAction::improve ? m_improveButton.data() : m_grammarButton.data();
    if (button) {
        button->startLoading();
        m_activeLoadingButton = button;
    }
    delete m_cancel.data();
    m_cancel = new net::CancellationToken(this);
    m_streaming = true;
    const quint64 generation = ++m_generation;
    (void)streamRewrite(QPointer<MarkdownSelectionPopupPanel>(this), generation, providerConfig(),
                        userMessage(action, m_selectedText), systemPrompt(action), m_cancel);
}

// Static, with its arguments taken by value, so the coroutine does not depend on the popup
// surviving a suspension. It reaches the popup only through self, which is checked after the wait.
QCoro::Task<> MarkdownSelectionPopupPanel::streamRewrite(QPointer<MarkdownSelectionPopupPanel> self,
                                                         quint64 generation, ai::ProviderConfig config,
                                                         QString message, QString system,
                                                         QPointer<net::CancellationToken> cancel)
{
    // Stays empty on an error result or an exception, which streamFinished() takes as the signal
    // to close.
    std::optional<QString> answer;
    try {
        // Resolves the key first; throws when there is none or the
        // provider is unknown.
        ai::OneShotRequest ask;
        ask.config = std::move(config);
        ask.systemPrompt = system;
        ask.userMessage = message;
        ask.maxTokens = 4096;
        ask.cancellation = cancel;
        // Turns false as soon as the popup is deleted, dismissed or given a newer run.
        ask.wanted = [self, generation] { return self && self->m_generation == generation; };
        QCoro::Task<ai::OneShotAnswer> answering =
            ai::completeOnce(std::move(ask), {}, [](const ai::StreamChunk &chunk) {
                return chunk.kind == ai::StreamChunk::Kind::Error ? ai::ChunkAnswer::stop : ai::ChunkAnswer::keepReading;
            });
        const ai::OneShotAnswer result = co_await answering;
        // Stopped without an error: streamFinished() is not called and the popup's state is left
        // alone.
        if (result.stopped && !result.error)
            co_return;
        if (!result.error)
            answer = result.text;
    } catch (...) {
        // Missing key, unknown provider, transport or stream error: the
        // popup closes without a word.
    }
    if (self)
        self->streamFinished(generation, answer);
}

void MarkdownSelectionPopupPanel::streamFinished(quint64 generation, const std::optional<QString> &answer)
{
    // Comes before m_streaming is cleared, because that flag may already belong to a newer run.
    if (generation != m_generation || m_dismissing)
        return;
    m_streaming = false;
    if (!answer || (m_cancel && m_cancel->isCancelled())) {
        dismiss();
        return;
    }
    const QString result = answer->trimmed();
    MarkdownSourceEditor *view = m_textView.data();
    if (result.isEmpty() || !view) {
        dismiss();
        return;
    }
    // Typing does not close the popup, so the range may have moved on: show
    // the diff only where the selection still stands.
    QTextCursor range(view->document());
    // characterCount() includes the final paragraph separator. For "abc" it is 4, so count is 3,
    // the last valid cursor position; start 2 with length 2 would end at 4 and is refused.
    const int count = view->document()->characterCount() - 1;
    if (m_start < 0 || m_length <= 0 || m_start + m_length > count) {
        dismiss();
        return;
    }
    range.setPosition(m_start);
    range.setPosition(m_start + m_length, QTextCursor::KeepAnchor);
    QString current = range.selectedText();
    // QTextCursor::selectedText() returns U+2029 between paragraphs, so without this a selection
    // over several lines would not match text held with newlines.
    current.replace(QChar::ParagraphSeparator, u'\n');
    // A diff already in the editor is not this popup's. m_isDiffShowing is still false, so
    // dismiss() leaves that diff in place.
    if (current != m_selectedText || view->diffState()) {
        dismiss();
        return;
    }
    view->showDiff(m_start, m_length, result);
    // showDiff() may leave no diff behind, and then there is nothing to accept or reject.
    if (view->diffState()) {
        m_isDiffShowing = true;
        showDiffActions();
    } else {
        dismiss();
    }
}

void MarkdownSelectionPopupPanel::showDiffActions()
{
    stopLoading();
    const QRect old = geometry();
    for (QWidget *view : std::as_const(m_actionViews))
        view->hide();
    for (QWidget *view : std::as_const(m_diffViews))
        view->show();
    adjustSize();
    // Keep the horizontal centre and the top edge.
    const QSize now = size();
    // With the old left edge at 100 and width 300, center().x() is 249; a new width of 160 gives a
    // left edge of 169.
    move(old.center().x() - now.width() / 2, old.y());
}

void MarkdownSelectionPopupPanel::acceptDiff()
{
    if (m_textView)
        m_textView->acceptDiff();
    // Cleared before dismiss(), which would otherwise call rejectDiff() on the editor after the
    // accept.
    m_isDiffShowing = false;
    dismiss();
}

void MarkdownSelectionPopupPanel::rejectDiff()
{
    if (m_textView)
        m_textView->rejectDiff();
    m_isDiffShowing = false;
    dismiss();
}

void MarkdownSelectionPopupPanel::copySelection()
{
    // Copies the text captured when the popup opened, even if the document has been edited since.
    QGuiApplication::clipboard()->setText(m_selectedText);
    dismiss();
}

void MarkdownSelectionPopupPanel::translateSelection()
{
    if (!m_model)
        return;
    translateSelectionText(m_model, m_selectedText);
    dismiss();
}

// Leaves the popup open, since dismiss() would stop the voice.
void MarkdownSelectionPopupPanel::toggleSpeech()
{
    toggleSelectionSpeech(m_model, m_selectedText, m_speakButton, this);
}

void MarkdownSelectionPopupPanel::dismiss()
{
    if (m_dismissing)
        return;
    // Set before anything else, so a nested dismiss() set off by the steps below returns at once.
    m_dismissing = true;
    ++m_generation;
    m_streaming = false;
    if (m_cancel)
        m_cancel->cancel();
    stopLoading();
    if (m_isDiffShowing) {
        if (m_textView)
            m_textView->rejectDiff();
        m_isDiffShowing = false;
    }
    if (m_model) {
        if (VoiceViewModel *voice = m_model->voice())
            voice->stop();
    }
    for (const QMetaObject::Connection &c : std::as_const(m_watches))
        disconnect(c);
    m_watches.clear();
    qApp->removeEventFilter(this);
    // The popup can be deleted during the fade, so the callback must check before touching it.
    QPointer<MarkdownSelectionPopupPanel> self(this);
    popupFadeOutAnimation(this, [self] {
        if (!self)
            return;
        self->hide();
        // A newer popup may have taken the slot during the fade and must keep it.
        if (currentPopup() == self)
            currentPopup() = nullptr;
        emit self->dismissed();
        // Deferred, because this runs inside a callback of the popup's own animation.
        self->deleteLater();
    });
}

PopupIconButton *MarkdownSelectionPopupPanel::iconButton(const QString &tooltip) const
{
    return findChild<PopupIconButton *>(tooltip);
}

bool MarkdownSelectionPopupPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && !m_dismissing) {
        // Qt also sends presses to the QWindow, which is no QWidget; the cast gives null and the
        // event is passed over.
        auto *widget = qobject_cast<QWidget *>(watched);
        // A press on the popup stays with it; a press anywhere else closes
        // it and still goes on.
        if (widget && widget != this && !isAncestorOf(widget))
            dismiss();
    }
    return false;
}

// An ignored press would travel on to the parent window, where the application filter would take
// it for a press outside and close the popup.
void MarkdownSelectionPopupPanel::mousePressEvent(QMouseEvent *event) { event->accept(); }

} // namespace vesk
