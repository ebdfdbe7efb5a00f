#include "app/views/MainWindow.h"

#include "app/WindowGeometry.h"
#include "app/views/RootView.h"
#include "library/support/Preferences.h"

#include <QGuiApplication>
#include <QScreen>

namespace vesk {

MainWindow::MainWindow(AppState *appState, QWidget *parent)
    : QMainWindow(parent), m_rootView(new RootView(appState, this))
{
    setCentralWidget(m_rootView);
    setMinimumSize(kMainWindowMinimumSize);
    setWindowTitle(QString());
    setObjectName(QStringLiteral("VeskloreMainWindow"));
}

QRect MainWindow::initialFrame()
{
    QList<QRect> areas;
    for (const QScreen *screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    const QVariant saved = Preferences::shared().value(frameSettingKey);
    if (saved.isValid()) {
        const QRect frame = saved.toRect();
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
    m_placed = true;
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
    const QRect frame(pos(), size());
    if (Preferences::shared().value(frameSettingKey).toRect() != frame)
        Preferences::shared().setValue(frameSettingKey, frame);
}

} // namespace vesk
