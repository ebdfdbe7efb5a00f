#include "settings/views/SkillCatalogSection.h"

#include "app/common/VeskStyle.h"
#include "settings/views/SkillCatalogItem.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vesk {

SkillCatalogSection::SkillCatalogSection(const QString &title, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("skillSection"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(13);
    auto *heading = new QVBoxLayout;
    heading->setSpacing(12);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("skillSectionTitle"));
    m_divider = new QWidget(this);
    m_divider->setFixedHeight(1);
    m_divider->setAutoFillBackground(true);
    heading->addWidget(m_title);
    heading->addWidget(m_divider);
    column->addLayout(heading);
    m_grid = new QGridLayout;
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(30);
    m_grid->setVerticalSpacing(14);
    m_grid->setColumnStretch(0, 1);
    m_grid->setColumnStretch(1, 1);
    m_grid->setAlignment(Qt::AlignTop);
    column->addLayout(m_grid);
    applyStyle();
}

QString SkillCatalogSection::title() const { return m_title->text(); }

void SkillCatalogSection::setItems(const std::vector<SkillCatalogItem *> &items)
{
    if (items == m_items)
        return;
    for (SkillCatalogItem *item : m_items)
        m_grid->removeWidget(item);
    m_items = items;
    for (size_t i = 0; i < items.size(); ++i) {
        SkillCatalogItem *item = items[i];
        if (item->parentWidget() != this)
            item->setParent(this);
        m_grid->addWidget(item, int(i / 2), int(i % 2), Qt::AlignTop);
    }
}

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
    if (event->type() == QEvent::PaletteChange)
        applyStyle();
    QWidget::changeEvent(event);
}

} // namespace vesk
