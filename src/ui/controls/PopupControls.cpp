/*
 * Builds small painted widgets for floating popups, along with the fades and the toast that go
 * with them. The custom buttons share one pattern: mouse and hover events set flags, the flags
 * choose fill and tint, and a release inside the widget runs the stored callback as the last step.
 * Busy states add a child spinner whose timer runs only while it is shown. All fades go through
 * fadeTo, which obeys one file-wide animation switch, and the toast chains two of them around a
 * replaceable timer.
 */
#include "ui/controls/PopupControls.h"

#include "ui/SymbolMap.h"
#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>
#include <QTimerEvent>

#include <cmath>

namespace vesk {

namespace {

// Read once when a fade starts, so switching it leaves fades already running as they are.
bool g_animations = true;

QColor labelColor() { return QApplication::palette().color(QPalette::WindowText); }

// Returns the widget's opacity effect, creating one if it has none. A widget holds a single
// graphics effect and owns it, so an effect of another kind is deleted and replaced here.
QGraphicsOpacityEffect *opacityEffect(QWidget *widget)
{
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    return effect;
}

// Animates the opacity effect from one value to the other and then calls `done`, which may be
// empty. A null widget returns at once without calling it.
void fadeTo(QWidget *widget, qreal from, qreal to, int ms, std::function<void()> done)
{
    if (!widget)
        return;
    QGraphicsOpacityEffect *effect = opacityEffect(widget);
    // The instant path sets the end value and runs `done` before returning, so callers must be
    // ready for the callback to arrive inside their own call.
    if (!g_animations || ms <= 0) {
        effect->setOpacity(to);
        if (to >= 1.0)
            widget->setGraphicsEffect(nullptr); // no offscreen pass once shown
        if (done)
            done();
        return;
    }
    effect->setOpacity(from);
    // The widget is the parent of the animation and the context of the connection, so destroying
    // the widget ends both and the callback with them.
    auto *animation = new QPropertyAnimation(effect, "opacity", widget);
    animation->setDuration(ms);
    animation->setStartValue(from);
    animation->setEndValue(to);
    QObject::connect(animation, &QPropertyAnimation::finished, widget,
                     [done = std::move(done)] {
                         if (done)
                             done();
                     });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// The hover and press fills of the custom buttons.
QColor fillFor(bool hovered, bool pressed)
{
    // Press is tested first because a pressed button is normally hovered as well, and the stronger
    // fill has to win.
    if (pressed)
        return style::accent(0.18);
    if (hovered)
        return style::accent(0.1);
    return Qt::transparent;
}

// For use inside a paintEvent, before the caller opens its own painter: this one closes on return,
// and a widget can have only one active painter at a time.
void paintRoundedFill(QWidget *widget, const QColor &fill, qreal radius)
{
    if (fill.alpha() == 0)
        return;
    QPainter p(widget);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(widget->rect()), radius, radius);
}

// The widget that took the press also receives the release, even when the pointer has left it, so
// the position must be checked. In a 32-point button, x = 31.4 rounds to 31 and counts as inside,
// while 31.6 rounds to 32 and does not.
bool releasedInside(QWidget *widget, QMouseEvent *event)
{
    return widget->rect().contains(event->position().toPoint());
}

// The rounded translucent panel behind a popup's content.
class PopupBackground final : public QWidget
{
public:
    PopupBackground(QWidget *content, qreal radius) : m_radius(radius)
    {
        setObjectName(QStringLiteral("popupBackground"));
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // Adding the content to the layout makes it a child of the panel, which then deletes it.
        layout->addWidget(content);
    }

protected:
    // A press on the panel between its buttons is the panel's: it must not
    // reach the window underneath (which would read as a press outside).
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPalette pal = palette();
        QColor fill = pal.color(QPalette::Window);
        fill.setAlphaF(0.97f);
        QColor edge = pal.color(QPalette::WindowText);
        edge.setAlphaF(0.14f);
        p.setPen(QPen(edge, 1));
        p.setBrush(fill);
        // A 1-wide pen is centred on its path, so the half-point inset keeps the whole stroke
        // inside the widget. At width 200 the path runs from 0.5 to 199.5 and the edge covers 0 to
        // 200.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    }

private:
    qreal m_radius;
};

class PopupSeparatorLine final : public QWidget
{
public:
    PopupSeparatorLine() { setFixedSize(1, 20); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QColor line = palette().color(QPalette::WindowText);
        line.setAlphaF(0.15f);
        p.fillRect(QRect(0, 0, 1, height()), line);
    }
};

} // namespace

void setPopupAnimationsEnabled(bool enabled) { g_animations = enabled; }
bool popupAnimationsEnabled() { return g_animations; }

void popupFadeInAnimation(QWidget *widget) { fadeTo(widget, 0.0, 1.0, kPopupFadeInMs, {}); }
void subPanelFadeInAnimation(QWidget *widget) { fadeTo(widget, 0.0, 1.0, kSubPanelFadeInMs, {}); }

// Starts from full opacity whatever the current value is. The widget is neither hidden nor deleted
// here; that is up to `done`.
void popupFadeOutAnimation(QWidget *widget, std::function<void()> done)
{
    fadeTo(widget, 1.0, 0.0, kPopupFadeOutMs, std::move(done));
}

// The panel is returned without a parent, so the caller has to give it one or delete it.
QWidget *makePopupBackground(QWidget *content, qreal cornerRadius)
{
    return new PopupBackground(content, cornerRadius);
}

QWidget *makePopupSeparator() { return new PopupSeparatorLine; }

// --- ColorDotView --------------------------------------------------------------

ColorDotView::ColorDotView(const QColor &color, int side, std::function<void()> onClick, QWidget *parent)
    : QWidget(parent), m_color(color), m_onClick(std::move(onClick))
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_Hover);
}

void ColorDotView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Hovering enlarges the dot slightly: with a side of 20 its diameter goes from 18 to 19.
    const qreal inset = m_hovered ? 0.5 : 1.0;
    const QRectF oval = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    p.drawEllipse(oval);
    if (m_hovered) {
        QColor ring = labelColor();
        ring.setAlphaF(0.4f);
        p.setPen(QPen(ring, 1.5));
        p.setBrush(Qt::NoBrush);
        // 0.75 is half the ring's pen width, which puts the outer edge of the ring exactly on the
        // edge of the dot.
        p.drawEllipse(oval.adjusted(0.75, 0.75, -0.75, -0.75));
    }
}

void ColorDotView::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    update();
}

void ColorDotView::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

// Taking the press keeps it from the parent and makes the matching release come here.
void ColorDotView::mousePressEvent(QMouseEvent *event) { event->accept(); }

void ColorDotView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && releasedInside(this, event) && m_onClick)
        m_onClick();
}

// --- PopupSpinner --------------------------------------------------------------

PopupSpinner::PopupSpinner(QWidget *parent) : QWidget(parent)
{
    setFixedSize(14, 14);
    // The spinner lies on top of a button, so mouse events have to pass through it to that button.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PopupSpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    const QColor base = style::secondaryLabel();
    for (int i = 0; i < 8; ++i) {
        QColor tick = base;
        // Opacity rises from a quarter to full around the circle. At step 0 tick 0 has 0.25 and
        // tick 7 has 1.0; at step 1 tick 7 drops to 0.25 and tick 6 is the full one.
        tick.setAlphaF(float(base.alphaF() * (0.25 + 0.75 * ((i + m_step) % 8) / 7.0)));
        // Saved and restored per tick because each angle is measured from the top, not from the
        // previous tick.
        p.save();
        p.translate(c);
        p.rotate(i * 45.0);
        p.setPen(QPen(tick, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, -3.0), QPointF(0, -6.0));
        p.restore();
    }
}

void PopupSpinner::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer)
        return;
    // Eight steps of 80 ms make one turn in 640 ms.
    m_step = (m_step + 1) % 8;
    update();
}

void PopupSpinner::showEvent(QShowEvent *)
{
    // Timer ids are never 0, so 0 stands for "not running", and a repeated show event cannot start
    // a second timer.
    if (!m_timer)
        m_timer = startTimer(80);
}

void PopupSpinner::hideEvent(QHideEvent *)
{
    // Stopping while hidden avoids needless wake-ups; m_step is kept, so the next show resumes
    // from the same position.
    if (m_timer)
        killTimer(m_timer);
    m_timer = 0;
}

// --- PopupIconButton -----------------------------------------------------------

PopupIconButton::PopupIconButton(const QString &symbol, const QString &tooltip, std::function<void()> onClick,
                                 QWidget *parent)
    : QWidget(parent), m_symbol(SymbolMap::shared().contains(symbol) ? symbol : QString()),
      m_onClick(std::move(onClick))
{
    setFixedSize(32, 32);
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setObjectName(tooltip);
    setAttribute(Qt::WA_Hover);
}

void PopupIconButton::setSymbol(const QString &symbol)
{
    if (!SymbolMap::shared().contains(symbol) || symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

QColor PopupIconButton::backgroundFill() const { return fillFor(m_hovered, m_pressed); }
QColor PopupIconButton::iconTint() const { return m_hovered ? labelColor() : style::secondaryLabel(); }

// isBusy() is simply whether a spinner exists, so the early return also guarantees that there is
// at most one. Being busy changes only the painting: the mouse handlers do not check it, and
// clicks still reach the callback.
void PopupIconButton::setBusy(bool busy)
{
    if (busy == isBusy())
        return;
    if (busy) {
        m_spinner = new PopupSpinner(this);
        m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
        // A child created after its parent is already visible stays hidden until shown explicitly.
        m_spinner->show();
    } else {
        delete m_spinner;
        // Cleared because isBusy() and paintEvent both test this pointer.
        m_spinner = nullptr;
    }
    update();
}

void PopupIconButton::paintEvent(QPaintEvent *)
{
    paintRoundedFill(this, backgroundFill(), 6);
    if (m_symbol.isEmpty() || m_spinner)
        return;
    QPainter p(this);
    symbols::paint(p, QRectF(7, 7, 18, 18), m_symbol, iconTint(), 14);
}

void PopupIconButton::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    update();
}

void PopupIconButton::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

void PopupIconButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    update();
}

void PopupIconButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Remembered before the flag is cleared, so the state is settled and the repaint requested
    // before the callback runs.
    const bool wasPressed = m_pressed;
    m_pressed = false;
    // Hover follows the pointer, which may have left during the press.
    m_hovered = releasedInside(this, event);
    update();
    if (wasPressed && releasedInside(this, event) && m_onClick)
        m_onClick(); // may dismiss the popup; nothing of this runs after
}

// --- PopupLabeledButton --------------------------------------------------------

PopupLabeledButton::PopupLabeledButton(const QString &symbol, const QString &label, std::function<void()> onClick,
                                       QWidget *parent)
    : QWidget(parent), m_symbol(SymbolMap::shared().contains(symbol) ? symbol : QString()),
      m_onClick(std::move(onClick)), m_label(new QLabel(label, this))
{
    setFixedHeight(32);
    setToolTip(label);
    setAccessibleName(label);
    setObjectName(label);
    setAttribute(Qt::WA_Hover);
    m_label->setFont(style::systemFont(11, QFont::Medium));
    // Without this the label would take the presses meant for the button.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The size must be settled, after the font is set, before the next line centres the label by
    // its height. The label starts at x = 25: 6 of padding, 16 of symbol and a gap of 3.
    m_label->adjustSize();
    m_label->move(6 + 16 + 3, (32 - m_label->height()) / 2);
    // The width is fixed from the label's text and font as they are now: a label 60 wide gives 6 +
    // 16 + 3 + 60 + 6 = 91.
    setFixedWidth(sizeHint().width());
    applyTint();
}

QString PopupLabeledButton::label() const { return m_label->text(); }

QSize PopupLabeledButton::sizeHint() const { return {6 + 16 + 3 + m_label->sizeHint().width() + 6, 32}; }

QColor PopupLabeledButton::backgroundFill() const { return fillFor(m_hovered, m_pressed); }
QColor PopupLabeledButton::foregroundTint() const { return m_hovered ? labelColor() : style::secondaryLabel(); }

// The label paints itself, so its colour has to be pushed into its palette, while the symbol picks
// up the tint in paintEvent. Call this, not just update(), whenever m_hovered changes.
void PopupLabeledButton::applyTint()
{
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText, foregroundTint());
    m_label->setPalette(pal);
    update();
}

void PopupLabeledButton::startLoading()
{
    if (m_loading)
        return;
    m_loading = true;
    // Drops a press in progress. The release handler returns early while loading, so the flag
    // would otherwise stay set and the pressed fill with it.
    m_pressed = false;
    m_spinner = new PopupSpinner(this);
    m_spinner->move(6 + 1, (32 - 14) / 2); // centred where the 16-point icon sits
    m_spinner->show();
    update();
}

void PopupLabeledButton::stopLoading()
{
    if (!m_loading)
        return;
    m_loading = false;
    // Deleted at once and cleared, so spinner() returns null whenever the button is not loading.
    delete m_spinner;
    m_spinner = nullptr;
    update();
}

void PopupLabeledButton::paintEvent(QPaintEvent *)
{
    paintRoundedFill(this, backgroundFill(), 6);
    if (m_loading || m_symbol.isEmpty())
        return;
    QPainter p(this);
    symbols::paint(p, QRectF(6, 8, 16, 16), m_symbol, foregroundTint(), 12);
}

void PopupLabeledButton::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    applyTint();
}

void PopupLabeledButton::leaveEvent(QEvent *)
{
    m_hovered = false;
    applyTint();
}

void PopupLabeledButton::mousePressEvent(QMouseEvent *event)
{
    if (m_loading || event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    update();
}

void PopupLabeledButton::mouseReleaseEvent(QMouseEvent *event)
{
    // A release during loading is ignored entirely; hover is still tracked then by the enter and
    // leave events.
    if (m_loading || event->button() != Qt::LeftButton)
        return;
    const bool wasPressed = m_pressed;
    m_pressed = false;
    m_hovered = releasedInside(this, event);
    applyTint();
    if (wasPressed && releasedInside(this, event) && m_onClick)
        m_onClick();
}

// --- PopupActionButton ---------------------------------------------------------

PopupActionButton::PopupActionButton(const QString &symbol, const QString &title, std::function<void()> onClick,
                                     QWidget *parent)
    : QPushButton(title, parent), m_onClick(std::move(onClick))
{
    setFont(style::systemFont(11));
    setFixedHeight(28);
    setAccessibleName(title);
    // An unknown symbol leaves a button with only its title. The icon takes the label colour of
    // this moment and is not rebuilt here later.
    if (SymbolMap::shared().contains(symbol))
        setIcon(symbols::icon(symbol, labelColor(), 11));
    setIconSize(QSize(11, 11));
    // QPushButton itself handles pressing and sliding off, so this class needs no mouse handlers
    // of its own.
    connect(this, &QPushButton::clicked, this, [this] {
        if (m_onClick)
            m_onClick();
    });
}

// --- Toast -------------------------------------------------------------------------

namespace {

class PopupToast final : public QWidget
{
public:
    // As a child of the window, the toast is clipped to it and destroyed with it.
    PopupToast(QWidget *window, const QString &text) : QWidget(window)
    {
        setObjectName(QStringLiteral("popupToast"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(180, 36);
        m_label = new QLabel(text, this);
        m_label->setFont(style::systemFont(12, QFont::Medium));
        m_label->setGeometry(40, 8, 130, 20);
        m_label->setAccessibleName(text);
    }
    [[nodiscard]] QString text() const { return m_label->text(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::Window);
        fill.setAlphaF(0.96f);
        QColor edge = palette().color(QPalette::WindowText);
        edge.setAlphaF(0.14f);
        p.setPen(QPen(edge, 1));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        symbols::paint(p, QRectF(12, 6, 24, 24), namedSymbol(u"checkmark.circle.fill"), style::systemGreen(), 16);
    }

private:
    QLabel *m_label;
};

} // namespace

namespace {
// Holds the replacement timer, created on first use. While it is empty, showPopupToast falls back
// to QTimer.
PopupTimer &toastTimer()
{
    static PopupTimer timer;
    return timer;
}
} // namespace

void setPopupToastTimer(PopupTimer timer) { toastTimer() = std::move(timer); }

QWidget *showPopupToast(QWidget *window, const QString &text)
{
    if (!window)
        return nullptr;
    auto *toast = new PopupToast(window, text);
    // 90 and 18 are half the card's size: in an 800 x 600 window it lands at (310, 282). The
    // position is set once and does not follow later resizing.
    toast->move(window->width() / 2 - 90, window->height() / 2 - 18);
    toast->show();
    toast->raise();
    fadeTo(toast, 0.0, 1.0, kToastFadeInMs, {});
    // The guard covers a toast destroyed along with its window before a replacement timer runs the
    // action.
    auto fadeOut = [guard = QPointer<QWidget>(toast)] {
        if (!guard)
            return;
        fadeTo(guard.data(), 1.0, 0.0, kToastFadeOutMs, [guard] {
            // Deletion is deferred because this runs from the finished signal of an animation that
            // is itself a child of the toast.
            if (guard)
                guard->deleteLater();
        });
    };
    // The wait begins together with the fade-in, so of the 1500 ms the card is fully opaque for
    // about 1300, and it is gone after about 1800.
    if (toastTimer())
        toastTimer()(kToastShownMs, toast, fadeOut);
    else
        QTimer::singleShot(kToastShownMs, toast, fadeOut);
    return toast;
}

} // namespace vesk
