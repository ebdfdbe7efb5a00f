/*
 * Connects area captures to a popup and reacts when that popup is dismissed. Each capture gets a
 * number, and a dismissal counts only if its number is still the latest. The web variant then
 * clears the rectangle; the media variant also queues a switch of the tab back to viewer mode.
 */
#include "documents/views/AreaCaptureOverlays.h"

#include "documents/views/WebAreaPopupPanel.h"
#include "viewer/DocumentState.h"
#include "viewer/DocumentViewModel.h"

namespace vesk {

WebAreaSelectionOverlay::WebAreaSelectionOverlay(DocumentViewModel *model, QWidget *pageView, QWidget *parent)
    : AreaCaptureOverlay(pageView, parent), m_model(model)
{
    setCaptureHandler([this](const QByteArray &png, QPointF anchor) {
        QWidget *view = this->pageView();
        if (!view)
            return;
        // If capture 2 replaces the popup of capture 1, the first callback compares 1 with 2 and
        // does nothing.
        const quint64 capture = ++m_captures;
        QPointer<WebAreaSelectionOverlay> self(this);
        WebAreaPopupPanel::show(png, m_model, anchor, view->window(), [self, capture] {
            if (self && self->m_captures == capture)
                self->popupDismissed();
        });
    });
    setActive(true);
}

void WebAreaSelectionOverlay::popupDismissed() { clearSelection(); }

MediaSnapshotOverlayView::MediaSnapshotOverlayView(DocumentViewModel *model, QWidget *pageView, QWidget *parent)
    : WebAreaSelectionOverlay(model, pageView, parent)
{
    setObjectName(QStringLiteral("mediaSnapshotOverlay"));
}

void MediaSnapshotOverlayView::popupDismissed()
{
    clearSelection();
    QPointer<DocumentViewModel> tab = model();
    if (!tab)
        return;
    // Leaving the mode deletes this overlay: not from inside its own call.
    QMetaObject::invokeMethod(
        tab.data(),
        [tab] {
            // Checked again when the queued call runs, as the tab may have closed or changed mode
            // by then.
            if (tab && tab->state()->editorMode() != EditorMode::viewer)
                tab->state()->setEditorMode(EditorMode::viewer);
        },
        Qt::QueuedConnection);
}

} // namespace vesk
