/*
 * Keeps the window's frame and reports two things outward: changes of full screen, and the moment
 * the first frame has been painted. placeOnScreen() turns the saved or first-launch frame into a
 * position, and from then on moves and resizes are stored again through saveFrame(). The first
 * show arms both an expose filter and a timer, and both end in announceFirstFrame().
 */
#include "app/views/MainWindow.h"

#include "app/WindowGeometry.h"
#include "app/views/RootView.h"
#include "library/support/Preferences.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace vesk {

namespace {

// showFullScreen and the window-state changes behind FullScreenWindow;
// leaving goes back to the state the window had before (maximised or not).
class MainWindowFullScreen final : public FullScreenWindow
{
public:
    explicit MainWindowFullScreen(QWidget *window) : FullScreenWindow(window), m_window(window)
    {
        // The filter also sees changes the desktop makes by itself, so the signal does not depend
        // on the two methods below being used.
        window->installEventFilter(this);
    }
    [[nodiscard]] bool isFullScreen() const override { return m_window->isFullScreen(); }
    void enterFullScreen() override
    {
        if (m_window->isFullScreen())
            return;
        // Read before the switch; the return above keeps a repeated call from overwriting it.
        m_wasMaximized = m_window->isMaximized();
        m_window->showFullScreen();
    }
    void leaveFullScreen() override
    {
        if (!m_window->isFullScreen())
            return;
        if (m_wasMaximized)
            m_window->showMaximized();
        else
            m_window->showNormal();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::WindowStateChange) {
            const bool now = m_window->isFullScreen();
            // Minimising and maximising send this event too, so only a real flip against the last
            // reported value is passed on.
            if (now != m_reported) {
                m_reported = now;
                emit fullScreenChanged(now);
            }
        }
        return FullScreenWindow::eventFilter(watched, event);
    }

private:
    QWidget *m_window;
    bool m_wasMaximized = false;
    bool m_reported = false;
};

} // namespace

MainWindow::MainWindow(AppState *appState, QWidget *parent)
    : QMainWindow(parent), m_rootView(new RootView(appState, this))
{
    setCentralWidget(m_rootView);
    setMinimumSize(kMainWindowMinimumSize);
    setWindowTitle(QString());
    setObjectName(QStringLiteral("VeskloreMainWindow"));
    m_fullScreen = new MainWindowFullScreen(this);
}

QRect MainWindow::initialFrame()
{
    QList<QRect> areas;
    for (const QScreen *screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    const QVariant saved = Preferences::shared().value(frameSettingKey);
    if (saved.isValid()) {
        const QRect frame = saved.toRect();
        // A stored value that is no usable rectangle falls through to the first-launch frame.
        if (frame.isValid() && !frame.isEmpty())
            return clampFrameToScreens(frame, areas);
    }
    std::optional<QRectF> reference;
    if (const QScreen *primary = QGuiApplication::primaryScreen())
        reference = QRectF(primary->availableGeometry());
    else if (!areas.isEmpty())
        reference = QRectF(areas.first());
    return initialMainWindowFrame(reference).toRect();
}

void MainWindow::placeOnScreen()
{
    const QRect frame = initialFrame();
    resize(frame.size().expandedTo(kMainWindowMinimumSize));
    move(frame.topLeft());
    // saveFrame() does nothing until this is set, so a frame from before the placement never
    // replaces the stored one.
    m_placed = true;
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Later shows come here too; one filter and one timer are enough.
    if (m_firstFrameWatched)
        return;
    m_firstFrameWatched = true;
    if (QWindow *handle = windowHandle())
        handle->installEventFilter(this);
    QTimer::singleShot(firstFrameFallbackMs, this, &MainWindow::announceFirstFrame);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    QWindow *handle = windowHandle();
    if (event->type() == QEvent::Expose && handle && watched == handle && handle->isExposed()) {
        handle->removeEventFilter(this);
        // Queued: the expose itself paints and flushes the frame.
        QMetaObject::invokeMethod(this, &MainWindow::announceFirstFrame, Qt::QueuedConnection);
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::announceFirstFrame()
{
    // The queued call and the timer can both arrive; the second stops here.
    if (m_firstFrameShown)
        return;
    m_firstFrameShown = true;
    emit firstFrameShown();
}

void MainWindow::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    saveFrame();
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    saveFrame();
}

void MainWindow::saveFrame()
{
    // Only frames the user can see are worth remembering.
    if (!m_placed || !isVisible() || isMinimized() || isFullScreen())
        return;
    // These are the values that move() and resize() take in placeOnScreen(). Storing the size with
    // the window's borders instead would make it grow at each launch.
    const QRect frame(pos(), size());
    if (Preferences::shared().value(frameSettingKey).toRect() != frame)
        Preferences::shared().setValue(frameSettingKey, frame);
}

} // namespace vesk
