#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "ui/ViewEnumerations.h"

namespace vesk {

class AIChatView;
class AnnotationPropertyPanel;
class DocumentViewModel;
class ItemPanelView;
class NotePanelView;
class PlaceholderPanel;
class QuizCardsPanelView;
struct QuizContent;
class TranslationPanelView;

// The panel at the right of a document tab: the document's chat, notes,
// metadata, translation or quiz cards, as its right-panel mode names, each
// optional panel only while its extension is on (read afresh at each
// evaluation). Fills the room its parent gives it. Main thread.
class RightPanelContentView final : public QWidget
{
    Q_OBJECT
public:
    explicit RightPanelContentView(DocumentViewModel *viewModel, QWidget *parent = nullptr);

    // What is shown now; none when nothing is.
    [[nodiscard]] std::optional<RightPanelMode> shownPanel() const { return m_shown; }
    // Saves a card from the chat into this document's quiz cards: true when
    // stored. The chat gets it while the quiz-cards extension is on.
    using QuizCardSaver = std::function<bool(const QuizContent &)>;
    [[nodiscard]] QuizCardSaver makeQuizCardSaver() const;
    // The save callback the chat holds now; empty when it got none.
    [[nodiscard]] QuizCardSaver chatQuizCardSaver() const;
    // Re-evaluates the switch (the mode change does this by itself).
    void evaluate();
    // The metadata page: the item panel, made anew each time the mode turns
    // to metadata (so its one automatic fill runs again); none otherwise.
    [[nodiscard]] ItemPanelView *itemPanel() const { return m_itemPanel; }
    [[nodiscard]] NotePanelView *notePanel() const { return m_notePanel; }
    // The item panel's annotation editor, while it shows one.
    [[nodiscard]] AnnotationPropertyPanel *annotationPanel() const;
    // The document's chat panel, made when the chat is first shown.
    [[nodiscard]] AIChatView *chatView() const;
    // The quiz-card page, made when it is first shown.
    [[nodiscard]] QuizCardsPanelView *quizCardsPanel() const;
    // What Review does: a review tab over this document's quiz model.
    void startReview();
    // The document's translation panel, made when translation is first
    // shown.
    [[nodiscard]] TranslationPanelView *translationPanel() const;

private:
    QPointer<DocumentViewModel> m_viewModel;
    PlaceholderPanel *m_panel;
    ItemPanelView *m_itemPanel = nullptr;
    NotePanelView *m_notePanel = nullptr;
    QPointer<AIChatView> m_chatView;
    QPointer<QuizCardsPanelView> m_quizPanel;
    QPointer<TranslationPanelView> m_translationPanel;
    std::optional<RightPanelMode> m_shown;
    bool m_chatSave = false;
};

} // namespace vesk
