#pragma once

// The logic of the Reference tab: the edit state of one item's CSL record,
// its filling from the item, the record built back from it, the creator
// edits, the cite-key and extra-text writes and the DOI lookup. The widgets
// bind to `state` and call these operations; nothing here touches a widget.
//
// Saving rebuilds the record from the edit state on top of the record the
// state was loaded from, so what the form does not show survives a save:
// variables and roles of other types, a date's month and day (while its
// year is unchanged), dates without a year, names given only as a literal
// (institutions) and whatever the stored JSON held besides.
//
// Threading: main thread only. Saves block on the catalogue's queue; the DOI
// lookup suspends while CrossRef answers and resumes on the main thread.

#include "library/model/CSLItem.h"
#include "library/model/CSLItemTypes.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace vesk::db {
class Database;
}

namespace vesk {

class CrossRefClient;
class ReferenceService;

// The identity of one focusable control of the form.
struct ReferenceEditorField
{
    enum class Kind { field, contextualDate, creatorFamily, creatorGiven, citeKey, date, accessed, extra };
    Kind kind = Kind::citeKey;
    QString key;    // field: the CSLFieldSpec key; contextualDate: the date key; creators: the role name
    int index = -1; // creators: the name's index

    static ReferenceEditorField of(Kind kind, QString key = {}, int index = -1) { return {kind, std::move(key), index}; }
    friend bool operator==(const ReferenceEditorField &, const ReferenceEditorField &) = default;
};

// A date field saves when the focus moves from it to anything else.
[[nodiscard]] bool savesOnFocusChange(const ReferenceEditorField &control,
                                      const std::optional<ReferenceEditorField> &from,
                                      const std::optional<ReferenceEditorField> &to);

struct ReferenceEditorState
{
    CSLItemType cslType = CSLItemType::document;
    // Raw value of a CSLFieldKey ("containerTitle", as CSLFieldSpec::key) to text.
    std::map<QString, QString> fieldValues;
    // CSL name of a role ("collection-editor", as CSLCreatorSpec::role) to names.
    std::map<QString, QList<CSLName>> creatorValues;
    QString dateString;
    QString accessedString;
    // "eventDate", "submitted", "originalDate" to a date text.
    std::map<QString, QString> contextualDateStrings;
    // The date rows whose text is not a date ("issued", "accessed" or a
    // contextual key) to the message shown under them; set by save().
    std::map<QString, QString> dateErrors;
    QString citeKeyText;
    std::optional<QString> citeKeyError;
    QString extraText;
    bool isLookingUp = false;
};

class ReferenceEditor final
{
public:
    // `stored` runs after every successful write (the library store is told
    // that this one item changed); it may be empty.
    ReferenceEditor(ReferenceService &service, QString itemId, std::function<void()> stored = {});

    ReferenceEditorState state;

    // Fills the edit state from the item's record (nothing happens without
    // one), cite key and extra text. Writes nothing.
    void loadFromItem(const std::optional<CSLItem> &record, const std::optional<QString> &citeKey,
                      const std::optional<QString> &extra);
    [[nodiscard]] const std::optional<CSLItem> &loadedRecord() const { return m_loaded; }

    // The record a save stores (see the design note above).
    [[nodiscard]] CSLItem buildCSLItem() const;

    // Stores buildCSLItem() through the reference service; logs
    // "Failed to save reference metadata: ..." and returns false on failure.
    bool save();

    // Name rows. Reading gives "" for a missing role, index or part; writing
    // stores the text in place and does nothing for a missing role or index.
    [[nodiscard]] QString familyNameAt(const QString &role, int index) const;
    [[nodiscard]] QString givenNameAt(const QString &role, int index) const;
    void setFamilyNameAt(const QString &role, int index, const QString &text);
    void setGivenNameAt(const QString &role, int index, const QString &text);
    // Appends an empty name (family and given ""); does not save.
    void addCreator(const QString &role);
    // Removes the name (an index outside the list changes nothing), drops the
    // role when its list is empty, then saves.
    void removeCreator(const QString &role, int index);

    // Trims spaces and tabs; an empty key writes nothing. A key in use sets
    // citeKeyError to the error's text. Returns whether a key was stored.
    bool commitCiteKey();
    // Trims white space and line breaks and stores the text as the item's
    // extra (NULL when empty); logs "Failed to save extra field: ..." on failure.
    bool saveExtraField();
    // Inside an open write: "UPDATE items SET extra = ?, updated_at = ? WHERE id = ?".
    static void updateItemExtra(db::Database &db, const QString &text, const QString &itemId);

    // Looks the DOI up and stores the record in place of the item's record,
    // then refills the edit state from it (cite key and extra text stay).
    // Sets isLookingUp for the duration; on failure logs "DOI lookup failed: "
    // with the error and leaves the record as it was. Does nothing for an
    // empty DOI. Returns whether a record was stored.
    // The client is copied at once; it need not outlive the call.
    [[nodiscard]] QCoro::Task<bool> lookupDOI(const CrossRefClient &client, QString doi);
    // The same with the "DOI" entry of the edit state.
    [[nodiscard]] QCoro::Task<bool> lookupDOI(const CrossRefClient &client);

    // Whole decimal integer in the 64-bit range, optional sign; nothing else.
    [[nodiscard]] static std::optional<qint64> parseYear(const QString &text);
    // A date as people write it: a year ("2017", "-44"), ISO with month or
    // day ("2017-04", "2017-04-25", "2017/4/25"), or the written forms
    // "25 April 2017", "April 25, 2017", "Apr. 2017". None for anything else,
    // or a day the month does not have.
    [[nodiscard]] static std::optional<CSLDate> parseDate(const QString &text);
    // The text a date row shows: "2017", "2017-04" or "2017-04-25" from the
    // first date parts; empty without a year.
    [[nodiscard]] static QString dateText(const std::optional<CSLDate> &date);
    static inline const QString kDateError =
        QStringLiteral("Not a date. Write 2017, 2017-04, 2017-04-25 or 25 April 2017.");

private:
    QList<CSLName> *namesOf(const QString &role, int index);
    void invalidate();

    ReferenceService *m_service;
    QString m_itemId;
    std::function<void()> m_invalidate;
    std::optional<CSLItem> m_loaded;
    // Roles whose last name was removed: the save drops their stored lists.
    std::set<QString> m_clearedRoles;
    // Lifetime token for the DOI lookup's resumption.
    std::shared_ptr<int> m_alive;
};

} // namespace vesk
