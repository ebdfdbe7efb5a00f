#pragma once

// What document logic may ask of the main window about full screen,
// without widgets: the window implements it (showFullScreen and its
// window-state changes), tests fake it. Main thread.

#include <QObject>

namespace vesk {

class FullScreenWindow : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~FullScreenWindow() override = default;

    [[nodiscard]] virtual bool isFullScreen() const = 0;
    // Both ask the window; the change arrives through fullScreenChanged
    // (at once or later, as the window system decides).
    virtual void enterFullScreen() = 0;
    virtual void leaveFullScreen() = 0;

signals:
    void fullScreenChanged(bool fullScreen);
};

} // namespace vesk
