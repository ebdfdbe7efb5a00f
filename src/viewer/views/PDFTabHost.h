#pragma once

// Holds the PDF view of a PDF tab and keeps it in step with the tab's
// model: made once, then updated whenever the document model, its view
// state, its viewer model, the tab's front state ("isTabActive" on an
// ancestor) or the "appearanceMode" setting changes. The coordinator
// carries every change the other way. Main thread.
//
// The current find match is shown and scrolled to when it changes (a new
// find, the next or previous match); other updates leave the position
// alone, so a reader can scroll away from a match while the coordinator
// writes the pages passed back into the model.

#include <QPointer>
#include <QWidget>

#include <optional>

#include "platform/pdf/PDFSelection.h"
#include "viewer/DocumentViewModel.h"

namespace vesk {

class DocumentViewModel;
class MarkupModeSign;
class PDFViewCoordinator;
class VeskloreView;

class PDFTabHost final : public QWidget
{
    Q_OBJECT
public:
    explicit PDFTabHost(DocumentViewModel *model, QWidget *parent = nullptr);
    ~PDFTabHost() override;

    [[nodiscard]] VeskloreView *view() const { return m_view; }
    [[nodiscard]] PDFViewCoordinator *coordinator() const { return m_coordinator; }
    [[nodiscard]] MarkupModeSign *markupSign() const { return m_markupSign; }
    [[nodiscard]] DocumentViewModel *viewModel() const { return m_model.data(); }
    // The zoom at which the page at pageIndex fits the view (Zoom to Fit);
    // none without a document or page.
    [[nodiscard]] static std::optional<double> fitZoom(const VeskloreView *view, int pageIndex, PDFDisplayMode mode);

    // The update steps; run by the model's signals, public for the tests.
    void updateView();
    // Whether page content is drawn dark for an "appearanceMode" value.
    [[nodiscard]] static bool darkContentFor(const QString &appearanceMode, const QPalette &applicationPalette);

private:
    void makeView();
    void applyDarkContentSetting();
    void queueAutoScale();

    QPointer<DocumentViewModel> m_model;
    VeskloreView *m_view = nullptr;
    PDFViewCoordinator *m_coordinator = nullptr;
    MarkupModeSign *m_markupSign = nullptr;
    std::optional<pdf::PDFSelection> m_shownMatch;
    bool m_updating = false;
    quint64 m_answeredFitRequests = 0;
    bool m_autoScaleQueued = false;
};

} // namespace vesk
