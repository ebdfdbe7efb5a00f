/*
 * Draws and drives a search overlay that is a child widget of its window. The owner passes results
 * to reloadRows(), which replaces the row widgets, resets the selection and resizes the panel;
 * present() and dismiss() switch it on and off. One event filter serves two purposes: on the field
 * it turns arrows, Return and Escape into selection, choice and closing, and on the application,
 * while the panel is shown, it notices presses elsewhere. Typed text and choices leave through the
 * palette delegate, which may call straight back into reloadRows() or dismiss().
 */
#include "app/views/CommandPalettePanel.h"

#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// Space above the first row and below the last. heightFor() adds it twice and the list's layout
// uses it as margins; if the two differed, a short list would scroll or show a gap.
constexpr int kListInset = 4;

class PaletteSeparatorLine final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), style::primary(0.1));
    }
};

} // namespace

// Rows past the eighth add nothing, as the list scrolls from there. Three rows give 3 x 36 + 8 +
// 0.5 + 48 = 164.5; eight give 344.5, and so do ten.
double CommandPalettePanel::heightFor(int rowCount)
{
    if (rowCount < 1)
        return kSearchHeight;
    return std::min(rowCount, kMaxVisibleRows) * kRowHeight + 2 * kListInset + 0.5 + kSearchHeight;
}

CommandPalettePanel::CommandPalettePanel(QWidget *window) : QWidget(window)
{
    setObjectName(QStringLiteral("veskCommandPalette"));
    setAttribute(Qt::WA_StyledBackground, false);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 60));
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 6);
    setGraphicsEffect(shadow);

    m_icon = new QLabel(this);
    m_icon->setFixedSize(18, 18);
    m_icon->setGeometry(16, 24 - 9, 18, 18);

    m_field = new QLineEdit(this);
    m_field->setFrame(false);
    m_field->setPlaceholderText(QStringLiteral("Type a command\u2026"));
    m_field->setFont(style::systemFont(16));
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    // Lets the panel see key presses before the line edit acts on them.
    m_field->installEventFilter(this);
    // textEdited reports typing but not text set in code, so the clear() in present() starts no
    // filter run.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_delegate)
            m_delegate->filterCommands(text);
    });

    m_separator = new PaletteSeparatorLine(this);
    m_separator->hide();

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setWidgetResizable(true);
    // The list must not take the focus, or typing and the arrow keys would miss the field.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_list = new QWidget;
    m_list->setAutoFillBackground(false);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, kListInset, 0, kListInset);
    m_listLayout->setSpacing(0);
    // Rows are inserted ahead of this stretch, which takes up spare height and keeps them packed
    // at the top.
    m_listLayout->addStretch(1);
    m_scroll->setWidget(m_list);
    m_scroll->hide();

    hide();
}

CommandPalettePanel::~CommandPalettePanel()
{
    // A panel deleted while shown is still the application's filter. qApp is null once the
    // application object is gone.
    if (m_watchingClicks && qApp)
        qApp->removeEventFilter(this);
}

// Positions the panel and its children by hand; a window 1000 wide puts the panel at x = 220. The
// icon is drawn again here so that it follows the current colours and pixel ratio.
void CommandPalettePanel::place()
{
    const int height = int(std::ceil(panelHeight()));
    const QWidget *window = parentWidget();
    const int x = window ? (window->width() - kWidth) / 2 : 0;
    setGeometry(x, kTopOffset, kWidth, height);
    const QColor iconColor = style::tertiaryText();
    m_icon->setPixmap(symbols::pixmap(QStringLiteral("magnifyingglass"), iconColor, 18, devicePixelRatioF()));
    // Icon and field share the centre line y = 24, half of kSearchHeight. The field starts at 44
    // and is 560 - 44 - 16 = 500 wide.
    m_field->setGeometry(16 + 18 + 10, 24 - 14, kWidth - (16 + 18 + 10) - 16, 28);
    m_separator->setGeometry(0, kSearchHeight, kWidth, 1);
    // Rounding the height up matters here: three rows give 165, less 48 and 1 leaves 116, exactly
    // 3 x 36 plus two insets of 4. Rounded down, the list would be a pixel short and would scroll.
    m_scroll->setGeometry(0, kSearchHeight + 1, kWidth, std::max(0, height - kSearchHeight - 1));
}

// Each row's callbacks carry its index in the list passed in, so a changed list needs new rows
// rather than reordered ones.
void CommandPalettePanel::reloadRows(const QList<PaletteCommand> &commands)
{
    for (CommandPaletteRowView *row : std::as_const(m_rows))
        delete row;
    m_rows.clear();
    m_rowCount = int(commands.size());
    // Guards the callbacks: mouseReleaseEvent() runs a copy of onClick, which can outlive the row
    // and the panel.
    QPointer<CommandPalettePanel> self(this);
    for (int i = 0; i < m_rowCount; ++i) {
        auto *row = new CommandPaletteRowView(m_list);
        row->configure(commands.at(i));
        row->onClick = [self, i] {
            if (self && self->m_delegate)
                self->m_delegate->chooseCommand(i);
        };
        row->onHover = [self, i] {
            if (self)
                self->hoverRow(i);
        };
        m_listLayout->insertWidget(i, row);
        m_rows << row;
    }
    // The top result is selected at once, so Return works without an arrow key. -1 stands for an
    // empty list.
    m_selectedIndex = m_rowCount >= 1 ? 0 : -1;
    syncSelection();
    m_separator->setVisible(m_rowCount >= 1);
    m_scroll->setVisible(m_rowCount >= 1);
    m_scroll->verticalScrollBar()->setValue(0);
    place();
    update();
}

void CommandPalettePanel::present()
{
    m_field->clear();
    m_selectedIndex = m_rowCount >= 1 ? 0 : -1;
    syncSelection();
    place();
    show();
    raise();
    m_field->setFocus(Qt::PopupFocusReason);
    m_shown = true;
    // The flag pairs one installation with one removal, also when present() is called twice in a
    // row.
    if (!m_watchingClicks && qApp) {
        qApp->installEventFilter(this);
        m_watchingClicks = true;
    }
}

void CommandPalettePanel::dismiss()
{
    if (m_watchingClicks && qApp) {
        qApp->removeEventFilter(this);
        m_watchingClicks = false;
    }
    m_shown = false;
    hide();
    // Done after hiding, so the window ends up with the focus whatever Qt picked when the focused
    // field vanished.
    if (QWidget *window = parentWidget())
        window->setFocus(Qt::PopupFocusReason);
}

// Stops at both ends: with three rows, down from index 2 stays at 2. The list then scrolls just
// far enough to show the selected row.
void CommandPalettePanel::moveSelection(Direction direction)
{
    if (m_rowCount < 1)
        return;
    if (direction == Direction::down)
        m_selectedIndex = std::min(m_rowCount - 1, m_selectedIndex + 1);
    else
        m_selectedIndex = std::max(0, m_selectedIndex - 1);
    syncSelection();
    if (m_selectedIndex >= 0 && m_selectedIndex < m_rows.size())
        m_scroll->ensureWidgetVisible(m_rows.at(m_selectedIndex), 0, 0);
}

// Unlike moveSelection(), this does not scroll: the row is already under the pointer, and
// scrolling would slide another one there.
void CommandPalettePanel::hoverRow(int index)
{
    m_selectedIndex = index;
    syncSelection();
}

void CommandPalettePanel::syncSelection()
{
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows.at(i)->setSelected(i == m_selectedIndex);
}

bool CommandPalettePanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Down:
            moveSelection(Direction::down);
            // Returning true ends delivery. While shown, the panel filters both the application
            // and the field, so a key let through would arrive here a second time and move the
            // selection by two.
            return true;
        case Qt::Key_Up:
            moveSelection(Direction::up);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (m_selectedIndex >= 0 && m_selectedIndex < m_rowCount && m_delegate)
                m_delegate->chooseCommand(m_selectedIndex);
            return true;
        case Qt::Key_Escape:
            dismiss();
            return true;
        default:
            break;
        }
    }
    // The second press of a quick pair arrives as a double click event instead of a press, so both
    // types are checked.
    if (m_shown && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        // Only widgets: the same press also passes through its window.
        auto *target = qobject_cast<QWidget *>(watched);
        if (target && target != this && !isAncestorOf(target)) {
            const auto button = static_cast<QMouseEvent *>(event)->button();
            if (button == Qt::LeftButton || button == Qt::RightButton)
                dismiss();
        }
        return false; // the press goes on to what was clicked
    }
    return QWidget::eventFilter(watched, event);
}

void CommandPalettePanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Half a pixel in, so that the one-pixel outline lies fully inside the widget and is not cut
    // at its edges.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    QColor material = style::windowBackground();
    material.setAlphaF(0.98f);
    p.fillPath(shape, material);
    p.setPen(style::primary(0.12));
    p.drawPath(shape);
}

// --- Rows ----------------------------------------------------------------------

CommandPaletteRowView::CommandPaletteRowView(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(CommandPalettePanel::kRowHeight);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
}

void CommandPaletteRowView::configure(const PaletteCommand &command)
{
    m_command = command;
    setToolTip(QString());
    update();
}

void CommandPaletteRowView::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

// Measured in the font paintEvent() draws with, so the two must stay the same. The minimum of 36
// lines up the category pills of rows with short or no shortcuts: in a row 560 wide, an empty
// shortcut still starts at 560 - 16 - 36 = 508.
QRect CommandPaletteRowView::shortcutRect() const
{
    const QFontMetricsF metrics(style::systemFont(11));
    const int width = std::max(36, int(std::ceil(metrics.horizontalAdvance(m_command.shortcut))));
    return QRect(this->width() - 16 - width, 0, width, height());
}

// Laid out from the right: the shortcut's place first, the pill 10 to its left, and the title gets
// what remains, shortened with an ellipsis if it does not fit. Selection is painted in preference
// to hover.
void CommandPaletteRowView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(6, 1, -6, -1);
    if (m_selected) {
        QPainterPath path;
        path.addRoundedRect(card, 6, 6);
        p.fillPath(path, style::accent(0.14));
    } else if (m_hovered) {
        QPainterPath path;
        path.addRoundedRect(card, 6, 6);
        p.fillPath(path, style::primary(0.05));
    }
    const qreal mid = height() / 2.0;
    symbols::paint(p, QRectF(16, mid - 8, 16, 16), m_command.icon, style::secondaryText(), 13);

    const QRect shortcut = shortcutRect();
    if (showsShortcut()) {
        p.setFont(style::systemFont(11));
        p.setPen(style::tertiaryText());
        p.drawText(shortcut, Qt::AlignRight | Qt::AlignVCenter, m_command.shortcut);
    }

    const QString category = toRawValue(m_command.category);
    const QFont badgeFont = style::systemFont(10, QFont::Medium);
    const QFontMetricsF badgeMetrics(badgeFont);
    const qreal badgeWidth = std::ceil(badgeMetrics.horizontalAdvance(category)) + 12;
    const qreal badgeHeight = std::ceil(badgeMetrics.height()) + 4;
    const QRectF badge(shortcut.left() - 10 - badgeWidth, mid - badgeHeight / 2, badgeWidth, badgeHeight);
    QPainterPath pill;
    pill.addRoundedRect(badge, 4, 4);
    p.fillPath(pill, style::primary(0.08));
    p.setFont(badgeFont);
    p.setPen(style::secondaryText());
    p.drawText(badge, Qt::AlignCenter, category);

    const QFont titleFont = style::systemFont(13);
    p.setFont(titleFont);
    p.setPen(style::primaryText());
    const qreal titleLeft = 16 + 16 + 10;
    const qreal titleWidth = std::max<qreal>(0, badge.left() - 10 - titleLeft);
    const QString title = QFontMetricsF(titleFont).elidedText(m_command.title, Qt::ElideRight, titleWidth);
    p.drawText(QRectF(titleLeft, 0, titleWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, title);
}

void CommandPaletteRowView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    // Hovering also selects the row through onHover, so the paler hover fill appears once the
    // arrow keys have moved the selection elsewhere.
    m_hovered = true;
    if (onHover)
        onHover();
    update();
}

void CommandPaletteRowView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    update();
}

void CommandPaletteRowView::mouseReleaseEvent(QMouseEvent *event)
{
    // Acts on release inside the row, so pressing, dragging off and letting go chooses nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick) {
        // The callback may rebuild the rows, this one included.
        const std::function<void()> click = onClick;
        click();
        // Leaves without touching a member, as this row may have been deleted by the call.
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace vesk
