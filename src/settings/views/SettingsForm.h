#pragma once

// The grouped-form look the settings panes share: a scrolling column of
// titled sections, rows of a label and a value, captions in the secondary
// colour. Main thread.

#include <QString>

class QBoxLayout;
class QColor;
class QFormLayout;
class QGroupBox;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace vesk::settings_form {

// A scroll area filling `pane`; the returned column takes the sections.
[[nodiscard]] QVBoxLayout *makeColumn(QWidget *pane);
// A titled section added to `column`, with its form of rows.
[[nodiscard]] QFormLayout *addSection(QVBoxLayout *column, const QString &title, const QString &objectName = {});
// A titled section added to `column` whose rows stack vertically.
[[nodiscard]] QVBoxLayout *addStackSection(QVBoxLayout *column, const QString &title, const QString &objectName = {});
// A system symbol as a picture; clicks pass through it.
[[nodiscard]] QLabel *symbolLabel(const QString &symbol, const QColor &colour, int size, QWidget *parent);
void setTextColour(QLabel *label, const QColor &colour);
// Caption font (11 points) in the secondary colour.
[[nodiscard]] QLabel *caption(const QString &text, QWidget *parent);
// A value shown in the secondary colour.
[[nodiscard]] QLabel *secondaryValue(const QString &text, QWidget *parent);

} // namespace vesk::settings_form
