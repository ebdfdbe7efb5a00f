/*
 * Lays out a title and one checkable button per segment, and lets an exclusive button group hold
 * the selection. Each button's group id is its position in the list, so the index passed in, the
 * checked id and the index in chosen() are the same number. Clicks, real or from choose(), are
 * what lead to chosen().
 */
#include "pdftools/views/SegmentedPicker.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "ui/VeskStyle.h"

namespace vesk {

SegmentedPicker::SegmentedPicker(const QString &title, const QStringList &segments, QWidget *parent)
    : QWidget(parent), m_title(new QLabel(title, this)), m_group(new QButtonGroup(this)), m_segments(segments)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(m_title);
    auto *strip = new QHBoxLayout;
    strip->setSpacing(0);
    for (int i = 0; i < segments.size(); ++i) {
        auto *button = new QPushButton(segments[i], this);
        button->setCheckable(true);
        // In a dialog a push button is otherwise auto-default, and Enter on a focused segment
        // would press it instead of the dialog's default button.
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::TabFocus);
        m_group->addButton(button, i);
        strip->addWidget(button, 1);
    }
    m_group->setExclusive(true);
    // The chosen segment in the accent colour: Fusion's pressed shade alone
    // is hard to see in the dark palette.
    const QColor accent = style::accent();
    setStyleSheet(QStringLiteral("QPushButton:checked { background-color: %1; color: white; border: 1px solid %1;"
                                 " border-radius: 3px; padding: 4px 8px; }")
                      .arg(accent.name()));
    row->addLayout(strip, 1);
    if (QAbstractButton *first = m_group->button(0))
        first->setChecked(true);
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) { emit chosen(id); });
}

QString SegmentedPicker::title() const { return m_title->text(); }

// Gives -1 when there are no segments, as no button is then checked.
int SegmentedPicker::currentIndex() const { return m_group->checkedId(); }

void SegmentedPicker::setCurrentIndex(int index)
{
    // setChecked() does not raise idClicked, which keeps this silent; an index with no button is
    // ignored.
    if (QAbstractButton *b = m_group->button(index))
        b->setChecked(true);
}

QAbstractButton *SegmentedPicker::segment(int index) const { return m_group->button(index); }

void SegmentedPicker::choose(int index)
{
    // click() goes through idClicked, so chosen() is emitted even when this segment is already
    // checked.
    if (QAbstractButton *b = m_group->button(index))
        b->click();
}

} // namespace vesk
