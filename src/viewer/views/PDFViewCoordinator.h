#pragma once

// The event hub of a PDF tab's view: copies the view's page, scale,
// clicked annotation and selected text back into the tab's model, watches
// the mouse, right button, keys and wheel of the view's window through an
// application event filter while the tab is in front, schedules the text
// selection popup, follows web and mail links and offers the go-to-page
// dialog. The popup, menus, tools and the annotation model are reached
// through PDFViewCoordinatorHooks: the tab's content view installs the
// markup hooks with the text selection popup (popups/); a coordinator
// nobody wires records the calls. Main thread.

#include "ui/ViewEnumerations.h"
#include "viewer/DocumentViewModel.h"
#include "platform/pdf/PDFAnnotation.h"
#include "platform/pdf/PDFSelection.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWheelEvent;

namespace vesk {

class DocumentViewModel;
class VeskloreView;

// A one-shot delayed call on the main thread; tests replace it to run the
// call when they say.
class CoordinatorTimer
{
public:
    virtual ~CoordinatorTimer() = default;
    virtual void start(int milliseconds, std::function<void()> callback) = 0;
    virtual void cancel() = 0;
    [[nodiscard]] virtual bool isActive() const = 0;
};
using CoordinatorTimerFactory = std::function<std::unique_ptr<CoordinatorTimer>()>;
[[nodiscard]] std::unique_ptr<CoordinatorTimer> makeMainThreadTimer();

// What the coordinator asks of the popup, the menus and tools and the
// annotation model.
class PDFViewCoordinatorHooks
{
public:
    virtual ~PDFViewCoordinatorHooks() = default;
    [[nodiscard]] virtual AnnotationTool currentTool() const = 0;
    // The text selection popup for `selection`, anchored at a global point.
    virtual void showSelectionPopup(VeskloreView *view, const pdf::PDFSelection &selection, QPoint globalAnchor) = 0;
    virtual void dismissSelectionPopup() = 0;
    [[nodiscard]] virtual bool isPopupShown() const = 0;
    // Whether a widget belongs to the popup or its colour sub-panel.
    [[nodiscard]] virtual bool isPopupWidget(const QObject *object) const = 0;
    virtual void applyToolToSelection(VeskloreView *view, AnnotationTool tool) = 0;
    virtual void showContextMenu(VeskloreView *view, QPoint globalPosition) = 0;
    virtual void deleteAnnotation(const pdf::PDFAnnotation &annotation) = 0;
};

// Records every call; the popup counts as shown between a showing and a
// dismissal.
class RecordingCoordinatorHooks final : public PDFViewCoordinatorHooks
{
public:
    AnnotationTool tool = AnnotationTool::none;
    std::vector<QString> calls;
    bool popupShown = false;

    AnnotationTool currentTool() const override { return tool; }
    void showSelectionPopup(VeskloreView *, const pdf::PDFSelection &selection, QPoint) override;
    void dismissSelectionPopup() override;
    bool isPopupShown() const override { return popupShown; }
    bool isPopupWidget(const QObject *) const override { return false; }
    void applyToolToSelection(VeskloreView *, AnnotationTool tool) override;
    void showContextMenu(VeskloreView *, QPoint) override;
    void deleteAnnotation(const pdf::PDFAnnotation &annotation) override;
};

// The page number of the go-to-page field: an optional sign and digits,
// nothing else, within the signed 64-bit range.
[[nodiscard]] std::optional<qint64> parseGoToPageNumber(const QString &text);
// Whether a link's address may be opened: http, https and mailto.
[[nodiscard]] bool isOpenableLinkScheme(const QUrl &url);
// A wheel event's vertical scroll in the unit the zoom rule is written in:
// the touchpad's pixels, or a tenth of a wheel notch per unit (one notch
// zooms by 10 %).
[[nodiscard]] double scrollingDeltaY(const QWheelEvent &event);
// The zoom a Ctrl+wheel step gives, or none for a step too small to count.
[[nodiscard]] std::optional<double> zoomForScroll(double scale, double deltaY);

class PDFViewCoordinator final : public QObject
{
    Q_OBJECT
public:
    static constexpr int toolDelayMs = 100;
    static constexpr int popupDelayMs = 150;

    explicit PDFViewCoordinator(DocumentViewModel *model, QObject *parent = nullptr);
    ~PDFViewCoordinator() override;

    [[nodiscard]] DocumentViewModel *viewModel() const { return m_viewModel.data(); }
    void setViewModel(DocumentViewModel *model) { m_viewModel = model; }
    [[nodiscard]] VeskloreView *pdfView() const { return m_pdfView.data(); }
    void setPDFView(VeskloreView *view) { m_pdfView = view; }

    void setHooks(std::shared_ptr<PDFViewCoordinatorHooks> hooks) { m_hooks = std::move(hooks); }
    [[nodiscard]] PDFViewCoordinatorHooks *hooks() const { return m_hooks.get(); }
    void setTimerFactory(CoordinatorTimerFactory factory);
    void setLinkOpener(std::function<void(const QUrl &)> opener) { m_openLink = std::move(opener); }

    // Connects to the view's signals and installs the event filter.
    void setupObservers(VeskloreView *view);
    void setMonitorsActive(bool active);
    [[nodiscard]] bool monitorsActive() const { return m_filterInstalled; }
    void teardown();

    void scheduleSelectionPopup();
    void showSelectionPopup();
    void dismissSelectionPopup();
    [[nodiscard]] bool isPopupPending() const { return m_popupTimer && m_popupTimer->isActive(); }
    // Tool applications scheduled by mouse-ups and not run yet.
    [[nodiscard]] int pendingToolApplications() const;
    void updateSelectedText();

    // A link the view reports; opened only for the three schemes.
    void openLink(const QUrl &url);

    // The window-modal dialog; returns at once.
    void showGoToPageAlert();
    // What the dialog's "Go" does with the field's text.
    void goToPageFromText(const QString &text);
    void goToPreviousPage();
    void goToNextPage();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    [[nodiscard]] bool inView(QPoint globalPosition) const;
    [[nodiscard]] bool belongsToViewWindow(QObject *watched) const;

    QPointer<DocumentViewModel> m_viewModel;
    QPointer<VeskloreView> m_pdfView;
    std::vector<QMetaObject::Connection> m_observers;
    bool m_filterInstalled = false;
    std::shared_ptr<PDFViewCoordinatorHooks> m_hooks;
    CoordinatorTimerFactory m_timerFactory;
    std::unique_ptr<CoordinatorTimer> m_popupTimer;
    std::vector<std::unique_ptr<CoordinatorTimer>> m_toolTimers; // one per mouse-up still to fire
    std::function<void(const QUrl &)> m_openLink;
};

} // namespace vesk
