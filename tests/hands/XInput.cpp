// Kept out of unity batches: Xlib's macros (None, Bool, KeyPress…) would
// reach the files batched after it.
#include "HandsSupport.h"

#include <QByteArray>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace vesk::test {

namespace {

// The cast checks nothing, so what goes in must be a pointer that XOpenDisplay gave.
Display *display(void *d) { return static_cast<Display *>(d); }

} // namespace

// Leaves m_display null when no server can be reached. The input methods then do nothing but still
// return the current time, and onScreen gives its point back unchanged.
XInput::XInput()
{
    // Comes before XOpenDisplay, because a display opened before Xlib's thread support is on gets
    // no lock of its own.
    XInitThreads();
    m_display = XOpenDisplay(nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    // Without the XTEST extension no input can be faked, so the connection is closed and the
    // object behaves as if there were no display.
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

// Screen -1 means the one the pointer is on. The time is taken after the flush, so a delay
// measured from it leaves out the wait for the mutex.
std::chrono::steady_clock::time_point XInput::moveTo(QPoint global)
{
    const std::lock_guard lock(m_mutex);
    if (m_display) {
        XTestFakeMotionEvent(display(m_display), -1, global.x(), global.y(), CurrentTime);
        XFlush(display(m_display));
    }
    return std::chrono::steady_clock::now();
}

namespace {

// Only queues the key events. The caller holds the mutex, flushes, and must pair each call with
// down set with one without it, or the key stays pressed for the whole desktop.
void holdModifiers(Display *d, bool ctrl, bool shift, bool down)
{
    if (ctrl)
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Control_L), down ? True : False, CurrentTime);
    if (shift)
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Shift_L), down ? True : False, CurrentTime);
}

} // namespace

// Asks the server and waits for its reply. With the window's corner at (100, 50), local (10, 5)
// gives (110, 55).
QPoint XInput::onScreen(unsigned long window, QPoint local)
{
    const std::lock_guard lock(m_mutex);
    if (!m_display || !window)
        return local;
    Display *d = display(m_display);
    int x = 0, y = 0;
    Window child = 0;
    // Where the X server has the window now, whatever Qt last heard of it.
    if (!XTranslateCoordinates(d, Window(window), DefaultRootWindow(d), local.x(), local.y(), &x, &y, &child))
        return local;
    return {x, y};
}

std::chrono::steady_clock::time_point XInput::clickAt(QPoint global, int button, bool ctrl, bool shift)
{
    const std::lock_guard lock(m_mutex);
    if (m_display) {
        Display *d = display(m_display);
        // The pointer moves first, since a button event lands wherever the pointer is. The
        // modifiers enclose press and release, so both carry them.
        XTestFakeMotionEvent(d, -1, global.x(), global.y(), CurrentTime);
        holdModifiers(d, ctrl, shift, true);
        XTestFakeButtonEvent(d, unsigned(button), True, CurrentTime);
        XTestFakeButtonEvent(d, unsigned(button), False, CurrentTime);
        holdModifiers(d, ctrl, shift, false);
        XFlush(d);
    }
    return std::chrono::steady_clock::now();
}

std::chrono::steady_clock::time_point XInput::drag(QPoint from, QPoint to, int button, bool ctrl, bool shift)
{
    const std::lock_guard lock(m_mutex);
    if (m_display) {
        Display *d = display(m_display);
        XTestFakeMotionEvent(d, -1, from.x(), from.y(), CurrentTime);
        holdModifiers(d, ctrl, shift, true);
        XTestFakeButtonEvent(d, unsigned(button), True, CurrentTime);
        // Moves a few milliseconds apart, as a hand's are: a press and
        // release in the same instant read as a click.
        constexpr int steps = 8;
        // Multiplying before dividing keeps the steps even and ends exactly on the target: over 10
        // pixels, step 1 is 10 / 8, rounded to 1, and step 8 is 80 / 8 = 10.
        for (int i = 1; i <= steps; ++i) {
            const QPoint p = from + (to - from) * i / steps;
            // The 5 is a delay in milliseconds that the server waits out, not this thread. The
            // method can therefore return while about 45 ms of the drag are still to play.
            XTestFakeMotionEvent(d, -1, p.x(), p.y(), 5);
        }
        XTestFakeButtonEvent(d, unsigned(button), False, 5);
        holdModifiers(d, ctrl, shift, false);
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
        // A keycode names a key, not a character: XK_a and XK_A usually share one, so a capital
        // needs shift set as well.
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
