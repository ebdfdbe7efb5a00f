/*
 * Builds and paints a one-row prompt to deny or approve a pending tool call. The constructor takes
 * symbol, tint, title and an optional detail line from the confirmation once, lays them out and
 * gives each round button its callback. The full texts stay in members, while elide() writes
 * shortened copies into the labels at construction and after each resize. Bar and buttons paint
 * their own backgrounds from the tint, button colour and palette.
 */
#include "chat/views/ToolConfirmationBar.h"

#include "ui/SymbolMap.h"
#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"
#include "ui/controls/TooltipTrigger.h"
#include "chat/ToolActivityText.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vesk {

ToolConfirmationCircleButton::ToolConfirmationCircleButton(const QString &systemName, const QColor &color,
                                                           const QString &tooltip, QWidget *parent)
    : QAbstractButton(parent), m_systemName(systemName), m_color(color), m_tooltip(new TooltipTrigger(this, tooltip))
{
    setFixedSize(28, 28);
    setCursor(Qt::PointingHandCursor);
    // A click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    // The button draws only a symbol and has no text, so the tooltip also serves as its name for
    // screen readers.
    setAccessibleName(tooltip);
}

QString ToolConfirmationCircleButton::tooltipText() const
{
    return m_tooltip->text();
}

void ToolConfirmationCircleButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The alpha is changed on a copy, because the glyph below is drawn in the unchanged m_color.
    QColor fill = m_color;
    fill.setAlphaF(0.12);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(rect());
    const QPixmap glyph = symbols::pixmap(m_systemName, m_color, 11, devicePixelRatioF());
    // The size is in device-independent units, like width(). A glyph 22 pixels wide at ratio 2
    // counts as 11 and starts at (28 - 11) / 2 = 8.5; using raw pixels would put it off centre.
    const QSizeF size = glyph.deviceIndependentSize();
    p.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), glyph);
}

// The parameter is moved from first, so the other initialisers read m_confirmation. That works
// because it is declared before them in the class, and members are initialised in declaration
// order.
ToolConfirmationBar::ToolConfirmationBar(PendingConfirmation confirmation, std::function<void()> onApprove,
                                         std::function<void()> onDeny, QWidget *parent)
    : QWidget(parent), m_confirmation(std::move(confirmation)),
      m_iconName(toolconfirmation::iconName(m_confirmation.category)),
      m_tint(toolconfirmation::tint(m_confirmation.category)),
      m_title(toolconfirmation::toolLabel(m_confirmation.toolCall.name))
{
    setObjectName(QStringLiteral("toolConfirmationBar"));
    setAttribute(Qt::WA_TranslucentBackground, false);
    // Without a line, m_detail stays empty and its label is hidden below, so the layout gives it
    // no space.
    if (const auto line = toolconfirmation::detailLine(m_confirmation.toolCall.input)) {
        m_detail = line->text;
        m_detailTooltip = line->tooltip;
        m_monospaced = line->monospaced;
    }

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);

    auto *symbol = new QLabel(this);
    symbol->setFixedSize(18, 18);
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setPixmap(symbols::pixmap(m_iconName, m_tint, 12, devicePixelRatioF()));
    row->addWidget(symbol);

    auto *column = new QVBoxLayout();
    column->setSpacing(1);
    m_titleLabel = new QLabel(this);
    m_titleLabel->setObjectName(QStringLiteral("title"));
    m_titleLabel->setFont(style::systemFont(12, QFont::Medium));
    // Plain text keeps QLabel from reading markup in a tool's name or input as formatting.
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_detailLabel = new QLabel(this);
    m_detailLabel->setObjectName(QStringLiteral("detail"));
    m_detailLabel->setTextFormat(Qt::PlainText);
    QFont detailFont = style::systemFont(10);
    if (m_monospaced) {
        // This replaces the whole font, size included, so the size has to be set again.
        detailFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        detailFont.setPointSizeF(10);
    }
    m_detailLabel->setFont(detailFont);
    QPalette secondary = m_detailLabel->palette();
    // QLabel draws its text with the WindowText role.
    secondary.setColor(QPalette::WindowText, style::secondaryText());
    m_detailLabel->setPalette(secondary);
    m_detailLabel->setToolTip(m_detailTooltip);
    m_detailLabel->setVisible(!m_detail.isEmpty());
    // Long titles and lines must not widen the panel.
    m_titleLabel->setMinimumWidth(0);
    m_detailLabel->setMinimumWidth(0);
    // With Ignored, the layout disregards the text's own width and the label takes what is left;
    // elide() then cuts the text to that width.
    m_titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_detailLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(m_titleLabel);
    column->addWidget(m_detailLabel);
    // The stretch of 1 gives the column all spare width, which holds the buttons at the right
    // edge.
    row->addLayout(column, 1);

    m_deny = new ToolConfirmationCircleButton(namedSymbol(u"xmark"), style::systemRed(), tr("Deny"), this);
    m_deny->setObjectName(QStringLiteral("deny"));
    m_approve = new ToolConfirmationCircleButton(namedSymbol(u"checkmark"), style::systemGreen(), tr("Approve"), this);
    m_approve->setObjectName(QStringLiteral("approve"));
    row->addWidget(m_deny);
    row->addWidget(m_approve);

    // An empty callback makes the click do nothing instead of throwing.
    connect(m_deny, &QAbstractButton::clicked, this, [onDeny = std::move(onDeny)] {
        if (onDeny)
            onDeny();
    });
    connect(m_approve, &QAbstractButton::clicked, this, [onApprove = std::move(onApprove)] {
        if (onApprove)
            onApprove();
    });
    // The labels have had no text until this call.
    elide();
}

QString ToolConfirmationBar::titleText() const
{
    return m_title;
}

// Cuts from the full strings, never from what the labels show, so text lost in a narrow bar comes
// back when it widens. A label with no width yet gets a limit of 10000, which in practice leaves
// the text whole.
void ToolConfirmationBar::elide()
{
    const int titleWidth = std::max(0, m_titleLabel->width());
    m_titleLabel->setText(m_titleLabel->fontMetrics().elidedText(m_title, Qt::ElideRight, titleWidth > 0 ? titleWidth : 10000));
    const int detailWidth = std::max(0, m_detailLabel->width());
    // Cutting in the middle keeps both ends, such as the start of a path and its file name.
    m_detailLabel->setText(
        m_detailLabel->fontMetrics().elidedText(m_detail, Qt::ElideMiddle, detailWidth > 0 ? detailWidth : 10000));
}

void ToolConfirmationBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The layout has already given the labels their new widths when this runs.
    elide();
}

void ToolConfirmationBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The inset is half of the 0.5 pen. The stroke is centred on the path, so it covers 0 to 0.5
    // from the edge and is not clipped.
    const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    shape.addRoundedRect(box, 10, 10);
    p.fillPath(shape, palette().color(QPalette::Base));
    QColor border = m_tint;
    border.setAlphaF(0.3);
    p.setPen(QPen(border, 0.5));
    p.drawPath(shape);
}

} // namespace vesk
