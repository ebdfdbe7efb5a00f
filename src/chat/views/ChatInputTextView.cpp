/*
 * Runs a chat composer on QTextEdit in which typed text mixes with chips, each chip being one
 * object replacement character whose format carries its item. An edit reaches documentEdited,
 * which rescans the document, emits the trimmed text if it differs from the bound text and passes
 * the chip items to a callback. Host text comes the other way through hostUpdate, and m_isUpdating
 * keeps the two directions from triggering each other. Keys go to the open completion panel first;
 * its choice returns through chooseCompletion and insertToken. Heights are measured at once but
 * applied on a later turn of the event loop.
 */
#include "chat/views/ChatInputTextView.h"

#include "ui/SymbolMap.h"
#include "ui/VeskStyle.h"
#include "ui/controls/MenuItemFilter.h"
#include "ui/controls/Symbols.h"
#include "chat/views/ChatCompletionPanel.h"
#include "chat/views/ChatTokenObject.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QInputMethod>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTimer>
#include <QUrl>

#include <cmath>

namespace vesk {

namespace chat_input_text_view {

const QString kSlash = QStringLiteral("/");

// Cuts blanks at both ends but keeps line breaks: " \thi\n " becomes "hi\n", since the scan from
// the end stops at the break. A composer holding just a line break therefore counts as having
// text.
QString trimSpacesAndTabs(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// The object character is reserved for chips, so text from the host or the clipboard loses it
// before it enters the document, and copied text loses it on the way out.
QString withoutObjectCharacters(QString text)
{
    text.remove(QChar::ObjectReplacementCharacter);
    return text;
}

// Splits the document into plain text and chip items, both in document order and with duplicate
// chips kept. "a", a chip and " b" give the text "a b" and one item. Scan needs a `text` string
// and an `items` list.
template <typename Scan>
Scan scanDocument(const QTextDocument &document)
{
    Scan scan;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // The break goes between blocks, not after the last one, so an empty document scans as ""
        // and two empty blocks as "\n".
        if (block != document.begin())
            scan.text.append(u'\n');
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QString text = fragment.text();
            const QTextCharFormat format = fragment.charFormat();
            if (format.objectType() == ChatTokenObject::kChipObjectType) {
                // A chip format that yields no item falls through to the plain text path, where
                // its object character is removed at the end.
                if (const std::optional<ChatCompletionItem> item = ChatTokenObject::itemOf(format)) {
                    // Anything typed with a chip's format is still text.
                    for (const QChar c : text) {
                        // A fragment spans neighbouring characters of the same format, so it may
                        // hold several chips; each object character adds its own item.
                        if (c == QChar::ObjectReplacementCharacter)
                            scan.items.append(*item);
                        else
                            scan.text.append(c);
                    }
                    continue;
                }
            }
            scan.text.append(text);
        }
    }
    // Soft breaks inside a block are line separators in Qt; they are read as newlines like block
    // breaks.
    scan.text.replace(QChar::LineSeparator, u'\n');
    scan.text.remove(QChar::ObjectReplacementCharacter);
    return scan;
}

// Tells handleCompletionKey which keys to leave alone: pressing Shift on its way to a capital
// letter must not count as typing and refilter the panel.
bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_unknown:
        return true;
    default:
        return false;
    }
}

// Keeps the application's font family and sets the size in pixels. The widget, its document and
// the placeholder label all use this font, so the placeholder lines up with typed text.
QFont composerFont()
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(16);
    font.setWeight(QFont::Normal);
    return font;
}

// Decodes one image and encodes it again as PNG, so callers get a single format whatever the
// source was. One read means that an animated file gives its first frame. Empty when decoding
// fails.
std::optional<QByteArray> readImagePNG(QImageReader &reader)
{
    // The name may lie about the format; Qt's allocation limit refuses
    // images too large to hold.
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return style::pngData(image);
}

} // namespace chat_input_text_view

using namespace chat_input_text_view;

ChatInputTextView::ChatInputTextView(QWidget *parent)
    : QTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    // With no scroll bars, the composer grows with its content up to kMaximumHeight, and text
    // beyond that scrolls without a bar.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAcceptRichText(false);
    setUndoRedoEnabled(true);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setFont(composerFont());
    document()->setDefaultFont(composerFont());
    applyInsets();
    ChatTokenObject::install(document());
    setFixedHeight(int(kMinimumHeight));

    // Connected after fonts and margins are set, so the setup above does not run documentEdited.
    connect(this, &QTextEdit::textChanged, this, &ChatInputTextView::documentEdited);
    // Resetting the format raises this signal again; the second pass finds a plain format and
    // stops.
    connect(this, &QTextEdit::currentCharFormatChanged, this, [this](const QTextCharFormat &) { resetTypingFormat(); });

    updatePlaceholder();
    // Waits for the event loop because the widget has no settled width yet, and the wrapped height
    // depends on it.
    QTimer::singleShot(0, this, &ChatInputTextView::recalculateHeight);
}

// The panel is hosted by the window, not by this editor, so it would stay on screen if it were not
// dismissed here.
ChatInputTextView::~ChatInputTextView()
{
    if (m_completionPanel)
        m_completionPanel->dismiss();
}

// Puts the vertical insets in the root frame, so documentSize() includes them and
// recalculateHeight need not add them. The side margins are zero, which is why the placeholder
// sits at x = 0.
void ChatInputTextView::applyInsets()
{
    document()->setDocumentMargin(0);
    QTextFrame *root = document()->rootFrame();
    QTextFrameFormat format = root->frameFormat();
    format.setLeftMargin(0);
    format.setRightMargin(0);
    format.setTopMargin(kInsetHeight);
    format.setBottomMargin(kInsetHeight);
    root->setFrameFormat(format);
}

// --- Inputs -----------------------------------------------------------------------

void ChatInputTextView::setPlaceholder(const QString &text)
{
    m_placeholder = text;
    // The label is in no layout, so a longer text would be cut without adjustSize().
    if (m_placeholderLabel) {
        m_placeholderLabel->setText(text);
        m_placeholderLabel->adjustSize();
    }
    updatePlaceholder();
}

void ChatInputTextView::setFocusRef(std::shared_ptr<FocusRef> ref)
{
    m_focusRef = std::move(ref);
    if (m_focusRef)
        m_focusRef->textView = this;
}

// Clears the composer when the token changes; the first token is only recorded. Tokens 3, 3, 4
// clear once, at 4. This also removes chips that hostUpdate leaves in place: a lone chip has the
// text "", which already equals an empty bound text.
void ChatInputTextView::setResetToken(qint64 token)
{
    if (!m_lastResetToken) {
        m_lastResetToken = token;
    } else if (token != *m_lastResetToken) {
        m_lastResetToken = token;
        // While this is set, documentEdited returns early, so a reset neither emits
        // boundTextEdited nor calls the token callback.
        m_isUpdating = true;
        dismissCompletion();
        clearContent();
        updatePlaceholder();
        recalculateHeight();
        m_isUpdating = false;
    }
    // Compares with the bound text again after the reset. Text that is still bound is put back, so
    // the host must empty it before changing the token.
    hostUpdate();
}

// Stores the text even during an update. A host that answers boundTextEdited by calling this at
// once therefore changes nothing in the document, since hostUpdate returns early.
void ChatInputTextView::setBoundText(const QString &text)
{
    m_boundText = text;
    hostUpdate();
}

void ChatInputTextView::setContentHeight(qreal height)
{
    m_contentHeight = height;
    setFixedHeight(std::max(0, int(std::lround(height))));
}

// Brings the document in line with m_boundText, and does nothing while an update is already
// running.
void ChatInputTextView::hostUpdate()
{
    if (m_isUpdating)
        return;
    // Chips play no part in this comparison. When the text matches, the chips, the caret and an
    // open completion panel stay untouched.
    if (trimSpacesAndTabs(content().text) == m_boundText)
        return;
    m_isUpdating = true;
    dismissCompletion();
    if (m_boundText.isEmpty()) {
        clearContent();
    } else {
        // The host's text replaces everything, chips included.
        QTextCursor cursor(document());
        cursor.select(QTextCursor::Document);
        cursor.insertText(withoutObjectCharacters(m_boundText), QTextCharFormat());
        setTextCursor(cursor);
    }
    updatePlaceholder();
    recalculateHeight();
    m_isUpdating = false;
}

// Deletes through a cursor instead of calling clear(), which would bring back the default margins.
// The plain format is set on the editor as well, so the next typed character does not take the
// format of a removed chip.
void ChatInputTextView::clearContent()
{
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    cursor.setCharFormat(QTextCharFormat());
    setTextCursor(cursor);
    setCurrentCharFormat(QTextCharFormat());
}

// --- Content ------------------------------------------------------------------------

ChatInputTextView::Content ChatInputTextView::content() const
{
    return scanDocument<Content>(*document());
}

QString ChatInputTextView::plainText() const
{
    return trimSpacesAndTabs(content().text);
}

QList<ChatCompletionItem> ChatInputTextView::tokenItems() const
{
    return content().items;
}

// Only chips triggered by "/" count, so chips with another trigger do not block a skill.
bool ChatInputTextView::hasSkillToken() const
{
    const QList<ChatCompletionItem> items = tokenItems();
    return std::any_of(items.cbegin(), items.cend(), [](const ChatCompletionItem &item) { return item.trigger == kSlash; });
}

// Replaces `length` characters at `location` with a chip and a plain space, then puts the caret
// after the space. For "/re" with location 0 and length 3, the document becomes chip plus space
// and the caret lands at 2. Out-of-range arguments are clamped.
void ChatInputTextView::insertToken(const ChatCompletionItem &item, int location, int length)
{
    // characterCount() includes the final paragraph separator, so the last valid caret position is
    // one less.
    const int end = std::max(0, document()->characterCount() - 1);
    location = std::clamp(location, 0, end);
    length = std::clamp(length, 0, end - location);

    // Holds documentEdited back until the caret is in place; the sync at the end of this method
    // then runs once in its stead.
    m_programmaticEdit = true;
    QTextCursor cursor(document());
    cursor.setPosition(location);
    cursor.setPosition(location + length, QTextCursor::KeepAnchor);
    // One edit block makes the chip and its space a single undo step.
    cursor.beginEditBlock();
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), ChatTokenObject::chipFormat(item));
    cursor.insertText(QStringLiteral(" "), QTextCharFormat());
    cursor.endEditBlock();
    m_programmaticEdit = false;

    QTextCursor caret(document());
    caret.setPosition(std::min(location + 2, std::max(0, document()->characterCount() - 1)));
    setTextCursor(caret);
    setCurrentCharFormat(QTextCharFormat());

    const Content now = content();
    syncText(now);
    notifyTokens(now);
}

// --- Synchronisation -------------------------------------------------------------------

void ChatInputTextView::documentEdited()
{
    // A replaced document (setPlainText, clear) comes with default margins.
    if (document()->rootFrame()->frameFormat().topMargin() != kInsetHeight)
        applyInsets();
    // The insets are checked before this return because a document can be replaced during an
    // update too. Setting them may raise textChanged again, but the nested call finds the margin
    // already right.
    if (m_isUpdating || m_programmaticEdit)
        return;
    const Content now = content();
    syncText(now);
    notifyTokens(now);
}

// Publishes a scan to the host. The comparison uses trimmed text, so going from "hi" to "hi "
// emits nothing, though the placeholder and height are still refreshed.
void ChatInputTextView::syncText(const Content &now)
{
    if (m_isUpdating)
        return;
    m_isUpdating = true;
    const QString text = trimSpacesAndTabs(now.text);
    if (text != m_boundText) {
        // Stored before the signal, so a host that sends the same text back later finds it equal
        // and the document is not rewritten.
        m_boundText = text;
        emit boundTextEdited(text);
    }
    updatePlaceholder(now);
    recalculateHeight();
    m_isUpdating = false;
}

// Runs after each synced edit without comparing with the previous list, so the callback must
// accept the same items repeatedly.
void ChatInputTextView::notifyTokens(const Content &now)
{
    if (m_onActiveTokensChanged)
        m_onActiveTokensChanged(now.items);
}

// Measures now and applies later, because resizing here could re-enter through resizeEvent, which
// calls this method again.
void ChatInputTextView::recalculateHeight()
{
    // The document's height holds both 4-point insets already.
    const qreal used = document()->documentLayout()->documentSize().height();
    // Rounds up with 2 points to spare, then clamps: a used height of 43.2 gives 46 before the
    // limits apply.
    const qreal height = std::min(std::max(std::ceil(used + 2), kMinimumHeight), kMaximumHeight);
    QTimer::singleShot(0, this, [this, height] {
        // Checked when the timer fires, not when it is set, so several queued calls with the same
        // height write it once. The threshold also ends the cycle of resize, measure and resize.
        if (std::abs(height - m_contentHeight) > kHeightWriteThreshold) {
            setContentHeight(height);
            emit contentHeightChanged(height);
        }
    });
}

// A chip hides the placeholder although it adds no text, and so does an unfinished composition,
// which the scan does not contain. Spaces and tabs alone leave it visible.
void ChatInputTextView::updatePlaceholder(const Content &now)
{
    const bool hide = !trimSpacesAndTabs(now.text).isEmpty() || !now.items.isEmpty() || hasMarkedText();
    if (hide) {
        if (m_placeholderLabel)
            m_placeholderLabel->hide();
        return;
    }
    if (!m_placeholderLabel) {
        m_placeholderLabel = new QLabel(m_placeholder, viewport());
        m_placeholderLabel->setObjectName(QStringLiteral("ChatInputPlaceholder"));
        // The label lies over the viewport; a click on it must still reach the editor to place the
        // caret.
        m_placeholderLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_placeholderLabel->setTextInteractionFlags(Qt::NoTextInteraction);
        m_placeholderLabel->setFocusPolicy(Qt::NoFocus);
        m_placeholderLabel->setAutoFillBackground(false);
        m_placeholderLabel->setFont(font());
        QPalette palette = m_placeholderLabel->palette();
        palette.setColor(QPalette::WindowText, style::placeholderText());
        m_placeholderLabel->setPalette(palette);
        m_placeholderLabel->adjustSize();
        // Where the first typed character would sit.
        m_placeholderLabel->move(0, int(kInsetHeight));
    }
    m_placeholderLabel->show();
}

void ChatInputTextView::resetTypingFormat()
{
    // Typing right after a chip must not take the chip's format.
    if (ChatTokenObject::isChipFormat(currentCharFormat()))
        setCurrentCharFormat(QTextCharFormat());
}

// Preedit text lives in the layout of the caret's block and not in the document, so content()
// cannot show it.
bool ChatInputTextView::hasMarkedText() const
{
    const QTextLayout *layout = textCursor().block().layout();
    return layout && !layout->preeditAreaText().isEmpty();
}

// Counts document positions, where a chip takes one. With a selection this is its start.
int ChatInputTextView::caretOffset() const
{
    return textCursor().selectionStart();
}

// --- Keys -------------------------------------------------------------------------------

void ChatInputTextView::keyPressEvent(QKeyEvent *event)
{
    // Done before the key is handled, so a character typed beside a chip gets a plain format.
    resetTypingFormat();
    // The panel gets the key before Return is read as "send", so Return picks an item while the
    // panel is open.
    if (m_completionPanel && handleCompletionKey(event))
        return;

    if (event->key() == Qt::Key_Return) {
        // A composition is committed, never sent unfinished.
        if (hasMarkedText()) {
            commitComposition();
            return;
        }
        // Shift or Control with Return adds a line; Return alone is consumed even without a send
        // callback and never adds one.
        if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) {
            insertPlainText(QStringLiteral("\n"));
            return;
        }
        if (m_onSend)
            m_onSend();
        return;
    }

    // The source is asked at each "/", so the items are current, and it must be asked before
    // slashAllowed(), which refuses an empty list.
    if (event->text() == kSlash && m_slashSource)
        m_slashItems = m_slashSource();
    if (event->text() == kSlash && !(event->modifiers() & Qt::ControlModifier) && slashAllowed()) {
        // The "/" is typed first because showCompletion takes the character just before the caret
        // as the trigger.
        QTextEdit::keyPressEvent(event);
        showCompletion(kSlash, m_slashItems);
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void ChatInputTextView::commitComposition()
{
    const QTextLayout *layout = textCursor().block().layout();
    // Copied before commit(), which may clear the preedit text.
    const QString preedit = layout ? layout->preeditAreaText() : QString();
    QGuiApplication::inputMethod()->commit();
    // Without an input method of the platform, commit what it left shown.
    if (hasMarkedText()) {
        // The event carries an empty preedit string, so it inserts the text and ends the
        // composition in one step.
        QInputMethodEvent commit;
        commit.setCommitString(preedit);
        inputMethodEvent(&commit);
    }
}

void ChatInputTextView::inputMethodEvent(QInputMethodEvent *event)
{
    resetTypingFormat();
    QTextEdit::inputMethodEvent(event);
    // Only committed text is in the document, so a preedit change cannot alter the query.
    if (m_completionPanel && !event->commitString().isEmpty())
        refilterCompletion();
    // Needed for preedit changes too, which show text without editing the document.
    updatePlaceholder();
}

// Decides, before the "/" is typed, whether it may open the panel: only blanks and chips may stand
// before the caret, and no skill chip may exist anywhere. "  " allows it, "hi " refuses. Text
// after the caret does not matter.
bool ChatInputTextView::slashAllowed() const
{
    if (m_slashItems.isEmpty() || hasSkillToken())
        return false;
    const int caret = caretOffset();
    if (caret == 0)
        return true;
    // A block's length includes its separator: with "ab" as the first line, position 0 and length
    // 3, a caret at 3 is already on the second line.
    const QTextBlock first = document()->begin();
    // A line break before the caret refuses.
    if (caret >= first.position() + first.length())
        return false;
    for (QTextBlock::iterator it = first.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid() || fragment.position() >= caret)
            break;
        const bool chip = ChatTokenObject::isChipFormat(fragment.charFormat());
        const QString text = fragment.text();
        for (qsizetype i = 0; i < text.size() && fragment.position() + i < caret; ++i) {
            const QChar c = text.at(i);
            if (chip && c == QChar::ObjectReplacementCharacter)
                continue;
            if (c != u' ' && c != u'\t')
                return false;
        }
    }
    return true;
}

// Returns true when the key is used up. False sends it on through the rest of keyPressEvent, as
// for a lone modifier.
bool ChatInputTextView::handleCompletionKey(QKeyEvent *event)
{
    ChatCompletionPanel *panel = m_completionPanel.data();
    if (!panel || !m_triggerLocation)
        return false;
    const qsizetype count = panel->filtered().size();
    switch (event->key()) {
    case Qt::Key_Return: {
        // The index may be out of range, as when the filter leaves no items; Return then closes
        // the panel and does not send.
        const int index = panel->selectedIndex();
        if (index >= 0 && index < count)
            chooseCompletion(panel->filtered().at(index));
        else
            dismissCompletion();
        return true;
    }
    case Qt::Key_Backspace:
        // A caret at or before the trigger deletes something outside the query, so the panel
        // closes first. With the trigger at 4 and the caret at 5, the key deletes the "/" itself,
        // and refilterCompletion then closes the panel because the caret is 4.
        if (*m_triggerLocation >= caretOffset()) {
            dismissCompletion();
            QTextEdit::keyPressEvent(event);
        } else {
            QTextEdit::keyPressEvent(event);
            refilterCompletion();
        }
        return true;
    case Qt::Key_Escape:
        dismissCompletion();
        return true;
    case Qt::Key_Down:
        if (count > 0) {
            // Wraps around; adding count keeps the value from going negative on the way up. With 3
            // items, Down from 2 gives 0 and Up from 0 gives 2.
            panel->setSelectedIndex(int((panel->selectedIndex() + 1 + count) % count));
            panel->refreshSelection();
        }
        return true;
    case Qt::Key_Up:
        if (count > 0) {
            panel->setSelectedIndex(int((panel->selectedIndex() - 1 + count) % count));
            panel->refreshSelection();
        }
        return true;
    default:
        if (isModifierKey(event->key()))
            return false;
        // Other keys, caret movement included, act on the text first; the query is then read again
        // from the new caret position. A second "/" becomes part of the query.
        QTextEdit::keyPressEvent(event);
        refilterCompletion();
        return true;
    }
}

// --- Completion ---------------------------------------------------------------------------

void ChatInputTextView::showCompletion(const QString &trigger, const QList<ChatCompletionItem> &items)
{
    // Must come before the trigger is stored, since dismissing resets both trigger fields.
    dismissCompletion();
    m_triggerChar = trigger;
    m_triggerLocation = caretOffset() - 1;

    QWidget *host = window();
    if (!host || host == this)
        return;
    const QRect box(mapTo(host, QPoint(0, 0)), size());
    // The panel is 14 points wider than the composer on each side. A box at (20, 300) that is 400
    // wide gives the anchor (6, 280) and the width 428.
    const QPointF anchor(box.left() - 14, box.top() - 20);
    const qreal width = box.width() + 28;
    // The panel belongs to the window, so its callback must not assume that this editor still
    // exists.
    QPointer<ChatInputTextView> self(this);
    auto *panel = new ChatCompletionPanel(
        items,
        [self](const ChatCompletionItem &item) {
            if (self)
                self->chooseCompletion(item);
        },
        anchor, width, host);
    m_completionPanel = panel;
    connect(panel, &ChatCompletionPanel::dismissed, this, [this, panel] { panelDismissed(panel); });
}

// dismissCompletion clears m_completionPanel before it dismisses, so its own signal returns here
// without effect. The comparison also stops a late signal from an old panel from wiping the
// trigger of a newer one.
void ChatInputTextView::panelDismissed(ChatCompletionPanel *panel)
{
    // The panel went by itself (the application or window turned inactive).
    if (m_completionPanel != panel)
        return;
    m_completionPanel.clear();
    m_triggerChar.reset();
    m_triggerLocation.reset();
}

// Takes the text between the trigger and the caret as the query: in "/review" with the caret after
// "v", it is "rev".
void ChatInputTextView::refilterCompletion()
{
    if (!m_completionPanel || !m_triggerLocation)
        return;
    const int start = *m_triggerLocation + 1;
    const int caret = caretOffset();
    // The caret stands at or before the trigger, so there is no query left to filter by.
    if (caret < start) {
        dismissCompletion();
        return;
    }
    QTextCursor range(document());
    range.setPosition(start);
    range.setPosition(caret, QTextCursor::KeepAnchor);
    QString query = range.selectedText();
    // selectedText() marks block breaks with a paragraph separator instead of a newline.
    query.replace(QChar::ParagraphSeparator, u'\n');
    query.replace(QChar::LineSeparator, u'\n');
    m_completionPanel->updateFilter(query);
}

void ChatInputTextView::chooseCompletion(const ChatCompletionItem &item)
{
    if (!m_triggerLocation)
        return;
    // Both positions are read before dismissCompletion(), which resets the trigger. With "/rev" at
    // the start, location 0 and caret 4 replace four characters.
    const int location = *m_triggerLocation;
    const int caret = caretOffset();
    dismissCompletion();
    // One skill chip per message: the "/" and the query stay as text.
    if (item.trigger == kSlash && hasSkillToken())
        return;
    insertToken(item, location, std::max(0, caret - location));
}

ChatCompletionPanel *ChatInputTextView::completionPanel() const
{
    return m_completionPanel.data();
}

// Can be called with no panel open. The member is cleared before dismiss(), so the resulting
// signal is not taken for a panel that closed by itself.
void ChatInputTextView::dismissCompletion()
{
    if (QPointer<ChatCompletionPanel> panel = m_completionPanel) {
        m_completionPanel.clear();
        panel->dismiss();
    }
    m_triggerChar.reset();
    m_triggerLocation.reset();
}

// --- Paste ---------------------------------------------------------------------------------

std::optional<QByteArray> ChatInputTextView::pastedImagePNG(const QMimeData &source)
{
    // Sources are tried in order: the decoded image, raw PNG or TIFF bytes, then a local file. A
    // failed one passes on to the next.
    if (source.hasImage()) {
        if (std::optional<QByteArray> png = style::pngData(qvariant_cast<QImage>(source.imageData())))
            return png;
    }
    for (const QString &format : {QStringLiteral("image/png"), QStringLiteral("image/tiff")}) {
        if (!source.hasFormat(format))
            continue;
        QByteArray bytes = source.data(format);
        // The buffer reads from `bytes` without copying, so `bytes` must live as long as the
        // reader.
        QBuffer buffer(&bytes);
        if (!buffer.open(QIODevice::ReadOnly))
            continue;
        QImageReader reader(&buffer);
        if (std::optional<QByteArray> png = readImagePNG(reader))
            return png;
    }
    if (source.hasUrls()) {
        const QList<QUrl> urls = source.urls();
        // Only the first URL is considered; further files in the same paste are ignored.
        if (!urls.isEmpty() && urls.first().isLocalFile()) {
            static const QStringList extensions{QStringLiteral("png"),  QStringLiteral("jpg"),  QStringLiteral("jpeg"),
                                                QStringLiteral("gif"),  QStringLiteral("bmp"),  QStringLiteral("tiff"),
                                                QStringLiteral("webp")};
            const QString path = urls.first().toLocalFile();
            // The suffix filter avoids opening files of other kinds, and isFile() rules out a
            // folder with an image-like name.
            if (extensions.contains(QFileInfo(path).suffix().toLower()) && QFileInfo(path).isFile()) {
                QImageReader reader(path);
                if (std::optional<QByteArray> png = readImagePNG(reader))
                    return png;
            }
        }
    }
    return std::nullopt;
}

bool ChatInputTextView::canInsertFromMimeData(const QMimeData *source) const
{
    if (!source)
        return false;
    if (source->hasText())
        return true;
    // Without a paste callback there is nobody to take an image, so only text is accepted.
    return m_onPasteImage && (source->hasImage() || source->hasUrls() || source->hasFormat(QStringLiteral("image/png"))
                              || source->hasFormat(QStringLiteral("image/tiff")));
}

void ChatInputTextView::insertFromMimeData(const QMimeData *source)
{
    if (!source)
        return;
    // Only a paste of the clipboard looks for images; a drop is text.
    const bool isPaste = source == QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (isPaste && m_onPasteImage) {
        // An image wins over text in the same paste. If none can be decoded, the text is inserted
        // instead.
        if (std::optional<QByteArray> png = pastedImagePNG(*source)) {
            m_onPasteImage(*png);
            return;
        }
    }
    const QString text = withoutObjectCharacters(source->text());
    if (text.isEmpty())
        return;
    QTextCursor cursor = textCursor();
    // Replaces the selection and uses a plain format, so text pasted beside a chip does not take
    // on the chip's format.
    cursor.insertText(text, QTextCharFormat());
    setTextCursor(cursor);
    ensureCursorVisible();
}

// Chips are left out of copied text: "a", a chip and "b" copy as "ab". The caller owns the
// returned object.
QMimeData *ChatInputTextView::createMimeDataFromSelection() const
{
    auto *data = new QMimeData;
    QString text = textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    data->setText(withoutObjectCharacters(text));
    return data;
}

// --- Context menu ------------------------------------------------------------------------------

const QSet<QString> &ChatInputTextView::excludedMenuTitles()
{
    static const QSet<QString> titles{QStringLiteral("Services"),           QStringLiteral("Substitutions"),
                                      QStringLiteral("Transformations"),    QStringLiteral("Speech"),
                                      QStringLiteral("Layout Orientation"), QStringLiteral("AutoFill"),
                                      QStringLiteral("Spelling and Grammar")};
    return titles;
}

std::optional<QString> ChatInputTextView::contextMenuSymbol(const QString &title)
{
    if (title == QLatin1String("Cut"))
        return namedSymbol(u"scissors");
    if (title == QLatin1String("Copy"))
        return namedSymbol(u"doc.on.doc");
    if (title == QLatin1String("Paste"))
        return namedSymbol(u"clipboard");
    if (title == QLatin1String("Select All"))
        return namedSymbol(u"selection.pin.in.out");
    // Matched by prefix because this title may go on with the word looked up; the others must
    // match in full.
    if (title.startsWith(QLatin1String("Look Up")))
        return namedSymbol(u"magnifyingglass");
    if (title == QLatin1String("Translate"))
        return namedSymbol(u"translate");
    return std::nullopt;
}

// Builds on Qt's standard menu, drops the excluded titles and adds symbols where an action has no
// icon. The caller owns the menu.
QMenu *ChatInputTextView::makeContextMenu()
{
    QMenu *menu = createStandardContextMenu();
    QList<QAction *> actions = menu->actions();
    // This call works on a copy of the action list, so the actions from `kept` onward must still
    // be removed from the menu itself.
    const qsizetype kept = removeExcludedMenuItems(actions, excludedMenuTitles());
    for (qsizetype i = kept; i < actions.size(); ++i)
        menu->removeAction(actions.at(i));
    for (QAction *action : menu->actions()) {
        if (!action->icon().isNull())
            continue;
        if (const std::optional<QString> symbol = contextMenuSymbol(menuTitleWithoutMnemonic(action->text())))
            action->setIcon(symbols::icon(*symbol, style::primaryText(), 16));
    }
    return menu;
}

void ChatInputTextView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = makeContextMenu();
    // popup() returns at once, so the menu must outlive this call and delete itself when closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void ChatInputTextView::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    // A new width wraps the text differently, which can change the height needed.
    recalculateHeight();
}

} // namespace vesk
