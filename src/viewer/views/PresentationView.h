#pragma once

// Presentation mode of a PDF tab: a black layer over the whole window with
// the tab's PDF one page at a time (no breaks, no shadows, the whole page
// fitted), a "n / N" indicator that shows after each page change and
// hides 1.5 s after the last, and a pointer hidden after 3 s without
// movement. Escape, Space (Shift+Space back) and the four arrows drive it
// through the tab's model, wherever the keyboard focus is; other keys pass
// on. The hidden pointer is an override cursor this view counts, so it is
// never left hidden. Timers are injectable. Main thread.

#include "viewer/views/PDFViewCoordinator.h"
#include "viewer/views/VeskloreView.h" // complete for the coordinator header's inline QPointer use

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;

namespace vesk {

class DocumentViewModel;

class PresentationView final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int cursorHideMs = 3000;
    static constexpr int indicatorHideMs = 1500;

    explicit PresentationView(DocumentViewModel *model, QWidget *parent = nullptr);
    ~PresentationView() override;

    // Replaces the timers (tests); restarts the pointer's.
    void setTimerFactory(CoordinatorTimerFactory factory);

    [[nodiscard]] VeskloreView *pdfView() const { return m_view; }
    [[nodiscard]] QLabel *pageIndicator() const { return m_indicator; }
    [[nodiscard]] bool isIndicatorShown() const;
    [[nodiscard]] bool isCursorHidden() const { return m_cursorHidden; }

    // Removes the key and mouse watch and shows the pointer again.
    void teardown();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void flashIndicator();
    void scheduleCursorHide();
    void showCursor();
    void syncFromModel();
    void placeIndicator();

    QPointer<DocumentViewModel> m_model;
    VeskloreView *m_view = nullptr;
    QLabel *m_indicator = nullptr;
    CoordinatorTimerFactory m_timerFactory;
    std::unique_ptr<CoordinatorTimer> m_indicatorTimer;
    std::unique_ptr<CoordinatorTimer> m_cursorTimer;
    bool m_cursorHidden = false;
    bool m_watching = false;
};

} // namespace vesk
