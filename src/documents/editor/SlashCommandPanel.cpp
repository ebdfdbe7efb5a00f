/*
 * Draws a floating list of slash commands and reports the one that was clicked. Each filter() call
 * replaces the matches, builds one row widget per match, selects the first and resizes the panel,
 * so the rows and the matches share the same indices. The selection is an index in the panel,
 * which pushes it out to the rows as a highlight flag. Row clicks travel through a guarded
 * callback to the selection handler, which close() removes before the fade-out begins.
 */
#include "documents/editor/SlashCommandPanel.h"

#include "ui/SymbolMap.h"
#include "ui/controls/PopupControls.h"
#include "ui/controls/Symbols.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vesk {

namespace {

QColor accentFill(const QWidget *widget)
{
    QColor accent = widget->palette().color(QPalette::Highlight);
    accent.setAlphaF(0.15f);
    return accent;
}

} // namespace

SlashRowView::SlashRowView(const SlashCommand &command, std::function<void()> onClick, QWidget *parent)
    : QWidget(parent), m_command(command), m_onClick(std::move(onClick))
{
    // The fixed height is what fitHeight() counts on when it sizes the panel by number of rows.
    // Without a focus policy, a click on the row leaves the keyboard with the editor.
    setFixedHeight(SlashCommandPanel::rowHeight);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(command.label);
    setObjectName(command.label);
}

void SlashRowView::setHighlighted(bool highlighted)
{
    // The panel calls this for every row on each selection change; the early return means only
    // rows whose state differs are repainted.
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    update();
}

void SlashRowView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_highlighted) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(4, 0, -4, 0), 4, 4);
        painter.fillPath(path, accentFill(this));
    }
    const QColor text = palette().color(QPalette::WindowText);
    // In a row 30 high the 18-point icon box starts at (30 - 18) / 2 = 6. The label starts at 36,
    // 8 after the icon box ends at 28, and in a row 220 wide it runs to 216.
    symbols::paint(painter, QRectF(10, (height() - 18) / 2.0, 18, 18), m_command.icon, text, 12);
    QFont font = painter.font();
    font.setPointSizeF(13);
    painter.setFont(font);
    painter.setPen(text);
    painter.drawText(QRectF(36, 0, width() - 40, height()), Qt::AlignVCenter | Qt::AlignLeft, m_command.label);
}

// Hovering changes this row's flag only, not the panel's selected index. The panel's next
// updateSelectionHighlight() sets every row from that index again.
void SlashRowView::enterEvent(QEnterEvent *) { setHighlighted(true); }
void SlashRowView::leaveEvent(QEvent *) { setHighlighted(false); }

void SlashRowView::mouseReleaseEvent(QMouseEvent *event)
{
    // The row receives the release even when the pointer has left it since the press, so letting
    // go outside cancels the click.
    if (rect().contains(event->position().toPoint()) && m_onClick)
        m_onClick();
}

// Starts with the unfiltered command list and its first row selected. As a child of the window the
// panel is placed in window coordinates, and raise() puts it above its sibling widgets.
SlashCommandPanel::SlashCommandPanel(QWidget *window, QPoint topLeft, std::function<void(const SlashCommand &)> onSelect)
    : QWidget(window), m_filtered(slashCommands()), m_onSelect(std::move(onSelect))
{
    setObjectName(QStringLiteral("slashCommandPanel"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QWidget;
    m_stack->setFocusPolicy(Qt::NoFocus);
    m_layout = new QVBoxLayout(m_stack);
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, 4, 0, 4);
    m_scroll = new QScrollArea;
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidget(m_stack);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    m_stack->setAutoFillBackground(false);
    // Opaque: the list sits over text, which must not show through.
    outer->addWidget(m_scroll);
    rebuildRows();
    updateSelectionHighlight();
    move(topLeft);
    fitHeight();
    show();
    raise();
    popupFadeInAnimation(this);
}

void SlashCommandPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The inset of half a point centres the one-wide border line on the edge pixels, so it is not
    // cut off at the widget's bounds.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(path, palette().color(QPalette::Window));
    QColor border = palette().color(QPalette::WindowText);
    border.setAlphaF(0.15f);
    painter.setPen(border);
    painter.drawPath(path);
}

void SlashCommandPanel::fitHeight()
{
    // The extra 8 are the list's top and bottom margins of 4. Three matches give 3 * 30 + 8 = 98,
    // eight or more give 248, and no match leaves a strip 8 high.
    const int rows = std::min<int>(int(m_filtered.size()), 8);
    // Keep the top edge where it was.
    setGeometry(x(), y(), panelWidth, rows * rowHeight + 8);
}

void SlashCommandPanel::filter(const QString &query)
{
    m_filtered = filterSlashCommands(query);
    // Reset before the rows are rebuilt, since the old index may lie beyond the end of a shorter
    // list.
    m_selectedIndex = 0;
    rebuildRows();
    updateSelectionHighlight();
    fitHeight();
}

void SlashCommandPanel::rebuildRows()
{
    // Deleted at once rather than later: a destroyed widget leaves its layout, so the new rows are
    // not added below old ones.
    for (SlashRowView *row : std::as_const(m_rows))
        delete row;
    m_rows.clear();
    QPointer<SlashCommandPanel> self(this);
    for (const SlashCommand &command : std::as_const(m_filtered)) {
        // The command is captured by value, so a row's callback does not depend on m_filtered,
        // which the next filter() replaces. The guarded pointer turns the call into nothing once
        // the panel is gone.
        auto *row = new SlashRowView(command, [self, command] {
            if (self && self->m_onSelect)
                self->m_onSelect(command);
        });
        m_layout->addWidget(row);
        m_rows.append(row);
    }
}

// The index is not clamped: one outside the list highlights no row and scrolls nowhere.
void SlashCommandPanel::setSelectedIndex(int index)
{
    m_selectedIndex = index;
    updateSelectionHighlight();
}

void SlashCommandPanel::moveSelection(int delta)
{
    const int count = int(m_filtered.size());
    if (count == 0)
        return;
    // The remainder of a negative number is negative in C++, hence the added count. With 5 rows,
    // going up from 0 gives -1 % 5 = -1, then (-1 + 5) % 5 = 4, the last row; going down from 4
    // gives 0.
    m_selectedIndex = ((m_selectedIndex + delta) % count + count) % count;
    updateSelectionHighlight();
}

void SlashCommandPanel::updateSelectionHighlight()
{
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setHighlighted(i == m_selectedIndex);
    if (m_selectedIndex >= 0 && m_selectedIndex < m_rows.size())
        m_scroll->ensureWidgetVisible(m_rows[m_selectedIndex], 0, 0);
}

void SlashCommandPanel::close()
{
    // Rows can still be clicked while the panel fades; without a handler those clicks do nothing.
    m_onSelect = nullptr;
    // The window may destroy its child panel before the fade ends, so the final step checks that
    // the panel still exists.
    QPointer<SlashCommandPanel> self(this);
    popupFadeOutAnimation(this, [self] {
        if (self) {
            self->hide();
            self->deleteLater();
        }
    });
}

} // namespace vesk
