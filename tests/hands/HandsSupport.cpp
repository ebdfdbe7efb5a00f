/*
 * Runs the application inside a test and drives it with keys and real X clicks. Launching builds
 * the delegate, then installs the filters on the application object that hand out window focus and
 * count mouse releases. A click is mapped to a screen point, sent through XTest, and waited for by
 * turning the event loop until the release count rises. Modal dialogs are answered meanwhile by
 * steps queued in the watcher. Nearly everything that waits goes through the one polling loop in
 * waitFor, so events, focus moves and steps all run on the main thread.
 */
#include "HandsSupport.h"

#include "app/AppState.h"
#include "app/views/AppDelegate.h"
#include "app/views/MainWindow.h"
#include "citations/engine/views/CiteprocProcessor.h"
#include "ui/controls/AppStyle.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStyleHints>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

namespace vesk::test {

namespace {

// Menus, tooltips and other popups have window types of their own and are left out, so opening a
// menu neither pulls the activation to it nor uses up a waiting step.
bool isManagedWindow(QWidget *w)
{
    if (!w || !w->isWindow())
        return false;
    const Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet;
}

// No window manager runs on the test's display. This gives the focus to a
// window as it is shown and, when the active one goes, to the modal one or
// the main window below it, as a window manager's focus policy does; and it
// runs the tests' steps for windows once they are active.
class WindowWatcher final : public QObject
{
public:
    // One waiting request: `which` picks the window and `step` runs on it, after which the request
    // is gone.
    struct Step
    {
        std::function<bool(QWidget *)> which;
        std::function<void(QWidget *)> step;
    };

    // The main window is held weakly, so focusBelow() finds null rather than a dangling pointer
    // once it is destroyed.
    explicit WindowWatcher(QPointer<QWidget> main) : m_main(std::move(main)) { qApp->installEventFilter(this); }
    ~WindowWatcher() override { qApp->removeEventFilter(this); }

    void add(Step step)
    {
        m_steps.push_back(std::move(step));
        // A window already up and active takes it at once.
        if (QWidget *active = QApplication::activeWindow())
            QTimer::singleShot(0, active, [this, w = QPointer<QWidget>(active)] {
                // Checked again because another window may have become active before this runs;
                // the step then stays queued until a window it matches is activated.
                if (w && w->isActiveWindow())
                    runStepsFor(w);
            });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter sees the events of every object of the application, QWindows included, so the
        // type is checked before the cast below.
        if (!watched->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(watched);
        if (!isManagedWindow(w))
            return false;
        switch (event->type()) {
        case QEvent::Show:
            // A filter runs before the widget handles the event, so activation is put off until
            // the show is done. The window may have been hidden or activated by then, hence the
            // second look; with `w` as context, the call is dropped if the window is destroyed.
            QTimer::singleShot(0, w, [w] {
                if (w->isVisible() && !w->isActiveWindow()) {
                    w->raise();
                    w->activateWindow();
                }
            });
            break;
        case QEvent::Hide:
            // Deferred so that the active window is asked for after the hide has taken effect. The
            // context is qApp, not the window, because a window that deletes itself on closing
            // would take the call with it.
            QTimer::singleShot(0, qApp, [this] { focusBelow(); });
            break;
        case QEvent::WindowActivate:
            // Run from the event loop, so the activation has been delivered in full before a step
            // starts typing or clicking.
            QTimer::singleShot(0, w, [this, w] {
                if (w->isVisible())
                    runStepsFor(w);
            });
            break;
        default:
            break;
        }
        return false;
    }

private:
    void focusBelow()
    {
        // Another visible window already has the activation, so it is not taken away.
        if (QApplication::activeWindow() && QApplication::activeWindow()->isVisible())
            return;
        // A modal dialog comes before the main window, which would take no input while the dialog
        // is open.
        QWidget *next = QApplication::activeModalWidget();
        if (!next)
            next = m_main;
        if (next && next->isVisible()) {
            next->raise();
            next->activateWindow();
        }
    }

    // At most one step runs per activation, the earliest added that matches. Two steps for the
    // same kind of window therefore answer two successive activations.
    void runStepsFor(QWidget *w)
    {
        for (auto it = m_steps.begin(); it != m_steps.end(); ++it) {
            if (it->which(w)) {
                // Taken out of the list before it is called: a step can turn the event loop or add
                // further steps, which would invalidate the iterator, and a nested activation must
                // not run the same step twice.
                std::function<void(QWidget *)> step = std::move(it->step);
                m_steps.erase(it);
                step(w);
                return;
            }
        }
    }

    QPointer<QWidget> m_main;
    std::vector<Step> m_steps;
};

// Drops the mnemonic marks, so a menu text of "&File" matches "File".
QString plain(QString text)
{
    text.remove(u'&');
    return text;
}

QAction *actionNamed(const QList<QAction *> &actions, const QString &title)
{
    for (QAction *a : actions)
        if (!a->isSeparator() && plain(a->text()) == title)
            return a;
    return nullptr;
}

void closePopups()
{
    // Closing a submenu can leave its parent as the active popup, so the question is asked again
    // each time. The bound ends the loop if a popup refuses to close.
    for (int i = 0; i < 10 && QApplication::activePopupWidget(); ++i)
        QApplication::activePopupWidget()->close();
}

} // namespace

// Counts the mouse releases the window system delivered (spontaneous), so
// a click sent through the X server is known to have arrived.
class ReleaseCounter final : public QObject
{
public:
    explicit ReleaseCounter(int &count) : m_count(count) { qApp->installEventFilter(this); }
    ~ReleaseCounter() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Once per release, on the window that takes it from the system.
        if (event->type() == QEvent::MouseButtonRelease && event->spontaneous() && watched->isWindowType())
            ++m_count;
        return false;
    }

private:
    // Refers to the owner's counter, so this object must go before that integer does.
    int &m_count;
};

HandsApp::HandsApp(HandsOptions options)
{
    // As the program's start does, once for the process.
    static const bool started = [] {
        applyAppStyle(false);
        (void)installCiteprocProcessor();
        return true;
    }();
    (void)started;
    // Must come before the delegate is built, so that settings and library files are in place when
    // the application first reads them.
    if (options.beforeLaunch)
        options.beforeLaunch();

    AppDelegate::Options launch;
    // No portal answers under this name: the desktop has no preference.
    launch.colorSchemeService =
        QStringLiteral("org.vesklore.Test.NoPortal.p%1").arg(QCoreApplication::applicationPid());
    // Another program (or test) may hold the clipper's port.
    launch.clipperPort = 0;
    m_delegate = std::make_unique<AppDelegate>(std::move(launch));
    // Quitting would end the test's own event loops: a quit is counted.
    m_delegate->quitApplication = [this] { ++m_quitRequests; };
    m_delegate->applicationWillFinishLaunching();
    m_delegate->applicationDidFinishLaunching();

    MainWindow *main = m_delegate->mainWindow();
    if (!main) {
        ADD_FAILURE() << "the application has no main window";
        return;
    }
    // Installed before show(), since the watcher activates the main window on seeing its Show
    // event. Without a main window there is no watcher, and whenShown() then drops its steps.
    m_watcher = std::make_unique<WindowWatcher>(main);
    m_releaseCounter = std::make_unique<ReleaseCounter>(m_releases);
    main->resize(options.windowSize);
    main->show();
    main->raise();
    main->activateWindow();
    if (!QTest::qWaitForWindowActive(main, 10000))
        ADD_FAILURE() << "the main window never became active";
    if (!waitFor([main] { return main->hasShownFirstFrame(); }))
        ADD_FAILURE() << "the main window never painted its first frame";
}

HandsApp::~HandsApp()
{
    if (!m_delegate)
        return;
    closePopups();
    // Open dialogs are closed as their Cancel would.
    for (int i = 0; i < 10; ++i) {
        auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!modal)
            break;
        modal->reject();
        QCoreApplication::processEvents();
    }
    // The filters go before the application is torn down, so windows hidden during termination do
    // not raise others or start leftover steps.
    m_watcher.reset();
    m_releaseCounter.reset();
    m_delegate->applicationWillTerminate();
    m_delegate.reset();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && isManagedWindow(w))
            w->close();
    // processEvents() alone does not carry out deleteLater() requests made outside a running loop,
    // so they are sent explicitly; otherwise widgets could live on into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

AppDelegate &HandsApp::delegate() { return *m_delegate; }

AppState &HandsApp::state() { return *m_delegate->appState(); }

MainWindow &HandsApp::window() { return *m_delegate->mainWindow(); }

QString HandsApp::dataFolder() { return QDir::homePath() + QStringLiteral("/Vesklore"); }

namespace {

// Falls back from Qt's focus window to the active widget's window, then to the given widget; null
// when none of them has a native window.
QWindow *keyWindow(QWidget *fallback)
{
    if (QWindow *focus = QGuiApplication::focusWindow())
        return focus;
    if (QWidget *active = QApplication::activeWindow())
        return active->windowHandle();
    return fallback ? fallback->windowHandle() : nullptr;
}

} // namespace

void HandsApp::key(QKeyCombination combination)
{
    QWindow *target = keyWindow(m_delegate ? m_delegate->mainWindow() : nullptr);
    if (!target) {
        ADD_FAILURE() << "no window has the focus for a key";
        return;
    }
    QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
}

void HandsApp::type(const QString &text)
{
    for (const QChar c : text) {
        // Looked up for each character, because a typed character may itself move the focus or
        // open a window.
        QWindow *target = keyWindow(m_delegate ? m_delegate->mainWindow() : nullptr);
        if (!target) {
            ADD_FAILURE() << "no window has the focus for typing";
            return;
        }
        // As a keyboard sends it: the character's key where it has one, and
        // the text itself.
        const QString one(c);
        // Qt's codes for ASCII letters and digits equal the upper-case character: "G" gives Key_G
        // with Shift, "g" gives Key_G without it, "2" gives Key_2. Anything not listed, such as
        // "é", goes as Key_unknown, with the text carrying the character.
        Qt::Key code = Qt::Key_unknown;
        if (c.isLetterOrNumber() && c.unicode() < 128)
            code = Qt::Key(c.toUpper().unicode());
        else if (c == u' ')
            code = Qt::Key_Space;
        else if (c == u'/')
            code = Qt::Key_Slash;
        else if (c == u'.')
            code = Qt::Key_Period;
        else if (c == u'-')
            code = Qt::Key_Minus;
        const Qt::KeyboardModifiers modifiers = c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
        QTest::sendKeyEvent(QTest::Press, target, code, one, modifiers);
        QTest::sendKeyEvent(QTest::Release, target, code, one, modifiers);
    }
}

namespace {

// The X server numbers buttons 1 left, 2 middle, 3 right. Any other Qt button is sent as a left
// click.
int xButton(Qt::MouseButton button)
{
    switch (button) {
    case Qt::RightButton: return 3;
    case Qt::MiddleButton: return 2;
    default: return 1;
    }
}

} // namespace

// `releases` is how many button releases `send` produces. With 4 counted so far, a double click
// (2) waits until the count is 6.
void HandsApp::sendX(const std::function<void(XInput &)> &send, int releases)
{
    if (!m_input)
        m_input = std::make_unique<XInput>();
    if (!m_input->isOpen()) {
        ADD_FAILURE() << "no XTest on the test's display";
        return;
    }
    // Delivered when the event loop reads them, as a person's: turned
    // until the application has taken the last release.
    const int before = m_releases;
    send(*m_input);
    // Not a failure by itself: what the click was for is the test's check.
    // Said, since a lost click is what a test's failure then comes from.
    if (!waitFor([&] { return m_releases >= before + releases; }, 5000))
        qWarning("hands: the application did not receive a click's release within 5 s");
}

QPoint HandsApp::screenPoint(QWidget *widget, QPoint pos)
{
    if (!m_input)
        m_input = std::make_unique<XInput>();
    // Through the widget's own top-level X window: Qt's idea of where that
    // window is may lag behind the server's (no window manager confirms a
    // move), and the server is what routes the click.
    QWidget *top = widget->window();
    return m_input->onScreen(top->winId(), widget->mapTo(top, pos));
}

void HandsApp::click(QWidget *widget, std::optional<QPoint> pos, Qt::MouseButton button,
                     Qt::KeyboardModifiers modifiers)
{
    if (!widget) {
        ADD_FAILURE() << "no widget to click";
        return;
    }
    const QPoint global = screenPoint(widget, pos.value_or(widget->rect().center()));
    // At a hand's pace: a second click on the same spot inside the
    // double-click interval would be read as a double click (which opens a
    // table's row).
    const auto interval = std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    const auto since = std::chrono::steady_clock::now() - m_lastClick;
    const int near = QGuiApplication::styleHints()->mouseDoubleClickDistance() + 2;
    // The condition never holds, so this is a plain pause that still turns the event loop. Clicks
    // farther apart than the distance go out at once.
    if (since < interval && (global - m_lastClickAt).manhattanLength() <= near)
        (void)waitFor([] { return false; },
                      int(std::chrono::duration_cast<std::chrono::milliseconds>(interval - since).count()));
    sendX([&](XInput &x) {
        x.clickAt(global, xButton(button), modifiers.testFlag(Qt::ControlModifier),
                  modifiers.testFlag(Qt::ShiftModifier));
    }, 1);
    // Taken after sendX() returns, so the interval counts from the end of the click's handling,
    // including any dialog it opened.
    m_lastClick = std::chrono::steady_clock::now();
    m_lastClickAt = global;
}

void HandsApp::doubleClick(QWidget *widget, std::optional<QPoint> pos)
{
    if (!widget) {
        ADD_FAILURE() << "no widget to click";
        return;
    }
    const QPoint global = screenPoint(widget, pos.value_or(widget->rect().center()));
    // Both clicks go out in one send with no pause between them, which is what makes Qt read them
    // as a double click.
    sendX([&](XInput &x) {
        x.clickAt(global);
        x.clickAt(global);
    }, 2);
}

void HandsApp::drag(QWidget *widget, QPoint from, QPoint to, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    if (!widget) {
        ADD_FAILURE() << "no widget to drag in";
        return;
    }
    const QPoint start = screenPoint(widget, from);
    const QPoint end = screenPoint(widget, to);
    sendX([&](XInput &x) {
        x.drag(start, end, xButton(button), modifiers.testFlag(Qt::ControlModifier),
               modifiers.testFlag(Qt::ShiftModifier));
    }, 1);
}

// {"File", "Import Folder..."} clicks the title, waits for the menu, then clicks the item. A path
// of one entry leaves the menu open and returns true. A missing title or a menu that does not open
// fails the test; a missing or disabled item only returns false, so a test can check for that.
bool HandsApp::chooseMenu(const QStringList &path)
{
    if (path.isEmpty() || !m_delegate || !m_delegate->mainWindow())
        return false;
    QMenuBar *bar = m_delegate->mainWindow()->menuBar();
    QAction *top = bar ? actionNamed(bar->actions(), path.first()) : nullptr;
    if (!top || !top->menu()) {
        ADD_FAILURE() << "no menu " << qPrintable(path.first());
        return false;
    }
    click(bar, bar->actionGeometry(top).center());
    QMenu *menu = top->menu();
    if (!waitFor([menu] { return menu->isVisible(); }, 5000)) {
        ADD_FAILURE() << "the menu " << qPrintable(path.first()) << " did not open";
        return false;
    }
    for (qsizetype i = 1; i < path.size(); ++i) {
        QAction *item = actionNamed(menu->actions(), path.at(i));
        if (!item || !item->isEnabled()) {
            closePopups();
            return false;
        }
        const QPoint at = menu->actionGeometry(item).center();
        if (QMenu *sub = item->menu()) {
            // A submenu is opened by clicking its item, and the search for the next entry goes on
            // inside it.
            click(menu, at);
            if (!waitFor([sub] { return sub->isVisible(); }, 5000)) {
                closePopups();
                ADD_FAILURE() << "the submenu " << qPrintable(path.at(i)) << " did not open";
                return false;
            }
            menu = sub;
            continue;
        }
        // May not return before a modal window it opens closes.
        click(menu, at);
        // An item without a submenu ends the walk; further entries in the path are not looked at.
        return true;
    }
    return true;
}

// An unknown title gives a null menu without failing the test, so the caller has to check it.
HandsApp::MenuTitle HandsApp::menuTitle(const QString &title)
{
    QMenuBar *bar = m_delegate && m_delegate->mainWindow() ? m_delegate->mainWindow()->menuBar() : nullptr;
    QAction *top = bar ? actionNamed(bar->actions(), title) : nullptr;
    if (!top || !top->menu())
        return {};
    return {top->menu(), screenPoint(bar, bar->actionGeometry(top).center())};
}

void HandsApp::whenShown(std::function<bool(QWidget *)> which, std::function<void(QWidget *)> step)
{
    // The header knows the watcher only as a QObject, since its class is local to this file.
    if (auto *watcher = static_cast<WindowWatcher *>(m_watcher.get()))
        watcher->add({std::move(which), std::move(step)});
}

bool HandsApp::waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so one that already holds returns true without
    // turning any events, even with a timeout of 0. A modal loop entered from processEvents() can
    // run past the deadline, which is checked only between turns.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // processEvents() returns at once when nothing is pending; the short sleep keeps the loop
        // from taking a whole core.
        QTest::qSleep(1);
    }
    return true;
}

QImage HandsApp::shown(QWidget *widget) const
{
    if (!widget || !widget->isVisible())
        return {};
    QScreen *screen = widget->screen();
    // grabWindow() counts from the screen's own corner: on a screen starting at (1920, 0), a
    // widget at global (2000, 50) is grabbed from (80, 50).
    const QPoint origin = widget->mapToGlobal(QPoint(0, 0)) - screen->geometry().topLeft();
    return screen->grabWindow(0, origin.x(), origin.y(), widget->width(), widget->height()).toImage();
}

QList<QWidget *> HandsApp::visibleWidgets()
{
    QList<QWidget *> out;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        // The window goes ahead of its descendants, so find() prefers it to a child of the same
        // name.
        out << top;
        for (QWidget *w : top->findChildren<QWidget *>())
            if (w->isVisible())
                out << w;
    }
    return out;
}

bool HandsApp::names(QWidget *widget, const QString &name)
{
    if (widget->objectName() == name || widget->accessibleName() == name)
        return true;
    if (widget->isWindow() && widget->windowTitle() == name)
        return true;
    // Read as a property so that labels, buttons and line edits are covered without a cast for
    // each. For a line edit this is its current content, so its name changes as it is typed in.
    const QVariant text = widget->property("text");
    if (text.isValid() && plain(text.toString()) == name)
        return true;
    // A group box keeps its caption in `title` and has no `text` property.
    if (auto *box = qobject_cast<QGroupBox *>(widget))
        return box->title() == name;
    return false;
}

PaintClock::PaintClock(QObject *parent) : QObject(parent) { qApp->installEventFilter(this); }

PaintClock::~PaintClock() { qApp->removeEventFilter(this); }

std::optional<PaintClock::TimePoint> PaintClock::firstPaintAfter(TimePoint since,
                                                                 const std::function<bool(QWidget *)> &which) const
{
    // Paints are appended as they happen, so the first match is the earliest. Entries whose widget
    // has since been destroyed are skipped.
    for (const Paint &paint : m_paints)
        if (paint.at >= since && paint.widget && which(paint.widget))
            return paint.at;
    return std::nullopt;
}

bool PaintClock::eventFilter(QObject *watched, QEvent *event)
{
    // The filter runs ahead of the widget's own handler, so the time noted is the start of the
    // paint, not its end.
    if (event->type() == QEvent::Paint && watched->isWidgetType())
        m_paints.push_back({static_cast<QWidget *>(watched), std::chrono::steady_clock::now()});
    return false;
}

} // namespace vesk::test
