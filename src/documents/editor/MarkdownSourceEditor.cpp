/*
 * Runs an editing widget whose key, mouse, paste and menu handlers first check two transient
 * states: a rendered diff (m_diff) and an open slash panel (m_slashPanel with m_slashStart). Text
 * comes in through setSourceText() and goes out through sourceText(), which puts the old passage
 * back while a diff shows. showDiff() enters the diff state, and acceptDiff(), rejectDiff() or a
 * new source text leaves it. Positions kept in either state hold only for the current text, so
 * each state is ended or updated when the text or caret changes. Results reach the owner through
 * signals and the optional on... callbacks.
 */
#include "documents/editor/MarkdownSourceEditor.h"

#include "ui/SymbolMap.h"
#include "ui/TextUtilities.h"
#include "ui/controls/MenuItemFilter.h"
#include "ui/controls/Symbols.h"
#include "documents/MarkdownHighlighter.h"
#include "documents/MarkdownSourceText.h"
#include "documents/editor/SlashCommandPanel.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

const QStringList &imageExtensions()
{
    static const QStringList list{QStringLiteral("png"),  QStringLiteral("jpg"),  QStringLiteral("jpeg"),
                                  QStringLiteral("gif"),  QStringLiteral("webp"), QStringLiteral("tiff"),
                                  QStringLiteral("bmp")};
    return list;
}

bool isEditorShortcut(const QKeyEvent *event)
{
    // Of Ctrl, Alt and Meta, Ctrl must be the only one held, so Ctrl+Alt+B, which AltGr can
    // produce on some keyboards, is left alone. Shift is not in the mask, so Ctrl+Shift+B still
    // counts.
    if ((event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != Qt::ControlModifier)
        return false;
    switch (event->key()) {
    case Qt::Key_B:
    case Qt::Key_I:
    case Qt::Key_K:
    case Qt::Key_F:
        return true;
    default:
        return false;
    }
}

// Matches English titles with the mnemonic already stripped. A title that fits none gives an empty
// string, which the caller takes as "no icon".
QString symbolForMenuTitle(const QString &title)
{
    if (title == u"Cut")
        return namedSymbol(u"scissors");
    if (title == u"Copy")
        return namedSymbol(u"doc.on.doc");
    if (title == u"Paste")
        return namedSymbol(u"clipboard");
    if (title == u"Select All")
        return namedSymbol(u"selection.pin.in.out");
    if (title.startsWith(u"Look Up"))
        return namedSymbol(u"magnifyingglass");
    if (title == u"Translate")
        return namedSymbol(u"translate");
    if (title.contains(u"Find"))
        return namedSymbol(u"doc.text.magnifyingglass");
    return {};
}

} // namespace

MarkdownSourceEditor::MarkdownSourceEditor(QWidget *parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
    setUndoRedoEnabled(true);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    setCursorWidth(2);
    document()->setDocumentMargin(4); // the line-fragment padding
    // The inset area outside the viewport shows the text background too.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    // Needed here because the viewport margins start at 0; the check on the top margin in
    // updateInsets() makes this first call apply them even when the inset equals the default of
    // 20.
    updateInsets();
    // Catches caret moves that do not come through handleSlashKey(), such as Left, Home or a caret
    // set from code, so the panel closes once the caret leaves the command.
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] {
        if (m_slashPanel)
            updateSlashFilter();
    });
}

MarkdownSourceEditor::~MarkdownSourceEditor()
{
    delete m_slashPanel.data();
}

// --- Text --------------------------------------------------------------------

void MarkdownSourceEditor::setSourceText(const QString &text)
{
    // The slash position refers to the text about to be replaced, so it must go first.
    dismissSlashPanel();
    // The diff is dropped before the document changes; otherwise a sourceText() call made during
    // the change would splice the old passage into the new text.
    if (m_diff) {
        // Outside text replaces everything, the shown diff included.
        m_diff.reset();
        if (m_highlighter)
            m_highlighter->setActiveDiffRange(std::nullopt);
        setReadOnly(false);
        setExtraSelections({});
    }
    m_lineEnding = detectLineEnding(text);
    // The line distance goes on the empty block first and every inserted
    // block inherits it: one edit, so the text is styled once.
    document()->clear();
    QTextCursor cursor(document());
    QTextBlockFormat block;
    if (m_lineDistance > 0)
        block.setLineHeight(m_lineDistance, QTextBlockFormat::LineDistanceHeight);
    cursor.setBlockFormat(block);
    cursor.insertText(documentTextFromSource(text), plainFormat());
    document()->clearUndoRedoStacks();
    setTextCursor(QTextCursor(document())); // the caret at the start, as a fresh text has it
}

QString MarkdownSourceEditor::sourceText() const
{
    // The raw text has one character for each document position, paragraph separators included, so
    // diffStart and diffLength index it directly.
    QString raw = document()->toRawText();
    if (m_diff) {
        // Clamping keeps the splice inside the text. With raw text "a oldnew b", start 2, length 6
        // and original "old", the result is "a old b".
        const int start = std::clamp(m_diff->diffStart, 0, int(raw.size()));
        const int length = std::clamp(m_diff->diffLength, 0, int(raw.size()) - start);
        QString original = m_diff->originalText;
        // The stored passage uses "\n" while the raw text uses paragraph separators; both must
        // match before the line ending is applied to the whole.
        original.replace(u'\n', QChar::ParagraphSeparator);
        raw.replace(start, length, original);
    }
    return textFromRawDocumentText(raw, m_lineEnding);
}

qreal MarkdownSourceEditor::lineDistance(const QFont &font, qreal lineHeight, qreal lineSpacing)
{
    // A font sized in pixels reports a point size of -1, so 13 stands in for it. For 14 points,
    // line height 1.5 and spacing 2 the distance is 2 + 0.5 * 14 = 9; a line height below 1 can
    // make the sum negative, which becomes 0.
    const qreal points = font.pointSizeF() > 0 ? font.pointSizeF() : 13.0;
    return std::max<qreal>(0, lineSpacing + (lineHeight - 1.0) * points);
}

void MarkdownSourceEditor::applyMetrics(const QFont &font, qreal lineHeight, qreal lineSpacing, qreal letterSpacing)
{
    setFont(font);
    document()->setDefaultFont(font);
    m_lineDistance = lineDistance(font, lineHeight, lineSpacing);
    // Switching undo off also empties the history, so a call while a diff shows leaves
    // replaceDiff() nothing to undo and sends it down its other branch.
    const bool undo = document()->isUndoRedoEnabled();
    // The line distance is layout, not an edit the user should undo.
    document()->setUndoRedoEnabled(false);
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    QTextBlockFormat block;
    block.setLineHeight(m_lineDistance, QTextBlockFormat::LineDistanceHeight);
    block.setAlignment(Qt::AlignLeft);
    // Merging changes just the properties set above and keeps the rest of each block's format.
    all.mergeBlockFormat(block);
    document()->setUndoRedoEnabled(undo);
    QTextCharFormat typing = plainFormat();
    typing.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    typing.setFontLetterSpacing(letterSpacing);
    setCurrentCharFormat(typing);
}

// Font and colour are read at the time of the call, so text inserted earlier keeps the look it had
// then.
QTextCharFormat MarkdownSourceEditor::plainFormat() const
{
    QTextCharFormat format;
    format.setFont(font());
    format.setForeground(palette().color(QPalette::Text));
    return format;
}

// --- Geometry ------------------------------------------------------------------

void MarkdownSourceEditor::updateInsets()
{
    // A width of 1000 gives (1000 - 720) / 2 = 140; a width of 600 gives -60, raised to 20.
    const int inset = std::max(int(std::lround((width() - maxContentWidth) * 0.5)), 20);
    // A difference of one pixel is ignored, which avoids a new layout for rounding steps. Setting
    // the margins resizes the viewport and can lead back here through resizeEvent(); the inset
    // comes from the widget's own width and is stored first, so the nested call finds nothing to
    // change.
    if (std::abs(inset - m_horizontalInset) > 1 || viewportMargins().top() != 16) {
        m_horizontalInset = inset;
        setViewportMargins(inset, 16, inset, 16);
    }
}

void MarkdownSourceEditor::resizeEvent(QResizeEvent *event)
{
    // Insets first: the base class lays the text out for the viewport it
    // then has.
    updateInsets();
    QTextEdit::resizeEvent(event);
}

// --- Keys ------------------------------------------------------------------------

bool MarkdownSourceEditor::event(QEvent *event)
{
    // The editor's own Ctrl keys win over menu shortcuts.
    if (event->type() == QEvent::ShortcutOverride && isEditorShortcut(static_cast<QKeyEvent *>(event))) {
        // Accepting the override makes Qt deliver the key as an ordinary key press, which
        // keyPressEvent() then handles.
        event->accept();
        return true;
    }
    return QTextEdit::event(event);
}

void MarkdownSourceEditor::keyPressEvent(QKeyEvent *event)
{
    // While a diff shows, Ctrl+F still works, and the three formatting keys are swallowed without
    // effect.
    if (isEditorShortcut(event)) {
        if (event->key() == Qt::Key_F) {
            emit findRequested();
        } else if (!m_diff) {
            if (event->key() == Qt::Key_B)
                wrapSelection(QStringLiteral("**"), QStringLiteral("**"));
            else if (event->key() == Qt::Key_I)
                wrapSelection(QStringLiteral("*"), QStringLiteral("*"));
            else
                insertLink();
        }
        event->accept();
        return;
    }
    if (m_diff) {
        // No typing into a shown diff and nothing copied out of it; moving
        // around and selecting is fine.
        if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut)) {
            event->accept();
            return;
        }
        QTextEdit::keyPressEvent(event);
        return;
    }
    // The open panel is asked before the "/" test below, so a further slash becomes part of the
    // filter text. A false result means the key goes on to normal handling.
    if (m_slashPanel && handleSlashKey(event))
        return;
    if (event->text() == u"/") {
        const QTextCursor cursor = textCursor();
        if (!cursor.hasSelection() && cursor.atBlockStart()) {
            // Taken before the base class inserts the character, so it is the position of the
            // slash itself and the filter text begins one further on. The panel opens after the
            // insertion, when the caret rectangle is already past the slash.
            m_slashStart = cursor.position();
            QTextEdit::keyPressEvent(event);
            showSlashPanel();
            return;
        }
    }
    QTextEdit::keyPressEvent(event);
}

// --- Formatting ------------------------------------------------------------------

void MarkdownSourceEditor::insertAtSelection(const QString &text)
{
    QTextCursor cursor = textCursor();
    cursor.insertText(text);
    setTextCursor(cursor);
}

// Without a selection the caret lands between the marks: "**" twice at position 5 gives "****"
// with the caret at 7. With "word" selected at 10 the result is "**word**" and 12 to 16 stays
// selected, so a second wrap nests inside the first.
void MarkdownSourceEditor::wrapSelection(const QString &prefix, const QString &suffix)
{
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection()) {
        const int at = cursor.position();
        cursor.insertText(prefix + suffix);
        cursor.setPosition(at + int(prefix.size()));
        setTextCursor(cursor);
        return;
    }
    const int start = cursor.selectionStart();
    const QString selected = cursor.selectedText();
    cursor.insertText(prefix + selected + suffix);
    cursor.setPosition(start + int(prefix.size()));
    cursor.setPosition(start + int(prefix.size() + selected.size()), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

void MarkdownSourceEditor::insertLink()
{
    QTextCursor cursor = textCursor();
    const QString selected = cursor.selectedText();
    const QString clip = QGuiApplication::clipboard()->text();
    const int start = cursor.selectionStart();
    // The clipboard is used as the address just when there is selected text to serve as the label;
    // otherwise the "url" placeholder is inserted and selected for typing over.
    if (!selected.isEmpty() && (clip.startsWith(u"http://") || clip.startsWith(u"https://"))) {
        cursor.insertText(u'[' + selected + QStringLiteral("](") + clip + u')');
        setTextCursor(cursor);
        return;
    }
    cursor.insertText(u'[' + selected + QStringLiteral("](url)"));
    // The 3 counts "[", "]" and "(". With "docs" selected at 10, "[docs](url)" has its placeholder
    // at 10 + 4 + 3 = 17.
    const int url = start + int(selected.size()) + 3;
    cursor.setPosition(url);
    cursor.setPosition(url + 3, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

// --- Paste and copy -----------------------------------------------------------------

bool MarkdownSourceEditor::canInsertFromMimeData(const QMimeData *source) const
{
    // Images and URLs are admitted here because insertFromMimeData() turns them into links; the
    // base class, with rich text off, looks for plain text.
    return source->hasImage() || source->hasUrls() || QTextEdit::canInsertFromMimeData(source);
}

void MarkdownSourceEditor::insertFromMimeData(const QMimeData *source)
{
    if (m_diff)
        return;
    if (source->hasImage() || source->hasFormat(QStringLiteral("image/png"))) {
        // PNG bytes already on offer are passed on untouched; otherwise the image is decoded and
        // encoded as PNG. If that fails too, the base class gets the data and can still paste any
        // text in it.
        QByteArray png = source->data(QStringLiteral("image/png"));
        if (png.isEmpty()) {
            const QImage image = qvariant_cast<QImage>(source->imageData());
            QBuffer buffer(&png);
            if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
                png.clear();
        }
        if (png.isEmpty()) {
            QTextEdit::insertFromMimeData(source);
            return;
        }
        if (onImagePaste) {
            if (const std::optional<QString> path = onImagePaste(png, QStringLiteral("png")))
                insertAtSelection(QStringLiteral("![paste](") + *path + u')');
        }
        return;
    }
    if (source->hasUrls() && !source->urls().isEmpty()) {
        // Just the first URL is considered. If it is no local image file, the whole paste falls
        // through to the base class.
        const QUrl url = source->urls().constFirst();
        const QFileInfo info(url.path());
        const QString extension = info.suffix().toLower();
        // Only a local file is read: a remote address would block here.
        if (url.isLocalFile() && imageExtensions().contains(extension)) {
            QFile file(url.toLocalFile());
            if (!file.open(QIODevice::ReadOnly)) {
                QTextEdit::insertFromMimeData(source);
                return;
            }
            const QByteArray bytes = file.readAll();
            if (onImagePaste) {
                if (const std::optional<QString> path = onImagePaste(bytes, extension))
                    insertAtSelection(QStringLiteral("![") + info.completeBaseName() + QStringLiteral("](") + *path +
                                      u')');
            }
            return;
        }
    }
    QTextEdit::insertFromMimeData(source);
}

// Copy, cut and drag all fetch their data here, so this also covers the ways that do not pass
// through keyPressEvent(). The caller owns the returned object.
QMimeData *MarkdownSourceEditor::createMimeDataFromSelection() const
{
    // The rendered diff is no document text.
    if (m_diff)
        return new QMimeData;
    return QTextEdit::createMimeDataFromSelection();
}

// --- Mouse -----------------------------------------------------------------------

std::optional<QString> MarkdownSourceEditor::referenceLink(int position) const
{
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid())
        return std::nullopt;
    // The lookup works within one block, so the position is made relative to it: 25 in a block
    // starting at 20 becomes 5.
    return referenceLinkAt(block.text(), position - block.position());
}

void MarkdownSourceEditor::mousePressEvent(QMouseEvent *event)
{
    emit mousePressed();
    dismissSlashPanel();
    // Cleared on each press, so a click that ends on a reference, or one with Shift or another
    // button, brings up no selection popup on release.
    m_mouseSelecting = false;
    if (event->button() == Qt::LeftButton && !(event->modifiers() & Qt::ShiftModifier)) {
        const QTextCursor hit = cursorForPosition(event->position().toPoint());
        // characterCount() includes the final paragraph separator, so a text of 5 characters
        // reports 6 and its end position is 5. A click beyond the text resolves to that end
        // position and must not count as a click on a reference ending there.
        if (onReferenceClick && hit.position() < document()->characterCount() - 1) {
            if (const std::optional<QString> reference = referenceLink(hit.position())) {
                onReferenceClick(*reference);
                event->accept();
                // Returning before the base class sees the press is what leaves the caret and
                // selection as they were.
                return;
            }
        }
        m_mouseSelecting = true;
    }
    QTextEdit::mousePressEvent(event);
}

void MarkdownSourceEditor::mouseReleaseEvent(QMouseEvent *event)
{
    // The base class finishes the selection first; the popup reads it from the text cursor.
    QTextEdit::mouseReleaseEvent(event);
    if (m_mouseSelecting && event->button() == Qt::LeftButton) {
        m_mouseSelecting = false;
        showSelectionPopupIfNeeded();
    }
}

void MarkdownSourceEditor::showSelectionPopupIfNeeded()
{
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection() || !onSelectionPopup || !window())
        return;
    QTextCursor startCursor(document());
    startCursor.setPosition(cursor.selectionStart());
    QTextCursor endCursor(document());
    endCursor.setPosition(cursor.selectionEnd());
    const QRect first = cursorRect(startCursor);
    const QRect last = cursorRect(endCursor);
    QRect bounds = first.united(last);
    // The two caret rectangles say nothing about the width of the lines between them, so the full
    // viewport width is used and the popup is centred on the column.
    if (last.top() > first.top()) {
        // Several lines: the selection spans the text column.
        bounds.setLeft(0);
        bounds.setRight(viewport()->width());
    }
    const QPoint inViewport(bounds.center().x(), first.top());
    const QPoint inWindow = viewport()->mapTo(window(), inViewport);
    QString text = cursor.selectedText();
    // One character replaces one, so the text's length still equals the length passed with it.
    text.replace(QChar::ParagraphSeparator, u'\n');
    onSelectionPopup(inWindow, text, cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart(), this);
}

// --- Context menu -----------------------------------------------------------------

QMenu *MarkdownSourceEditor::createEditorContextMenu(const QPoint &position)
{
    QMenu *menu = createStandardContextMenu(position);
    QList<QAction *> actions = menu->actions();
    static const QSet<QString> excluded{
        QStringLiteral("Services"),   QStringLiteral("Substitutions"),      QStringLiteral("Transformations"),
        QStringLiteral("Speech"),     QStringLiteral("Layout Orientation"), QStringLiteral("AutoFill"),
        QStringLiteral("Spelling and Grammar")};
    // Entries before this index stay in the menu, and those from it onwards are taken out by the
    // loop below.
    const qsizetype kept = removeExcludedMenuItems(actions, excluded);
    for (qsizetype i = kept; i < actions.size(); ++i) {
        menu->removeAction(actions[i]);
        // Actions with another parent belong to someone else and are just removed from the menu,
        // not deleted.
        if (actions[i]->parent() == menu)
            actions[i]->deleteLater();
    }
    const QColor color = palette().color(QPalette::WindowText);
    for (qsizetype i = 0; i < kept; ++i) {
        QAction *action = actions[i];
        const QString title = menuTitleWithoutMnemonic(action->text());
        if (m_diff && (title == u"Copy" || title == u"Cut"))
            action->setEnabled(false);
        if (!action->icon().isNull() || action->isSeparator())
            continue;
        const QString symbol = symbolForMenuTitle(title);
        if (!symbol.isEmpty()) {
            action->setIcon(symbols::icon(symbol, color, 16));
            action->setProperty("veskSymbol", symbol);
        }
    }
    return menu;
}

void MarkdownSourceEditor::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createEditorContextMenu(event->pos());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // popup() returns at once, so the menu must outlive this function; the delete-on-close
    // attribute set above frees it.
    menu->popup(event->globalPos());
}

// --- Diff --------------------------------------------------------------------------

void MarkdownSourceEditor::showDiff(int start, int length, const QString &newText)
{
    const int count = document()->characterCount() - 1;
    // The last valid position is one less than characterCount(). A second diff is ignored while
    // one shows, since its positions would refer to rendered text.
    if (m_diff || start < 0 || length < 0 || start + length > count)
        return;
    QTextCursor cursor(document());
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    QString oldText = cursor.selectedText();
    oldText.replace(QChar::ParagraphSeparator, u'\n');
    // An identical rewrite never enters the diff state, so the editor stays editable and
    // diffResolved() is not emitted.
    if (newText == oldText) {
        m_diff.reset();
        return;
    }
    dismissSlashPanel();
    const QFont runFont = font();
    const QColor label = palette().color(QPalette::Text);
    QTextCharFormat unchanged;
    unchanged.setFont(runFont);
    unchanged.setForeground(label);
    QTextCharFormat added = unchanged;
    added.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    added.setUnderlineColor(QColor(48, 176, 199));
    QColor green(52, 199, 89);
    green.setAlphaF(0.08f);
    added.setBackground(green);
    QTextCharFormat removed;
    removed.setFont(runFont);
    QColor red(255, 59, 48);
    red.setAlphaF(0.5f);
    removed.setForeground(red);
    removed.setFontStrikeOut(true);

    const QList<DiffRun> runs = wordDiff(oldText, newText);
    QString resolved;
    // Counts removed text as well, unlike resolved. For removed "red", added "blue" and unchanged
    // " car" the rendered length is 3 + 4 + 4 = 11, while resolved is "blue car".
    int rendered = 0;
    for (const DiffRun &run : runs) {
        if (run.kind != DiffRun::Kind::removed)
            resolved += run.text;
        rendered += int(run.text.size());
    }
    // Set before the edit: the change it reports already finds the diff,
    // so neither the binding nor the highlighter takes it for text.
    m_diff = DiffState{oldText, start, rendered, resolved};
    if (m_highlighter)
        m_highlighter->setActiveDiffRange(std::make_pair(start, rendered));
    // Removal and all insertions form one edit block, because replaceDiff() takes the whole
    // rendering back with a single undo().
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    for (const DiffRun &run : runs) {
        const QTextCharFormat &format = run.kind == DiffRun::Kind::unchanged ? unchanged
                                        : run.kind == DiffRun::Kind::added   ? added
                                                                              : removed;
        cursor.insertText(run.text, format);
    }
    cursor.endEditBlock();
    setReadOnly(true);
    // Must follow setReadOnly(), which sets interaction flags of its own; keyboard selection would
    // otherwise depend on the platform.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QTextCursor caret(document());
    caret.setPosition(start + rendered);
    setTextCursor(caret);

    // A short yellow flash over the whole diff; the runs' own backgrounds
    // stay underneath.
    QTextEdit::ExtraSelection flash;
    flash.cursor = QTextCursor(document());
    flash.cursor.setPosition(start);
    flash.cursor.setPosition(start + rendered, QTextCursor::KeepAnchor);
    QColor yellow(255, 204, 0);
    yellow.setAlphaF(0.25f);
    flash.format.setBackground(yellow);
    setExtraSelections({flash});
    // Passing the editor as context cancels the timer if the editor is destroyed within the 300
    // ms.
    QTimer::singleShot(300, this, [this] { setExtraSelections({}); });
}

void MarkdownSourceEditor::replaceDiff(const QString &text)
{
    if (!m_diff)
        return;
    const DiffState diff = *m_diff;
    if (m_highlighter)
        m_highlighter->setActiveDiffRange(std::nullopt);
    m_diff.reset();
    setExtraSelections({});
    setReadOnly(false);
    QTextCursor cursor(document());
    // After the undo the old passage is back, so the range to replace has its length; without
    // history the rendered diff is still there and its length counts. With start 10, old length 3
    // and rendered length 7 the ranges are 10 to 13 and 10 to 17.
    if (document()->isUndoAvailable()) {
        // The diff's own edit goes back off the history, so no undo or redo
        // ever shows it again.
        document()->undo(&cursor);
        document()->clearUndoRedoStacks(QTextDocument::RedoStack);
        // For a rejection the undo alone has restored the text, and another edit would add a
        // pointless undo step.
        if (text == diff.originalText)
            return;
        cursor.setPosition(diff.diffStart);
        cursor.setPosition(diff.diffStart + int(diff.originalText.size()), QTextCursor::KeepAnchor);
    } else {
        cursor.setPosition(diff.diffStart);
        cursor.setPosition(diff.diffStart + diff.diffLength, QTextCursor::KeepAnchor);
    }
    cursor.beginEditBlock();
    cursor.insertText(text, plainFormat());
    cursor.endEditBlock();
}

void MarkdownSourceEditor::acceptDiff()
{
    if (!m_diff)
        return;
    const int caret = textCursor().position();
    replaceDiff(m_diff->resolvedText);
    QTextCursor c = textCursor();
    // The accepted text is shorter than the rendering when words were removed, so the old caret
    // position may lie past the end.
    c.setPosition(std::min(caret, document()->characterCount() - 1));
    setTextCursor(c);
    // Emitted last, when the diff state is gone and sourceText() already gives the final text.
    emit diffResolved();
}

void MarkdownSourceEditor::rejectDiff()
{
    if (!m_diff)
        return;
    replaceDiff(m_diff->originalText);
    emit diffResolved();
}

// --- Slash panel ---------------------------------------------------------------------

void MarkdownSourceEditor::showSlashPanel()
{
    QWidget *win = window();
    if (!win || !m_slashStart)
        return;
    const QRect caret = cursorRect();
    // QRect::bottom() is the last row inside the rectangle, so 1 reaches the edge and 4 is the
    // gap: a caret at top 20 with height 16 has bottom 35 and the panel starts at 40.
    const QPoint below = viewport()->mapTo(win, QPoint(caret.left(), caret.bottom() + 1 + 4));
    QPointer<MarkdownSourceEditor> self(this);
    // Deleted directly rather than through dismissSlashPanel(), which would also clear the
    // m_slashStart this new panel depends on.
    delete m_slashPanel.data();
    m_slashPanel = new SlashCommandPanel(win, below, [self](const SlashCommand &command) {
        if (self && self->m_slashStart)
            self->executeSlashCommand(command);
    });
}

// Returns true when the key is used up. Typed characters are passed to the base class from here,
// so the caller must not insert them again.
bool MarkdownSourceEditor::handleSlashKey(QKeyEvent *event)
{
    if (!m_slashPanel || !m_slashStart)
        return false;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const int index = m_slashPanel->selectedIndex();
        if (index >= 0 && index < m_slashPanel->filtered().size())
            executeSlashCommand(m_slashPanel->filtered()[index]);
        else
            dismissSlashPanel();
        return true;
    }
    case Qt::Key_Backspace:
        // With the caret at or before the slash the panel has no filter text left to edit.
        // Deleting the slash itself takes the other branch: slash at 10, caret going from 11 to
        // 10, and updateSlashFilter() closes the panel.
        if (*m_slashStart >= textCursor().position()) {
            dismissSlashPanel();
            QTextEdit::keyPressEvent(event);
        } else {
            QTextEdit::keyPressEvent(event);
            updateSlashFilter();
        }
        return true;
    case Qt::Key_Escape:
        dismissSlashPanel();
        return true;
    case Qt::Key_Down:
        m_slashPanel->moveSelection(1);
        return true;
    case Qt::Key_Up:
        m_slashPanel->moveSelection(-1);
        return true;
    default:
        break;
    }
    // Keys without text, such as Left or a lone Shift, and Ctrl combinations go back to the caller
    // for normal handling.
    if (event->text().isEmpty() || (event->modifiers() & Qt::ControlModifier))
        return false;
    if (event->text() == u" ") {
        dismissSlashPanel();
        QTextEdit::keyPressEvent(event);
        return true;
    }
    QTextEdit::keyPressEvent(event);
    updateSlashFilter();
    return true;
}

void MarkdownSourceEditor::updateSlashFilter()
{
    if (!m_slashPanel || !m_slashStart)
        return;
    const int caret = textCursor().position();
    if (caret < *m_slashStart + 1) {
        dismissSlashPanel();
        return;
    }
    QTextCursor query(document());
    // The query is the text between the slash and the caret: for "/he" starting at 10 with the
    // caret at 13 it is 11 to 13, "he".
    query.setPosition(*m_slashStart + 1);
    query.setPosition(caret, QTextCursor::KeepAnchor);
    const QString text = query.selectedText();
    // A paragraph separator means the caret has moved to a later line, away from the command.
    if (text.contains(QChar::ParagraphSeparator)) {
        dismissSlashPanel();
        return;
    }
    m_slashPanel->filter(text.toLower());
    if (m_slashPanel->filtered().isEmpty())
        dismissSlashPanel();
}

void MarkdownSourceEditor::executeSlashCommand(const SlashCommand &command)
{
    if (!m_slashStart)
        return;
    // Copied because dismissSlashPanel() clears the member. Dismissing before the edit also keeps
    // the caret changes below from filtering again.
    const int start = *m_slashStart;
    dismissSlashPanel();
    QTextCursor cursor = textCursor();
    const int caret = std::max(cursor.position(), start);
    // Removing the typed command and inserting its text undo as one step.
    cursor.beginEditBlock();
    cursor.setPosition(start);
    cursor.setPosition(caret, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    const int at = cursor.position();
    cursor.insertText(command.text);
    cursor.endEditBlock();
    // Moves the caret back into the inserted text: 4 characters inserted at 10 with cursorBack 2
    // put it at 12. With 0 it stays at the end.
    if (command.cursorBack >= 1)
        cursor.setPosition(at + int(command.text.size()) - command.cursorBack);
    setTextCursor(cursor);
}

void MarkdownSourceEditor::dismissSlashPanel()
{
    m_slashStart.reset();
    if (SlashCommandPanel *panel = m_slashPanel.data()) {
        // Cleared before close(), so anything that closing sets off already finds no panel. With
        // none open the call does no more than clear the start position.
        m_slashPanel = nullptr;
        panel->close();
    }
}

} // namespace vesk
