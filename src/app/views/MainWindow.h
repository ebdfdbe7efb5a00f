#pragma once

// The main window: the root view over the application state, 85% x 90% of
// the screen's available area and centred on first launch (1224 x 810 with
// no screen), at least 800 x 500, and its frame remembered under
// "VeskloreMainWindow" and clamped back onto a screen at the next launch.
// Main thread.

#include "ui/FullScreenWindow.h"

#include <QMainWindow>
#include <QRect>

namespace vesk {

class AppState;
class RootView;

class MainWindow final : public QMainWindow
{
    Q_OBJECT
public:
    static inline const QString frameSettingKey = QStringLiteral("VeskloreMainWindow");

    explicit MainWindow(AppState *appState, QWidget *parent = nullptr);

    [[nodiscard]] RootView *rootView() const { return m_rootView; }
    // Full screen as document logic asks for it (presentation mode).
    [[nodiscard]] FullScreenWindow *fullScreen() const { return m_fullScreen; }
    // The first frame, or the saved one placed back onto the screens.
    [[nodiscard]] static QRect initialFrame();
    // Sets the frame from initialFrame(); called before the first show.
    void placeOnScreen();
    [[nodiscard]] bool hasShownFirstFrame() const { return m_firstFrameShown; }

    // A window the desktop does not expose (another workspace) still
    // announces its first frame this long after it was first shown.
    static constexpr int firstFrameFallbackMs = 1000;

signals:
    // Once, from the event loop, after the first frame was painted and
    // flushed to the screen: work the first frame does not show waits for it.
    void firstFrameShown();

protected:
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void saveFrame();
    void announceFirstFrame();

    RootView *m_rootView;
    bool m_placed = false;
    bool m_firstFrameWatched = false;
    bool m_firstFrameShown = false;
    FullScreenWindow *m_fullScreen = nullptr;
};

} // namespace vesk
