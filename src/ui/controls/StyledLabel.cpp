/*
 * Builds a QLabel and colours it through the palette's WindowText role, which a label draws its
 * text with.
 */
#include "ui/controls/StyledLabel.h"

#include <QLabel>

namespace vesk {

QLabel *styledLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setFont(font);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}

} // namespace vesk
