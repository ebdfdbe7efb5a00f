/*
 * Shows one Markdown document as a source editor or a rendered preview, with a toolbar that gives
 * way to a floating exit button in zen mode. Typing goes from the editor into the model and on to
 * the autosave; a change on disk goes the other way, through the document into the model, the
 * editor and the preview. The autosave is a child of the model, so viewers of one model share it
 * and it outlives each of them. Mode and fonts live in the shared preferences, and their change
 * signal leads back to refreshMode, which decides what is visible.
 */
#include "documents/views/MarkdownViewerView.h"

#include "chat/CitationLinks.h"
#include "documents/WebPageNotifications.h"
#include "ui/DocumentAction.h"
#include "ui/AppStateLink.h"
#include "ui/SymbolMap.h"
#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"
#include "notes/store/NoteEditorMode.h"
#include "documents/editor/MarkdownSourceEditor.h"
#include "documents/editor/MarkdownTextView.h"
#include "documents/views/MarkdownOutlineSidebarView.h"
#include "documents/views/NotePreviewView.h"
#include "documents/views/popups/MarkdownSelectionPopupPanel.h"
#include "library/store/LibraryStore.h"
#include "library/support/Preferences.h"
#include "viewer/DocumentViewModel.h"
#include "platform/core/Files.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

namespace vesk {

namespace {

// Written by the mode buttons and read by refreshMode. It starts with "noteEditor", the prefix the
// constructor's preference handler tests, so a mode change arrives there like a font change.
const QString kMode = QStringLiteral("noteEditorMode");
// Widest the preview gets in zen mode, in pixels. A viewer 1000 wide leaves 220 over, 110 for each
// spacer.
constexpr int kZenColumn = 780;

Preferences &prefs() { return Preferences::shared(); }

// The icon is drawn once, in the color the parent's palette has at this moment.
QToolButton *symbolButton(const QString &symbol, int iconSize, QPalette::ColorRole role, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFixedSize(28, 28);
    button->setCursor(Qt::PointingHandCursor);
    QColor color = parent->palette().color(role);
    // setAlphaF replaces the alpha the palette color came with; it does not multiply it.
    if (role == QPalette::PlaceholderText)
        color.setAlphaF(0.7f);
    button->setIcon(symbols::icon(symbol, color, iconSize));
    button->setIconSize(QSize(iconSize, iconSize));
    return button;
}

} // namespace

// The editor's own family counts only while the override is on. Otherwise the global setting
// decides: "serif" gives New York, and every other value gives the system font name.
QString MarkdownViewerView::effectiveFontFamily()
{
    if (prefs().boolValue(QStringLiteral("noteEditorFontOverridden"), false))
        return prefs().stringValue(QStringLiteral("noteEditorFontFamily"), QStringLiteral(".AppleSystemUIFont"));
    return prefs().stringValue(QStringLiteral("globalFontFamily"), QStringLiteral("system")) == QLatin1String("serif")
               ? QStringLiteral("New York")
               : QStringLiteral(".AppleSystemUIFont");
}

// Family and size both follow the override flag, but their fallbacks differ: 16 with the override
// on, 14 with it off.
QFont MarkdownViewerView::editorFont()
{
    const bool overridden = prefs().boolValue(QStringLiteral("noteEditorFontOverridden"), false);
    const double size = overridden ? prefs().doubleValue(QStringLiteral("noteEditorFontSize"), 16)
                                   : prefs().doubleValue(QStringLiteral("globalFontSize"), 14);
    // setPixelSize needs a size above zero and rounding needs a finite number, so a stored 15.6
    // gives 16, 0.2 rounds to 0 and is raised to 1, and an infinite value gives 14 even with the
    // override on.
    const int pixels = std::max(1, qRound(std::isfinite(size) ? size : 14.0));
    const QString family = effectiveFontFamily();
    if (family == QLatin1String("New York")) {
        // The serif rule of the shell's text fonts: the named face when
        // installed, else a serif one.
        QFont font(QFontDatabase::families().contains(family) ? family : QStringLiteral("serif"));
        font.setStyleHint(QFont::Serif);
        font.setPixelSize(pixels);
        return font;
    }
    // A name with a leading dot is never looked up as an installed family. It falls through to the
    // application font below, as does a family that is not installed.
    if (!family.startsWith(u'.') && QFontDatabase::families().contains(family)) {
        QFont font(family);
        font.setPixelSize(pixels);
        return font;
    }
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixels);
    return font;
}

// Returns the model's one autosave, made on the first call and found among the model's direct
// children after that. The scheduler therefore counts only on the call that creates it; later ones
// are ignored. Null without a model.
MarkdownAutosave *MarkdownViewerView::autosaveFor(DocumentViewModel *model, MarkdownAutosave::Scheduler scheduler)
{
    if (!model)
        return nullptr;
    if (auto *existing = model->findChild<MarkdownAutosave *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    auto *autosave = new MarkdownAutosave(model->markdownDocument(), model, std::move(scheduler));
    // The callbacks are held by a child of the model. A QPointer already reads null when QObject's
    // destructor deletes the children, so a callback that runs that late finds no model instead of
    // a half-destroyed one.
    QPointer<DocumentViewModel> guard = model;
    autosave->setAfterSave([guard](const QString &text) {
        if (guard)
            syncTitleFromHeading(guard, text);
    });
    // True keeps the text being edited, false takes the file's. With the model gone the question
    // is still asked, only with an empty file name.
    autosave->setOverwriteQuestion([guard](const QString &) {
        const QString name = guard && guard->markdownDocument()
                                 ? QFileInfo(guard->markdownDocument()->fileURL().toLocalFile()).fileName()
                                 : QString();
        QMessageBox box(QMessageBox::Warning, QStringLiteral("File Changed on Disk"),
                        QStringLiteral("Another program changed \u201c%1\u201d while you were editing it here.").arg(name),
                        QMessageBox::NoButton, QApplication::activeWindow());
        box.setInformativeText(QStringLiteral("Keep your version and save it over the file, or take the file's "
                                              "version and drop your last edits?"));
        QPushButton *keep = box.addButton(QStringLiteral("Keep My Version"), QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("Use the File's Version"), QMessageBox::RejectRole);
        box.setDefaultButton(keep);
        // exec runs a nested event loop, so timers and file watcher signals are still delivered
        // while the question is open.
        box.exec();
        // Return presses the default button and keeps the edits. Escape presses the box's only
        // reject button, so it counts as taking the file's version.
        return box.clickedButton() == keep;
    });
    QObject::connect(autosave, &MarkdownAutosave::failed, model, [guard](const QString &description) {
        if (!guard)
            return;
        guard->state()->setErrorMessage(QStringLiteral("The document could not be saved: ") + description);
        guard->state()->setShowError(true);
    });
    return autosave;
}

// Runs after a save and carries the text's heading over to the library item's title. A text that
// yields no title leaves the old one, and an equal title is not written to the store again.
void MarkdownViewerView::syncTitleFromHeading(DocumentViewModel *model, const QString &text)
{
    if (!model || !model->libraryStore())
        return;
    const std::optional<LibraryItem> item = model->libraryItem();
    if (!item)
        return;
    const std::optional<QString> title = markdownTitleFromHeading(text);
    if (title && *title != item->title)
        model->libraryStore()->updateTitle(*item, *title);
}

MarkdownViewerView::MarkdownViewerView(DocumentViewModel *model, QWidget *parent,
                                       MarkdownAutosave::Scheduler scheduler)
    : QWidget(parent), m_model(model), m_autosave(autosaveFor(model, std::move(scheduler)))
{
    setObjectName(QStringLiteral("markdownViewer"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_toolbar = new QWidget(this);
    m_toolbar->setObjectName(QStringLiteral("markdownToolbar"));
    auto *row = new QHBoxLayout(m_toolbar);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(6);
    row->addStretch(1);
    m_zenButton = symbolButton(namedSymbol(u"eye"), 16, QPalette::PlaceholderText, m_toolbar);
    m_zenButton->setObjectName(QStringLiteral("zenButton"));
    // The shortcut as the main menu shows it.
    m_zenButton->setToolTip(QStringLiteral("Zen Mode (%1)")
                                .arg(QKeySequence(QStringLiteral("Ctrl+Shift+.")).toString(QKeySequence::NativeText)));
    connect(m_zenButton, &QToolButton::clicked, this, &MarkdownViewerView::requestZenToggle);
    row->addWidget(m_zenButton);
    auto *modes = new QWidget(m_toolbar);
    modes->setObjectName(QStringLiteral("modeControl"));
    modes->setAccessibleName(QStringLiteral("Mode"));
    modes->setToolTip(QStringLiteral("Switch editor mode"));
    modes->setFixedWidth(60);
    auto *segments = new QHBoxLayout(modes);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    const QList<NoteEditorMode> cases = allCases<NoteEditorMode>();
    // m_modeButtons is filled in the order of allCases, whose first two entries become the
    // segments.
    for (int i = 0; i < 2; ++i) {
        const NoteEditorMode mode = cases[i];
        auto *button = new QToolButton(modes);
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setFixedSize(30, 24);
        button->setToolTip(QStringLiteral("Switch editor mode"));
        button->setIcon(symbols::icon(mode == NoteEditorMode::edit ? namedSymbol(u"square.and.pencil") : namedSymbol(u"book"),
                                      palette().color(QPalette::WindowText), 14));
        // refreshMode compares this property with the stored preference to find the button to
        // check.
        button->setProperty("rawValue", toRawValue(mode));
        // A click only stores the mode. The panes are swapped by refreshMode, which also serves
        // the other viewers listening to the same preference.
        connect(button, &QToolButton::clicked, this, [mode] { prefs().setValue(kMode, toRawValue(mode)); });
        segments->addWidget(button);
        m_modeButtons[i] = button;
    }
    row->addWidget(modes);
    column->addWidget(m_toolbar);

    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("readOnlyNotice"));
    m_notice->setWordWrap(true);
    m_notice->setContentsMargins(14, 6, 14, 6);
    m_notice->setFont(style::systemFont(12));
    m_notice->hide();
    column->addWidget(m_notice);

    m_content = new QWidget(this);
    auto *contentRow = new QHBoxLayout(m_content);
    contentRow->setContentsMargins(0, 0, 0, 0);
    contentRow->setSpacing(0);
    m_editor = new MarkdownTextView(m_content);
    m_preview = new NotePreviewView(m_content);
    // The spacers take what the zen column leaves, half on each side.
    contentRow->addStretch(0);
    contentRow->addWidget(m_editor, 1);
    contentRow->addWidget(m_preview, 1);
    contentRow->addStretch(0);
    column->addWidget(m_content, 1);

    // A child of the viewer itself and in no layout, so it can float over the content;
    // placeExitButton has to position it.
    m_exitZen = symbolButton(namedSymbol(u"eye.slash"), 12, QPalette::WindowText, this);
    m_exitZen->setObjectName(QStringLiteral("exitZenButton"));
    m_exitZen->setToolTip(QStringLiteral("Exit Zen Mode"));
    m_exitZen->setAutoRaise(false);
    m_exitZen->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 6px; background: %1; }")
                                 .arg(palette().color(QPalette::Window).lighter(105).name()));
    connect(m_exitZen, &QToolButton::clicked, this, &MarkdownViewerView::requestZenToggle);

    if (model) {
        if (const auto &document = model->markdownDocument()) {
            const QString folder = QFileInfo(document->fileURL().toLocalFile()).absolutePath();
            // The same folder in which handleImagePaste creates its images directory, whose files
            // it names by relative paths.
            m_preview->setBaseFolder(folder);
            if (document->isReadOnly()) {
                m_notice->setText(*document->readOnlyNotice());
                m_notice->show();
                m_editor->textView()->setReadOnly(true);
            }
        }
        // Zen mode is part of the document's state, not a preference, so it needs its own route to
        // refreshMode.
        connect(model->state(), &DocumentState::changed, this, &MarkdownViewerView::refreshMode);
    }
    if (model) {
        // Links into this document's headings or text, and citation links
        // clicked in its preview.
        connect(&WebPageNotifications::shared(), &WebPageNotifications::passagePosted, this,
                [this](const QObject *document) {
                    if (document == m_model.data())
                        revealPendingPassage();
                });
        m_preview->setCitationHandler([this](const QString &link) { followCitationLink(m_model.data(), link); });
        // A passage posted before the connection above existed raised no signal here, so it is
        // asked for once directly.
        revealPendingPassage();
    }
    // A read-only document is not watched, so the text read at loading stays until the viewer is
    // shown again.
    if (model && model->markdownDocument() && !model->markdownDocument()->isReadOnly()) {
        m_watcher = new QFileSystemWatcher(this);
        m_watcher->addPath(model->markdownDocument()->fileURL().toLocalFile());
        connect(m_watcher, &QFileSystemWatcher::fileChanged, this, [this](const QString &path) {
            // A file replaced whole (as editors save) leaves the watch.
            if (!m_watcher->files().contains(path) && QFileInfo::exists(path))
                m_watcher->addPath(path);
            // The watcher reports writes by this program too, so fileChangedOutside has to sort
            // out which changes matter.
            fileChangedOutside();
        });
    }
    if (m_autosave)
        connect(m_autosave, &MarkdownAutosave::reloaded, this, &MarkdownViewerView::takeText);
    // The notices are shared by all Markdown tabs; comparing the model keeps a click in one
    // document's outline from scrolling another.
    connect(&MarkdownOutlineNotices::shared(), &MarkdownOutlineNotices::headingClicked, this,
            [this](const DocumentViewModel *clicked, int index, int line) {
                if (clicked && clicked == m_model.data())
                    showHeading(index, line);
            });
    m_editor->setImagePasteHandler([this](const QByteArray &bytes, const QString &) { return handleImagePaste(bytes); });
    connect(m_editor, &MarkdownTextView::textEdited, this, &MarkdownViewerView::textEdited);
    connect(m_editor, &MarkdownTextView::selectionPopupRequested, this,
            [this](QPoint anchor, const QString &text, int start, int length) {
                MarkdownSelectionPopupPanel::present(text, start, length, m_editor->textView(), m_model, anchor);
            });
    connect(&prefs(), &Preferences::changed, this, [this](const QString &key) {
        if (key.startsWith(QLatin1String("noteEditor")) || key.startsWith(QLatin1String("global")))
            applyPreferences();
    });
    // Comes first because applyPreferences ends in refreshMode, which hands the model's text to
    // the preview when that is showing.
    loadContent();
    applyPreferences();
}

MarkdownViewerView::~MarkdownViewerView() = default;

void MarkdownViewerView::revealPendingPassage()
{
    if (const auto passage = WebPageNotifications::shared().takePassage(m_model.data()))
        m_preview->revealPassage(passage->heading, passage->text);
}

// Fills the model, then both panes from the model. While a save is pending the file is not
// consulted and the model's text is shown again. Without a document the text is empty.
void MarkdownViewerView::loadContent()
{
    if (!m_model)
        return;
    // A save still pending holds a newer text than the file.
    if (!m_autosave || !m_autosave->isPending()) {
        const auto &document = m_model->markdownDocument();
        m_model->setMarkdownContent(document ? document->content() : QString());
    }
    m_editor->setText(m_model->markdownContent());
    m_preview->setContent(m_model->markdownContent());
}

// Another viewer of the same model may have changed the text while this one was hidden, so the
// panes are filled again on each show.
void MarkdownViewerView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    loadContent();
}

void MarkdownViewerView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeExitButton();
}

// Keeps the button 12 pixels from the top and right edges: in a viewer 800 wide, a 28 pixel button
// goes to x = 760. Raising it keeps it above the content. Needed after every resize and mode
// change.
void MarkdownViewerView::placeExitButton()
{
    m_exitZen->move(width() - 12 - m_exitZen->width(), 12);
    m_exitZen->raise();
}

// Applies all editor settings at once, whichever key changed, and ends with the mode because its
// key comes through the same handler.
void MarkdownViewerView::applyPreferences()
{
    m_editor->setEditorFont(editorFont());
    MarkdownTextView::Metrics metrics;
    metrics.lineHeight = prefs().doubleValue(QStringLiteral("noteEditorLineHeight"), 1.3);
    metrics.lineSpacing = prefs().doubleValue(QStringLiteral("noteEditorLineSpacing"), 3.0);
    metrics.letterSpacing = prefs().doubleValue(QStringLiteral("noteEditorLetterSpacing"), 0.5);
    m_editor->setMetrics(metrics);
    m_editor->setAccentColorHex(prefs().stringValue(QStringLiteral("noteEditorAccentColor"), QStringLiteral("#0CA69A")));
    refreshMode();
}

// Derives everything visible from two inputs, the zen state and the stored mode. Zen shows the
// preview whatever the mode is, without changing the preference, so leaving zen brings the earlier
// pane back.
void MarkdownViewerView::refreshMode()
{
    const bool zen = m_model && m_model->state()->isZenMode();
    const QString raw = prefs().stringValue(kMode, QStringLiteral("edit"));
    // An unknown stored value gives no mode: neither button is checked and, outside zen, the
    // editor shows.
    const std::optional<NoteEditorMode> mode = fromRawValue<NoteEditorMode>(raw);
    for (QToolButton *button : m_modeButtons)
        button->setChecked(mode && button->property("rawValue").toString() == raw);
    m_toolbar->setVisible(!zen);
    const bool showPreview = zen || mode == NoteEditorMode::preview;
    m_editor->setVisible(!showPreview);
    m_preview->setVisible(showPreview);
    m_preview->setMaximumWidth(zen ? kZenColumn : QWIDGETSIZE_MAX);
    // textEdited does not update the preview, so text typed since it was last filled reaches it
    // here, when it is shown.
    if (showPreview && m_model)
        m_preview->setContent(m_model->markdownContent());
    m_exitZen->setVisible(zen);
    placeExitButton();
}

void MarkdownViewerView::fileChangedOutside()
{
    if (!m_model || !m_model->markdownDocument())
        return;
    // With a save pending there is newer text here than in the file, so the change is not taken
    // over at this point.
    if (m_autosave && m_autosave->isPending())
        return;
    const std::shared_ptr<MarkdownDocument> &document = m_model->markdownDocument();
    // The model's text differs from the document's when an edit has not reached the document yet;
    // taking the file's text would then lose it.
    if (m_model->markdownContent() != document->content())
        return;
    if (const std::optional<QString> text = document->changedOnDisk()) {
        // The document takes the text before the model does, since the comparison above relies on
        // the two being equal when nothing is unsaved.
        document->adopt(*text);
        takeText(*text);
    }
}

// The preview is addressed by the heading's position, the editor by its line, so a click has to
// carry both.
void MarkdownViewerView::showHeading(int index, int line)
{
    if (m_preview->isVisibleTo(this)) {
        m_preview->scrollToHeading(index);
        return;
    }
    // Edit mode: the heading's line goes to the top of the editor.
    QTextEdit *text = m_editor->textView();
    const QTextBlock block = text->document()->findBlockByNumber(std::max(0, line - 1));
    if (!block.isValid())
        return;
    QTextCursor cursor(block);
    // Setting the cursor scrolls only far enough to make it visible, so the exact scroll position
    // is set afterwards.
    text->setTextCursor(cursor);
    const QRectF box = text->document()->documentLayout()->blockBoundingRect(block);
    // The scroll bar limits the value to its range, so a heading close to the end of the text may
    // stay below the top edge.
    text->verticalScrollBar()->setValue(int(box.top()));
    text->setFocus(Qt::OtherFocusReason);
}

// Puts a text that came from outside the editor into the model and both panes. It schedules no
// save itself.
void MarkdownViewerView::takeText(const QString &text)
{
    if (!m_model)
        return;
    m_model->setMarkdownContent(text);
    // Skipped when the editor already holds this text, so that its contents are not replaced for
    // nothing.
    if (m_editor->text() != text)
        m_editor->setText(text);
    m_preview->setContent(text);
}

// The model is updated at once, while the file waits for the autosave. In between,
// fileChangedOutside can tell from the model that there is unsaved text.
void MarkdownViewerView::textEdited(const QString &text)
{
    if (!m_model)
        return;
    const auto &document = m_model->markdownDocument();
    if (document && document->isReadOnly())
        return;
    m_model->setMarkdownContent(text);
    if (m_autosave)
        m_autosave->schedule(text);
}

// Stores the pasted bytes unchanged beside the document and returns the path relative to it, such
// as images/NAME.png, so the link still holds when file and folder move together. Returns nothing
// without a writable document or when the write fails.
std::optional<QString> MarkdownViewerView::handleImagePaste(const QByteArray &bytes)
{
    if (!m_model || !m_model->markdownDocument() || m_model->markdownDocument()->isReadOnly())
        return std::nullopt;
    const QString folder = QFileInfo(m_model->markdownDocument()->fileURL().toLocalFile()).absolutePath()
                           + QStringLiteral("/images");
    QDir().mkpath(folder);
    // A fresh name for each paste, so the same image pasted twice makes two files and an earlier
    // one is not overwritten.
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".png");
    // A true result here means an error, so no path is returned.
    if (files::writeFileAtomically(folder + u'/' + name, bytes))
        return std::nullopt;
    return QStringLiteral("images/") + name;
}

// Sends the action to the model of the application's active tab, not to m_model. This viewer's own
// layout changes only when its document's state reports a change. Without application state or an
// active tab with a model, nothing happens.
void MarkdownViewerView::requestZenToggle()
{
    if (!m_model)
        return;
    AppStateLink *app = m_model->appState();
    if (!app)
        return;
    const std::optional<OpenTabLink> active = app->activeTabLink();
    if (active && active->model)
        active->model->handleAction(DocumentAction::toggleZenMode);
}

} // namespace vesk
