// Every key of the main menu pressed at every place the focus can be, as a
// person presses it: no key loops back into its own shortcut or ends the
// application, and each does what its menu item says there or nothing,
// read from what the window shows (the clipboard, the rows selected, the
// field's text). The cases come from the menu's own table, so a new item
// is pressed everywhere too.
#include "HandsSupport.h"

#include "../platform/pdf/TestPDFBuilder.h"

#include "app/AppState.h"
#include "app/DocumentTab.h"
#include "app/views/AppDelegate.h"
#include "app/views/MainMenu.h"
#include "app/views/MainWindow.h"
#include "browser/views/LibrarySidebarView.h"
#include "browser/views/LibraryTableModel.h"
#include "browser/views/LibraryTableView.h"
#include "chat/views/ChatInputTextView.h"
#include "documents/editor/MarkdownSourceEditor.h"
#include "documents/editor/MarkdownTextView.h"
#include "documents/views/VeskWebView.h"
#include "notes/views/NoteEditorView.h"
#include "notes/views/NotePanelView.h"
#include "settings/views/SettingsWindow.h"
#include "ui/DocumentAction.h"
#include "viewer/DocumentState.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/views/VeskloreView.h"
#include "viewer/views/sidebars/BookmarkSidebarView.h"
#include "viewer/views/sidebars/ThumbnailSidebarView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMetaEnum>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QWebEnginePage>

#include <gtest/gtest.h>

namespace vesk::test {
namespace {

// --- The menu's keys --------------------------------------------------------

struct MenuKey
{
    QString menu;  // the top-level menu's title
    QString title; // the item's
    QKeySequence keys;
    MainMenuEntry entry;
    [[nodiscard]] QKeyCombination combination() const { return keys[0]; }
    [[nodiscard]] bool bare() const { return combination().keyboardModifiers() == Qt::NoModifier; }
};

std::vector<MenuKey> menuKeys()
{
    std::vector<MenuKey> out;
    std::function<void(const QString &, const QList<MainMenuEntry> &)> walk = [&](const QString &menu,
                                                                                 const QList<MainMenuEntry> &entries) {
        for (const MainMenuEntry &e : entries) {
            walk(menu, e.children);
            for (const QString &text : {e.keys, e.alsoKeys})
                if (!text.isEmpty())
                    out.push_back({menu, e.title, QKeySequence(text, QKeySequence::PortableText), e});
        }
    };
    for (const MainMenuSpec &menu : mainMenuSpec())
        walk(menu.title, menu.entries);
    return out;
}

QString letters(const QString &text)
{
    QString out;
    for (const QChar c : text)
        if (c.isLetterOrNumber() && c.unicode() < 128)
            out += c;
    return out;
}

std::string keyName(const MenuKey &key)
{
    const QKeyCombination c = key.combination();
    QString mods;
    if (c.keyboardModifiers() & Qt::ControlModifier)
        mods += QStringLiteral("Ctrl");
    if (c.keyboardModifiers() & Qt::AltModifier)
        mods += QStringLiteral("Alt");
    if (c.keyboardModifiers() & Qt::ShiftModifier)
        mods += QStringLiteral("Shift");
    QString name = QString::fromLatin1(QMetaEnum::fromType<Qt::Key>().valueToKey(c.key()));
    name.remove(QStringLiteral("Key_"));
    return (letters(key.title) + u'_' + mods + letters(name)).toStdString();
}

// --- The places -------------------------------------------------------------

enum class Place {
    pdfPage,
    thumbnails,
    outline,
    libraryTable,
    librarySidebar,
    chatComposer,
    markdownEditor,
    webPage,
    noteEditor,
    settingsWindow,
    dialog,
};

bool inMainWindow(Place p) { return p != Place::settingsWindow && p != Place::dialog; }
bool onPDFTab(Place p)
{
    return p == Place::pdfPage || p == Place::thumbnails || p == Place::outline || p == Place::chatComposer ||
           p == Place::noteEditor;
}
bool isTextPlace(Place p)
{
    return p == Place::chatComposer || p == Place::markdownEditor || p == Place::noteEditor ||
           p == Place::settingsWindow || p == Place::dialog;
}

struct Case
{
    Place place;
    MenuKey key;
};

std::vector<Case> casesAt(Place place)
{
    std::vector<Case> out;
    for (const MenuKey &key : menuKeys())
        out.push_back({place, key});
    return out;
}

const QString pageLine = QStringLiteral("Spectral graph theory");
const QString webWords = QStringLiteral("Plain words on a saved page");
const QString typed = QStringLiteral("alpha beta");
// What the clipboard holds before a key: what Paste puts in, and what
// shows that a Copy or Cut did nothing.
const QString before = QStringLiteral("held before the key");

// Counts the shortcut overrides of one key while it runs; past a bound the
// focus claims the key, so a key handed back to its own shortcut again and
// again fails the test instead of overflowing the stack.
class LoopBreaker final : public QObject
{
public:
    LoopBreaker() { qApp->installEventFilter(this); }
    ~LoopBreaker() override { qApp->removeEventFilter(this); }
    int overrides = 0;
    static constexpr int bound = 40;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Counted where it starts: it then goes up the focus's parents.
        if (event->type() != QEvent::ShortcutOverride || watched != QGuiApplication::focusObject())
            return false;
        if (++overrides > bound) {
            event->accept();
            return true;
        }
        return false;
    }
};

// The focus is in the widget or a widget inside it (a view's viewport, a
// web view's page).
bool focusIn(QWidget *widget)
{
    QWidget *focus = QApplication::focusWidget();
    return focus && widget && (focus == widget || widget->isAncestorOf(focus));
}

// One application with the place ready, kept for all the keys of the place.
class Stage
{
public:
    explicit Stage(Place place) : m_place(place)
    {
        enterHome();
        HandsOptions options;
        options.beforeLaunch = [this] { writeFiles(); };
        m_app = std::make_unique<HandsApp>(std::move(options));
        if (!m_app->delegate().mainWindow())
            return;
        // Rotating marks the PDF edited: closing it then asks nothing.
        m_app->state().savePrompt = [](const SavePromptTexts &) { return SavePromptChoice::dontSave; };
        // A modal window a key opens (a file chooser, the print dialog, an
        // alert) is cancelled from inside its loop, as a person would.
        m_closer.setInterval(30);
        QObject::connect(&m_closer, &QTimer::timeout, [this] { closeStrayModal(); });
        m_closer.start();
        m_ready = open();
    }
    ~Stage()
    {
        m_closer.stop();
        delete m_dialog.data();
    }

    // The application lives through many tests, each of which the test
    // main gives a fresh home: its own home is pointed at again for each.
    void enterHome() const
    {
        const QString home = m_home.path();
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(home + QStringLiteral("/.cache")));
    }

    [[nodiscard]] bool ready() const { return m_ready; }
    // Why the last restore() failed.
    [[nodiscard]] const char *why() const { return m_why; }
    [[nodiscard]] Place place() const { return m_place; }
    HandsApp &app() { return *m_app; }

    // Back to the place with the focus in it and its content as the checks
    // expect: whatever the last key opened, hid or moved is put back.
    [[nodiscard]] QWidget *restore()
    {
        closeStrays();
        MainWindow &main = m_app->window();
        if (main.isMinimized() || !main.isVisible())
            main.showNormal();
        if (!reopenTab())
            return fail("the place's tab did not come to the front");
        if (DocumentTab *tab = m_tab.data()) {
            DocumentState *state = tab->viewModel()->state();
            if (state->isPresentationMode())
                m_app->delegate().menuAction(toRawValue(DocumentAction::togglePresentationMode));
            if (state->isZenMode())
                m_app->delegate().menuAction(toRawValue(DocumentAction::toggleZenMode));
            if (!m_app->waitFor([state] { return !state->isPresentationMode() && !state->isZenMode(); }))
                return fail("presentation or zen mode did not end");
            state->setSidebarVisible(true);
            if (m_place == Place::outline)
                state->setSidebarMode(SidebarMode::outline);
            else
                state->setSidebarMode(SidebarMode::thumbnails);
            if (m_place == Place::chatComposer)
                state->setRightPanelMode(RightPanelMode::aiChat);
            else if (m_place == Place::noteEditor)
                state->setRightPanelMode(RightPanelMode::notes);
            else
                state->setRightPanelMode(std::nullopt);
        }
        QWidget *top = placeWindow();
        if (!top)
            return fail("the place has no window");
        top->raise();
        top->activateWindow();
        if (!m_app->waitFor([top] { return top->isActiveWindow(); }))
            return fail("the place's window did not become active");
        QApplication::clipboard()->setText(before);
        return focusPlace();
    }

    // What the place shows now: its text, selection and clipboard.
    [[nodiscard]] QString text() const
    {
        if (auto *edit = qobject_cast<QTextEdit *>(m_focus.data()))
            return edit->toPlainText();
        if (auto *line = qobject_cast<QLineEdit *>(m_focus.data()))
            return line->text();
        return {};
    }
    [[nodiscard]] QString selectedText() const
    {
        if (auto *edit = qobject_cast<QTextEdit *>(m_focus.data()))
            return edit->textCursor().selectedText();
        if (auto *line = qobject_cast<QLineEdit *>(m_focus.data()))
            return line->selectedText();
        if (auto *view = qobject_cast<VeskloreView *>(m_focus.data()))
            return view->currentSelection() ? view->currentSelection()->string() : QString();
        return {};
    }
    [[nodiscard]] LibraryTableView *table() const { return m_app->window().findChild<LibraryTableView *>(); }
    [[nodiscard]] QWidget *focus() const { return m_focus; }
    // The focus is a text field or editor holding "alpha beta".
    [[nodiscard]] bool isText() const { return m_text; }
    [[nodiscard]] const QString &selectedAtStart() const { return m_selectedAtStart; }
    [[nodiscard]] int librarySize() const { return m_librarySize; }
    [[nodiscard]] QAbstractItemView *libraryRows() const { return table() ? table()->tree() : nullptr; }

private:
    void writeFiles()
    {
        const QString folder = QDir::homePath() + QStringLiteral("/Files");
        QDir().mkpath(folder);
        m_pdf = folder + QStringLiteral("/Graphs.pdf");
        pdf::test::TestPDF spec;
        for (int i = 0; i < 3; ++i)
            spec.pages.push_back(pdf::test::textPage({pageLine, QStringLiteral("Page %1 of the notes").arg(i + 1)}));
        spec.outline = {{QStringLiteral("Introduction"), 0, {72, 72}},
                        {QStringLiteral("Eigenvalues"), 1, {72, 72}},
                        {QStringLiteral("Expanders"), 2, {72, 72}}};
        pdf::test::writePDF(m_pdf, spec);
        m_html = folder + QStringLiteral("/Saved page.html");
        writeText(m_html, QStringLiteral("<html><head><title>Saved page</title></head><body><p id=\"words\">") +
                              webWords + QStringLiteral("</p></body></html>"));
        m_markdown = folder + QStringLiteral("/Draft.md");
        writeText(m_markdown, QStringLiteral("# Draft\n"));
    }
    static void writeText(const QString &path, const QString &text)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(text.toUtf8());
    }

    // Opens what the place needs: the PDF (which also puts it in the
    // library), a second item for the library's rows, the settings window
    // or a dialog.
    bool open()
    {
        AppState &state = m_app->state();
        if (m_place == Place::libraryTable || m_place == Place::librarySidebar) {
            if (!state.openDocument(m_pdf) || !state.openDocument(m_html))
                return false;
            LibraryTableView *rows = nullptr;
            state.setActiveTabID(std::nullopt);
            if (!m_app->waitFor([&] {
                    rows = table();
                    return rows && rows->isVisible() && rows->model()->rowCount() >= 2;
                }))
                return false;
            m_librarySize = rows->model()->rowCount();
            return true;
        }
        if (m_place == Place::settingsWindow) {
            m_app->delegate().showSettingsWindow();
            return m_app->waitFor([this] { return settings() && settings()->isVisible(); });
        }
        if (m_place == Place::dialog) {
            auto *dialog = new QFileDialog(&m_app->window(), QStringLiteral("Open"));
            dialog->setOption(QFileDialog::DontUseNativeDialog);
            dialog->setDirectory(QDir::homePath() + QStringLiteral("/Files"));
            m_dialog = dialog;
            dialog->open();
            return m_app->waitFor([dialog] { return dialog->isVisible(); });
        }
        // A web page opens a tab each time: a second one stands in for the
        // first when a key closes it.
        if (m_place == Place::webPage)
            m_spare = state.openDocument(m_html);
        return reopenTab();
    }

    [[nodiscard]] QString documentOfPlace() const
    {
        switch (m_place) {
        case Place::markdownEditor: return m_markdown;
        case Place::webPage: return m_html;
        default: return onPDFTab(m_place) ? m_pdf : QString();
        }
    }

    // The place's tab in front (the library for the library's places); a
    // closed tab is opened again.
    bool reopenTab()
    {
        if (!inMainWindow(m_place))
            return true;
        AppState &state = m_app->state();
        const QString path = documentOfPlace();
        if (path.isEmpty()) {
            state.setActiveTabID(std::nullopt);
            return m_app->waitFor([this] { return table() && table()->isVisible(); });
        }
        if (!m_tab || !state.openTabs().contains(m_tab.data())) {
            // The closed tab's views are gone before the new ones come.
            (void)m_app->waitFor([this] { return !m_tab; }, 2000);
            if (m_spare && state.openTabs().contains(m_spare.data()))
                m_tab = m_spare;
            else
                m_tab = state.openDocument(libraryCopyOf(path));
            if (!m_tab)
                return false;
        }
        state.selectTab(m_tab->id());
        return m_app->waitFor([this, &state] { return state.activeTab() == m_tab.data(); });
    }

    // The library keeps its own copy of an opened PDF, and the file
    // opened goes: a closed tab opens the copy again.
    [[nodiscard]] static QString libraryCopyOf(const QString &path)
    {
        if (QFileInfo::exists(path))
            return path;
        QDirIterator files(HandsApp::dataFolder(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
            if (const QString file = files.next(); QFileInfo(file).fileName() == QFileInfo(path).fileName())
                return file;
        return path;
    }

    [[nodiscard]] SettingsWindow *settings() const { return m_app->delegate().settingsWindow(); }

    [[nodiscard]] QWidget *placeWindow() const
    {
        if (m_place == Place::settingsWindow) {
            if (!settings())
                m_app->delegate().showSettingsWindow();
            return settings();
        }
        if (m_place == Place::dialog) {
            // Return (in Ctrl+Shift+Return) answers it: shown again.
            if (m_dialog && !m_dialog->isVisible())
                m_dialog->open();
            return m_dialog;
        }
        return &m_app->window();
    }

    template <class T>
    [[nodiscard]] T *shownIn(QWidget *root) const
    {
        if (!root)
            return nullptr;
        for (T *w : root->findChildren<T *>())
            if (w->isVisible() && w->window() == root->window())
                return w;
        return nullptr;
    }

    // Finds the place's widget, gives it the focus with a click and sets
    // the content the checks read.
    QWidget *focusPlace()
    {
        m_focus = nullptr;
        m_text = false;
        m_selectedAtStart.clear();
        QWidget *main = &m_app->window();
        QWidget *target = nullptr;
        const auto wait = [&](const std::function<QWidget *()> &find) {
            (void)m_app->waitFor([&] { return (target = find()) != nullptr; });
            return target;
        };
        switch (m_place) {
        case Place::pdfPage: {
            auto *view = qobject_cast<VeskloreView *>(wait([&] {
                auto *v = shownIn<VeskloreView>(main);
                return v && v->pageSizesLoaded() ? v : nullptr;
            }));
            if (!view)
                return fail("no PDF page shown");
            // The first page, fitted, as the zoom and page keys found it.
            view->setAutoScales(true);
            view->goToPage(0);
            if (!m_app->waitFor([view] { return view->currentPageIndex() == 0; }))
                return fail("the first page did not come into view");
            // The top lines selected by a drag over them, as a reader does;
            // again while the page's text is still being read.
            const QRectF page = view->pageRectInViewport(0);
            const QRect inside = view->viewport()->rect().adjusted(4, 4, -4, -4);
            const auto clamp = [&inside](QPointF p) {
                return QPoint(std::clamp(int(p.x()), inside.left(), inside.right()),
                              std::clamp(int(p.y()), inside.top(), inside.bottom()));
            };
            const QPoint from = clamp(page.topLeft() + QPointF(page.width() * 0.03, page.height() * 0.03));
            const QPoint to = clamp(page.topLeft() + QPointF(page.width() * 0.97, page.height() * 0.45));
            const bool selected = m_app->waitFor([&] {
                m_app->drag(view->viewport(), from, to);
                return view->currentSelection().has_value() && !view->currentSelection()->isEmpty();
            });
            if (!selected)
                return fail("a drag over the page selected nothing");
            m_selectedAtStart = view->currentSelection()->string();
            break;
        }
        case Place::thumbnails:
            target = wait([&] { return shownIn<ThumbnailSidebarView>(main); });
            if (target)
                clickUntilFocused(target, QPoint(target->width() / 2, 40));
            break;
        case Place::outline: {
            auto *tree = qobject_cast<OutlineTreeView *>(wait([&]() -> QWidget * {
                auto *sidebar = shownIn<BookmarkSidebarView>(main);
                OutlineTreeView *t = sidebar ? sidebar->tree() : nullptr;
                return t && t->isVisible() && !t->rows().empty() ? t : nullptr;
            }));
            if (tree) {
                const OutlineTreeView::Row &first = tree->rows().front();
                clickUntilFocused(tree->viewport(), QPoint(tree->viewport()->width() / 2,
                                                           int(first.top + first.height / 2)), tree);
            }
            break;
        }
        case Place::libraryTable: {
            LibraryTableView *view = table();
            QTreeView *tree = view ? view->tree() : nullptr;
            target = tree;
            if (tree)
                clickUntilFocused(tree->viewport(), tree->visualRect(tree->model()->index(0, 0)).center(), tree);
            break;
        }
        case Place::librarySidebar: {
            // Its rows take no focus: a click on one gives it to the
            // list they scroll in.
            auto *area = qobject_cast<QScrollArea *>(wait([&]() -> QWidget * {
                auto *sidebar = shownIn<LibrarySidebarView>(main);
                return sidebar ? shownIn<QScrollArea>(sidebar) : nullptr;
            }));
            if (area)
                clickUntilFocused(area->viewport(), QPoint(area->viewport()->width() / 2, 12), area);
            break;
        }
        case Place::chatComposer:
            target = wait([&] { return shownIn<ChatInputTextView>(main); });
            break;
        case Place::markdownEditor:
            target = wait([&] { return shownIn<MarkdownSourceEditor>(main); });
            break;
        case Place::noteEditor: {
            target = wait([&]() -> QWidget * {
                auto *panel = shownIn<NotePanelView>(main);
                if (!panel)
                    return nullptr;
                if (panel->face() != NotePanelView::Face::editor) {
                    if (panel->newNoteButton() && panel->newNoteButton()->isVisible())
                        m_app->click(panel->newNoteButton());
                    return nullptr;
                }
                return shownIn<MarkdownSourceEditor>(panel);
            });
            break;
        }
        case Place::webPage: {
            auto *web = qobject_cast<VeskWebView *>(wait([&]() -> QWidget * {
                auto *v = shownIn<VeskWebView>(main);
                return v && v->title() == QLatin1String("Saved page") ? v : nullptr;
            }));
            if (!web)
                return fail("the web page is not shown");
            clickUntilFocused(web, std::nullopt, web);
            // The paragraph selected by a drag over its line, which also
            // gives the page the focus.
            const bool selected = m_app->waitFor([&] {
                m_app->drag(web, QPoint(2, 16), QPoint(web->width() - 20, 18));
                return m_app->waitFor([web] { return web->selectedText() == webWords && focusIn(web); }, 500);
            });
            if (!selected)
                return fail("a drag over the web page's words did not select them");
            m_focus = web;
            m_selectedAtStart = webWords;
            return web;
        }
        case Place::settingsWindow:
            // A field where the pane has one, else what takes a click.
            target = wait([&]() -> QWidget * {
                if (QLineEdit *field = shownIn<QLineEdit>(settings()))
                    return field;
                for (QWidget *w : settings() ? settings()->findChildren<QWidget *>() : QList<QWidget *>())
                    if (w->isVisible() && (w->focusPolicy() & Qt::ClickFocus) && w->isEnabled())
                        return w;
                return nullptr;
            });
            if (target && !qobject_cast<QLineEdit *>(target))
                clickUntilFocused(target);
            break;
        case Place::dialog:
            target = wait([&]() -> QWidget * {
                return m_dialog ? m_dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
            });
            break;
        }
        if (!target)
            return fail("the place's widget is not shown");
        if (isTextPlace(m_place) && (qobject_cast<QTextEdit *>(target) || qobject_cast<QLineEdit *>(target))) {
            m_text = true;
            clickUntilFocused(target);
            // "alpha beta" with "beta" selected.
            if (auto *edit = qobject_cast<QTextEdit *>(target)) {
                edit->setPlainText(typed);
                QTextCursor cursor = edit->textCursor();
                cursor.setPosition(6);
                cursor.setPosition(int(typed.size()), QTextCursor::KeepAnchor);
                edit->setTextCursor(cursor);
            } else if (auto *line = qobject_cast<QLineEdit *>(target)) {
                line->setText(typed);
                line->setSelection(6, 4);
            }
            m_selectedAtStart = QStringLiteral("beta");
        }
        if (!m_app->waitFor([target] { return focusIn(target); }))
            return fail("a click gave the place's widget no focus");
        m_focus = target;
        return target;
    }

    // A click, again while the focus is not there yet (a page loading in a
    // tab behind may take it once).
    void clickUntilFocused(QWidget *widget, std::optional<QPoint> pos = {}, QWidget *owner = nullptr)
    {
        QPointer<QWidget> guard(widget);
        (void)m_app->waitFor([&] {
            if (!guard)
                return true;
            m_app->click(widget, pos);
            return m_app->waitFor([&] { return guard && focusIn(owner ? owner : widget); }, 300);
        });
    }

    // Windows the last key opened: popups, dialogs and windows other than
    // the place's own.
    void closeStrays()
    {
        // Until a pass finds nothing: a command may open its next window
        // (an alert after a chooser) once the first one closes.
        for (int round = 0; round < 5; ++round) {
            bool closed = false;
            for (int i = 0; i < 10 && QApplication::activePopupWidget(); ++i) {
                QApplication::activePopupWidget()->close();
                closed = true;
            }
            closed = closeStrayModal() || closed;
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (!w->isVisible() || w == &m_app->window() || w == placeWindow() || !w->isWindow())
                    continue;
                const Qt::WindowType type = w->windowType();
                if (type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet || type == Qt::Tool) {
                    w->close();
                    closed = true;
                }
            }
            (void)m_app->waitFor([] { return false; }, closed ? 100 : 0);
            if (!closed)
                return;
        }
    }
    bool closeStrayModal()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == m_dialog)
            return false;
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
        return true;
    }

    QWidget *fail(const char *why)
    {
        m_why = why;
        return nullptr;
    }

    QTemporaryDir m_home;
    Place m_place;
    const char *m_why = "";
    std::unique_ptr<HandsApp> m_app;
    QTimer m_closer;
    bool m_ready = false;
    QString m_pdf, m_html, m_markdown;
    QPointer<DocumentTab> m_tab;
    QPointer<DocumentTab> m_spare;
    QPointer<QDialog> m_dialog;
    QPointer<QWidget> m_focus;
    QString m_selectedAtStart;
    bool m_text = false;
    int m_librarySize = 0;
};

std::unique_ptr<Stage> &stage()
{
    static std::unique_ptr<Stage> s;
    return s;
}

QAction *menuItem(QMenuBar *bar, const MenuKey &key)
{
    std::function<QAction *(QMenu *)> search = [&](QMenu *menu) -> QAction * {
        for (QAction *a : menu->actions()) {
            if (a->menu()) {
                if (QAction *found = search(a->menu()))
                    return found;
            } else if (a->text() == key.title && a->shortcuts().contains(key.keys)) {
                return a;
            }
        }
        return nullptr;
    };
    for (QAction *top : bar->actions())
        if (top->text() == key.menu && top->menu())
            return search(top->menu());
    return nullptr;
}

class MenuKeysEverywhere : public testing::TestWithParam<Case>
{
protected:
    static void TearDownTestSuite() { stage().reset(); }
    void SetUp() override
    {
        std::unique_ptr<Stage> &s = stage();
        if (!s || s->place() != GetParam().place) {
            s.reset();
            s = std::make_unique<Stage>(GetParam().place);
        }
        s->enterHome();
        ASSERT_TRUE(s->ready()) << "the place could not be opened";
        m_focus = s->restore();
        ASSERT_NE(m_focus, nullptr) << s->why();
    }

    QWidget *m_focus = nullptr;
};

TEST_P(MenuKeysEverywhere, DoesWhatItsItemSaysThereOrNothing)
{
    Stage &s = *stage();
    HandsApp &app = s.app();
    const Place place = GetParam().place;
    const MenuKey &key = GetParam().key;
    QAction *item = menuItem(app.window().menuBar(), key);
    ASSERT_NE(item, nullptr) << "no menu item for the key";
    const bool enabled = item->isEnabled();
    int runs = 0;
    QObject context;
    QObject::connect(item, &QAction::triggered, &context, [&runs] { ++runs; });
    QList<DocumentAction> posted;
    QObject::connect(&DocumentNotifications::shared(), &DocumentNotifications::documentActionPosted, &context,
                     [&posted](DocumentAction a) { posted << a; });
    const QString textBefore = s.text();
    const int quitsBefore = app.quitRequests();

    // The focus where the place put it, just before the key: a web page
    // loading in a tab behind can take it meanwhile (seen; not this test's
    // subject, and a person would click back first).
    if (!focusIn(m_focus)) {
        m_focus = s.restore();
        ASSERT_NE(m_focus, nullptr) << s.why();
    }
    LoopBreaker loop;
    app.key(key.combination());
    (void)app.waitFor([] { return false; }, 50); // what the key set off settles
    EXPECT_LE(loop.overrides, LoopBreaker::bound) << "the key came back to its own shortcut";
    EXPECT_LE(runs, 1) << "the item ran again from inside itself";

    QClipboard *clipboard = QApplication::clipboard();
    const bool bare = key.bare();
    const std::optional<StandardMenuRole> role =
        key.entry.role == StandardMenuRole::none ? std::nullopt : std::optional(key.entry.role);
    const bool editRole = role && (*role == StandardMenuRole::undo || *role == StandardMenuRole::redo ||
                                   *role == StandardMenuRole::cut || *role == StandardMenuRole::copy ||
                                   *role == StandardMenuRole::paste || *role == StandardMenuRole::selectAll);

    if (!inMainWindow(place)) {
        // The menu is the main window's: its keys do nothing here, and
        // the field types or edits as a field does.
        EXPECT_EQ(runs, 0);
        EXPECT_TRUE(posted.isEmpty());
    } else if (bare) {
        // Keys alone act only in the document viewer; elsewhere they are
        // the focused widget's.
        if (place == Place::pdfPage) {
            EXPECT_EQ(runs, 1);
            ASSERT_TRUE(key.entry.action);
            EXPECT_EQ(posted, QList<DocumentAction>{*key.entry.action});
        } else {
            EXPECT_EQ(runs, 0);
            EXPECT_TRUE(posted.isEmpty());
        }
    } else if (!editRole) {
        // The item's own command, once, when it is enabled here; a text
        // place takes no Ctrl key but its editing ones.
        const bool editorFinds = key.entry.action == DocumentAction::find &&
                                 (place == Place::markdownEditor || place == Place::noteEditor);
        if (editorFinds) {
            // The Markdown editor takes Ctrl+F for its own find bar.
            auto *editor = qobject_cast<MarkdownTextView *>(s.focus() ? s.focus()->parentWidget() : nullptr);
            for (QWidget *w = s.focus(); w && !editor; w = w->parentWidget())
                editor = qobject_cast<MarkdownTextView *>(w);
            ASSERT_NE(editor, nullptr);
            EXPECT_TRUE(app.waitFor([editor] { return editor->isFindBarVisible(); }));
        } else if (place != Place::webPage) {
            EXPECT_EQ(runs, enabled ? 1 : 0);
        }
        if (key.entry.action && runs == 1)
            EXPECT_EQ(posted, QList<DocumentAction>{*key.entry.action});
        if (role == StandardMenuRole::quit)
            EXPECT_EQ(app.quitRequests(), quitsBefore + runs);
    }

    // What the place shows after an edit key.
    if (editRole) {
        const StandardMenuRole r = *role;
        const bool text = s.isText();
        if (r == StandardMenuRole::copy) {
            if (text || place == Place::pdfPage || place == Place::webPage)
                EXPECT_TRUE(app.waitFor([&] { return clipboard->text() == s.selectedAtStart(); }, 5000))
                    << "the clipboard holds " << qPrintable(clipboard->text());
            else if (inMainWindow(place))
                EXPECT_EQ(clipboard->text(), before) << "nothing to copy here";
        } else if (r == StandardMenuRole::cut) {
            if (text) {
                EXPECT_EQ(clipboard->text(), s.selectedAtStart());
                EXPECT_EQ(s.text(), QStringLiteral("alpha "));
            } else if (inMainWindow(place)) {
                EXPECT_EQ(clipboard->text(), before) << "nothing to cut here";
            }
        } else if (r == StandardMenuRole::paste) {
            if (text)
                EXPECT_EQ(s.text(), QStringLiteral("alpha ") + before);
            else if (place == Place::pdfPage)
                EXPECT_EQ(s.selectedText(), s.selectedAtStart()) << "the page is not edited";
        } else if (r == StandardMenuRole::selectAll) {
            if (text) {
                EXPECT_EQ(s.selectedText(), typed);
            } else if (place == Place::libraryTable) {
                EXPECT_EQ(s.libraryRows()->selectionModel()->selectedRows().size(), s.librarySize());
                EXPECT_EQ(s.table()->tableSelection().size(), s.librarySize());
            } else if (place == Place::pdfPage) {
                EXPECT_EQ(s.selectedText(), s.selectedAtStart()) << "no select-all on the page";
            }
        } else if (r == StandardMenuRole::undo || r == StandardMenuRole::redo) {
            if (place == Place::pdfPage)
                EXPECT_EQ(s.selectedText(), s.selectedAtStart());
        }
    } else if (bare && s.isText()) {
        // Typed: a printable key replaces the selection, a move key keeps
        // the text.
        const QString character = key.keys.toString(QKeySequence::PortableText);
        if (character.size() == 1)
            EXPECT_EQ(s.text(), QStringLiteral("alpha ") + character.toLower());
        else
            EXPECT_EQ(s.text(), textBefore);
    }
}

// The keys that ended the application: each runs its Edit item once and
// does what the item says at the place, or nothing.
class EditKeysOnce : public testing::Test
{
protected:
    struct Runs
    {
        int count = 0;
        QObject context;
    };
    static void count(HandsApp &app, const QString &title, Runs &runs)
    {
        for (const MenuKey &key : menuKeys())
            if (key.menu == QLatin1String("Edit") && key.title == title)
                if (QAction *item = menuItem(app.window().menuBar(), key))
                    QObject::connect(item, &QAction::triggered, &runs.context, [&runs] { ++runs.count; });
    }
};

TEST_F(EditKeysOnce, CtrlCOnThePDFPageCopiesTheSelectedText)
{
    Stage s(Place::pdfPage);
    ASSERT_TRUE(s.ready());
    ASSERT_NE(s.restore(), nullptr) << s.why();
    ASSERT_FALSE(s.selectedAtStart().isEmpty());
    Runs runs;
    count(s.app(), QStringLiteral("Copy"), runs);
    LoopBreaker loop;
    if (!focusIn(s.focus()))
        ASSERT_NE(s.restore(), nullptr) << s.why();
    s.app().key(Qt::CTRL | Qt::Key_C);
    EXPECT_EQ(runs.count, 1);
    EXPECT_LE(loop.overrides, LoopBreaker::bound);
    EXPECT_EQ(QApplication::clipboard()->text(), s.selectedAtStart());
}

TEST_F(EditKeysOnce, EditCopyClickedInTheMenuCopiesTheSelectedText)
{
    Stage s(Place::pdfPage);
    ASSERT_TRUE(s.ready());
    ASSERT_NE(s.restore(), nullptr) << s.why();
    Runs runs;
    count(s.app(), QStringLiteral("Copy"), runs);
    LoopBreaker loop;
    ASSERT_TRUE(s.app().chooseMenu({QStringLiteral("Edit"), QStringLiteral("Copy")}));
    EXPECT_TRUE(s.app().waitFor([&] { return runs.count > 0; }));
    EXPECT_EQ(runs.count, 1);
    EXPECT_LE(loop.overrides, LoopBreaker::bound);
    EXPECT_EQ(QApplication::clipboard()->text(), s.selectedAtStart());
}

TEST_F(EditKeysOnce, CtrlCDoesNothingAndCtrlASelectsEveryRowInTheLibraryTable)
{
    Stage s(Place::libraryTable);
    ASSERT_TRUE(s.ready());
    ASSERT_NE(s.restore(), nullptr) << s.why();
    Runs copies, selections;
    count(s.app(), QStringLiteral("Copy"), copies);
    count(s.app(), QStringLiteral("Select All"), selections);
    LoopBreaker loop;
    // The focus back in the table right before the key: a web page loading
    // in a tab behind it can take the focus meanwhile (seen; not this
    // test's subject).
    if (!focusIn(s.focus()))
        ASSERT_NE(s.restore(), nullptr) << s.why();
    s.app().key(Qt::CTRL | Qt::Key_C);
    EXPECT_EQ(copies.count, 1);
    EXPECT_EQ(QApplication::clipboard()->text(), before);
    if (!focusIn(s.focus()))
        ASSERT_NE(s.restore(), nullptr) << s.why();
    s.app().key(Qt::CTRL | Qt::Key_A);
    EXPECT_EQ(selections.count, 1);
    EXPECT_LE(loop.overrides, LoopBreaker::bound);
    EXPECT_TRUE(s.app().waitFor([&] { return s.table()->tableSelection().size() == s.librarySize(); }));
}

std::string caseName(const testing::TestParamInfo<Case> &info) { return keyName(info.param.key); }

INSTANTIATE_TEST_SUITE_P(PDFPage, MenuKeysEverywhere, testing::ValuesIn(casesAt(Place::pdfPage)), caseName);
INSTANTIATE_TEST_SUITE_P(ThumbnailSidebar, MenuKeysEverywhere, testing::ValuesIn(casesAt(Place::thumbnails)),
                         caseName);
INSTANTIATE_TEST_SUITE_P(OutlineSidebar, MenuKeysEverywhere, testing::ValuesIn(casesAt(Place::outline)), caseName);
INSTANTIATE_TEST_SUITE_P(LibraryTable, MenuKeysEverywhere, testing::ValuesIn(casesAt(Place::libraryTable)),
                         caseName);
INSTANTIATE_TEST_SUITE_P(LibrarySidebar, MenuKeysEverywhere, testing::ValuesIn(casesAt(Place::librarySidebar)),
                         caseName);
INSTANTIATE_TEST_SUITE_P(ChatComposer, MenuKeysEverywhere, testing::ValuesIn(casesAt(Place::chatComposer)),
                         caseName);
INSTANTIATE_TEST_SUITE_P(MarkdownEditor, MenuKeysEverywhere, testing::ValuesIn(casesAt(Place::markdownEditor)),
                         caseName);
INSTANTIATE_TEST_SUITE_P(WebPage, MenuKeysEverywhere, testing::ValuesIn(casesAt(Place::webPage)), caseName);
INSTANTIATE_TEST_SUITE_P(NoteEditor, MenuKeysEverywhere, testing::ValuesIn(casesAt(Place::noteEditor)), caseName);
INSTANTIATE_TEST_SUITE_P(SettingsWindow, MenuKeysEverywhere, testing::ValuesIn(casesAt(Place::settingsWindow)),
                         caseName);
INSTANTIATE_TEST_SUITE_P(OpenDialog, MenuKeysEverywhere, testing::ValuesIn(casesAt(Place::dialog)), caseName);

} // namespace
} // namespace vesk::test
