/*
 * Builds the widgets that settings panes are assembled from, as free functions that keep no state.
 * makeColumn() comes first and returns a column that ends in a stretch; addSection() and
 * addStackSection() then insert group boxes above that stretch and return the layout that takes
 * the rows. The label helpers make what goes into those rows and colour text through the label's
 * own palette.
 */
#include "settings/views/SettingsForm.h"

#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vesk::settings_form {

namespace {

// The colour is read once, at the call, so a label keeps it until its palette is set again.
void colourSecondary(QLabel *label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style::secondaryText());
    label->setPalette(palette);
}

} // namespace

QVBoxLayout *makeColumn(QWidget *pane)
{
    auto *outer = new QVBoxLayout(pane);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(pane);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 12, 20, 20);
    column->setSpacing(14);
    // This stretch must stay the last entry: it pushes the sections to the top, and the section
    // functions rely on it when they insert at count() - 1. The first section lands at index 0,
    // the second at index 1.
    column->addStretch(1);
    // QScrollArea wants the content's layout in place before it takes the widget.
    scroll->setWidget(content);
    return column;
}

QFormLayout *addSection(QVBoxLayout *column, const QString &title, const QString &objectName)
{
    auto *section = new QGroupBox(title, column->parentWidget());
    if (!objectName.isEmpty())
        section->setObjectName(objectName);
    auto *form = new QFormLayout(section);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    // Before the closing stretch.
    column->insertWidget(column->count() - 1, section);
    return form;
}

QVBoxLayout *addStackSection(QVBoxLayout *column, const QString &title, const QString &objectName)
{
    auto *section = new QGroupBox(title, column->parentWidget());
    if (!objectName.isEmpty())
        section->setObjectName(objectName);
    auto *rows = new QVBoxLayout(section);
    rows->setSpacing(6);
    column->insertWidget(column->count() - 1, section);
    return rows;
}

QLabel *symbolLabel(const QString &symbol, const QColor &colour, int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // `parent` must not be null: its pixel ratio sets the resolution the symbol is drawn at.
    label->setPixmap(symbols::pixmap(symbol, colour, size, parent->devicePixelRatioF()));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

void setTextColour(QLabel *label, const QColor &colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(style::systemFont(11));
    colourSecondary(label);
    return label;
}

QLabel *secondaryValue(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    colourSecondary(label);
    return label;
}

} // namespace vesk::settings_form
