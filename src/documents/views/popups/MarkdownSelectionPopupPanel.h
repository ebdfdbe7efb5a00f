#pragma once

// MarkdownSelectionPopupPanel: the button row over a mouse selection in the
// Markdown source editor. Improve and Grammar ask the AI provider for a
// rewrite and show it as an inline word diff in the editor, then Accept or
// Reject; Translate (with the translation extension) and Play Sound (with a
// document) hand the selection to the document's models; Copy copies it.
//
// States: actions -> waiting (the AI button spins) -> diff (Accept,
// Reject) -> closed. Every AI failure (no key, unknown provider, network,
// an error chunk, an empty answer, an answer equal to the selection, a
// selection that no longer holds the text it had) closes the popup and
// leaves the text as it was; nothing is shown. Closing with a diff shown
// rejects it; closing stops the document's reading aloud.
//
// It is an overlay in the editor's window, at most one in the process
// (current()). It closes on a press elsewhere in the application, on a
// press in the editor, when the application goes inactive (connected to
// QGuiApplication::applicationStateChanged directly), and when the editor
// goes. The stream runs on the main thread; the popup's lifetime guards it.
//
// Main thread only.

#include "VeskAI/LLMMessage.h"
#include "VeskAI/ProviderConfig.h"
#include "ui/controls/PopupControls.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <optional>

namespace vesk {

namespace net {
class CancellationToken;
}
class DocumentViewModel;
class MarkdownSourceEditor;

class MarkdownSelectionPopupPanel final : public QWidget
{
    Q_OBJECT
public:
    enum class AIAction { improve, grammar };

    // Dismisses the current popup, then shows one for the selection with
    // its top centre 6 points above `anchor` (window coordinates of the
    // editor's window; below the anchor when there is no room above).
    static MarkdownSelectionPopupPanel *present(const QString &selectedText, int start, int length,
                                                MarkdownSourceEditor *textView, DocumentViewModel *model,
                                                QPoint anchor);
    [[nodiscard]] static MarkdownSelectionPopupPanel *current();

    ~MarkdownSelectionPopupPanel() override;

    [[nodiscard]] static QString userMessage(AIAction action, const QString &text);
    [[nodiscard]] static QString systemPrompt(AIAction action);
    // Provider "translationAIProvider", else "aiProvider", else its
    // registered default; model "translationAIModel" when not empty, else the
    // provider's registered default, else empty.
    [[nodiscard]] static ai::ProviderConfig providerConfig();

    void runAIAction(AIAction action);
    void showDiffActions();
    void translateSelection();
    void toggleSpeech();
    void copySelection();
    void acceptDiff();
    void rejectDiff();
    // Any number of times; the first fades the popup out.
    void dismiss();

    [[nodiscard]] bool isDiffShowing() const { return m_isDiffShowing; }
    [[nodiscard]] bool isDismissing() const { return m_dismissing; }
    [[nodiscard]] bool isStreaming() const { return m_streaming; }
    [[nodiscard]] const QString &selectedText() const { return m_selectedText; }
    [[nodiscard]] PopupLabeledButton *improveButton() const { return m_improveButton.data(); }
    [[nodiscard]] PopupLabeledButton *grammarButton() const { return m_grammarButton.data(); }
    [[nodiscard]] PopupLabeledButton *acceptButton() const { return m_acceptButton.data(); }
    [[nodiscard]] PopupLabeledButton *rejectButton() const { return m_rejectButton.data(); }
    [[nodiscard]] PopupIconButton *speakButton() const { return m_speakButton.data(); }
    // An icon button by its tooltip ("Translate", "Copy"...).
    [[nodiscard]] PopupIconButton *iconButton(const QString &tooltip) const;
    [[nodiscard]] const QList<QWidget *> &actionViews() const { return m_actionViews; }
    [[nodiscard]] const QList<QWidget *> &diffViews() const { return m_diffViews; }

signals:
    // Once, when the popup has faded out.
    void dismissed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    MarkdownSelectionPopupPanel(const QString &selectedText, int start, int length, MarkdownSourceEditor *textView,
                                DocumentViewModel *model, QPoint anchor);
    void buildContent();
    void place();
    void stopLoading();
    void streamFinished(quint64 generation, const std::optional<QString> &answer);
    static QCoro::Task<> streamRewrite(QPointer<MarkdownSelectionPopupPanel> self, quint64 generation,
                                       ai::ProviderConfig config, QString message, QString system,
                                       QPointer<net::CancellationToken> cancel);

    QPointer<DocumentViewModel> m_model;
    QString m_selectedText;
    int m_start;
    int m_length;
    QPointer<MarkdownSourceEditor> m_textView;
    QPoint m_anchor;
    QPointer<net::CancellationToken> m_cancel;
    quint64 m_generation = 0;
    bool m_streaming = false;
    bool m_isDiffShowing = false;
    bool m_dismissing = false;
    QList<QWidget *> m_actionViews;
    QList<QWidget *> m_diffViews;
    QPointer<PopupIconButton> m_speakButton;
    QPointer<PopupLabeledButton> m_improveButton;
    QPointer<PopupLabeledButton> m_grammarButton;
    QPointer<PopupLabeledButton> m_acceptButton;
    QPointer<PopupLabeledButton> m_rejectButton;
    QPointer<PopupLabeledButton> m_activeLoadingButton;
    QList<QMetaObject::Connection> m_watches;
};

} // namespace vesk
