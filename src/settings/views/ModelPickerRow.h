#pragma once

// One option of a provider or model picker: the record's name shown, its
// id as the option's value. Stands in for the chat's own picker row until
// the chat interface takes it over. Main thread.

#include <QComboBox>
#include <QString>

namespace vesk {

inline void addModelPickerRow(QComboBox *picker, const QString &name, const QString &id)
{
    picker->addItem(name, id);
}

// Selects the option whose value is id; none when no option has it.
inline void selectPickerValue(QComboBox *picker, const QString &id) { picker->setCurrentIndex(picker->findData(id)); }

} // namespace vesk
