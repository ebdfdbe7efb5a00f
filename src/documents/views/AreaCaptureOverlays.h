#pragma once

// The area capture as each tab kind uses it: active from the start and
// showing WebAreaPopupPanel for each capture. The web overlay hides its
// rectangle when the popup goes; the media overlay also returns the tab to
// viewer mode then (which removes it), and leaves the mode alone when a
// capture fails, for another try. Only the popup of the latest capture
// acts on the overlay: the one it replaced leaves the new rectangle alone.
//
// Main thread only.

#include "documents/views/AreaCaptureOverlay.h"

namespace vesk {

class DocumentViewModel;

class WebAreaSelectionOverlay : public AreaCaptureOverlay
{
    Q_OBJECT
public:
    WebAreaSelectionOverlay(DocumentViewModel *model, QWidget *pageView, QWidget *parent);

protected:
    // Runs when the popup of the latest capture has gone.
    virtual void popupDismissed();
    [[nodiscard]] DocumentViewModel *model() const { return m_model.data(); }

private:
    QPointer<DocumentViewModel> m_model;
    quint64 m_captures = 0;
};

class MediaSnapshotOverlayView final : public WebAreaSelectionOverlay
{
    Q_OBJECT
public:
    MediaSnapshotOverlayView(DocumentViewModel *model, QWidget *pageView, QWidget *parent);

protected:
    void popupDismissed() override;
};

} // namespace vesk
