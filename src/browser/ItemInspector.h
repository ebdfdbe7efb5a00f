#pragma once

// The logic of the library item inspector and its Info tab, as pure
// functions of the item and the store's lists (the two tabs are
// MetadataInspectorTab of app/common): the property
// editors offered, the current choice of a single-select property and the
// writes a choice makes, the assigned options of the "+" menu, the file
// facts and which cover bytes to show. The widgets are in views/.
//
// Pure; main thread only because the items come from the library store.

#include "library/model/LibraryItem.h"
#include "library/model/PropertyDefinition.h"

#include <QByteArray>
#include <QList>
#include <QLocale>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace vesk {

// How the option menu acts: every option listed, a held one removed when
// chosen, any other assigned.
enum class PropertyOptionAssignmentMenuMode { toggleAssigned };

// Ids of the property's options the item holds (values without an option
// add nothing).
[[nodiscard]] QSet<QUuid> assignedOptionIds(const LibraryItem &item, const PropertyDefinition &property);

// The select properties, in the store's order; number and text get no editor.
[[nodiscard]] QList<PropertyDefinition> editableProperties(const QList<PropertyDefinition> &properties);
// The item's values of the property, in the item's order.
[[nodiscard]] QList<PropertyValue> valuesOf(const LibraryItem &item, const PropertyDefinition &property);
// The option of the first value of the property; none when it has no value
// or that value holds no option.
[[nodiscard]] std::optional<PropertyOption> currentOption(const LibraryItem &item, const PropertyDefinition &property);

// What choosing in a single-select menu writes: "None" (no option) removes
// the current option, if any; an option is one setItemSelectValue, which
// replaces the property's values in one write.
struct SingleSelectWrite
{
    enum class Kind { nothing, remove, set };
    Kind kind = Kind::nothing;
    std::optional<PropertyOption> option;
    bool operator==(const SingleSelectWrite &) const = default;
};
[[nodiscard]] SingleSelectWrite singleSelectWrite(const std::optional<PropertyOption> &current,
                                                  const std::optional<PropertyOption> &chosen);

// One row of the File section.
struct InfoRow
{
    QString label;
    QString value;
    bool operator==(const InfoRow &) const = default;
};
// "File Name", "Pages", "Size" (SI units), "Added" and, once opened,
// "Opened" (abbreviated dates without time, in `locale`).
[[nodiscard]] QList<InfoRow> fileInfoRows(const LibraryItem &item, const QLocale &locale = QLocale());
// The abbreviated date of a locale, without time ("Mar 5, 2024" in US English).
[[nodiscard]] QString abbreviatedDate(const QDateTime &date, const QLocale &locale = QLocale());

// The cover to show for the item `itemId`: its stored bytes when it has
// them (even when they are no image), else bytes generated for this very
// item.
[[nodiscard]] std::optional<QByteArray> shownCoverBytes(const QUuid &itemId, const std::optional<QByteArray> &stored,
                                                        const std::optional<QByteArray> &generated,
                                                        const std::optional<QUuid> &generatedFor);
// Whether the inspector makes a cover for the item: a saved web page
// (primary attachment html) whose stored cover, once read, is none.
[[nodiscard]] bool wantsGeneratedCover(const LibraryItem &item, const std::optional<QByteArray> &stored);

} // namespace vesk
