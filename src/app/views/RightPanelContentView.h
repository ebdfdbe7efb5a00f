#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

#include "app/common/ViewEnumerations.h"

namespace vesk {

class AIChatView;
class AnnotationPropertyPanel;
class DocumentViewModel;
class ItemPanelView;
class PlaceholderPanel;
class TranslationPanelView;

// The panel at the right of a document tab: the document's chat, notes,
// metadata, translation or quiz cards, as its right-panel mode names, each
// optional panel only while its extension is on (read afresh at each
// evaluation). Fills the room its parent gives it. The chat is the real
// panel; the others are stand-ins until their areas exist. Main thread.
class RightPanelContentView final : public QWidget
{
    Q_OBJECT
public:
    explicit RightPanelContentView(DocumentViewModel *viewModel, QWidget *parent = nullptr);

    // What is shown now; none when nothing is.
    [[nodiscard]] std::optional<RightPanelMode> shownPanel() const { return m_shown; }
    // Whether the chat got a save-as-quiz-card action (quiz cards on).
    [[nodiscard]] bool chatHasSaveAction() const { return m_chatSave; }
    // Re-evaluates the switch (the mode change does this by itself).
    void evaluate();
    // The metadata page: the item panel, made anew each time the mode turns
    // to metadata (so its one automatic fill runs again); none otherwise.
    [[nodiscard]] ItemPanelView *itemPanel() const { return m_itemPanel; }
    // The item panel's annotation editor, while it shows one.
    [[nodiscard]] AnnotationPropertyPanel *annotationPanel() const;
    // The document's chat panel, made when the chat is first shown.
    [[nodiscard]] AIChatView *chatView() const;
    // The document's translation panel, made when translation is first
    // shown.
    [[nodiscard]] TranslationPanelView *translationPanel() const;

private:
    QPointer<DocumentViewModel> m_viewModel;
    PlaceholderPanel *m_panel;
    ItemPanelView *m_itemPanel = nullptr;
    QPointer<AIChatView> m_chatView;
    QPointer<TranslationPanelView> m_translationPanel;
    std::optional<RightPanelMode> m_shown;
    bool m_chatSave = false;
};

} // namespace vesk
