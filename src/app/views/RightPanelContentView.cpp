/*
 * Switches the pages of the right panel. evaluate() reduces the document's mode and the extension
 * settings to m_shown, then makes, shows, hides or deletes each page to match, and it runs again
 * whenever the document's state changes. The metadata and notes pages exist only while shown,
 * whereas chat, quiz cards and translation stay as hidden widgets once made and keep their view
 * state.
 */
#include "app/views/RightPanelContentView.h"

#include <QVBoxLayout>

#include "app/DocumentTab.h"
#include "library/support/Preferences.h"
#include "ui/controls/PlaceholderPanel.h"
#include "app/DocumentSubModelSetup.h"
#include "browser/views/ItemPanelView.h"
#include "chat/views/AIChatView.h"
#include "notes/views/NoteEditorView.h"
#include "notes/views/NotePanelView.h"
#include "quiz/QuizCardsViewModel.h"
#include "quiz/views/QuizCardsPanelView.h"
#include "translation/views/TranslationPanelView.h"
#include "viewer/views/AnnotationPropertyPanel.h"

namespace vesk {

RightPanelContentView::RightPanelContentView(DocumentViewModel *viewModel, QWidget *parent)
    : QWidget(parent), m_viewModel(viewModel)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_panel = new PlaceholderPanel(QString(), QString(), QString(), this);
    layout->addWidget(m_panel);
    if (viewModel)
        connect(viewModel->state(), &DocumentState::changed, this, &RightPanelContentView::evaluate);
    // The signal reports later changes only, so the starting mode is applied here.
    evaluate();
}

AIChatView *RightPanelContentView::chatView() const
{
    return m_chatView.data();
}

RightPanelContentView::QuizCardSaver RightPanelContentView::makeQuizCardSaver() const
{
    // The callback may be held longer than the document lives. It captures a guarded pointer and
    // not this panel, and returns false once the model is gone.
    QPointer<DocumentViewModel> model = m_viewModel;
    return [model](const QuizContent &content) {
        QuizCardsViewModel *cards = model ? model->quizCards() : nullptr;
        return cards && cards->saveCard(content);
    };
}

RightPanelContentView::QuizCardSaver RightPanelContentView::chatQuizCardSaver() const
{
    return m_chatView ? m_chatView->quizCardSaver() : QuizCardSaver{};
}

QuizCardsPanelView *RightPanelContentView::quizCardsPanel() const { return m_quizPanel.data(); }

// Does nothing without a document or when the document has no application state.
void RightPanelContentView::startReview()
{
    AppStateLink *state = m_viewModel ? m_viewModel->appState() : nullptr;
    if (!state)
        return;
    state->startQuizReview(m_viewModel->quizCards());
}

TranslationPanelView *RightPanelContentView::translationPanel() const
{
    return m_translationPanel.data();
}

AnnotationPropertyPanel *RightPanelContentView::annotationPanel() const
{
    return m_itemPanel ? m_itemPanel->annotationPanel() : nullptr;
}

void RightPanelContentView::evaluate()
{
    // Cleared first, so each refused case below needs no branch of its own: notes mode with the
    // notes extension off leaves m_shown empty, and then neither a page nor the placeholder is
    // visible.
    m_shown.reset();
    m_chatSave = false;
    const std::optional<RightPanelMode> mode =
        m_viewModel ? m_viewModel->state()->rightPanelMode() : std::nullopt;
    const Preferences &settings = Preferences::shared();
    const auto enabled = [&settings](AppExtension e) {
        return isExtensionEnabled(e, settings.stringListValue(prefkeys::explicitlyToggledPlugins),
                                  settings.stringListValue(prefkeys::disabledPlugins));
    };
    if (mode) {
        switch (*mode) {
        case RightPanelMode::aiChat:
            m_shown = mode;
            // The chat itself needs no extension here; the quiz-cards setting only decides whether
            // it can save cards.
            m_chatSave = enabled(AppExtension::quizCards);
            break;
        case RightPanelMode::metadata:
            m_shown = mode;
            break;
        case RightPanelMode::notes:
            if (enabled(AppExtension::notes))
                m_shown = mode;
            break;
        case RightPanelMode::translation:
            if (enabled(AppExtension::translation))
                m_shown = mode;
            break;
        case RightPanelMode::quizCards:
            if (enabled(AppExtension::quizCards))
                m_shown = mode;
            break;
        }
    }
    const bool metadataPage = m_shown == RightPanelMode::metadata && m_viewModel;
    if (metadataPage && !m_itemPanel) {
        m_itemPanel = new ItemPanelView(m_viewModel, this);
        layout()->addWidget(m_itemPanel);
    } else if (!metadataPage && m_itemPanel) {
        // This is a plain pointer and has to be cleared by hand, or itemPanel() would hand out a
        // deleted widget. The guarded pointers of the chat, quiz and translation pages clear
        // themselves.
        delete m_itemPanel;
        m_itemPanel = nullptr;
    }
    // The notes model is kept by the document, so its open note and a
    // pending save outlive the panel.
    const bool notesPage = m_shown == RightPanelMode::notes && m_viewModel && m_viewModel->notes();
    if (notesPage && !m_notePanel) {
        m_notePanel = new NotePanelView(m_viewModel->notes(), this);
        // The notes model is shared with the library inspector; the
        // references in this panel go to this tab.
        m_notePanel->editorView()->setDocument(m_viewModel);
        layout()->addWidget(m_notePanel);
    } else if (!notesPage && m_notePanel) {
        delete m_notePanel;
        m_notePanel = nullptr;
    }
    const bool chatPage = m_shown == RightPanelMode::aiChat && m_viewModel && m_viewModel->chat();
    // The saver is given only at construction, so a changed quiz-cards setting means a new view.
    // With the chat open and the extension just turned off, m_chatSave is false while the view
    // still has a saver, and the next evaluation rebuilds it with an empty one. While another page
    // is shown the old view is left alone, and the comparison waits until the chat returns.
    if (chatPage && (!m_chatView || m_chatView->hasQuizCardSaver() != m_chatSave)) {
        delete m_chatView;
        AIChatView::QuizCardSaver saver;
        if (m_chatSave)
            saver = makeQuizCardSaver();
        m_chatView = new AIChatView(m_viewModel->chat(), m_viewModel->voice(), std::move(saver), this);
        layout()->addWidget(m_chatView);
    }
    // Outside the creation branch, because a kept page must also be hidden when the mode moves on.
    if (m_chatView)
        m_chatView->setVisible(chatPage);
    const bool quizPage = m_shown == RightPanelMode::quizCards && m_viewModel;
    if (quizPage && !m_quizPanel) {
        // The panel is a child of this view, so the captured pointer outlives it.
        m_quizPanel = new QuizCardsPanelView(m_viewModel->quizCards(), [this] { startReview(); }, this);
        layout()->addWidget(m_quizPanel);
    }
    if (m_quizPanel)
        m_quizPanel->setVisible(quizPage);

    const bool translationPage =
        m_shown == RightPanelMode::translation && m_viewModel && m_viewModel->translation();
    if (translationPage && !m_translationPanel) {
        m_translationPanel = new TranslationPanelView(m_viewModel->translation(), m_viewModel->voice(), this);
        layout()->addWidget(m_translationPanel);
    }
    if (m_translationPanel)
        m_translationPanel->setVisible(translationPage);
    const bool ownPage = metadataPage || chatPage || quizPage || notesPage || translationPage;
    // The placeholder stands in for a mode that passed the switch but has no page to show, such as
    // translation when the document has no translation model.
    m_panel->setVisible(m_shown.has_value() && !ownPage);
    if (m_shown && !ownPage) {
        m_panel->setHeadline(title(*m_shown));
        m_panel->setCaption(tr("This panel arrives with its feature."));
        m_panel->setSymbol(icon(*m_shown));
    }
}

} // namespace vesk
