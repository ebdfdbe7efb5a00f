#include "app/views/RightPanelContentView.h"

#include <QVBoxLayout>

#include "app/DocumentTab.h"
#include "library/support/Preferences.h"
#include "app/controls/PlaceholderPanel.h"
#include "app/DocumentSubModelStandIns.h"
#include "browser/views/ItemPanelView.h"
#include "chat/views/AIChatView.h"
#include "quiz/QuizCardsViewModel.h"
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
    evaluate();
}

AIChatView *RightPanelContentView::chatView() const
{
    return m_chatView.data();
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
        delete m_itemPanel;
        m_itemPanel = nullptr;
    }
    const bool chatPage = m_shown == RightPanelMode::aiChat && m_viewModel && m_viewModel->chat();
    if (chatPage && (!m_chatView || m_chatView->hasQuizCardSaver() != m_chatSave)) {
        delete m_chatView;
        AIChatView::QuizCardSaver saver;
        if (m_chatSave) {
            QPointer<DocumentViewModel> model = m_viewModel;
            saver = [model](const QuizContent &content) {
                QuizCardsViewModel *cards = model ? model->quizCards() : nullptr;
                return cards && cards->saveCard(content);
            };
        }
        m_chatView = new AIChatView(m_viewModel->chat(), m_viewModel->voice(), std::move(saver), this);
        layout()->addWidget(m_chatView);
    }
    if (m_chatView)
        m_chatView->setVisible(chatPage);
    const bool translationPage =
        m_shown == RightPanelMode::translation && m_viewModel && m_viewModel->translation();
    if (translationPage && !m_translationPanel) {
        m_translationPanel = new TranslationPanelView(m_viewModel->translation(), m_viewModel->voice(), this);
        layout()->addWidget(m_translationPanel);
    }
    if (m_translationPanel)
        m_translationPanel->setVisible(translationPage);
    const bool realPage = metadataPage || chatPage || translationPage;
    m_panel->setVisible(m_shown.has_value() && !realPage);
    if (m_shown && !realPage) {
        m_panel->setHeadline(title(*m_shown));
        m_panel->setCaption(tr("This panel arrives with its feature."));
        m_panel->setSymbol(icon(*m_shown));
    }
}

} // namespace vesk
