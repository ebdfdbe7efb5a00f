/*
 * Builds a section's heading, a title over a line one pixel high, and keeps both in step with the
 * palette. The title's text lives only in the label, and the skills are merely stored for whoever
 * lays them out.
 */
#include "settings/views/SkillCatalogSection.h"

#include "ui/VeskStyle.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace vesk {

SkillCatalogSection::SkillCatalogSection(const QString &title, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("skillSection"));
    auto *heading = new QVBoxLayout(this);
    heading->setContentsMargins(0, 0, 0, 0);
    heading->setSpacing(12);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("skillSectionTitle"));
    m_divider = new QWidget(this);
    m_divider->setFixedHeight(1);
    // The divider paints nothing itself: the automatic fill with its Window colour, set in
    // applyStyle(), is the visible line.
    m_divider->setAutoFillBackground(true);
    heading->addWidget(m_title);
    heading->addWidget(m_divider);
    applyStyle();
}

QString SkillCatalogSection::title() const { return m_title->text(); }

void SkillCatalogSection::applyStyle()
{
    const qreal size = style::bodyFont().pixelSize() + 1;
    m_title->setFont(style::systemFont(size + 1));
    QPalette palette = m_divider->palette();
    palette.setColor(QPalette::Window, style::primary(0.1));
    m_divider->setPalette(palette);
}

void SkillCatalogSection::changeEvent(QEvent *event)
{
    // applyStyle() changes the divider's palette, not this widget's, so it does not come back
    // here.
    if (event->type() == QEvent::PaletteChange)
        applyStyle();
    QWidget::changeEvent(event);
}

} // namespace vesk
