/*
 * Holds one database row per struct: fromRow() decodes a row into plain fields, and columns()
 * turns the fields back into named values to be written under tableName() and primaryKey(). The
 * nested Columns constants carry the same names for hand-written queries, so a field, its constant
 * and its place in both conversions have to change together. Records share no mutable state and
 * hold no pointers to each other; relations are id strings, many backed by foreign keys. Deleting
 * a parent row therefore changes the database but not records already in memory. Defaulted
 * equality and the matching qHash() overloads let records be compared by value and used as keys in
 * Qt's hash containers.
 */
#pragma once

// Catalogue record types: one plain value per table row, fields in column
// order, storage form only (ids, dates and enumerations as text, flags as
// bool, JSON as text). A record never interprets its fields; the library
// model builds typed values from them.
//
// Each record offers what the access layer's record mapping needs:
//   tableName(), primaryKey(), columns() (every field, absent optionals as
//   NULL) and fromRow(). fromRow() throws vesk::db::DatabaseError
//   (SQLITE_MISMATCH) when a non-optional column is missing or NULL, or a
//   value does not convert to the field's type. The records the library
//   reads whole tables of also decode a row read in place (fromRow of a
//   db::NamedRow, the same rules), which Database::fetchAll uses.
// Columns::<field> names each field's column for hand-written SQL.
//
// Keep the field lists in step with the schema migrations (CatalogSchema.cpp).

#include "platform/db/Database.h"
#include "platform/db/Row.h"

#include <QHashFunctions>
#include <QString>

#include <optional>

namespace vesk {

// A library entry. Table "items".
struct ItemRecord
{
    QString id;
    QString userId;
    // Unique within items. Attachments have a storage key of their own with a separate unique
    // constraint, so the two tables do not check against each other.
    QString storageKey;
    QString title;
    QString author;
    std::optional<QString> lastOpenedAt;
    QString syncStatus;
    QString createdAt;
    QString updatedAt;
    // Unique when set. SQLite treats NULLs as distinct in a unique index, so any number of items
    // may have no cite key, but two items holding the empty string would collide. Keep "no key" as
    // nullopt, not as "".
    std::optional<QString> citeKey;
    // nullopt means no position is stored, which is different from a stored 0.0.
    std::optional<double> lastPosition;
    // Forms a pair with sourceKey. The pair is unique only among rows where both are set: two rows
    // with ("a", "1") conflict, while two rows with source "a" and no key do not.
    std::optional<QString> source;
    std::optional<QString> sourceKey;
    std::optional<QString> extra;
    QString processingStatus;
    // Setting this text leaves the row in the table. Foreign-key cascades fire on a real DELETE
    // only, so attachments, notes and memberships of a marked item stay, and a query that wants
    // unmarked items has to test for NULL itself.
    std::optional<QString> deletedAt;

    // The constants are written out by hand, so renaming a field does not rename its column. As
    // inline variables they are one object across the program, and they are initialised before the
    // namespace-scope variables of a source file that includes this header ahead of them.
    struct Columns
    {
        static inline const QString id = QStringLiteral("id");
        static inline const QString userId = QStringLiteral("user_id");
        static inline const QString storageKey = QStringLiteral("storage_key");
        static inline const QString title = QStringLiteral("title");
        static inline const QString author = QStringLiteral("author");
        static inline const QString lastOpenedAt = QStringLiteral("last_opened_at");
        static inline const QString syncStatus = QStringLiteral("sync_status");
        static inline const QString createdAt = QStringLiteral("created_at");
        static inline const QString updatedAt = QStringLiteral("updated_at");
        static inline const QString citeKey = QStringLiteral("cite_key");
        static inline const QString lastPosition = QStringLiteral("last_position");
        static inline const QString source = QStringLiteral("source");
        static inline const QString sourceKey = QStringLiteral("source_key");
        static inline const QString extra = QStringLiteral("extra");
        static inline const QString processingStatus = QStringLiteral("processing_status");
        static inline const QString deletedAt = QStringLiteral("deleted_at");
    };

    [[nodiscard]] static QString tableName() { return QStringLiteral("items"); }
    [[nodiscard]] static QString primaryKey() { return QStringLiteral("id"); }
    // Gives every field by column name. Hand-written INSERTs should name their columns too, since
    // field order is not table order here: the table has last_position straight after
    // last_opened_at, while the struct has it after citeKey.
    [[nodiscard]] db::ColumnValues columns() const;
    [[nodiscard]] static ItemRecord fromRow(const db::Row &row);
    [[nodiscard]] static ItemRecord fromRow(const db::NamedRow &row);
    // Compares all fields, timestamps included, so two reads of one item differ once updatedAt has
    // changed. An absent optional is not equal to one holding an empty string, and lastPosition is
    // compared exactly, without a tolerance. A field added to the struct joins this comparison by
    // itself.
    bool operator==(const ItemRecord &) const = default;
};
// Has to agree with operator==: records that compare equal must give the same hash for the same
// seed, or QHash and QSet lookups miss them. It must stay in the record's namespace, because Qt
// finds it by argument-dependent lookup. An exception thrown inside would end the program, as the
// function is noexcept.
[[nodiscard]] size_t qHash(const ItemRecord &record, size_t seed = 0) noexcept;

// A file or link of an item. Table "attachments".
struct AttachmentRecord
{
    QString id;
    // Required owner; deleting the item's row deletes its attachments through the foreign key, and
    // with them the annotations that refer to those attachments.
    QString itemId;
    QString storageKey;
    QString fileName;
    // Free text without a CHECK constraint; the column default is 'pdf'. The old values 'embed'
    // and 'video' are rewritten by migrations v10 and v11, and both end as 'link'.
    QString contentType;
    QString linkMode;
    // Optional, and not unique: several attachments may carry the same address. Migration v10
    // matches host fragments against this column to sort the old 'embed' rows.
    std::optional<QString> sourceURL;
    qint64 fileSize = 0;
    qint64 pageCount = 0;
    // Starts as false here although the column default is 1. columns() includes every field, so a
    // record written through it stores its own value and the column default never comes into play;
    // set the flag explicitly for a primary file. The table does not limit an item to one primary
    // attachment.
    bool isPrimary = false;
    QString createdAt;
    QString updatedAt;

    struct Columns
    {
        static inline const QString id = QStringLiteral("id");
        static inline const QString itemId = QStringLiteral("item_id");
        static inline const QString storageKey = QStringLiteral("storage_key");
        static inline const QString fileName = QStringLiteral("file_name");
        static inline const QString contentType = QStringLiteral("content_type");
        static inline const QString linkMode = QStringLiteral("link_mode");
        // The acronym is one word in the column name: sourceURL maps to source_url.
        static inline const QString sourceURL = QStringLiteral("source_url");
        static inline const QString fileSize = QStringLiteral("file_size");
        static inline const QString pageCount = QStringLiteral("page_count");
        static inline const QString isPrimary = QStringLiteral("is_primary");
        static inline const QString createdAt = QStringLiteral("created_at");
        static inline const QString updatedAt = QStringLiteral("updated_at");
    };

    [[nodiscard]] static QString tableName() { return QStringLiteral("attachments"); }
    [[nodiscard]] static QString primaryKey() { return QStringLiteral("id"); }
    [[nodiscard]] db::ColumnValues columns() const;
    [[nodiscard]] static AttachmentRecord fromRow(const db::Row &row);
    [[nodiscard]] static AttachmentRecord fromRow(const db::NamedRow &row);
    bool operator==(const AttachmentRecord &) const = default;
};
[[nodiscard]] size_t qHash(const AttachmentRecord &record, size_t seed = 0) noexcept;

// A user, smart or system collection. Table "collections".
struct CollectionRecord
{
    QString id;
    QString userId;
    QString name;
    QString icon;
    // Not unique in the table, so siblings may share a value; a listing that needs a stable order
    // wants a second sort column.
    qint64 sortOrder = 0;
    // nullopt for a collection without a parent. It refers to the same table with a cascade, so
    // deleting one row deletes the whole subtree below it, along with the memberships and the quiz
    // cards tied to those collections.
    std::optional<QString> parentId;
    bool isSmart = false;
    bool isSystem = false;
    // JSON text, absent when there are no rules. The migrations write it as an object with "match"
    // ("all" or "any") and a list of "conditions", each with "field", "op" and "value".
    std::optional<QString> filterRules;
    QString createdAt;
    QString updatedAt;
    // Same pairing rule as for items: source and sourceKey together are unique when both are set,
    // checked within this table only.
    std::optional<QString> source;
    std::optional<QString> sourceKey;

    struct Columns
    {
        static inline const QString id = QStringLiteral("id");
        static inline const QString userId = QStringLiteral("user_id");
        static inline const QString name = QStringLiteral("name");
        static inline const QString icon = QStringLiteral("icon");
        static inline const QString sortOrder = QStringLiteral("sort_order");
        static inline const QString parentId = QStringLiteral("parent_id");
        static inline const QString isSmart = QStringLiteral("is_smart");
        static inline const QString isSystem = QStringLiteral("is_system");
        static inline const QString filterRules = QStringLiteral("filter_rules");
        static inline const QString createdAt = QStringLiteral("created_at");
        static inline const QString updatedAt = QStringLiteral("updated_at");
        static inline const QString source = QStringLiteral("source");
        static inline const QString sourceKey = QStringLiteral("source_key");
    };

    [[nodiscard]] static QString tableName() { return QStringLiteral("collections"); }
    [[nodiscard]] static QString primaryKey() { return QStringLiteral("id"); }
    [[nodiscard]] db::ColumnValues columns() const;
    [[nodiscard]] static CollectionRecord fromRow(const db::Row &row);
    [[nodiscard]] static CollectionRecord fromRow(const db::NamedRow &row);
    bool operator==(const CollectionRecord &) const = default;
};
[[nodiscard]] size_t qHash(const CollectionRecord &record, size_t seed = 0) noexcept;

// Membership of an item in a collection; primary key (item_id, collection_id). Table "collection_items".
struct CollectionItemRecord
{
    // Half of the composite key. A second row for the same item and collection violates it, so an
    // insert that may repeat has to handle the conflict. Deleting either the item or the
    // collection removes the membership.
    QString itemId;
    QString collectionId;
    QString createdAt;

    struct Columns
    {
        static inline const QString itemId = QStringLiteral("item_id");
        static inline const QString collectionId = QStringLiteral("collection_id");
        static inline const QString createdAt = QStringLiteral("created_at");
    };

    [[nodiscard]] static QString tableName() { return QStringLiteral("collection_items"); }
    // Composite key (item_id, collection_id): written by insert only.
    [[nodiscard]] static QString primaryKey() { return QString(); }
    [[nodiscard]] db::ColumnValues columns() const;
    [[nodiscard]] static CollectionItemRecord fromRow(const db::Row &row);
    [[nodiscard]] static CollectionItemRecord fromRow(const db::NamedRow &row);
    bool operator==(const CollectionItemRecord &) const = default;
};
[[nodiscard]] size_t qHash(const CollectionItemRecord &record, size_t seed = 0) noexcept;

// A custom property definition. Table "properties".
struct PropertyRecord
{
    QString id;
    QString name;
    // Stored as given; the table neither limits the values nor ties them to whether options exist
    // for the property.
    QString type;
    QString icon;
    qint64 position = 0;
    bool isSystem = false;

    struct Columns
    {
        static inline const QString id = QStringLiteral("id");
        static inline const QString name = QStringLiteral("name");
        static inline const QString type = QStringLiteral("type");
        static inline const QString icon = QStringLiteral("icon");
        static inline const QString position = QStringLiteral("position");
        static inline const QString isSystem = QStringLiteral("is_system");
    };

    [[nodiscard]] static QString tableName() { return QStringLiteral("properties"); }
    [[nodiscard]] static QString primaryKey() { return QStringLiteral("id"); }
    [[nodiscard]] db::ColumnValues columns() const;
    [[nodiscard]] static PropertyRecord fromRow(const db::Row &row);
    [[nodiscard]] static PropertyRecord fromRow(const db::NamedRow &row);
    bool operator==(const PropertyRecord &) const = default;
};
[[nodiscard]] size_t qHash(const PropertyRecord &record, size_t seed = 0) noexcept;

// A choice of a select property. Table "property_options".
struct PropertyOptionRecord
{
    QString id;
    QString propertyId;
    QString name;
    // The column default is '999999', without a leading '#'. Annotation colours do carry one
    // ('#ffd400'), so the two texts cannot be swapped without conversion.
    QString colorHex;
    qint64 position = 0;

    struct Columns
    {
        static inline const QString id = QStringLiteral("id");
        static inline const QString propertyId = QStringLiteral("property_id");
        static inline const QString name = QStringLiteral("name");
        static inline const QString colorHex = QStringLiteral("color_hex");
        static inline const QString position = QStringLiteral("position");
    };

    [[nodiscard]] static QString tableName() { return QStringLiteral("property_options"); }
    [[nodiscard]] static QString primaryKey() { return QStringLiteral("id"); }
    [[nodiscard]] db::ColumnValues columns() const;
    [[nodiscard]] static PropertyOptionRecord fromRow(const db::Row &row);
    [[nodiscard]] static PropertyOptionRecord fromRow(const db::NamedRow &row);
    bool operator==(const PropertyOptionRecord &) const = default;
};
[[nodiscard]] size_t qHash(const PropertyOptionRecord &record, size_t seed = 0) noexcept;

// One property value of an item. Table "item_property_values".
struct ItemPropertyValueRecord
{
    // The row's own key. Nothing makes (itemId, propertyId) unique, so an item can have several
    // rows for one property, and a reader must not assume that the first row is the only one.
    QString id;
    QString itemId;
    QString propertyId;
    // Deleting the option deletes this whole row rather than clearing the field, so a text value
    // in the same row would go with it. The table does not require exactly one of optionId and
    // textValue to be set; both may be absent.
    std::optional<QString> optionId;
    std::optional<QString> textValue;

    struct Columns
    {
        static inline const QString id = QStringLiteral("id");
        static inline const QString itemId = QStringLiteral("item_id");
        static inline const QString propertyId = QStringLiteral("property_id");
        static inline const QString optionId = QStringLiteral("option_id");
        static inline const QString textValue = QStringLiteral("text_value");
    };

    [[nodiscard]] static QString tableName() { return QStringLiteral("item_property_values"); }
    [[nodiscard]] static QString primaryKey() { return QStringLiteral("id"); }
    [[nodiscard]] db::ColumnValues columns() const;
    // There is no db::NamedRow overload here, so this type is decoded from a db::Row. Reading the
    // whole table in place needs that overload added first, with the same rules for NULL and
    // conversion.
    [[nodiscard]] static ItemPropertyValueRecord fromRow(const db::Row &row);
    bool operator==(const ItemPropertyValueRecord &) const = default;
};
[[nodiscard]] size_t qHash(const ItemPropertyValueRecord &record, size_t seed = 0) noexcept;

// A chat session; no itemId for a library-wide chat. Table "conversations".
struct ConversationRecord
{
    QString id;
    QString userId;
    // When set, the conversation is deleted with its item. A library-wide chat holds NULL, which
    // the foreign key does not check, so no item deletion touches it.
    std::optional<QString> itemId;
    QString title;
    // A stored number with a default of 0. The table definition does not compute it, so it has to
    // be written whenever the count changes.
    qint64 messageCount = 0;
    QString createdAt;
    QString updatedAt;

    struct Columns
    {
        static inline const QString id = QStringLiteral("id");
        static inline const QString userId = QStringLiteral("user_id");
        static inline const QString itemId = QStringLiteral("item_id");
        static inline const QString title = QStringLiteral("title");
        static inline const QString messageCount = QStringLiteral("message_count");
        static inline const QString createdAt = QStringLiteral("created_at");
        static inline const QString updatedAt = QStringLiteral("updated_at");
    };

    [[nodiscard]] static QString tableName() { return QStringLiteral("conversations"); }
    [[nodiscard]] static QString primaryKey() { return QStringLiteral("id"); }
    [[nodiscard]] db::ColumnValues columns() const;
    [[nodiscard]] static ConversationRecord fromRow(const db::Row &row);
    bool operator==(const ConversationRecord &) const = default;
};
[[nodiscard]] size_t qHash(const ConversationRecord &record, size_t seed = 0) noexcept;

// A note of an item; its body is the notes file of the same id. Table "notes".
struct NoteRecord
{
    QString id;
    QString userId;
    // Required, unlike the item of a conversation: a note cannot be stored without an item and its
    // row is deleted with it. That cascade works on rows and does not itself remove a file.
    QString itemId;
    QString title;
    bool isPinned = false;
    QString createdAt;
    QString updatedAt;

    struct Columns
    {
        static inline const QString id = QStringLiteral("id");
        static inline const QString userId = QStringLiteral("user_id");
        static inline const QString itemId = QStringLiteral("item_id");
        static inline const QString title = QStringLiteral("title");
        static inline const QString isPinned = QStringLiteral("is_pinned");
        static inline const QString createdAt = QStringLiteral("created_at");
        static inline const QString updatedAt = QStringLiteral("updated_at");
    };

    [[nodiscard]] static QString tableName() { return QStringLiteral("notes"); }
    [[nodiscard]] static QString primaryKey() { return QStringLiteral("id"); }
    [[nodiscard]] db::ColumnValues columns() const;
    [[nodiscard]] static NoteRecord fromRow(const db::Row &row);
    bool operator==(const NoteRecord &) const = default;
};
[[nodiscard]] size_t qHash(const NoteRecord &record, size_t seed = 0) noexcept;

// The reference metadata of an item (one row per item). Table "citations".
struct CitationRecord
{
    // Both the primary key and the reference to the item, which is what limits an item to one
    // citation. Inserting a second one for the same item is a key conflict, so changed metadata is
    // an update.
    QString itemId;
    QString cslJson;
    QString cslType;
    // Indexed for lookup but not unique. Two items may hold the same identifier, and a search by
    // it can return more than one row; this holds for pmid, arxivId, isbn and issn as well.
    std::optional<QString> doi;
    // nullopt when there is no year. Do not use 0 for that: it would be stored as a real number
    // and come ahead of later years in a sort.
    std::optional<qint64> year;
    std::optional<QString> containerTitle;
    std::optional<QString> abstract;
    std::optional<QString> pmid;
    std::optional<QString> arxivId;
    std::optional<QString> isbn;
    std::optional<QString> issn;
    QString createdAt;
    QString updatedAt;

    struct Columns
    {
        static inline const QString itemId = QStringLiteral("item_id");
        static inline const QString cslJson = QStringLiteral("csl_json");
        static inline const QString cslType = QStringLiteral("csl_type");
        static inline const QString doi = QStringLiteral("doi");
        static inline const QString year = QStringLiteral("year");
        static inline const QString containerTitle = QStringLiteral("container_title");
        static inline const QString abstract = QStringLiteral("abstract");
        static inline const QString pmid = QStringLiteral("pmid");
        static inline const QString arxivId = QStringLiteral("arxiv_id");
        static inline const QString isbn = QStringLiteral("isbn");
        static inline const QString issn = QStringLiteral("issn");
        static inline const QString createdAt = QStringLiteral("created_at");
        static inline const QString updatedAt = QStringLiteral("updated_at");
    };

    [[nodiscard]] static QString tableName() { return QStringLiteral("citations"); }
    // The key column is item_id, because this table has no id column. Code that builds SQL for any
    // record type has to ask primaryKey() instead of assuming "id".
    [[nodiscard]] static QString primaryKey() { return QStringLiteral("item_id"); }
    [[nodiscard]] db::ColumnValues columns() const;
    [[nodiscard]] static CitationRecord fromRow(const db::Row &row);
    [[nodiscard]] static CitationRecord fromRow(const db::NamedRow &row);
    bool operator==(const CitationRecord &) const = default;
};
[[nodiscard]] size_t qHash(const CitationRecord &record, size_t seed = 0) noexcept;

// A highlight, underline or other mark on an attachment. Table "annotations".
struct AnnotationRecord
{
    QString id;
    QString userId;
    QString itemId;
    // Two cascades apply, one from the item and one from the attachment, so deleting either
    // removes the annotation. The schema does not check that the attachment belongs to the item
    // named in itemId; the writer has to keep them in step.
    QString attachmentId;
    // Unique across the whole table, not just within one attachment, and separate from id.
    QString key;
    QString type;
    std::optional<QString> authorName;
    std::optional<QString> text;
    std::optional<QString> comment;
    QString color;
    std::optional<QString> pageLabel;
    // Text, so the database orders it character by character: "10" comes before "9", while "00009"
    // comes before "00010". Numbers inside it must be padded to a fixed width for the sort to
    // follow their value.
    QString sortIndex;
    QString positionKind;
    QString positionJson;
    std::optional<QString> styleJson;
    // Required, unlike the source of items and collections. Together with sourceKey it is unique
    // once sourceKey is set; annotations without a key may share a source freely.
    QString source;
    std::optional<QString> sourceKey;
    bool isExternal = false;
    QString createdAt;
    QString updatedAt;
    std::optional<QString> deletedAt;

    struct Columns
    {
        static inline const QString id = QStringLiteral("id");
        static inline const QString userId = QStringLiteral("user_id");
        static inline const QString itemId = QStringLiteral("item_id");
        static inline const QString attachmentId = QStringLiteral("attachment_id");
        // KEY is an SQL keyword, but SQLite accepts it unquoted as a column name, as the CREATE
        // TABLE statement does.
        static inline const QString key = QStringLiteral("key");
        static inline const QString type = QStringLiteral("type");
        static inline const QString authorName = QStringLiteral("author_name");
        static inline const QString text = QStringLiteral("text");
        static inline const QString comment = QStringLiteral("comment");
        static inline const QString color = QStringLiteral("color");
        static inline const QString pageLabel = QStringLiteral("page_label");
        static inline const QString sortIndex = QStringLiteral("sort_index");
        static inline const QString positionKind = QStringLiteral("position_kind");
        static inline const QString positionJson = QStringLiteral("position_json");
        static inline const QString styleJson = QStringLiteral("style_json");
        static inline const QString source = QStringLiteral("source");
        static inline const QString sourceKey = QStringLiteral("source_key");
        static inline const QString isExternal = QStringLiteral("is_external");
        static inline const QString createdAt = QStringLiteral("created_at");
        static inline const QString updatedAt = QStringLiteral("updated_at");
        static inline const QString deletedAt = QStringLiteral("deleted_at");
    };

    [[nodiscard]] static QString tableName() { return QStringLiteral("annotations"); }
    [[nodiscard]] static QString primaryKey() { return QStringLiteral("id"); }
    [[nodiscard]] db::ColumnValues columns() const;
    [[nodiscard]] static AnnotationRecord fromRow(const db::Row &row);
    bool operator==(const AnnotationRecord &) const = default;
};
[[nodiscard]] size_t qHash(const AnnotationRecord &record, size_t seed = 0) noexcept;

// A quiz card with its spaced-repetition state. Table "quiz_cards".
struct QuizCardRecord
{
    QString id;
    QString itemId;
    // When set, deleting that collection deletes the card and its review log, even if the card's
    // item remains.
    std::optional<QString> collectionId;
    // No foreign key stands behind this id, nor behind groupId and annotationId. The row it names
    // may be gone while the card still holds the id, so a lookup has to cope with finding nothing.
    std::optional<QString> conversationId;
    std::optional<QString> groupId;
    QString type;
    QString contentJson;
    QString state;
    // Required and without a column default, so a new card needs a due time before it is inserted.
    // Comparisons in SQL are text comparisons: they follow time only if every value uses one fixed
    // format with the largest unit first.
    QString dueAt;
    double stability = 0.0;
    double difficulty = 0.0;
    qint64 elapsedDays = 0;
    qint64 scheduledDays = 0;
    qint64 reps = 0;
    qint64 lapses = 0;
    std::optional<QString> lastReviewAt;
    bool isSuspended = false;
    std::optional<QString> annotationId;
    std::optional<QString> sourceText;
    std::optional<QString> pageContext;
    bool isPending = false;
    QString createdAt;
    QString updatedAt;

    struct Columns
    {
        static inline const QString id = QStringLiteral("id");
        static inline const QString itemId = QStringLiteral("item_id");
        static inline const QString collectionId = QStringLiteral("collection_id");
        static inline const QString conversationId = QStringLiteral("conversation_id");
        static inline const QString groupId = QStringLiteral("group_id");
        static inline const QString type = QStringLiteral("type");
        static inline const QString contentJson = QStringLiteral("content_json");
        static inline const QString state = QStringLiteral("state");
        static inline const QString dueAt = QStringLiteral("due_at");
        static inline const QString stability = QStringLiteral("stability");
        static inline const QString difficulty = QStringLiteral("difficulty");
        static inline const QString elapsedDays = QStringLiteral("elapsed_days");
        static inline const QString scheduledDays = QStringLiteral("scheduled_days");
        static inline const QString reps = QStringLiteral("reps");
        static inline const QString lapses = QStringLiteral("lapses");
        static inline const QString lastReviewAt = QStringLiteral("last_review_at");
        static inline const QString isSuspended = QStringLiteral("is_suspended");
        static inline const QString annotationId = QStringLiteral("annotation_id");
        static inline const QString sourceText = QStringLiteral("source_text");
        static inline const QString pageContext = QStringLiteral("page_context");
        static inline const QString isPending = QStringLiteral("is_pending");
        static inline const QString createdAt = QStringLiteral("created_at");
        static inline const QString updatedAt = QStringLiteral("updated_at");
    };

    [[nodiscard]] static QString tableName() { return QStringLiteral("quiz_cards"); }
    [[nodiscard]] static QString primaryKey() { return QStringLiteral("id"); }
    [[nodiscard]] db::ColumnValues columns() const;
    [[nodiscard]] static QuizCardRecord fromRow(const db::Row &row);
    // stability and difficulty are compared bit for value, so a card whose schedule was
    // recalculated with a tiny rounding difference counts as changed.
    bool operator==(const QuizCardRecord &) const = default;
};
[[nodiscard]] size_t qHash(const QuizCardRecord &record, size_t seed = 0) noexcept;

// One review of a quiz card. Table "quiz_review_log".
struct QuizReviewLogRecord
{
    QString id;
    QString cardId;
    // The columns for rating, scheduledDays and elapsedDays are NOT NULL without a default. The
    // zeros here only keep a fresh record initialised; an INSERT that leaves one of these columns
    // out fails.
    qint64 rating = 0;
    QString state;
    qint64 scheduledDays = 0;
    qint64 elapsedDays = 0;
    QString reviewedAt;

    struct Columns
    {
        static inline const QString id = QStringLiteral("id");
        static inline const QString cardId = QStringLiteral("card_id");
        static inline const QString rating = QStringLiteral("rating");
        static inline const QString state = QStringLiteral("state");
        static inline const QString scheduledDays = QStringLiteral("scheduled_days");
        static inline const QString elapsedDays = QStringLiteral("elapsed_days");
        static inline const QString reviewedAt = QStringLiteral("reviewed_at");
    };

    [[nodiscard]] static QString tableName() { return QStringLiteral("quiz_review_log"); }
    [[nodiscard]] static QString primaryKey() { return QStringLiteral("id"); }
    [[nodiscard]] db::ColumnValues columns() const;
    [[nodiscard]] static QuizReviewLogRecord fromRow(const db::Row &row);
    bool operator==(const QuizReviewLogRecord &) const = default;
};
[[nodiscard]] size_t qHash(const QuizReviewLogRecord &record, size_t seed = 0) noexcept;

} // namespace vesk
