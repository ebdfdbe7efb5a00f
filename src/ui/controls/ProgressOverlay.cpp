/*
 * Dims its parent and centres a card on it that shows a spinner or a progress bar, a message and,
 * when a cancel callback is set, a Cancel button. Each setter updates its children and then calls
 * placeCard, since what is shown decides the card's size. The callback doubles as the switch for
 * cancelling: it governs the button, the Escape shortcut and whether the overlay takes the
 * keyboard focus. An event filter keeps the overlay as large as its parent, and the destructor
 * hands the focus back.
 */
#include "ui/controls/ProgressOverlay.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/TextUtilities.h"
#include "ui/VeskStyle.h"

namespace vesk {

namespace {

// Paints only the rounded shape, so the dimming shows through at the corners.
class Card final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 12, 12);
        QColor material = style::windowBackground();
        material.setAlphaF(0.96f);
        p.fillPath(shape, material);
    }
};

} // namespace

ProgressOverlay::ProgressOverlay(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("vesk_progress_overlay"));
    setFocusPolicy(Qt::StrongFocus);
    m_card = new Card(this);
    auto *shadow = new QGraphicsDropShadowEffect(m_card);
    shadow->setColor(QColor(0, 0, 0, 84));
    shadow->setBlurRadius(20);
    shadow->setOffset(0, 0);
    m_card->setGraphicsEffect(shadow);

    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(30, 30, 30, 30);
    column->setSpacing(16);
    column->setAlignment(Qt::AlignCenter);

    m_spinner = new SpinnerView(m_card);
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);

    m_bar = new QProgressBar(m_card);
    // Counted in thousandths, so that the bar moves more finely than whole percents.
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setFixedWidth(200);
    column->addWidget(m_bar, 0, Qt::AlignHCenter);

    m_percent = new QLabel(m_card);
    QFont caption = font();
    caption.setPixelSize(11);
    m_percent->setFont(caption);
    QPalette secondary = m_percent->palette();
    secondary.setColor(QPalette::WindowText, style::secondaryText());
    m_percent->setPalette(secondary);
    column->addWidget(m_percent, 0, Qt::AlignHCenter);

    m_message = new QLabel(m_card);
    QFont headline = font();
    headline.setPixelSize(13);
    headline.setWeight(QFont::DemiBold);
    m_message->setFont(headline);
    m_message->setAlignment(Qt::AlignCenter);
    // A set width: the card neither jumps as the counts grow nor wraps a
    // line into a height the layout did not give it; a longer message
    // wraps within that width and the card grows to hold every line.
    m_message->setWordWrap(true);
    m_message->setFixedWidth(kMessageWidth);
    column->addWidget(m_message, 0, Qt::AlignHCenter);

    m_cancel = new QPushButton(QStringLiteral("Cancel"), m_card);
    column->addWidget(m_cancel, 0, Qt::AlignHCenter);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_onCancel)
            m_onCancel();
    });
    // Works wherever the focus is in the window, while keyPressEvent handles an Escape that
    // arrives as an ordinary key event.
    m_escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_escape->setContext(Qt::WindowShortcut);
    connect(m_escape, &QShortcut::activated, this, [this] {
        if (m_onCancel)
            m_onCancel();
    });

    // Both setters touch the children and call placeCard, so they must come after the whole card
    // is built. They establish the starting state: spinner shown, no way to cancel.
    setProgress(std::nullopt);
    setOnCancel({});
    if (parent) {
        // The filter reports only later resizes, so the current size is copied here by hand.
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    raise();
}

void ProgressOverlay::setMessage(const QString &message)
{
    m_message->setText(message);
    placeCard();
}
QString ProgressOverlay::message() const { return m_message->text(); }

// No value means the extent of the work is unknown and shows the spinner; a value shows the bar
// and the percentage instead.
void ProgressOverlay::setProgress(std::optional<double> progress)
{
    m_progress = progress;
    m_spinner->setVisible(!progress);
    m_bar->setVisible(progress.has_value());
    m_percent->setVisible(progress.has_value());
    if (progress) {
        // Begun work shows in the bar from its first moment: a sliver
        // until the fraction itself is wide enough to see.
        const int value = int(std::clamp(*progress, 0.0, 1.0) * 1000);
        // The conversion truncates, so 0.9996 gives 999 and only 1.0 or more fills the bar. Low
        // values are raised to the minimum, but the text below uses the original fraction and is
        // not affected.
        m_bar->setValue(value < 1000 ? std::max(value, kLeastShownPerMille) : value);
        m_percent->setText(progressPercentText(*progress));
    }
    placeCard();
}

// An empty callback removes every way to cancel. The focus is not returned at that point, only on
// destruction.
void ProgressOverlay::setOnCancel(std::function<void()> onCancel)
{
    m_onCancel = std::move(onCancel);
    m_cancel->setVisible(bool(m_onCancel));
    m_escape->setEnabled(bool(m_onCancel));
    placeCard();
    takeKeys();
}

// Asks for the child's own hidden flag, because isVisible() would be false for every child until
// the overlay itself is on screen.
bool ProgressOverlay::isSpinnerShown() const { return !m_spinner->isHidden(); }
bool ProgressOverlay::isBarShown() const { return !m_bar->isHidden(); }
int ProgressOverlay::barValue() const { return m_bar->value(); }
QProgressBar *ProgressOverlay::bar() const { return m_bar; }
QLabel *ProgressOverlay::messageLabel() const { return m_message; }
// The label keeps its last text while hidden, so that stale value is masked here.
QString ProgressOverlay::percentText() const { return m_percent->isHidden() ? QString() : m_percent->text(); }
bool ProgressOverlay::isCancelShown() const { return !m_cancel->isHidden(); }

bool ProgressOverlay::eventFilter(QObject *watched, QEvent *event)
{
    // Only observes: the event goes on to the base class, and the parent still handles its resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void ProgressOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 77));
}

void ProgressOverlay::resizeEvent(QResizeEvent *) { placeCard(); }

void ProgressOverlay::showEvent(QShowEvent *)
{
    // takeKeys does nothing while the overlay is hidden, so a callback set before showing gets its
    // focus here.
    takeKeys();
}

void ProgressOverlay::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_onCancel) {
        m_onCancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ProgressOverlay::takeKeys()
{
    // The keys come here while the card can be cancelled, so Escape
    // reaches it whatever had the focus under the dimming.
    if (!m_onCancel || !isVisible())
        return;
    QWidget *focused = QApplication::focusWidget();
    // If the focus is already inside, for example on Cancel, taking it again would overwrite
    // m_previousFocus with one of the overlay's own widgets.
    if (focused && (focused == this || isAncestorOf(focused)))
        return;
    m_previousFocus = focused;
    setFocus(Qt::OtherFocusReason);
}

ProgressOverlay::~ProgressOverlay()
{
    QWidget *focused = QApplication::focusWidget();
    // Focus is returned only if it is still in here; if it has moved elsewhere, it stays there.
    // The children still exist at this point, so the ancestor test works.
    if (m_previousFocus && focused && (focused == this || isAncestorOf(focused)))
        m_previousFocus->setFocus(Qt::OtherFocusReason);
}

void ProgressOverlay::placeCard()
{
    // Sized for its width's heights: a wrapped message gets all its lines.
    QSize size = m_card->sizeHint();
    if (QLayout *layout = m_card->layout(); layout && layout->hasHeightForWidth())
        size.setHeight(std::max(size.height(), layout->totalHeightForWidth(size.width())));
    m_card->resize(size);
    // No layout manages the card, so it is centred by hand: a 260 x 180 card in an 800 x 600
    // overlay goes to (270, 210).
    m_card->move((width() - m_card->width()) / 2, (height() - m_card->height()) / 2);
}

SpinnerView::SpinnerView(QWidget *parent) : QWidget(parent) { setFixedSize(32, 32); }

void SpinnerView::showEvent(QShowEvent *) { m_timer = startTimer(80); }
void SpinnerView::hideEvent(QHideEvent *)
{
    if (m_timer)
        killTimer(m_timer);
    m_timer = 0;
}
void SpinnerView::timerEvent(QTimerEvent *)
{
    // Twelve steps of 80 ms make one turn in 960 ms.
    m_step = (m_step + 1) % 12;
    update();
}

void SpinnerView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2.0, height() / 2.0);
    for (int i = 0; i < 12; ++i) {
        // Adding 12 keeps the remainder from going negative: tick 0 at step 5 gives 7, not -5. At
        // step 0 tick 11 is the strongest, at step 1 tick 0, so the highlight runs clockwise.
        QColor c = style::primary(0.15 + 0.85 * (((i - m_step + 12) % 12) / 11.0));
        p.setPen(QPen(c, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, -8), QPointF(0, -14));
        // The rotation is meant to add up from tick to tick; twelve turns of 30 degrees close the
        // circle.
        p.rotate(30);
    }
}

} // namespace vesk
