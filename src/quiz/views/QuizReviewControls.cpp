/*
 * Paints the review screen's progress bar and buttons directly with QPainter, in place of the
 * style's own drawing. Each button gets its click and pressed state from QAbstractButton and its
 * hover flag from the shared base, and its paintEvent() picks the fill strength from the two. The
 * bar's fraction and a rating button's appearance are Qt properties whose setters clamp and
 * repaint, so an animation can drive them by name. Text and key badges are measured at paint time,
 * then centred.
 */
#include "quiz/views/QuizReviewControls.h"

#include "ui/HexColor.h"
#include "ui/VeskStyle.h"
#include "quiz/views/QuizSpring.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vesk {

namespace {

// Scales the alpha the colour already has: 0.4 on a colour at 0.5 gives 0.2. The factor is held to
// 0..1, so this never makes a colour stronger.
QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(std::clamp(alpha, 0.0, 1.0) * c.alphaF());
    return c;
}

QFont sizedFont(qreal size, QFont::Weight weight)
{
    QFont font = style::systemFont(size, weight);
    font.setPointSizeF(size);
    return font;
}

// A key hint: the key's text on a small rounded fill.
QSizeF keyBadgeSize(const QString &text, const QFont &font, qreal padH, qreal padV)
{
    const QFontMetricsF fm(font);
    return {fm.horizontalAdvance(text) + 2 * padH, fm.height() + 2 * padV};
}

// Leaves the painter's pen, brush and font changed and relies on the caller for antialiasing,
// which drawPanel() has turned on before.
void drawKeyBadge(QPainter &p, const QRectF &r, const QString &text, const QFont &font, const QColor &fill,
                  const QColor &textColor)
{
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, 4, 4);
    p.setFont(font);
    p.setPen(textColor);
    p.drawText(r, Qt::AlignCenter, text);
}

void drawPanel(QPainter &p, const QRectF &r, qreal radius, const QColor &fill, const QColor &border)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    // A pen of width 1 is centred on its path, so the path is moved in by half of it; on the plain
    // rectangle the outer half of the border would be clipped.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

} // namespace

QColor quizOrange() { return QColor(255, 149, 0); }
QColor quizBlue() { return QColor(0, 122, 255); }

// Both tables live as long as the process, so the returned reference may be kept. A count of 3
// gives the two-button row. The same key stands for different ratings: "2" is good in the short
// row and hard in the long one.
const QList<RatingButtonSpec> &ratingButtons(qint64 buttonCount)
{
    static const QList<RatingButtonSpec> two{
        {QStringLiteral("Forget"), QStringLiteral("ff375b"), QStringLiteral("1"), ReviewRating::again},
        {QStringLiteral("Remember"), QStringLiteral("199d00"), QStringLiteral("2"), ReviewRating::good},
    };
    static const QList<RatingButtonSpec> four{
        {QStringLiteral("Again"), QStringLiteral("ff375b"), QStringLiteral("1"), ReviewRating::again},
        {QStringLiteral("Hard"), QStringLiteral("fb5825"), QStringLiteral("2"), ReviewRating::hard},
        {QStringLiteral("Good"), QStringLiteral("199d00"), QStringLiteral("3"), ReviewRating::good},
        {QStringLiteral("Easy"), QStringLiteral("009dff"), QStringLiteral("4"), ReviewRating::easy},
    };
    return buttonCount == 4 ? four : two;
}

int ratingRowSpacing(qint64 buttonCount) { return buttonCount == 4 ? 8 : 10; }

// --- progress bar

QuizProgressBar::QuizProgressBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("reviewProgress"));
    setFixedHeight(3);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Also the write side of the `fraction` property, called for each step of the spring, whose
// overshoot past 1 is cut off here. The target stays as it was.
void QuizProgressBar::setFraction(qreal fraction)
{
    m_fraction = std::clamp(fraction, 0.0, 1.0);
    update();
}

void QuizProgressBar::animateTo(qreal fraction)
{
    // The target is stored at once, so targetFraction() gives the end value while `fraction` is
    // still on its way. The name passed on must match the Q_PROPERTY, as it is looked up at run
    // time.
    m_target = std::clamp(fraction, 0.0, 1.0);
    animateSpring(this, "fraction", m_target, quiz_springs::progressFill);
}

qreal QuizProgressBar::fillWidth() const { return width() * m_fraction; }

void QuizProgressBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const qreal radius = height() / 2.0;
    p.setBrush(style::primary(0.06));
    p.drawRoundedRect(QRectF(rect()), radius, radius);
    if (fillWidth() > 0) {
        p.setBrush(style::accent(0.5));
        p.drawRoundedRect(QRectF(0, 0, fillWidth(), height()), radius, radius);
    }
}

// --- painted buttons

QuizPaintedButton::QuizPaintedButton(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void QuizPaintedButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void QuizPaintedButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

QuizShowAnswerButton::QuizShowAnswerButton(QWidget *parent) : QuizPaintedButton(parent)
{
    setObjectName(QStringLiteral("showAnswerButton"));
    setText(QStringLiteral("Show Answer"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize QuizShowAnswerButton::sizeHint() const { return {240, 48}; }

void QuizShowAnswerButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    drawPanel(p, rect(), 12, style::accent(isDown() ? 0.16 : m_hovered ? 0.13 : 0.1), style::accent(0.2));
    const QFont title = sizedFont(14, QFont::DemiBold);
    const QFont badge = sizedFont(11, QFont::Medium);
    const QString key = QStringLiteral("Space");
    const QSizeF badgeSize = keyBadgeSize(key, badge, 6, 2);
    const qreal titleWidth = QFontMetricsF(title).horizontalAdvance(text());
    // Title, a gap of 6 and the badge are centred as one group: at a width of 240 with a title of
    // 80 and a badge of 44 the total is 130, so the title starts at 55 and the badge at 141,
    // ending 55 short of the right edge.
    const qreal total = titleWidth + 6 + badgeSize.width();
    qreal x = (width() - total) / 2;
    p.setFont(title);
    p.setPen(style::primaryText());
    p.drawText(QRectF(x, 0, titleWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    x += titleWidth + 6;
    drawKeyBadge(p, QRectF(QPointF(x, (height() - badgeSize.height()) / 2), badgeSize), key, badge,
                 style::primary(0.06), style::secondaryText());
}

QuizRatingButton::QuizRatingButton(RatingButtonSpec spec, QWidget *parent)
    : QuizPaintedButton(parent), m_spec(std::move(spec))
{
    setObjectName(QStringLiteral("ratingButton"));
    // Reads the member, because `spec` has been moved from by now.
    setText(m_spec.title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize QuizRatingButton::sizeHint() const { return {100, 52}; }

void QuizRatingButton::setAppearance(qreal value)
{
    m_appearance = std::clamp(value, 0.0, 1.0);
    update();
}

void QuizRatingButton::setInterval(const QString &interval)
{
    if (m_interval == interval)
        return;
    m_interval = interval;
    setToolTip(interval.isEmpty() ? QString() : tr("Next review in %1").arg(interval));
    update();
}

void QuizRatingButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setOpacity(m_appearance);
    // At 0.5 the button is drawn 7 lower at half opacity. Only the painting moves: the geometry,
    // and with it the clickable area, stays put.
    p.translate(0, (1 - m_appearance) * 14);
    const QColor color = colorFromHex(m_spec.colorHex);
    drawPanel(p, rect(), 12, withAlpha(color, isDown() ? 0.16 : m_hovered ? 0.12 : 0.08), withAlpha(color, 0.15));
    const QFont title = sizedFont(13, QFont::DemiBold);
    const QFont badge = sizedFont(11, QFont::Medium);
    const QFontMetricsF tm(title);
    const QSizeF badgeSize = keyBadgeSize(m_spec.key, badge, 6, 1);
    const qreal total = tm.height() + 4 + badgeSize.height();
    const qreal top = (height() - total) / 2;
    p.setFont(title);
    p.setPen(color);
    if (m_interval.isEmpty()) {
        p.drawText(QRectF(0, top, width(), tm.height()), Qt::AlignCenter, m_spec.title);
    } else {
        // "Again  10 m": the wait in a lighter, smaller type after the title.
        const QFont small = sizedFont(11, QFont::Medium);
        const QFontMetricsF sm(small);
        const qreal gap = 6;
        const qreal titleWidth = tm.horizontalAdvance(m_spec.title);
        // At a width of 200, a title of 40 and an interval of 30 leave 124, half of it on each
        // side: the title starts at 62 and the interval at 108.
        const qreal left = (width() - titleWidth - gap - sm.horizontalAdvance(m_interval)) / 2;
        p.drawText(QRectF(left, top, titleWidth + 1, tm.height()), Qt::AlignLeft | Qt::AlignVCenter, m_spec.title);
        p.setFont(small);
        p.setPen(withAlpha(color, 0.7));
        p.drawText(QRectF(left + titleWidth + gap, top, width(), tm.height()), Qt::AlignLeft | Qt::AlignVCenter, m_interval);
        p.setFont(title);
        p.setPen(color);
    }
    drawKeyBadge(p, QRectF(QPointF((width() - badgeSize.width()) / 2, top + tm.height() + 4), badgeSize), m_spec.key,
                 badge, withAlpha(color, 0.06), withAlpha(color, 0.5));
}

QuizTintButton::QuizTintButton(const QString &title, QColor tint, qreal fillOpacity, QWidget *parent)
    : QuizPaintedButton(parent), m_tint(tint), m_fillOpacity(fillOpacity)
{
    setText(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize QuizTintButton::sizeHint() const
{
    // Room for the title plus 8 on each side and 6 above and below; the font must be the one
    // paintEvent() uses, or the title might not fit its button.
    const QFontMetricsF fm(sizedFont(12, QFont::Medium));
    return {int(fm.horizontalAdvance(text())) + 16, int(fm.height()) + 12};
}

void QuizTintButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isEnabled() ? 1.0 : 0.4);
    p.setPen(Qt::NoPen);
    // The states scale the button's own fill: 0.1 becomes 0.14 hovered and 0.18 pressed.
    // withAlpha() holds a product above 1, such as 0.6 * 1.8, at the tint's own alpha.
    p.setBrush(withAlpha(m_tint, m_fillOpacity * (isDown() ? 1.8 : m_hovered && isEnabled() ? 1.4 : 1.0)));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    p.setFont(sizedFont(12, QFont::Medium));
    p.setPen(m_tint);
    p.drawText(rect(), Qt::AlignCenter, text());
}

QuizCapsuleButton::QuizCapsuleButton(const QString &title, QWidget *parent) : QuizPaintedButton(parent)
{
    setText(title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize QuizCapsuleButton::sizeHint() const
{
    const QFontMetricsF fm(sizedFont(14, QFont::DemiBold));
    return {int(fm.horizontalAdvance(text())) + 56, int(fm.height()) + 20};
}

void QuizCapsuleButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(style::accent(isDown() ? 0.2 : m_hovered ? 0.16 : 0.12));
    // A radius of half the height makes the ends semicircles at any height.
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.setFont(sizedFont(14, QFont::DemiBold));
    p.setPen(style::accent());
    p.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace vesk
