/*
 * Builds a scrolling panel and swaps the one widget inside it to suit the document. Signals of the
 * view model, its state and the store all lead to evaluate(), which works out what is wanted,
 * keeps a widget that already fits and otherwise clears the old one and inserts a new one at the
 * top of the column. m_content names the kind last built and m_shown points to its widget; the two
 * are read together, because clearing resets only the pointer. Separately, the first show event
 * may ask for missing reference metadata.
 */
#include "browser/views/ItemPanelView.h"

#include "ui/controls/StyledLabel.h"
#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"
#include "citations/autofill/ReferenceAutoFill.h"
#include "citations/ReferenceService.h"
#include "citations/views/ReferenceMetadataView.h"
#include "library/store/LibraryStore.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/views/AnnotationPropertyPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vesk {

namespace item_panel_view {

QLabel *glyph(const QString &symbol, QWidget *parent)
{
    auto *l = new QLabel(parent);
    // Rendered at the parent's pixel ratio, so the 28-point symbol is not scaled up and blurred on
    // a high-density screen.
    l->setPixmap(symbols::pixmap(symbol, style::tertiaryText(), 28, parent->devicePixelRatioF()));
    l->setAlignment(Qt::AlignCenter);
    return l;
}

} // namespace item_panel_view

using namespace item_panel_view;

ItemPanelView::ItemPanelView(DocumentViewModel *viewModel, QWidget *parent) : QWidget(parent), m_viewModel(viewModel)
{
    setObjectName(QStringLiteral("vesk_item_panel"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(10, 10, 10, 10);
    header->addWidget(styledLabel(QStringLiteral("Metadata"), style::systemFont(16, QFont::DemiBold), style::primaryText(), this));
    header->addStretch(1);
    outer->addLayout(header);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget(scroll);
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(10, 6, 10, 10);
    m_column->setSpacing(12);
    // Stays the last entry of the column. Content is inserted at index 0, above it, so short
    // content sits at the top instead of spreading over the height.
    m_column->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    if (viewModel) {
        m_store = viewModel->libraryStore();
        connect(viewModel, &DocumentViewModel::changed, this, &ItemPanelView::evaluate);
        connect(viewModel->state(), &DocumentState::changed, this, &ItemPanelView::evaluate);
    }
    if (m_store)
        connect(m_store, &LibraryStore::listsChanged, this, &ItemPanelView::evaluate);
    // Comes last because evaluate() needs m_column; it fills the panel before the first signal
    // arrives.
    evaluate();
}

ItemPanelView::~ItemPanelView()
{
    // The content goes first, while this panel is whole (see clearContent).
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    // If the view model has been destroyed already, the pointer reads null and Qt has dropped its
    // connections; state() can be asked for only while it lives.
    if (m_viewModel) {
        disconnect(m_viewModel, nullptr, this, nullptr);
        disconnect(m_viewModel->state(), nullptr, this, nullptr);
    }
    clearContent();
}

void ItemPanelView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    autoExtractMetadata();
}

void ItemPanelView::autoExtractMetadata()
{
    if (m_hasTriggeredAutoExtract)
        return;
    // Set before the checks below, so the first showing uses up the single attempt even when there
    // is no item, store or service.
    m_hasTriggeredAutoExtract = true;
    if (!m_viewModel)
        return;
    const std::optional<LibraryItem> item = m_viewModel->libraryItem();
    if (!item || item->referenceMetadata)
        return;
    LibraryStore *store = m_viewModel->libraryStore();
    ReferenceService *service = m_viewModel->referenceService();
    if (!store || !service)
        return;
    ReferenceAutoFill::of(*store).fill(*item, *service, AutoFillCaller::documentPanel);
}

// m_reference and m_annotation are either null or the same widget as m_shown, so one delete is
// enough and all three must be reset together. m_content keeps its old value, which is why callers
// also test a pointer.
void ItemPanelView::clearContent()
{
    if (m_shown) {
        m_column->removeWidget(m_shown);
        delete m_shown;
    }
    m_shown = nullptr;
    m_reference = nullptr;
    m_annotation = nullptr;
}

void ItemPanelView::evaluate()
{
    if (!m_viewModel) {
        clearContent();
        return;
    }
    QWidget *body = m_column->parentWidget();
    const DocumentState *state = m_viewModel->state();
    if (state->editorMode() == EditorMode::annotate) {
        // Going from one selected annotation to another leaves this value the same, so the editor
        // is not rebuilt; only gaining or losing a selection swaps it with the placeholder.
        const Content wanted = state->selectedAnnotation() ? Content::annotationEditor : Content::annotationPlaceholder;
        if (wanted == m_content && m_shown)
            return;
        clearContent();
        m_content = wanted;
        if (wanted == Content::annotationEditor) {
            m_annotation = new AnnotationPropertyPanel(m_viewModel, body);
            m_shown = m_annotation;
        } else {
            auto *placeholder = new QWidget(body);
            auto *v = new QVBoxLayout(placeholder);
            v->setSpacing(8);
            v->addStretch(1);
            v->addWidget(glyph(QStringLiteral("square.and.pencil"), placeholder));
            auto *text = styledLabel(QStringLiteral("Select an annotation to edit"), style::systemFont(13),
                                     style::secondaryText(), placeholder);
            text->setAlignment(Qt::AlignCenter);
            v->addWidget(text);
            v->addStretch(1);
            m_shown = placeholder;
        }
        m_column->insertWidget(0, m_shown);
        return;
    }

    const std::optional<LibraryItem> item = m_viewModel->libraryItem();
    LibraryStore *store = m_viewModel->libraryStore();
    ReferenceService *service = m_viewModel->referenceService();
    // An item alone is not enough: the editor is built on the store and the service, and without
    // either the panel falls through to the notice.
    if (item && store && service) {
        // Item ids are not compared here, so a different library item also reaches the existing
        // view through setItem().
        if (m_content == Content::reference && m_reference) {
            m_reference->setItem(*item); // the same view keeps its edit state
            return;
        }
        clearContent();
        m_content = Content::reference;
        m_reference = new ReferenceMetadataView(*item, store, service, body);
        m_shown = m_reference;
        m_column->insertWidget(0, m_shown);
        return;
    }
    // m_content starts as notInLibrary before anything is built, so the test of m_shown is what
    // lets the first evaluation create the notice.
    if (m_content == Content::notInLibrary && m_shown)
        return;
    clearContent();
    m_content = Content::notInLibrary;
    auto *notice = new QWidget(body);
    auto *v = new QVBoxLayout(notice);
    v->setContentsMargins(0, 20, 0, 20);
    v->setSpacing(12);
    v->addWidget(glyph(QStringLiteral("quote.opening"), notice));
    auto *title = styledLabel(QStringLiteral("Not in Library"), style::systemFont(13, QFont::Medium), style::secondaryText(), notice);
    title->setAlignment(Qt::AlignCenter);
    v->addWidget(title);
    auto *caption = styledLabel(QStringLiteral("Import this document to your library to manage reference metadata."),
                                style::systemFont(12), style::tertiaryText(), notice);
    caption->setAlignment(Qt::AlignCenter);
    caption->setWordWrap(true);
    v->addWidget(caption);
    m_shown = notice;
    m_column->insertWidget(0, m_shown);
}

} // namespace vesk
