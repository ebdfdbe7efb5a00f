/*
 * Draws a small colour swatch with a caption and, on a click, opens a card of preset colours and a
 * custom colour row inside the same window. The button holds the chosen colour; the popover keeps
 * none of its own and reads it from the button when painting. Preset presses and the colour dialog
 * both go through the button's setColor, which repaints both widgets and then emits the change.
 * While the popover is open, the button filters the application's events to notice presses outside
 * it.
 */
#include "ui/controls/ColorPickerButton.h"

#include <QApplication>
#include <QColorDialog>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "ui/VeskStyle.h"

namespace vesk {

namespace {
// Logical pixels. A row of four swatches takes 4 * 28 + 3 * 6 = 130, centred in a card of 220 + 2
// * 16 = 252. The constructor, the hit rectangles and the painting all use these values.
constexpr int kSwatch = 28;
constexpr int kGap = 6;
constexpr int kPadding = 16;
constexpr int kPopoverWidth = 220;
constexpr int kHeadline = 20;
constexpr int kCustomHeight = 26;

// Used for both measuring and drawing the caption, so the width in sizeHint fits the painted text.
QFont captionFont()
{
    QFont f = QApplication::font();
    f.setPixelSize(11);
    return f;
}
} // namespace

// Without a focus policy, a click on the button leaves the keyboard focus where it was. The click
// toggles the popover, so a second click closes it.
ColorPickerButton::ColorPickerButton(const QString &title, const QColor &color, QWidget *parent)
    : QAbstractButton(parent), m_title(title), m_color(color)
{
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(title);
    connect(this, &QAbstractButton::clicked, this, [this] { setPopoverShown(!isPopoverShown()); });
}

// An equal colour returns early, which prevents repeated signals. The new colour is stored before
// the signal goes out, so slots run with the button already up to date.
void ColorPickerButton::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
    if (m_popover)
        m_popover->update();
    emit colorChanged(color);
}

// 20 for the swatch, 6 for the gap, then the caption rounded up: a caption 41.3 wide gives 68.
// paintEvent starts the text at 26, so the two must change together.
QSize ColorPickerButton::sizeHint() const
{
    const QFontMetricsF metrics(captionFont());
    return QSize(20 + 6 + int(std::ceil(metrics.horizontalAdvance(m_title))), 22);
}

void ColorPickerButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel offset puts the one-pixel outline on pixel centres, so it is sharp; 19 plus
    // the pen covers 20 pixels.
    const QRectF swatch(0.5, (height() - 20) / 2.0 + 0.5, 19, 19);
    QPainterPath shape;
    shape.addRoundedRect(swatch, 3, 3);
    p.fillPath(shape, m_color);
    p.setPen(QPen(style::primary(0.3), 1));
    p.drawPath(shape);
    p.setFont(captionFont());
    p.setPen(style::primary());
    p.drawText(QRectF(26, 0, width() - 26, height()), Qt::AlignVCenter | Qt::AlignLeft, m_title);
}

// Does nothing if the state already matches, so the event filter is installed and removed in
// pairs. On closing, deleteLater keeps the object alive until the event loop runs again, while the
// cleared pointer stops setColor and eventFilter from using it.
void ColorPickerButton::setPopoverShown(bool shown)
{
    if (shown == isPopoverShown())
        return;
    if (!shown) {
        qApp->removeEventFilter(this);
        m_popover->deleteLater();
        m_popover = nullptr;
        return;
    }
    QWidget *host = window();
    auto *popover = new ColorPickerPopover(this, host);
    // Below the button, kept inside the window.
    QPoint at = mapTo(host, QPoint(width() / 2 - popover->width() / 2, height() + 6));
    // The inner max keeps the upper bound at 4 or more, as clamp needs: a 240 wide window would
    // otherwise give 240 - 252 - 4 = -16. If the card would pass the bottom edge, it goes above
    // the button, but not higher than 4.
    at.setX(std::clamp(at.x(), 4, std::max(4, host->width() - popover->width() - 4)));
    if (at.y() + popover->height() > host->height())
        at.setY(std::max(4, mapTo(host, QPoint(0, 0)).y() - popover->height() - 6));
    popover->move(at);
    popover->show();
    popover->raise();
    m_popover = popover;
    qApp->installEventFilter(this);
}

// Works in global positions because the press may be aimed at any object of the application. A
// press on the button is left alone, since closing here would make the click that follows open the
// popover again. The press itself is not consumed.
bool ColorPickerButton::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && m_popover) {
        auto *me = static_cast<QMouseEvent *>(event);
        const QPoint global = me->globalPosition().toPoint();
        const bool inPopover = m_popover->rect().contains(m_popover->mapFromGlobal(global));
        const bool onButton = rect().contains(mapFromGlobal(global));
        auto *w = qobject_cast<QWidget *>(watched);
        const bool inDialog = w && qobject_cast<QColorDialog *>(w->window());
        if (!inPopover && !onButton && !inDialog)
            setPopoverShown(false);
    }
    return QAbstractButton::eventFilter(watched, event);
}

ColorPickerPopover::ColorPickerPopover(ColorPickerButton *owner, QWidget *parent)
    : QWidget(parent), m_owner(owner), m_presets(style::presetColors())
{
    setObjectName(QStringLiteral("vesk_color_popover"));
    // Rounds up to whole rows of four: 16 presets give 4 rows and a height of 239.
    const int rows = int((m_presets.size() + 3) / 4);
    const int height = kPadding + kHeadline + 10 + rows * kSwatch + (rows - 1) * kGap + 10 + 1 + 10 + kCustomHeight + kPadding;
    setFixedSize(kPopoverWidth + 2 * kPadding, height);
}

// Returns the first preset equal to the button's colour, or -1 if none is. Alpha counts too, so a
// preset colour with another opacity marks no swatch.
int ColorPickerPopover::markedSwatch() const
{
    if (!m_owner)
        return -1;
    for (int i = 0; i < m_presets.size(); ++i)
        if (m_presets[i] == m_owner->color())
            return i;
    return -1;
}

void ColorPickerPopover::choosePreset(int index)
{
    if (m_owner && index >= 0 && index < m_presets.size())
        m_owner->setColor(m_presets[index]);
    update();
}

// Painting and hit testing share this. With the card 252 wide, index 5 is column 1, row 1: x = 61
// + 34 = 95 and y = 46 + 34 = 80.
QRect ColorPickerPopover::swatchRect(int index) const
{
    const int gridWidth = 4 * kSwatch + 3 * kGap;
    const int left = (width() - gridWidth) / 2;
    const int top = kPadding + kHeadline + 10;
    return QRect(left + (index % 4) * (kSwatch + kGap), top + (index / 4) * (kSwatch + kGap), kSwatch, kSwatch);
}

// Measured from the bottom edge, so the height computed in the constructor must leave room for it
// below the grid.
QRect ColorPickerPopover::customColorRect() const
{
    return QRect(kPadding, height() - kPadding - kCustomHeight, width() - 2 * kPadding, kCustomHeight);
}

void ColorPickerPopover::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(card, style::windowBackground());
    p.setPen(QPen(style::primary(0.15), 1));
    p.drawPath(card);

    QFont headline = QApplication::font();
    headline.setPixelSize(13);
    headline.setWeight(QFont::DemiBold);
    p.setFont(headline);
    p.setPen(style::primary());
    p.drawText(QRect(kPadding, kPadding, width() - 2 * kPadding, kHeadline), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Color"));

    const int marked = markedSwatch();
    for (int i = 0; i < m_presets.size(); ++i) {
        const QRectF r = QRectF(swatchRect(i));
        QPainterPath swatch;
        swatch.addRoundedRect(r, 4, 4);
        p.fillPath(swatch, m_presets[i]);
        // Inner border: accent 2 points on the chosen swatch, else faint 1 point.
        const qreal w = i == marked ? 2 : 1;
        // Insetting by half the pen width keeps the stroke inside the swatch: a pen of 2 moves the
        // path in by 1 and reduces the radius to 3.
        QPainterPath inner;
        inner.addRoundedRect(r.adjusted(w / 2, w / 2, -w / 2, -w / 2), 4 - w / 2, 4 - w / 2);
        p.setPen(QPen(i == marked ? style::accent() : style::primary(0.2), w));
        p.setBrush(Qt::NoBrush);
        p.drawPath(inner);
    }
    const int dividerY = customColorRect().top() - 10;
    p.setPen(QPen(style::primary(0.12), 1));
    p.drawLine(kPadding, dividerY, width() - kPadding, dividerY);

    const QRect custom = customColorRect();
    p.setPen(style::primary());
    p.setFont(QApplication::font());
    p.drawText(custom.adjusted(0, 0, -40, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Custom Color"));
    const QRectF well(custom.right() - 36, custom.top() + 3, 36, custom.height() - 6);
    QPainterPath wellPath;
    wellPath.addRoundedRect(well, 4, 4);
    p.fillPath(wellPath, m_owner ? m_owner->color() : QColor());
    p.setPen(QPen(style::primary(0.3), 1));
    p.drawPath(wellPath);
}

// Presses in the gaps do nothing. The base handler is not called, so the event stays accepted and
// does not pass on to the widget behind the card.
void ColorPickerPopover::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    for (int i = 0; i < m_presets.size(); ++i) {
        if (swatchRect(i).contains(pos)) {
            choosePreset(i);
            return;
        }
    }
    if (customColorRect().contains(pos))
        openCustomColor();
}

void ColorPickerPopover::openCustomColor()
{
    if (!m_owner)
        return;
    auto *dialog = new QColorDialog(m_owner->color(), window());
    dialog->setOption(QColorDialog::ShowAlphaChannel);
    dialog->setOption(QColorDialog::DontUseNativeDialog);
    dialog->setWindowTitle(QStringLiteral("Custom Color"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog belongs to the window and may outlive the button, so the lambda holds a guarded
    // pointer and checks it for every change. Colours are applied live while the user picks.
    QPointer<ColorPickerButton> owner = m_owner;
    connect(dialog, &QColorDialog::currentColorChanged, this, [owner](const QColor &c) {
        if (owner && c.isValid())
            owner->setColor(c);
    });
    dialog->open();
}

} // namespace vesk
