/*
 * Wraps a Markdown source editor and its highlighter in one widget, with a find bar on top that
 * starts hidden. Text comes in through setText() and goes out through textEdited(); the last
 * exchanged text and an updating flag keep one direction from triggering the other. The
 * highlighter holds the current style, so font, metric and accent changes are written there first
 * and then applied to the text. The find field, the buttons and the editor's own find request all
 * drive the same few find methods, and changes in the shared preferences reach the open editor as
 * well.
 */
#include "documents/editor/MarkdownTextView.h"

#include "ui/HexColor.h"
#include "ui/SymbolMap.h"
#include "documents/MarkdownHighlighter.h"
#include "library/support/Preferences.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTextDocument>
#include <QVBoxLayout>

namespace vesk {

namespace {

// Two fallbacks apply: an unset preference yields the hex default, while a stored text that does
// not parse as a colour yields the fixed colour, about 5, 166, 153 in 8-bit channels.
QColor storedAccent()
{
    const QString hex = Preferences::shared().stringValue(prefkeys::noteEditorAccentColor, QStringLiteral("#0CA69A"));
    return optionalColorFromHex(hex).value_or(QColor::fromRgbF(0.02f, 0.65f, 0.60f));
}

QFont defaultEditorFont()
{
    QFont font;
    font.setPointSizeF(16);
    return font;
}

// Escape in the find field closes the bar.
class FindField final : public QLineEdit
{
public:
    // Either callback may be empty; its key then takes the normal QLineEdit path.
    std::function<void()> onEscape;
    std::function<void(bool)> onReturn;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape && onEscape) {
            onEscape();
            return;
        }
        // Both the main and the keypad Enter key search; Shift held down passes true, which
        // searches backwards.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && onReturn) {
            onReturn(event->modifiers() & Qt::ShiftModifier);
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

} // namespace

MarkdownTextView::MarkdownTextView(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_findBar = new QWidget;
    m_findBar->setObjectName(QStringLiteral("markdownFindBar"));
    auto *findLayout = new QHBoxLayout(m_findBar);
    findLayout->setContentsMargins(8, 4, 8, 4);
    // Kept under its concrete type as well, because the two callbacks set further down do not
    // exist on QLineEdit.
    auto *field = new FindField;
    m_findField = field;
    m_findField->setPlaceholderText(tr("Find"));
    m_findField->setClearButtonEnabled(true);
    auto *previous = new QPushButton(tr("Previous"));
    auto *next = new QPushButton(tr("Next"));
    auto *done = new QPushButton(tr("Done"));
    findLayout->addWidget(m_findField, 1);
    findLayout->addWidget(previous);
    findLayout->addWidget(next);
    findLayout->addWidget(done);
    m_findBar->hide();
    layout->addWidget(m_findBar);

    m_textView = new MarkdownSourceEditor;
    layout->addWidget(m_textView, 1);

    MarkdownHighlighter::Style style;
    style.baseFont = defaultEditorFont();
    style.lineHeight = m_metrics.lineHeight;
    style.lineSpacing = m_metrics.lineSpacing;
    style.letterSpacing = m_metrics.letterSpacing;
    style.accentColor = storedAccent();
    m_highlighter = new MarkdownHighlighter(m_textView->document(), style);
    m_textView->setHighlighter(m_highlighter);
    m_textView->applyMetrics(style.baseFont, style.lineHeight, style.lineSpacing, style.letterSpacing);

    // Connected only after the first metrics are applied, so none of the setup above can be
    // reported as a user edit.
    connect(m_textView, &QTextEdit::textChanged, this, &MarkdownTextView::textViewChanged);
    m_textView->onReferenceClick = [this](const QString &reference) { emit referenceClicked(reference); };
    m_textView->onSelectionPopup = [this](QPoint point, const QString &text, int start, int length,
                                          MarkdownSourceEditor *) {
        emit selectionPopupRequested(point, text, start, length);
    };
    connect(m_textView, &MarkdownSourceEditor::findRequested, this, &MarkdownTextView::showFindBar);

    field->onEscape = [this] { hideFindBar(); };
    field->onReturn = [this](bool backwards) { findNext(m_findField->text(), backwards); };
    connect(next, &QPushButton::clicked, this, [this] { findNext(m_findField->text()); });
    connect(previous, &QPushButton::clicked, this, [this] { findNext(m_findField->text(), true); });
    connect(done, &QPushButton::clicked, this, &MarkdownTextView::hideFindBar);

    // The editor follows the settings pages while it is open.
    connect(&Preferences::shared(), &Preferences::changed, this, [this](const QString &key) {
        // An unusable accent text leaves the current accent in place. A new code font needs no
        // change to the stored style here, only a fresh highlighting pass.
        if (key == prefkeys::noteEditorAccentColor)
            setAccentColorHex(Preferences::shared().stringValue(key, QStringLiteral("#0CA69A")));
        else if (key == prefkeys::noteEditorCodeFontFamily)
            m_highlighter->highlightAll();
    });
}

MarkdownTextView::~MarkdownTextView() = default;

void MarkdownTextView::setText(const QString &text)
{
    // Two cases end here: the text is the one last exchanged, or a change is still being
    // processed. If the user types "ab" and the host answers textEdited("ab") with setText("ab"),
    // the document is not touched. A setText() made from inside a textEdited() slot is ignored
    // even when its text differs.
    if (text == m_lastKnownText || m_isUpdating)
        return;
    // The replacement makes the editor emit textChanged; the flag stops textViewChanged() from
    // sending the host its own text back.
    m_isUpdating = true;
    m_textView->setSourceText(text);
    m_lastKnownText = text;
    m_isUpdating = false;
    // No second pass: the replacement was one edit of every line, which the
    // highlighter has just styled.
}

QString MarkdownTextView::text() const { return m_textView->sourceText(); }

void MarkdownTextView::textViewChanged()
{
    if (m_isUpdating)
        return;
    const QString current = m_textView->sourceText();
    // QTextEdit also emits textChanged when only formatting changes, so the source text is
    // compared before anything is reported.
    if (current == m_lastKnownText)
        return;
    m_isUpdating = true;
    // Stored before the signal goes out, so that a slot or a later call handing back the same text
    // compares equal in setText().
    m_lastKnownText = current;
    emit textEdited(current);
    m_isUpdating = false;
}

void MarkdownTextView::setEditorFont(const QFont &font)
{
    if (font == m_highlighter->style().baseFont)
        return;
    // The style is copied, changed in one field and set as a whole, which keeps the accent and the
    // metrics. setStyle() has to come before applyStyle(), which reads the style back from the
    // highlighter.
    MarkdownHighlighter::Style style = m_highlighter->style();
    style.baseFont = font;
    m_highlighter->setStyle(style);
    applyStyle();
}

QFont MarkdownTextView::editorFont() const { return m_highlighter->style().baseFont; }

void MarkdownTextView::setMetrics(const Metrics &metrics)
{
    if (metrics == m_metrics)
        return;
    m_metrics = metrics;
    MarkdownHighlighter::Style style = m_highlighter->style();
    style.lineHeight = metrics.lineHeight;
    style.lineSpacing = metrics.lineSpacing;
    style.letterSpacing = metrics.letterSpacing;
    m_highlighter->setStyle(style);
    applyStyle();
}

// Pushes the highlighter's style into the editor's layout, then restyles all text. The flag covers
// applyMetrics(), whose format changes can emit textChanged without any edit by the user.
void MarkdownTextView::applyStyle()
{
    const MarkdownHighlighter::Style &style = m_highlighter->style();
    m_isUpdating = true;
    m_textView->applyMetrics(style.baseFont, style.lineHeight, style.lineSpacing, style.letterSpacing);
    m_isUpdating = false;
    m_highlighter->highlightAll();
}

void MarkdownTextView::setAccentColorHex(const QString &hex)
{
    // rgb() leaves out alpha, so two colours that differ only in transparency count as equal. An
    // accent affects no line metrics, which is why highlighting again is enough and applyStyle()
    // is not used.
    const std::optional<QColor> color = optionalColorFromHex(hex);
    // Compared as colours: "#0ca69a" and "#0CA69A" are the same accent.
    if (!color || color->rgb() == m_highlighter->style().accentColor.rgb())
        return;
    m_highlighter->setAccentColor(*color);
    m_highlighter->highlightAll();
}

QColor MarkdownTextView::accentColor() const { return m_highlighter->style().accentColor; }

void MarkdownTextView::setImagePasteHandler(MarkdownSourceEditor::ImagePasteHandler handler)
{
    m_textView->onImagePaste = std::move(handler);
}

void MarkdownTextView::showFindBar()
{
    m_findBar->show();
    // selectedText() marks a line break with the paragraph separator character. A selection across
    // paragraphs is therefore not taken over, and the field keeps its former search text.
    const QString selected = m_textView->textCursor().selectedText();
    if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator))
        m_findField->setText(selected);
    m_findField->setFocus();
    // With the whole term selected, typing replaces it at once, while Return searches for it as it
    // stands.
    m_findField->selectAll();
}

void MarkdownTextView::hideFindBar()
{
    m_findBar->hide();
    m_textView->setFocus();
}

// Also false while a parent widget or the window is hidden, even if the bar itself was not closed.
bool MarkdownTextView::isFindBarVisible() const { return m_findBar->isVisible(); }

// Searches from the cursor and, if that fails, once more from the far end of the document. In "cat
// dog cat" with the second "cat" selected, a forward search for "cat" finds nothing after it,
// moves to the start and selects the first. Without a case flag, QTextEdit matches regardless of
// case.
bool MarkdownTextView::findNext(const QString &text, bool backwards)
{
    if (text.isEmpty())
        return false;
    const QTextDocument::FindFlags flags = backwards ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    if (m_textView->find(text, flags))
        return true;
    // Wrap around once.
    QTextCursor cursor = m_textView->textCursor();
    cursor.movePosition(backwards ? QTextCursor::End : QTextCursor::Start);
    m_textView->setTextCursor(cursor);
    return m_textView->find(text, flags);
}

} // namespace vesk
