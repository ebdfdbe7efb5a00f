/*
 * Adds tab actions to a web engine view and carries them out through the tab's coordinator. A
 * context click builds a menu whose items call openInBrowser and toggleAreaSelection, and these
 * read the view model afresh when triggered. The coordinator is held weakly, so the methods that
 * use it check for null first.
 */
#include "documents/views/VeskWebView.h"

#include "ui/SymbolMap.h"
#include "ui/controls/Symbols.h"
#include "documents/views/WebPageScripts.h"
#include "documents/views/WebViewCoordinator.h"
#include "viewer/DocumentViewModel.h"
#include "web/views/WebApplication.h"

#include <QContextMenuEvent>
#include <QMenu>

namespace vesk {

VeskWebView::VeskWebView(QWidget *parent) : QWebEngineView(web::webViewParent(parent)) {}

// The cast holds because setCoordinator is the one place that stores the pointer, and it takes a
// WebViewCoordinator. Gives null once the coordinator is destroyed.
WebViewCoordinator *VeskWebView::coordinator() const { return static_cast<WebViewCoordinator *>(m_coordinator.data()); }

void VeskWebView::setCoordinator(WebViewCoordinator *coordinator) { m_coordinator = coordinator; }

QMenu *VeskWebView::buildContextMenu()
{
    // The engine's menu needs a context click to describe; without one
    // (a menu asked for from code) ours stands alone.
    QMenu *menu = lastContextMenuRequest() ? createStandardContextMenu() : new QMenu(this);
    menu->addSeparator();
    const QColor tint = palette().color(QPalette::WindowText);
    if (coordinator() && coordinator()->isLivePage()) {
        QAction *open = menu->addAction(symbols::icon(namedSymbol(u"safari"), tint), QStringLiteral("Open in Browser"));
        connect(open, &QAction::triggered, this, &VeskWebView::openInBrowser);
    }
    QAction *area = menu->addAction(symbols::icon(namedSymbol(u"rectangle.dashed"), tint), QStringLiteral("Area Selection"));
    area->setCheckable(true);
    const DocumentViewModel *model = coordinator() ? coordinator()->viewModel() : nullptr;
    // The tick is a snapshot of the mode when the menu is built. Triggering flips the mode in the
    // state, not the tick.
    area->setChecked(model && model->state()->editorMode() == EditorMode::snapshot);
    connect(area, &QAction::triggered, this, &VeskWebView::toggleAreaSelection);
    return menu;
}

void VeskWebView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = buildContextMenu();
    // popup() returns at once, so the menu has to outlive this call and delete itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void VeskWebView::openInBrowser()
{
    WebViewCoordinator *owner = coordinator();
    if (!owner)
        return;
    QUrl address = url();
    // The live address is used just when the view has no valid address of its own.
    if ((address.isEmpty() || !address.isValid()) && owner->viewModel() && owner->viewModel()->liveURL())
        address = *owner->viewModel()->liveURL();
    // The current address can be anything the page navigated to.
    if (opensInBrowser(address))
        owner->openExternally(address);
}

void VeskWebView::toggleAreaSelection()
{
    DocumentViewModel *model = coordinator() ? coordinator()->viewModel() : nullptr;
    if (!model)
        return;
    DocumentState *state = model->state();
    // Leaving snapshot mode lands in viewer mode, whatever mode was on before it.
    state->setEditorMode(state->editorMode() == EditorMode::snapshot ? EditorMode::viewer : EditorMode::snapshot);
}

} // namespace vesk
