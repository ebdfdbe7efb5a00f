/*
 * Shows the open note of a NotesViewModel as Markdown source or as a preview, under a header with
 * back, mode, new and menu buttons. Typing goes from the editor into the model, which starts the
 * autosave wait; the model's changed signal comes back through refreshFromModel, which updates
 * editor, preview, notice and menu. Mode, font and metrics come from Preferences through
 * applySettings. Clicked page references and citation links are resolved against the document that
 * document() finds. The view also works without a model and then shows an empty text.
 */
#include "notes/views/NoteEditorView.h"

#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"
#include "notes/store/NoteEditorMode.h"
#include "notes/NotesViewModel.h"
#include "documents/editor/MarkdownTextView.h"
#include "notes/views/NoteListView.h"
#include "chat/CitationLinks.h"
#include "documents/views/NotePreviewView.h"
#include "documents/views/popups/MarkdownSelectionPopupPanel.h"
#include "library/support/Preferences.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/ViewerViewModel.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {

namespace {

QToolButton *headerButton(const QString &symbol, const QString &tooltip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(symbols::icon(symbol, style::secondaryText(), 16));
    button->setIconSize(QSize(16, 16));
    button->setFixedSize(28, 28);
    button->setToolTip(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// QFont accepts a family that is not installed and silently substitutes another, so the name is
// looked up first and the system font used when it is missing. setPixelSize needs a positive whole
// number: 14.5 becomes 15, and 0.3 rounds to 0 and is raised to 1.
QFont installedOr(const QString &family, qreal size, QFontDatabase::SystemFont fallback)
{
    QFont font = QFontDatabase::families().contains(family) ? QFont(family) : QFontDatabase::systemFont(fallback);
    font.setPixelSize(std::max(1, qRound(size)));
    return font;
}

} // namespace

NoteEditorView::NoteEditorView(NotesViewModel *notesVM, QWidget *parent) : QWidget(parent), m_notes(notesVM)
{
    setObjectName(QStringLiteral("noteEditor"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(10, 10, 10, 10);
    header->setSpacing(6);
    m_back = new QToolButton(this);
    m_back->setObjectName(QStringLiteral("noteBack"));
    m_back->setAutoRaise(true);
    m_back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_back->setIcon(symbols::icon(QStringLiteral("chevron.left"), style::primaryText(), 13));
    m_back->setText(tr("Notes"));
    m_back->setFont(style::mediumFont(14));
    m_back->setToolTip(tr("Back to notes list"));
    header->addWidget(m_back);
    header->addStretch(1);

    auto *modes = new QWidget(this);
    modes->setObjectName(QStringLiteral("noteModeSwitch"));
    modes->setToolTip(tr("Switch editor mode"));
    modes->setAccessibleName(tr("Mode"));
    modes->setFixedWidth(60);
    auto *segments = new QHBoxLayout(modes);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    m_editSegment = headerButton(QStringLiteral("square.and.pencil"), tr("Switch editor mode"), modes);
    m_previewSegment = headerButton(QStringLiteral("book"), tr("Switch editor mode"), modes);
    for (QToolButton *segment : {m_editSegment, m_previewSegment}) {
        segment->setCheckable(true);
        // Replaces the 28 x 28 of headerButton: two segments of 30 without spacing fill the
        // switch's fixed width of 60.
        segment->setFixedSize(30, 24);
        segments->addWidget(segment);
    }
    m_editSegment->setObjectName(QStringLiteral("modeEdit"));
    m_previewSegment->setObjectName(QStringLiteral("modePreview"));
    header->addWidget(modes);

    m_newNote = headerButton(QStringLiteral("square.and.pencil"), tr("New Note"), this);
    m_newNote->setObjectName(QStringLiteral("noteNew"));
    header->addWidget(m_newNote);
    m_more = headerButton(QStringLiteral("ellipsis"), tr("More options"), this);
    m_more->setObjectName(QStringLiteral("noteMore"));
    // A plain click opens the menu at once; the rule below hides the arrow Qt would draw over the
    // icon.
    m_more->setPopupMode(QToolButton::InstantPopup);
    m_more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    header->addWidget(m_more);
    column->addLayout(header);

    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("noteReadOnlyNotice"));
    m_notice->setWordWrap(true);
    m_notice->setContentsMargins(12, 4, 12, 8);
    m_notice->setFont(style::secondaryFont());
    // palette() gives a read-only reference, so a copy is changed and set back. WindowText is the
    // colour a label draws its text in.
    QPalette noticePalette = m_notice->palette();
    noticePalette.setColor(QPalette::WindowText, style::systemRed());
    m_notice->setPalette(noticePalette);
    column->addWidget(m_notice);

    m_body = new QStackedWidget(this);
    m_editor = new MarkdownTextView(m_body);
    m_editor->setObjectName(QStringLiteral("noteSourceEditor"));
    m_preview = new NotePreviewView(m_body);
    m_preview->setObjectName(QStringLiteral("notePreview"));
    m_body->addWidget(m_editor);
    m_body->addWidget(m_preview);
    column->addWidget(m_body, 1);

    // closeNote saves first and keeps the note open when that fails, so after a click this view
    // may still show the same note, now with the failure notice.
    connect(m_back, &QToolButton::clicked, this, [this] {
        if (m_notes)
            m_notes->closeNote();
    });
    connect(m_newNote, &QToolButton::clicked, this, [this] {
        if (m_notes)
            m_notes->createNote();
    });
    connect(m_editSegment, &QToolButton::clicked, this, [this] { chooseMode(toRawValue(NoteEditorMode::edit)); });
    connect(m_previewSegment, &QToolButton::clicked, this, [this] { chooseMode(toRawValue(NoteEditorMode::preview)); });
    connect(m_editor, &MarkdownTextView::textEdited, this, [this](const QString &text) {
        if (!m_notes)
            return;
        // The text must reach the model before the wait starts, because the save writes the
        // model's text and not the widget's. A read-only note refuses it here.
        m_notes->setEditorContent(text);
        m_notes->debouncedSave();
    });
    // Notes store every pasted image under a .png name, whatever it was.
    m_editor->setImagePasteHandler([this](const QByteArray &data, const QString &) -> std::optional<QString> {
        return m_notes ? m_notes->saveImageAttachment(data, QStringLiteral("png")) : std::nullopt;
    });
    connect(m_editor, &MarkdownTextView::referenceClicked, this, &NoteEditorView::openReference);
    connect(m_editor, &MarkdownTextView::selectionPopupRequested, this, &NoteEditorView::showSelectionPopup);
    m_preview->setReferenceHandler([this](const QString &reference) { openReference(reference); });
    // Citation links jump as they do in the chat's answers.
    m_preview->setCitationHandler([this](const QString &link) { (void)followCitation(link); });
    if (m_notes)
        connect(m_notes, &NotesViewModel::changed, this, &NoteEditorView::refreshFromModel);
    // Listening by key prefix lets a mode or font changed elsewhere, for example in another note
    // view, reach this one too.
    connect(&Preferences::shared(), &Preferences::changed, this, [this](const QString &key) {
        if (key.startsWith(QLatin1String("noteEditor")) || key.startsWith(QLatin1String("globalFont")))
            applySettings();
    });
    // Settings come first: they choose the visible page of the stack, which refreshFromModel asks
    // for through showsPreview().
    applySettings();
    refreshFromModel();
}

// Runs after every signal of the model, so also while the user types; the costly parts below are
// therefore skipped when nothing they depend on changed.
void NoteEditorView::refreshFromModel()
{
    const QString content = m_notes ? m_notes->editorContent() : QString();
    m_editor->setText(content);
    // A hidden preview is not rendered on each keystroke. applySettings gives it the current text
    // when it is switched to.
    if (showsPreview())
        m_preview->setContent(content);
    // Attachments are stored as "attachments/<note id>/<name>" under it.
    m_preview->setBaseFolder(m_notes ? m_notes->notesDirectory() : std::nullopt);
    const bool readOnly = m_notes && m_notes->isReadOnly();
    m_editor->textView()->setReadOnly(readOnly);
    // The text stays in the editor when it cannot be written; say so.
    const bool unsaved = m_notes && !m_notes->saveFailure().isEmpty();
    // Read-only wins over a failed save when both hold, as there is room for one message.
    m_notice->setText(readOnly ? m_notes->readOnlyNotice()
                               : unsaved ? tr("Not saved: %1").arg(m_notes->saveFailure()) : QString());
    m_notice->setVisible(readOnly || unsaved);
    // Made again when the open note or its pin state changes (so it names
    // the pin state of the moment), not on every keystroke.
    const std::optional<Note> note = m_notes ? m_notes->selectedNote() : std::nullopt;
    // The key is the id plus "p" when pinned or "u" when not, and empty without a note. Pinning
    // the open note thus changes the key and rebuilds the menu, while a new title or text does
    // not.
    const QString menuKey = note ? note->id.toString() + (note->isPinned ? u'p' : u'u') : QString();
    if (menuKey != m_moreMenuFor || (note && !m_more->menu())) {
        m_moreMenuFor = menuKey;
        // Deleted later because an action of this very menu may have changed the model: the menu
        // is then still handling the click further up the call stack, and deleting it now would
        // crash.
        if (QMenu *old = m_more->menu())
            old->deleteLater();
        m_more->setMenu(note ? makeNoteActionsMenu(m_notes, *note, m_more) : nullptr);
    }
    m_more->setVisible(note.has_value());
}

// The segments are checkable, so a click on the one already chosen unchecks it. The stored value
// does not change in that case, and only the direct call to applySettings puts the check mark
// back.
void NoteEditorView::chooseMode(const QString &raw)
{
    Preferences::shared().setValue(prefkeys::noteEditorMode, raw);
    applySettings(); // also when the value was already stored
}

bool NoteEditorView::showsPreview() const { return m_body->currentWidget() == m_preview; }

void NoteEditorView::applySettings()
{
    const Preferences &prefs = Preferences::shared();
    const QString raw = prefs.stringValue(prefkeys::noteEditorMode, QStringLiteral("edit"));
    // An unknown stored text gives no mode: neither segment is checked and the source editor is
    // shown.
    const std::optional<NoteEditorMode> mode = fromRawValue<NoteEditorMode>(raw);
    m_editSegment->setChecked(mode == NoteEditorMode::edit);
    m_previewSegment->setChecked(mode == NoteEditorMode::preview);
    const bool preview = mode == NoteEditorMode::preview;
    // Filled before it is shown, since refreshFromModel leaves a hidden preview with old text.
    if (preview)
        m_preview->setContent(m_notes ? m_notes->editorContent() : QString());
    // The cast gives both branches of the conditional one type; the two widget classes have no
    // implicit conversion to each other.
    m_body->setCurrentWidget(preview ? static_cast<QWidget *>(m_preview) : m_editor);

    m_editor->setEditorFont(editorFont());
    m_editor->setMetrics({prefs.doubleValue(prefkeys::noteEditorLineHeight, 1.3),
                          prefs.doubleValue(prefkeys::noteEditorLineSpacing, 3.0),
                          prefs.doubleValue(prefkeys::noteEditorLetterSpacing, 0.5)});
    m_editor->setAccentColorHex(prefs.stringValue(prefkeys::noteEditorAccentColor, QStringLiteral("#0CA69A")));
}

// Without the note override the global size applies, with a serif face when the global family is
// "serif" and the system font for any other value. With it, size and family both come from the
// note settings, so a global "serif" no longer counts. For example, with nothing stored the result
// is the system font at 14 pixels; with just the override switched on, the size is 16.
QFont NoteEditorView::editorFont()
{
    const Preferences &prefs = Preferences::shared();
    const bool overridden = prefs.boolValue(prefkeys::noteEditorFontOverridden, false);
    const qreal size = overridden ? prefs.doubleValue(prefkeys::noteEditorFontSize, 16.0)
                                  : prefs.doubleValue(prefkeys::globalFontSize, 14.0);
    if (!overridden && prefs.stringValue(prefkeys::globalFontFamily, QStringLiteral("system")) == QLatin1String("serif"))
        return style::textFont(size); // "New York" when installed, else a serif face
    const QString family = overridden ? prefs.noteEditorFontFamily() : QStringLiteral(".AppleSystemUIFont");
    return installedOr(family, size, QFontDatabase::GeneralFont);
}

// Gives a 0-based page for the text between the double brackets. "@smith2020, p. 12" has its comma
// at 10, so the parts are "smith2020" and " p. 12", and the result is 11.
std::optional<int> NoteEditorView::pageIndexForReference(const QString &reference)
{
    if (reference.startsWith(u'@')) {
        const qsizetype comma = reference.indexOf(u',');
        QStringList parts;
        for (const QString &part : {reference.mid(1, comma < 0 ? -1 : comma - 1), comma < 0 ? QString() : reference.mid(comma + 1)})
            if (!part.isEmpty())
                parts << part;
        // Empty parts were dropped, so both "@key" and "@, p. 3" end up with a single part and
        // name no page.
        if (parts.size() < 2)
            return std::nullopt;
        // The search is not anchored and takes the first number after "p." or "pp.", so "pp.
        // 12-15" gives page 12, index 11.
        static const QRegularExpression cited(QStringLiteral(R"(pp?\.\s*(\d+))"));
        const QRegularExpressionMatch match = cited.match(parts.at(1));
        if (!match.hasMatch())
            return std::nullopt;
        bool ok = false;
        const int page = match.captured(1).toInt(&ok);
        // toInt fails on a number too large for int, which then counts as no page.
        return ok ? std::optional<int>(page - 1) : std::nullopt;
    }
    // The parser looks for the brackets, which the caller's text lacks, so they are put back:
    // "Page 5" becomes "[[Page 5]]" and gives 4.
    return NotesViewModel::pageIndexFromReference(QStringLiteral("[[") + reference + QStringLiteral("]]"));
}

void NoteEditorView::showSelectionPopup(QPoint windowPoint, const QString &text, int start, int length)
{
    // A read-only note takes no rewrite, so it gets no popup either.
    if (m_editor->textView()->isReadOnly())
        return;
    // start and length say where the text lies in the source, so a rewrite can replace just that
    // range.
    MarkdownSelectionPopupPanel::present(text, start, length, m_editor->textView(), document(), windowPoint);
}

// With a document the link is followed there; without one, in the chat that m_citationChat
// supplies. False means the link was not followed.
bool NoteEditorView::followCitation(const QString &link)
{
    if (DocumentViewModel *owner = document())
        return followCitationLink(owner, link);
    // The library's chat is made when first asked for: not for a link
    // that is no citation link.
    if (!m_citationChat || !parseCitationURL(link))
        return false;
    return followCitationLinkIn(m_citationChat(), link);
}

void NoteEditorView::setDocument(DocumentViewModel *document) { m_document = document; }

DocumentViewModel *NoteEditorView::document() const
{
    // A document set by the host goes before the model's own. A shared model has no parent
    // document, so a view on one finds a document only through setDocument.
    if (m_document)
        return m_document;
    return m_notes ? m_notes->parentModel() : nullptr;
}

void NoteEditorView::openReference(const QString &reference)
{
    const std::optional<int> page = pageIndexForReference(reference);
    DocumentViewModel *owner = document();
    // A reference that names no page, or a view without a document, makes the click do nothing.
    // The document may also have no viewer, which is tested next.
    if (!page || !owner)
        return;
    if (ViewerViewModel *viewer = owner->viewer())
        viewer->goToPage(*page); // ignores a page outside the document
}

} // namespace vesk
