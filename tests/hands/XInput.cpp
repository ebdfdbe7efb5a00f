// Kept out of unity batches: Xlib's macros (None, Bool, KeyPress…) would
// reach the files batched after it.
#include "HandsSupport.h"

#include <QByteArray>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace vesk::test {

namespace {

Display *display(void *d) { return static_cast<Display *>(d); }

} // namespace

XInput::XInput()
{
    XInitThreads();
    m_display = XOpenDisplay(nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    if (m_display && !XTestQueryExtension(display(m_display), &event, &error, &major, &minor)) {
        XCloseDisplay(display(m_display));
        m_display = nullptr;
    }
}

XInput::~XInput()
{
    if (m_display)
        XCloseDisplay(display(m_display));
}

std::chrono::steady_clock::time_point XInput::moveTo(QPoint global)
{
    const std::lock_guard lock(m_mutex);
    if (m_display) {
        XTestFakeMotionEvent(display(m_display), -1, global.x(), global.y(), CurrentTime);
        XFlush(display(m_display));
    }
    return std::chrono::steady_clock::now();
}

std::chrono::steady_clock::time_point XInput::clickAt(QPoint global, int button)
{
    const std::lock_guard lock(m_mutex);
    if (m_display) {
        Display *d = display(m_display);
        XTestFakeMotionEvent(d, -1, global.x(), global.y(), CurrentTime);
        XTestFakeButtonEvent(d, unsigned(button), True, CurrentTime);
        XTestFakeButtonEvent(d, unsigned(button), False, CurrentTime);
        XFlush(d);
    }
    return std::chrono::steady_clock::now();
}

std::chrono::steady_clock::time_point XInput::keyTap(unsigned long keysym, bool ctrl, bool shift)
{
    const std::lock_guard lock(m_mutex);
    if (m_display) {
        Display *d = display(m_display);
        const KeyCode control = XKeysymToKeycode(d, XK_Control_L);
        const KeyCode shiftKey = XKeysymToKeycode(d, XK_Shift_L);
        const KeyCode code = XKeysymToKeycode(d, KeySym(keysym));
        if (ctrl)
            XTestFakeKeyEvent(d, control, True, CurrentTime);
        if (shift)
            XTestFakeKeyEvent(d, shiftKey, True, CurrentTime);
        XTestFakeKeyEvent(d, code, True, CurrentTime);
        XTestFakeKeyEvent(d, code, False, CurrentTime);
        if (shift)
            XTestFakeKeyEvent(d, shiftKey, False, CurrentTime);
        if (ctrl)
            XTestFakeKeyEvent(d, control, False, CurrentTime);
        XFlush(d);
    }
    return std::chrono::steady_clock::now();
}

} // namespace vesk::test
