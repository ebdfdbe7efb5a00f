/*
 * Builds a centred column of icon, title and caption, held in the middle by stretches above and
 * below. The colours end up fixed in a pixmap and in style sheets, so applyColours() sets them
 * once at the end of construction and again when changeEvent() sees a new palette.
 */
#include "viewer/views/sidebars/SidebarEmptyState.h"

#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace vesk {

SidebarEmptyState::SidebarEmptyState(const QString &symbol, const QString &title, const QString &caption,
                                     QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_icon(new QLabel(this)), m_title(new QLabel(title, this)),
      m_caption(new QLabel(caption, this))
{
    setObjectName(QStringLiteral("emptyState"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addStretch(1);
    m_icon->setAlignment(Qt::AlignCenter);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setFont(style::systemFont(13, QFont::DemiBold));
    m_caption->setAlignment(Qt::AlignCenter);
    // Lets a long caption break within a narrow sidebar instead of forcing it wider.
    m_caption->setWordWrap(true);
    m_caption->setFont(style::systemFont(10));
    column->addWidget(m_icon);
    column->addWidget(m_title);
    column->addWidget(m_caption);
    column->addStretch(1);
    applyColours();
}

QString SidebarEmptyState::title() const { return m_title->text(); }
QString SidebarEmptyState::caption() const { return m_caption->text(); }

void SidebarEmptyState::applyColours()
{
    // m_symbol is kept as a member because the pixmap has to be drawn anew for each colour.
    m_icon->setPixmap(symbols::pixmap(m_symbol, style::secondaryText(), 28, devicePixelRatioF()));
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(style::secondaryText().name(QColor::HexArgb)));
    m_caption->setStyleSheet(QStringLiteral("color: %1;").arg(style::tertiaryText().name(QColor::HexArgb)));
}

void SidebarEmptyState::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColours();
}

} // namespace vesk
