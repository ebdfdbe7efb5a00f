#pragma once

// Stores a library item's CSL record in the catalogue: the item's citations
// row (the compact CSL-JSON with sorted keys and the columns derived from
// it), the item's author, title and extra columns brought in line with the
// record, then a cite key when the item has none.
//
// Threading: saveMetadata blocks on the catalogue's serial queue; call it
// from the main thread (editor saves) or a background task (imports). The
// service keeps no state besides the queue; copies share the catalogue.
// Saves that arrive together can share one catalogue write
// (saveMetadataBatch), since every commit of the catalogue syncs the disk
// several times; each still succeeds or fails on its own.

#include "library/model/CSLItem.h"
#include "platform/core/Error.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace vesk::db {
class Database;
class DatabaseQueue;
}

namespace vesk {

class ReferenceError final : public VeskError
{
public:
    enum class Kind { encodingFailed };
    explicit ReferenceError(Kind kind);
    [[nodiscard]] Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

class ReferenceService final
{
public:
    explicit ReferenceService(db::DatabaseQueue &catalog) : m_catalog(&catalog) {}

    // `itemId` is the item's canonical upper-case UUID text. `extra`, when
    // given and not empty, becomes the item's extra text; it and the record's
    // note are searched for "pmid:" and "arxiv:" lines. Throws ReferenceError
    // or the catalogue's DatabaseError; nothing is written when it throws. A
    // failure of the cite-key step afterwards is dropped.
    void saveMetadata(const CSLItem &item, const QString &itemId,
                      const std::optional<QString> &extra = std::nullopt) const;
    // The same without an extra text, but only while the item has no
    // record: the check and the write are one transaction, so an automatic
    // record never replaces one another writer stored meanwhile. Returns
    // whether the record was written. Throws as saveMetadata.
    [[nodiscard]] bool saveMetadataIfMissing(const CSLItem &item, const QString &itemId) const;

    struct Save
    {
        CSLItem item;
        QString itemId;
        std::optional<QString> extra;
    };
    // Each record as saveMetadata saves it, in as few catalogue writes as
    // it takes (one, unless a failure ends a write: then the records that
    // did not fail go again in the next). Every record is its own step of
    // the write, so one that fails leaves the others saved and nothing of
    // its own. Gives, in the order of `saves`, none for a record saved and
    // the text of its failure otherwise (what saveMetadata would have
    // thrown). Blocks; never throws.
    [[nodiscard]] std::vector<std::optional<QString>> saveMetadataBatch(const std::vector<Save> &saves) const;

    [[nodiscard]] db::DatabaseQueue &catalog() const { return *m_catalog; }

    // Lines "key: value" of an extra text fill variables the item does not
    // hold yet (keys of extraFieldKeys(), any letter case). Never fails.
    static void applyExtraFields(const QString &extra, CSLItem &item);
    // Extra-field key (lower case) to CSL variable name.
    [[nodiscard]] static const QHash<QString, QString> &extraFieldKeys();
    // The first non-empty value of a line starting with `prefix` (compared
    // lower-cased) in the extra text, then in the note.
    [[nodiscard]] static std::optional<QString> extractIdentifier(const CSLItem &item, const std::optional<QString> &extra,
                                                                  const QString &prefix);

private:
    enum class Replace { always, onlyWhenMissing };
    struct Encoded;
    // Throws ReferenceError when the record is not valid UTF-8.
    [[nodiscard]] static Encoded encode(const CSLItem &item, const QString &itemId, const std::optional<QString> &extra);
    // Inside an open write; returns whether it wrote. Throws DatabaseError.
    static bool write(db::Database &db, const Encoded &record, Replace replace);
    bool store(const CSLItem &item, const QString &itemId, const std::optional<QString> &extra, Replace replace) const;

    db::DatabaseQueue *m_catalog;
};

} // namespace vesk
