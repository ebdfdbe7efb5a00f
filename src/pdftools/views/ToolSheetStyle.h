#pragma once

// The text styles of the PDF tools' sheets, in this desktop's sizes: the
// design's title 3, headline, body, caption and caption 2. Main thread.

#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"

#include <QColor>
#include <QFont>
#include <QLabel>

namespace vesk::tool_style {

inline QFont title3(QFont::Weight weight = QFont::DemiBold) { return style::systemFont(17, weight); }
inline QFont headline() { return style::systemFont(14, QFont::DemiBold); }
inline QFont body() { return style::systemFont(13); }
inline QFont caption(QFont::Weight weight = QFont::Normal) { return style::systemFont(11, weight); }
inline QFont caption2() { return style::systemFont(10); }

inline QColor red() { return style::systemRed(); }
inline QColor orange() { return QColor(255, 149, 0); }
inline QColor blue() { return QColor(0, 122, 255); }
inline QColor green() { return style::systemGreen(); }

// A label in a font and colour, word-wrapped when asked.
inline QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent, bool wrap = false)
{
    auto *l = new QLabel(text, parent);
    l->setFont(font);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    l->setWordWrap(wrap);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// A label showing a symbol in a colour at a size.
inline QLabel *symbolLabel(const QString &name, const QColor &color, int size, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setPixmap(symbols::pixmap(name, color, size, parent->devicePixelRatioF()));
    return l;
}

inline void setLabelColor(QLabel *l, const QColor &color)
{
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
}

} // namespace vesk::tool_style
