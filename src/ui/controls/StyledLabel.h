#pragma once

// A plain label in a font and a text colour of its own. Main thread.

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace vesk {

[[nodiscard]] QLabel *styledLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent);

} // namespace vesk
