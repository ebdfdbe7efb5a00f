#pragma once

// Cite keys: short identifiers such as roeStructureQuietRivers2021, made from
// an item's reference metadata and unique across all items (the catalogue
// enforces it with the unique index on items.cite_key).
//
// The two database operations run inside a catalogue write the caller opened
// and take its handle; the write serialises them, so the uniqueness lookup
// and the update see no other writer in between. Both block and throw the
// database's errors.

#include "library/model/CSLItem.h"
#include "library/support/CiteKeyText.h"
#include "platform/core/Error.h"

#include <QSet>
#include <QString>

#include <optional>

namespace vesk::db {
class Database;
}

namespace vesk {

class CiteKeyError final : public VeskError
{
public:
    enum class Kind { duplicateKey };

    static CiteKeyError duplicateKey(const QString &key);

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] QString key() const { return m_key; }

private:
    CiteKeyError(Kind kind, QString key, QString message);
    Kind m_kind;
    QString m_key;
};

// Gives the item a key when it has none (an existing key is never
// replaced): built from its CSL record, else from its author and title
// columns; made unique with a suffix of one or two letters ("a" to "zz"). Does nothing when the
// item does not exist or no key can be built. Called by the library store
// after inserting an item and by the reference service after a save, each in
// a write of its own whose failure it ignores.
void assignCiteKeyIfMissing(db::Database &db, const QString &itemId);

// Stores a key the user typed, exactly as given. Throws CiteKeyError when
// another item (also one in the bin) holds it; keeping the item's own key is
// no conflict.
void setCiteKey(db::Database &db, const QString &key, const QString &itemId);

[[nodiscard]] QString citeKeyBase(const CSLItem &item);
[[nodiscard]] QString citeKeyBase(const QString &author, const std::optional<QString> &title,
                                  std::optional<qint64> year);

[[nodiscard]] QString citeKeyAuthorPart(const CSLItem &item);
[[nodiscard]] QString citeKeyTitlePart(const CSLItem &item);

// After an item's first reference record is stored: a key the rule made
// from the item's own texts (not one the user typed) is made again from the
// record, so it gains the record's names and year. Runs inside the
// caller's catalogue write, which must read the item's author and title
// columns as they were before the record changed them (`previousAuthor`,
// `previousTitle`). Throws the database's errors.
void regenerateGeneratedCiteKey(db::Database &db, const QString &itemId, const QString &previousAuthor,
                                const QString &previousTitle);

// Whether `key` is one the rule made from these item texts before any
// record existed, now or before names were read as people.
[[nodiscard]] bool isGeneratedFromTexts(const QString &key, const QString &author, const QString &title);

} // namespace vesk
