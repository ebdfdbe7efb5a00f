#pragma once

// A Zotero item's fields and creators as a CSL item: three constant name
// tables, the rules that apply them, and Zotero's date texts as CSL dates.
// Pure functions; any thread.

#include "import/zotero/ZoteroSQLiteReader.h"
#include "library/model/CSLItem.h"

#include <QHash>
#include <QList>
#include <QString>

namespace vesk::zotero {

// Zotero item type -> CSL type (36 entries).
[[nodiscard]] const QHash<QString, QString> &zoteroItemTypeToCSL();
// Zotero field -> CSL variable (48 entries; "issued" and "accessed" name
// date slots, "note" gathers every value).
[[nodiscard]] const QHash<QString, QString> &zoteroFieldToCSL();
// Zotero creator type -> CSL role (33 entries).
[[nodiscard]] const QHash<QString, QString> &zoteroCreatorTypeToCSL();

struct BuiltCSLItem
{
    CSLItem item;
    // The "extra" field's text, when the item has one.
    std::optional<QString> extra;
    // Citation names of the "author" role joined by ", ".
    QString authorText;
};

// Types outside the table become "document", creator types outside it
// "author"; fields outside it are dropped. An "extra" text fills the
// variables still empty afterwards.
[[nodiscard]] BuiltCSLItem buildCSLItem(const ZoteroItem &item, const QList<ZoteroField> &fields,
                                        const QList<ZoteroCreator> &creators);

// Zotero keeps a date as its SQL form, a space and the typed text
// ("2019-00-00 2019", "2021-03-04 March 4, 2021"), an access date as
// "2021-03-16 08:41:24": such a value takes its parts from the first ten
// characters ("00" is absent; year "0000" keeps the typed text as raw).
// Other texts are split at "-" into whole numbers: a first number of 1 or
// more gives [[year, month?, day?]], else the trimmed text is raw. Never
// fails.
[[nodiscard]] CSLDate parseZoteroDate(const QString &text);

// The citation names of the item's authors joined by ", ".
[[nodiscard]] QString authorText(const CSLItem &item);

} // namespace vesk::zotero
