#pragma once

// The hands layer: the whole application in the test process, started as
// the program starts it, driven the way a person drives it.
//
// Input goes through the window system, not to a widget picked by the
// test: keys reach the window that has focus and its focus widget, clicks
// the top-level window under the point, so Qt's shortcut map, modality,
// popups and focus all apply as they do for a person's keys and clicks.
// What a test checks is what the window shows (the X server's pixels, the
// visible widgets' texts), and XInput sends real X input from outside the
// main thread, for timing input against the paint that answers it.
//
// The test program runs on an X server of its own (HANDS in
// vesk_add_test), so no other test's window takes the focus. A click that
// opens a modal dialog returns only once the dialog closes, as the
// program's own call does: answer the dialog from whenShown(), which runs
// inside the dialog's event loop.
//
// Main thread, except XInput.

#include <QImage>
#include <QKeyCombination>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QMenu;
class QWindow;

namespace vesk {
class AppDelegate;
class AppState;
class MainWindow;
} // namespace vesk

namespace vesk::test {

struct HandsOptions
{
    // Runs in the test's home before the application starts: settings to
    // write, a library to put in ~/Vesklore.
    std::function<void()> beforeLaunch;
    QSize windowSize{1280, 820};
};

class HandsApp final
{
public:
    // Launches, shows the main window and waits until it is active, has
    // focus and has painted its first frame. Fails the test (and leaves
    // window() null) when it never does.
    explicit HandsApp(HandsOptions options = {});
    // Closes every window and ends the application as a quit does.
    ~HandsApp();
    HandsApp(const HandsApp &) = delete;
    HandsApp &operator=(const HandsApp &) = delete;

    [[nodiscard]] AppDelegate &delegate();
    [[nodiscard]] AppState &state();
    [[nodiscard]] MainWindow &window();
    // ~/Vesklore of the test's home.
    [[nodiscard]] static QString dataFolder();
    // Quit requests (the menu's, a key's): counted, since a real quit would
    // end the test's own event loops.
    [[nodiscard]] int quitRequests() const { return m_quitRequests; }

    // Keys to the window that has focus now (a popup, a dialog, the main
    // window), as the window system delivers them.
    void key(QKeyCombination combination);
    void type(const QString &text);
    // A click at `pos` in `widget`'s coordinates (its centre by default),
    // as real X input (XTest): the X server gives it to the window under
    // the point, or to the popup that holds the pointer. Returns once the
    // application has taken the release (after a modal window the click
    // opened has closed). Ctrl and Shift of `modifiers` are held.
    void click(QWidget *widget, std::optional<QPoint> pos = {}, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = {});
    void doubleClick(QWidget *widget, std::optional<QPoint> pos = {});
    // Press at `from`, moves in steps, release at `to` (widget
    // coordinates), as real X input.
    void drag(QWidget *widget, QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton,
              Qt::KeyboardModifiers modifiers = {});
    // Clicks `path.first()` in the main window's menu bar, then each item
    // of the rest in the menus that open. False when an item is not there
    // or not enabled (the open menus are closed again).
    bool chooseMenu(const QStringList &path);
    // A menu of the main window's menu bar and where its title stands on
    // the screen, for a click through XInput; no menu when there is none
    // of that title.
    struct MenuTitle
    {
        QMenu *menu = nullptr;
        QPoint onScreen;
    };
    [[nodiscard]] MenuTitle menuTitle(const QString &title);

    // Runs `step` once, from the event loop, when a visible top-level
    // window for which `which` holds is active: the way to answer a modal
    // dialog a click is about to open.
    void whenShown(std::function<bool(QWidget *)> which, std::function<void(QWidget *)> step);
    // The same for a window of a type, such as QFileDialog or QMessageBox.
    template <class T>
    void whenShown(std::function<void(T *)> step)
    {
        whenShown([](QWidget *w) { return qobject_cast<T *>(w) != nullptr; },
                  [step = std::move(step)](QWidget *w) { step(qobject_cast<T *>(w)); });
    }

    // Turns the event loop until `condition` holds; false after `timeoutMs`.
    [[nodiscard]] bool waitFor(const std::function<bool()> &condition, int timeoutMs = 10000);
    // What the X server shows in `widget`'s rectangle now: the screen's
    // pixels, not the widget drawn again.
    [[nodiscard]] QImage shown(QWidget *widget) const;
    // The visible widget of type T, in any top-level window, whose text,
    // title, object name or accessible name is `name`; the first found.
    template <class T>
    [[nodiscard]] T *find(const QString &name) const
    {
        for (QWidget *w : visibleWidgets())
            if (auto *t = qobject_cast<T *>(w); t && names(w, name))
                return t;
        return nullptr;
    }
    // Every visible widget of type T (in any top-level window).
    template <class T>
    [[nodiscard]] QList<T *> findAll() const
    {
        QList<T *> out;
        for (QWidget *w : visibleWidgets())
            if (auto *t = qobject_cast<T *>(w))
                out << t;
        return out;
    }

private:
    [[nodiscard]] static QList<QWidget *> visibleWidgets();
    [[nodiscard]] static bool names(QWidget *widget, const QString &name);
    void sendX(const std::function<void(class XInput &)> &send, int releases);
    [[nodiscard]] QPoint screenPoint(QWidget *widget, QPoint pos);

    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<QObject> m_watcher;
    std::unique_ptr<QObject> m_releaseCounter;
    std::unique_ptr<class XInput> m_input;
    int m_releases = 0;
    std::chrono::steady_clock::time_point m_lastClick{};
    QPoint m_lastClickAt;
    int m_quitRequests = 0;
};

// Real X input (the XTest extension) on a connection of its own to the
// test's display. Any thread: it only writes to the X server, so it reaches
// the server while the main thread is busy, and the application reads it
// when its event loop turns, as it reads a person's.
class XInput final
{
public:
    XInput();
    ~XInput();
    XInput(const XInput &) = delete;
    XInput &operator=(const XInput &) = delete;

    [[nodiscard]] bool isOpen() const { return m_display != nullptr; }
    // A point of an X window (its id, as QWidget::winId gives it) on the
    // screen, as the X server has the window placed now.
    [[nodiscard]] QPoint onScreen(unsigned long window, QPoint local);
    // Moves the pointer to a global point, presses and releases `button`
    // (1 left, 3 right); the time the events were flushed to the server.
    std::chrono::steady_clock::time_point clickAt(QPoint global, int button = 1, bool ctrl = false,
                                                  bool shift = false);
    // Press at `from`, moves in steps with the button held, release at `to`.
    std::chrono::steady_clock::time_point drag(QPoint from, QPoint to, int button = 1, bool ctrl = false,
                                               bool shift = false);
    std::chrono::steady_clock::time_point moveTo(QPoint global);
    // Presses and releases a key (an X keysym: XK_Escape, XK_c…) with Ctrl
    // and Shift held as asked.
    std::chrono::steady_clock::time_point keyTap(unsigned long keysym, bool ctrl = false, bool shift = false);

private:
    std::mutex m_mutex;
    void *m_display = nullptr; // Display *
};

// When widgets were painted: watches every widget's paint events from the
// moment it is made (main thread).
class PaintClock final : public QObject
{
public:
    explicit PaintClock(QObject *parent = nullptr);
    ~PaintClock() override;

    using TimePoint = std::chrono::steady_clock::time_point;
    // The first paint at or after `since` of a widget for which `which`
    // holds; empty when there was none yet.
    [[nodiscard]] std::optional<TimePoint> firstPaintAfter(TimePoint since,
                                                           const std::function<bool(QWidget *)> &which) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Paint
    {
        QPointer<QWidget> widget;
        TimePoint at;
    };
    std::vector<Paint> m_paints;
};

} // namespace vesk::test
