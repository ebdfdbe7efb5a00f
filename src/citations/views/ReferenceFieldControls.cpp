/*
 * Small widgets for editing reference fields: a line edit that can show filled text in the accent
 * colour, a text box that grows with its lines, an underline frame, a spinner and a round icon
 * button. The text box has the most involved flow: changes to its text, layout or width lead to
 * fitHeight(), which measures the wrapped text and fixes the widget's height between two line
 * counts. The others mostly paint themselves from the shared style colours, which they read anew
 * at each paint or colour update.
 */
#include "citations/views/ReferenceFieldControls.h"

#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace vesk::referenceviews {

PlainField::PlainField(const QString &text, const QFont &font, const QString &placeholder, QWidget *parent)
    : QLineEdit(text, parent)
{
    setFrame(false);
    setFont(font);
    setPlaceholderText(placeholder);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0px; }"));
    // textChanged also fires for changes made by code, so the colour follows setText() as well as
    // typing.
    connect(this, &QLineEdit::textChanged, this, &PlainField::updateColour);
    setCursorPosition(0); // long texts show their beginning
}

void PlainField::setAccentWhenFilled(bool on)
{
    m_accent = on;
    updateColour();
}

// With the accent on, the text turns back to the primary colour as soon as the field is emptied.
void PlainField::updateColour()
{
    QPalette p = palette();
    p.setColor(QPalette::Text, m_accent && !text().isEmpty() ? style::accent() : style::primaryText());
    setPalette(p);
}

GrowingTextEdit::GrowingTextEdit(const QString &text, const QFont &font, int minLines, int maxLines, QWidget *parent)
    : QTextEdit(parent), m_min(minLines), m_max(maxLines)
{
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setFont(font);
    document()->setDefaultFont(font);
    // Without the document's margin, the text fills the viewport and its height can be worked out
    // from the line count alone.
    document()->setDocumentMargin(0);
    setTabChangesFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QTextEdit { background: transparent; border: none; }"));
    // Set before textChanged is connected, so the initial text does not go out as textEdited; a
    // later setPlainText() does.
    setPlainText(text);
    // The vertical policy is fixed because fitHeight() sets the height; a layout may stretch just
    // the width.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QTextEdit::textChanged, this, [this] {
        fitHeight();
        emit textEdited(toPlainText());
    });
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &GrowingTextEdit::fitHeight);
    fitHeight();
}

int GrowingTextEdit::heightForLines(int lines) const
{
    // The 2 extra pixels match those fitHeight() adds to the content: with a line spacing of 16, 3
    // lines give 50.
    return lines * QFontMetrics(font()).lineSpacing() + 2;
}

void GrowingTextEdit::fitHeight()
{
    // The document's own layout is lazy (nothing is laid out before the
    // field is painted), so the lines are measured here: wrapped to the
    // viewport once it has a width, else one per paragraph.
    const QFontMetrics fm(font());
    QString text = toPlainText();
    // The space gives an empty text, or the empty line after a final line break, something to
    // measure, so the box grows as soon as the new line is begun.
    if (text.isEmpty() || text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char(' ');
    const int width = viewport()->width() - 2;
    // A viewport of about 20 pixels or less is taken as not laid out yet, and wrapping to it would
    // give far too many lines. The rectangle's height of 1 << 24 is there to leave the text
    // unbounded downwards.
    const int lines = width > 20 ? fm.boundingRect(QRect(0, 0, width, 1 << 24), Qt::TextWordWrap, text).height() /
                                       std::max(1, fm.lineSpacing())
                                 : int(text.count(QLatin1Char('\n'))) + 1;
    const int content = lines * fm.lineSpacing() + 2;
    // With limits of 1 and 4 lines and a spacing of 16, 6 lines need 98 pixels; the height stops
    // at 66 and the scroll bar is allowed.
    const int h = std::clamp(content, heightForLines(m_min), heightForLines(m_max));
    // Setting the height just when it differs avoids needless layout passes and resize events.
    if (h != height())
        setFixedHeight(h);
    setVerticalScrollBarPolicy(content > heightForLines(m_max) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void GrowingTextEdit::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    // Wrapping depends on the width alone; ignoring changes of height also keeps fitHeight() from
    // being called again by its own resize.
    if (event->size().width() != event->oldSize().width())
        fitHeight();
}

void GrowingTextEdit::keyPressEvent(QKeyEvent *event)
{
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Return without Shift is reported and never reaches the text; Shift+Return is the way to type
    // a line break.
    if (isReturn && !(event->modifiers() & Qt::ShiftModifier)) {
        emit returnPressed();
        return;
    }
    if (isReturn) {
        // Inserts a real line break; QTextEdit's own Shift+Return would insert a line separator
        // inside the same paragraph.
        textCursor().insertText(QStringLiteral("\n"));
        return;
    }
    QTextEdit::keyPressEvent(event);
}

Underline::Underline(QWidget *child, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 3); // 2 points of room, then the line
    column->setSpacing(0);
    column->addWidget(child);
}

void Underline::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Fills the bottom pixel row, which lies in the layout's lower margin and so is not covered by
    // the child.
    p.fillRect(QRect(0, height() - 1, width(), 1), style::primary(0.1));
}

MiniSpinner::MiniSpinner(int size, QWidget *parent) : QWidget(parent)
{
    setFixedSize(size, size);
    m_tick.setInterval(50);
    connect(&m_tick, &QTimer::timeout, this, [this] {
        // 30 degrees every 50 ms makes 12 steps, or a full turn in 600 ms.
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void MiniSpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(style::secondaryText(), 1.5, Qt::SolidLine, Qt::RoundCap));
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    // drawArc() counts in sixteenths of a degree, anticlockwise; the negated start turns the arc
    // clockwise, and a sweep of 270 leaves a quarter open.
    p.drawArc(r, -m_angle * 16, 270 * 16);
}

void MiniSpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The timer runs just between show and hide, so a hidden spinner causes no wake-ups.
    m_tick.start();
}

void MiniSpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_tick.stop();
}

CircleIconButton::CircleIconButton(const QString &symbol, QWidget *parent) : QToolButton(parent), m_symbol(symbol)
{
    setFixedSize(18, 18);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    // Clicking the button leaves the keyboard focus in the field being edited.
    setFocusPolicy(Qt::NoFocus);
}

// Does not call the base class, so the circle and the symbol are all that is drawn; the fill is
// twice as strong under the mouse, 0.1 against 0.05.
void CircleIconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(style::primary(underMouse() ? 0.1 : 0.05));
    p.drawEllipse(QRectF(rect()));
    symbols::paint(p, QRectF(rect()), m_symbol, style::tertiaryText(), 10);
}

} // namespace vesk::referenceviews
