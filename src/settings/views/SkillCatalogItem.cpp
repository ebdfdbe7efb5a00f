/*
 * Shows one skill through child widgets that the constructor builds once and setState() refills.
 * setState() drops a state equal to the one shown, otherwise pushes the new one into the tile and
 * labels and picks the trailing controls by visibility. applyStyle() owns fonts and colours and is
 * kept apart, because it must also run when the palette or style changes. Hover and focus feed
 * only paintEvent(), which draws the background and the ring. User actions leave through onSelect,
 * onInstall and onToggle, each tested before the call because it may be unset.
 */
#include "settings/views/SkillCatalogItem.h"

#include "ui/SymbolMap.h"
#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"
#include "settings/SkillCatalog.h"
#include "settings/views/SkillIconTile.h"
#include "settings/views/SkillToggleSwitch.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {

namespace {

// A label that shows one line, cut with an ellipsis to its width.
class ElidedLabel final : public QLabel
{
public:
    using QLabel::QLabel;
    void setFullText(const QString &text)
    {
        // The full text is kept apart from QLabel's own text, which refresh() overwrites with the
        // cut line. Cutting an already cut line would lose the rest for good when the label grows
        // again.
        m_full = text;
        updateGeometry();
        refresh();
    }
    [[nodiscard]] const QString &fullText() const { return m_full; }
    // A minimum width of zero lets the layout squeeze the label below its text. Otherwise a long
    // line would set the least width of the whole item.
    [[nodiscard]] QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        // The cut depends on the width, so it is made again at each new size.
        refresh();
    }

private:
    void refresh()
    {
        QString line = m_full;
        // A line break becomes a space before measuring, so a description of several lines still
        // gives one line to cut.
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        setText(fontMetrics().elidedText(line, Qt::ElideRight, width()));
    }
    QString m_full;
};

class SetupDot final : public QWidget
{
public:
    explicit SetupDot(QWidget *parent) : QWidget(parent) { setFixedSize(6, 6); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xff, 0x95, 0x00));
        painter.drawEllipse(rect());
    }
};

// The add button: "plus" over a faint circle, 26 by 26.
class AddButton final : public QToolButton
{
public:
    explicit AddButton(QWidget *parent) : QToolButton(parent)
    {
        setFixedSize(26, 26);
        setAutoRaise(true);
        setCursor(Qt::PointingHandCursor);
        setToolTip(tr("Add skill"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(style::primary(isDown() ? 0.14 : 0.07));
        painter.drawEllipse(QRectF(rect()));
        symbols::paint(painter, QRectF(rect()), namedSymbol(u"plus"), style::primary(), 15);
    }
};

} // namespace

SkillCatalogItem::SkillCatalogItem(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // Return or Space on the item opens it, as a click does: the way to an
    // update from the keyboard.
    setFocusPolicy(Qt::TabFocus);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(7, 7, 7, 7);
    row->setSpacing(10);
    // The tile starts with no icon, name or folder; setState() fills it in.
    m_tile = new SkillIconTile(std::nullopt, QString(), QString(), this);
    row->addWidget(m_tile);
    auto *text = new QVBoxLayout;
    text->setSpacing(3);
    m_title = new ElidedLabel(this);
    m_title->setObjectName(QStringLiteral("skillItemTitle"));
    m_description = new ElidedLabel(this);
    m_description->setObjectName(QStringLiteral("skillItemDescription"));
    text->addWidget(m_title);
    text->addWidget(m_description);
    // Stretch 1 gives the texts the spare width, which keeps the trailing controls at the right
    // edge whichever of them are visible.
    row->addLayout(text, 1);
    row->addSpacing(6);

    m_add = new AddButton(this);
    m_add->setObjectName(QStringLiteral("skillAddButton"));
    connect(m_add, &QToolButton::clicked, this, [this] {
        if (onInstall)
            onInstall();
    });
    m_update = new QLabel(this);
    m_update->setObjectName(QStringLiteral("skillUpdateMark"));
    m_update->setFixedSize(26, 26);
    m_update->setAlignment(Qt::AlignCenter);
    m_update->setToolTip(tr("Update available"));
    m_update->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_dot = new SetupDot(this);
    m_dot->setObjectName(QStringLiteral("skillSetupDot"));
    m_dot->setToolTip(tr("Setup required"));
    m_switch = new SkillToggleSwitch(this);
    m_switch->setObjectName(QStringLiteral("skillSwitch"));
    connect(m_switch, &SkillToggleSwitch::flipRequested, this, [this] {
        if (onToggle)
            onToggle();
    });
    auto *trailing = new QHBoxLayout;
    trailing->setSpacing(6);
    trailing->addWidget(m_add);
    trailing->addWidget(m_update);
    trailing->addWidget(m_dot, 0, Qt::AlignVCenter);
    trailing->addWidget(m_switch, 0, Qt::AlignVCenter);
    row->addLayout(trailing);
    applyStyle();
}

void SkillCatalogItem::setState(State state)
{
    // Rebuilds hand most items the state they already show.
    const auto same = [](const State &a, const State &b) {
        // Only these fields count as a change. A field that the item comes to show must be added
        // here, or a state differing in that field alone is dropped. refreshToken is not shown
        // itself, but a new token makes an otherwise equal state run through, so the tile is given
        // its icon again.
        return a.skill.name == b.skill.name && a.skill.description == b.skill.description &&
               a.skill.baseDir == b.skill.baseDir && a.skill.icon == b.skill.icon && a.isInstalled == b.isInstalled &&
               a.isDisabled == b.isDisabled && a.hasUpdate == b.hasUpdate && a.needsSetup == b.needsSetup &&
               a.refreshToken == b.refreshToken;
    };
    if (m_hasState && same(state, m_state))
        return;
    // isDisabled is the only part of the state that applyStyle() reads, so other changes skip the
    // restyling. This must be worked out before m_state is replaced below.
    const bool restyle = !m_hasState || state.isDisabled != m_state.isDisabled;
    // Reused for another skill: as new, so not hovered.
    if (m_hasState && state.skill.name != m_state.skill.name && m_hovered) {
        m_hovered = false;
        update();
    }
    m_hasState = true;
    m_state = std::move(state);
    const agent::AgentSkill &skill = m_state.skill;
    m_tile->setIcon(skill.icon, skill.name, skill.baseDir);
    m_tile->setFaded(m_state.isDisabled);
    // The header knows the labels only as QLabel, since ElidedLabel is local to this file. The
    // casts hold because the constructor makes both labels as ElidedLabel.
    static_cast<ElidedLabel *>(m_title)->setFullText(skills_page::skillDisplayName(skill.name));
    static_cast<ElidedLabel *>(m_description)->setFullText(skill.description);
    m_description->setVisible(!skill.description.isEmpty());
    setToolTip(skill.description);

    const bool installed = m_state.isInstalled;
    m_add->setVisible(!installed);
    m_update->setVisible(installed && m_state.hasUpdate);
    // An update takes the place of the switch and the dot. Installed with hasUpdate and needsSetup
    // both true, the item shows the update mark alone; once hasUpdate is false it shows the dot
    // and the switch. A skill not installed shows just the add button.
    const bool switchShown = installed && !m_state.hasUpdate;
    m_dot->setVisible(switchShown && m_state.needsSetup);
    m_switch->setVisible(switchShown);
    m_switch->setChecked(!m_state.isDisabled);
    m_switch->setToolTip(m_state.isDisabled ? tr("Enable skill") : tr("Disable skill"));
    if (restyle)
        applyStyle();
}

// Sets every font and colour afresh from the style and m_state.isDisabled, so it can be run any
// number of times. The palettes go to the child labels, not to this widget, so a call from
// changeEvent() does not set off another one here.
void SkillCatalogItem::applyStyle()
{
    const qreal size = style::bodyFont().pixelSize() + 1; // globalFontSize
    m_title->setFont(style::systemFont(size - 1, QFont::DemiBold));
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, style::primary(m_state.isDisabled ? 0.35 : 1.0));
    m_title->setPalette(palette);
    m_description->setFont(style::secondaryFont());
    palette = m_description->palette();
    palette.setColor(QPalette::WindowText, style::primary(0.6));
    m_description->setPalette(palette);
    m_update->setPixmap(
        symbols::pixmap(namedSymbol(u"arrow.triangle.2.circlepath"), QColor(0x0a, 0x84, 0xff), 14, devicePixelRatioF()));
}

void SkillCatalogItem::paintEvent(QPaintEvent *)
{
    if (!m_hovered && !hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The inset of 1 leaves room for the focus ring: a pen 2 wide is centred on the path, so it
    // covers 0 to 2 from the edge and is not clipped.
    shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
    if (m_hovered)
        painter.fillPath(shape, style::primary(0.06));
    if (hasFocus()) {
        painter.setPen(QPen(style::accent(), 2));
        painter.drawPath(shape);
    }
}

void SkillCatalogItem::focusInEvent(QFocusEvent *event)
{
    update();
    QWidget::focusInEvent(event);
}

void SkillCatalogItem::focusOutEvent(QFocusEvent *event)
{
    update();
    QWidget::focusOutEvent(event);
}

void SkillCatalogItem::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Accepted before the callback, since onSelect may lead to a rebuild; nothing in the item
        // is touched after it. Other keys go to QWidget, which lets them travel on to the parent.
        event->accept();
        if (onSelect)
            onSelect();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void SkillCatalogItem::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void SkillCatalogItem::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void SkillCatalogItem::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the widget that took the press, even with the pointer outside it by
    // then. The position test lets the user drag off the item to cancel.
    const bool select = event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    event->accept();
    if (select && onSelect)
        onSelect(); // last: the page may rebuild around us
}

void SkillCatalogItem::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        applyStyle();
    QWidget::changeEvent(event);
}

} // namespace vesk
