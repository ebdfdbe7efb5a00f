// Item reads, lookups and item writes of the library store.

#include "library/store/LibraryStore.h"

#include "library/catalog/RecordDecoding.h"
#include "library/model/ModelValues.h"
#include "library/model/ReferenceMetadata.h"
#include "library/store/StoreSupport.h"
#include "library/support/LogCategory.h"
#include "platform/core/Files.h"
#include "platform/core/WorkerPool.h"

#include <QtConcurrent/QtConcurrentRun>


namespace vesk {

using storesupport::idText;

namespace {

// Has no WHERE clause and carries item_id, so one pass serves all items and rows can be grouped by
// owner. The inner join drops values whose property row does not exist; the left join keeps values
// without an option. The aliases are looked up by name in propertyValueFromRow and fetchAllItems,
// so a renamed alias has to change there too.
const QString kBulkPropertyValues = QStringLiteral(
    "    SELECT\n"
    "        ipv.id AS value_id,\n"
    "        ipv.item_id,\n"
    "        ipv.property_id,\n"
    "        ipv.option_id,\n"
    "        ipv.text_value,\n"
    "        p.name AS property_name,\n"
    "        p.type AS property_type,\n"
    "        po.id AS po_id,\n"
    "        po.name AS option_name,\n"
    "        po.color_hex AS option_color_hex,\n"
    "        po.position AS option_position\n"
    "    FROM item_property_values ipv\n"
    "    JOIN properties p ON p.id = ipv.property_id\n"
    "    LEFT JOIN property_options po ON po.id = ipv.option_id");

// Variant for a single item: the item is fixed by the one bound id, so item_id is not selected.
// The other aliases must stay the same as in the bulk query, as both feed propertyValueFromRow.
const QString kItemPropertyValues = QStringLiteral(
    "    SELECT\n"
    "        ipv.id AS value_id,\n"
    "        ipv.property_id,\n"
    "        ipv.option_id,\n"
    "        ipv.text_value,\n"
    "        p.name AS property_name,\n"
    "        p.type AS property_type,\n"
    "        po.id AS po_id,\n"
    "        po.name AS option_name,\n"
    "        po.color_hex AS option_color_hex,\n"
    "        po.position AS option_position\n"
    "    FROM item_property_values ipv\n"
    "    JOIN properties p ON p.id = ipv.property_id\n"
    "    LEFT JOIN property_options po ON po.id = ipv.option_id\n"
    "    WHERE ipv.item_id = ?");

const QString kValueTable = QStringLiteral("item_property_values");

// From a fetched Row or a row read in place, alike.
template <class RowT>
PropertyValue propertyValueFromRow(const RowT &row)
{
    using namespace recordcoding;
    PropertyValue value;
    // An id that does not parse is replaced by a random one, so the row is kept, but its id then
    // differs from one read to the next.
    value.id = model::uuidOrRandom(requiredText(row, kValueTable, QStringLiteral("value_id")));
    value.propertyId = model::uuidOrRandom(requiredText(row, kValueTable, QStringLiteral("property_id")));
    value.propertyName = requiredText(row, kValueTable, QStringLiteral("property_name"));
    value.propertyType = propertyTypeOrDefault(requiredText(row, kValueTable, QStringLiteral("property_type")));
    // Tests the joined po_id, not option_id: it is null both when the value has no option and when
    // the option's row does not exist. In either case the option stays empty and its required
    // columns are not asked for.
    if (!row.isNull(QStringLiteral("po_id"))) {
        PropertyOption option;
        option.id = model::uuidOrRandom(row.text(QStringLiteral("po_id")));
        // The query does not select the option's own property, so it is taken from the value. An
        // option decoded here is therefore tied to the property it was read with.
        option.propertyId = value.propertyId;
        option.name = requiredText(row, kValueTable, QStringLiteral("option_name"));
        option.colorHex = requiredText(row, kValueTable, QStringLiteral("option_color_hex"));
        option.position = requiredInt(row, kValueTable, QStringLiteral("option_position"));
        value.option = std::move(option);
    }
    value.textValue = row.optText(QStringLiteral("text_value"));
    return value;
}

// SQLite caps the number of bound values per statement (32766 here, 999 in
// older builds), so long id lists are bound in slices.
constexpr qsizetype kIdsPerStatement = 500;

// Gives "?,?,?" for 3 and an empty string for 0. The text needs 2 * count - 1 characters (5 for
// 3), so the reserved 2 * count avoids regrowing.
QString placeholders(qsizetype count)
{
    QString out;
    out.reserve(count * 2);
    for (qsizetype i = 0; i < count; ++i)
        out += i ? QStringLiteral(",?") : QStringLiteral("?");
    return out;
}

// The select text must end with the column to match, because " IN (...)" is appended straight
// after it. With 1200 ids it runs three statements, of 500, 500 and 200; with none it runs no
// statement and returns an empty list. An id repeated within a slice yields its row once, but
// repeated across two slices yields it twice. Rows come in slice order, with no order promised
// within a slice.
template <class R>
std::vector<R> fetchByIds(db::Database &db, const QString &select, const QVariantList &ids)
{
    std::vector<R> rows;
    for (qsizetype start = 0; start < ids.size(); start += kIdsPerStatement) {
        // mid() stops at the end of the list, so the last slice may be shorter. The placeholders
        // are counted from the slice, not from the constant, to match the bound values.
        const QVariantList slice = ids.mid(start, kIdsPerStatement);
        std::vector<R> part = db.fetchAll<R>(select + QStringLiteral(" IN (") + placeholders(slice.size()) + QStringLiteral(")"), slice);
        rows.insert(rows.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    }
    return rows;
}

} // namespace

// --- Reads -----------------------------------------------------------------------------

QList<LibraryItem> LibraryStore::fetchAllItems(db::Database &db)
{
    // Rows are read in place and grouped by item, and each group is taken
    // (not copied) into its item, so the read's peak stays near the size of
    // the list it makes. Texts many items repeat (property names, option
    // names and colours, ratings) are held once.
    QHash<QString, QString> texts;
    // Swaps a text for an equal one already held; QString shares its buffer on copy, so the
    // duplicate's memory is released. Null is left alone because a null QString compares equal to
    // an empty one, and a lookup could turn "no text" into "empty text" or the reverse.
    auto shared = [&texts](QString &text) {
        if (text.isNull())
            return;
        const auto it = texts.constFind(text);
        if (it != texts.constEnd())
            text = *it;
        else
            texts.insert(text, text);
    };
    // Shared by the named rows of one query and emptied before the next query that reads by name,
    // since column positions in one result do not hold for another.
    db::ColumnLookup columns;
    auto named = [&columns](const db::RowReader &reader) { return db::NamedRow(reader, columns); };

    // Collections are loaded before the memberships, so each membership is resolved in memory
    // instead of by a query of its own.
    QHash<QString, PDFCollection> collectionsById;
    for (const CollectionRecord &row : db.fetchAll<CollectionRecord>(QStringLiteral("SELECT * FROM collections")))
        collectionsById.insert(row.id, PDFCollection::fromRecord(row));
    QHash<QString, QList<PDFCollection>> collectionsByItem;
    columns = {};
    db.forEachRow(QStringLiteral("SELECT * FROM collection_items"), {}, [&](const db::RowReader &reader) {
        const CollectionItemRecord row = CollectionItemRecord::fromRow(named(reader));
        // A membership whose collection is not in the table is skipped.
        const auto it = collectionsById.constFind(row.collectionId);
        if (it != collectionsById.constEnd())
            collectionsByItem[row.itemId].append(*it);
    });
    {
        // Items in the same collections share one list (most items are in
        // one collection or a few).
        QHash<QString, QList<PDFCollection>> sameCollections;
        // The key joins the collection ids in list order. Each id is 32 hex digits, so no
        // separator is needed: two collections give 64 characters. A list of A then B has a
        // different key from B then A, so those two stay separate.
        for (QList<PDFCollection> &list : collectionsByItem) {
            QString key;
            for (const PDFCollection &collection : std::as_const(list))
                key += collection.id.toString(QUuid::Id128);
            const auto found = sameCollections.constFind(key);
            if (found != sameCollections.constEnd()) {
                // The assignment shares the found list's buffer and lets go of this item's own. A
                // later change to one item's list detaches it, so the others are not affected.
                list = *found;
            } else {
                // Trimmed before it is stored, so that the items taking this list later share the
                // trimmed buffer.
                list.squeeze();
                sameCollections.insert(key, list);
            }
        }
    }
    QHash<QString, SharedOptional<ReferenceMetadata>> referenceByItem;
    // Columns are read by position, 0 and 1, and so depend on the order in the SELECT. A citation
    // whose JSON gives no metadata is left out, and its item ends up without a reference.
    db.forEachRow(QStringLiteral("SELECT item_id, csl_json FROM citations"), {}, [&](const db::RowReader &reader) {
        if (auto metadata = ReferenceMetadata::fromCSLJSON(reader.text(1)))
            referenceByItem.insert(reader.text(0), std::move(*metadata));
    });
    QHash<QString, QList<PropertyValue>> valuesByItem;
    // Most rows repeat a few properties and options: each is decoded once
    // (by its id texts; ids that do not parse are not kept, so each such
    // row still gets an id of its own).
    struct KnownProperty
    {
        QUuid id;
        QString name;
        PropertyType type;
    };
    QHash<QString, KnownProperty> properties;
    QHash<QString, SharedOptional<PropertyOption>> options; // by option id and property id
    columns = {};
    // -1 means not looked up yet. The first row fills in the positions, and later rows are read by
    // number without searching for column names.
    int valueId = -1, itemId = -1, propertyId = -1, optionId = -1, textValue = -1;
    db.forEachRow(kBulkPropertyValues, {}, [&](const db::RowReader &reader) {
        const db::NamedRow row = named(reader);
        if (valueId < 0) {
            valueId = row.indexOf(QStringLiteral("value_id"));
            itemId = row.indexOf(QStringLiteral("item_id"));
            propertyId = row.indexOf(QStringLiteral("property_id"));
            optionId = row.indexOf(QStringLiteral("po_id"));
            textValue = row.indexOf(QStringLiteral("text_value"));
        }
        // The quicker path below reads by position without the checks of requiredText, so nulls in
        // the columns it depends on are caught here and handed to the checking readers. Their
        // exception ends the whole read, not just this row.
        if (reader.isNull(valueId) || reader.isNull(itemId) || reader.isNull(propertyId)) {
            // Throws, naming the column.
            (void)propertyValueFromRow(row);
            (void)recordcoding::requiredText(row, kValueTable, QStringLiteral("item_id"));
            return;
        }
        const QString propertyText = reader.text(propertyId);
        const auto knownProperty = properties.constFind(propertyText);
        // The first row of a property is decoded in full and becomes the pattern for the later
        // ones, which copy the id, name and type from it.
        if (knownProperty == properties.constEnd()) {
            PropertyValue value = propertyValueFromRow(row);
            shared(value.propertyName);
            if (value.textValue)
                shared(*value.textValue);
            // With a property id such as "abc", nothing is remembered: the next row holding "abc"
            // comes through this branch again and is given another random id.
            if (model::parseUuid(propertyText)) {
                properties.insert(propertyText, {value.propertyId, value.propertyName, value.propertyType});
                if (value.option && !reader.isNull(optionId) && model::parseUuid(reader.text(optionId)))
                    options.insert(reader.text(optionId) + propertyText, value.option);
            }
            valuesByItem[reader.text(itemId)].append(std::move(value));
            return;
        }
        PropertyValue value;
        // The value's own id belongs to this row alone, so it is parsed each time, while the
        // property's fields come from the remembered entry.
        value.id = model::uuidOrRandom(reader.text(valueId));
        value.propertyId = knownProperty->id;
        value.propertyName = knownProperty->name;
        value.propertyType = knownProperty->type;
        if (!reader.isNull(optionId)) {
            const QString optionText = reader.text(optionId);
            // The option's id alone would not do as a key: the stored option carries the property
            // id of the row it came from.
            const auto knownOption = options.constFind(optionText + propertyText);
            if (knownOption != options.constEnd()) {
                value.option = *knownOption;
            } else {
                // The property is known but the option is new, so the whole row is decoded for its
                // option and the rest is thrown away. This happens once per option and property
                // when the option's id parses.
                value.option = propertyValueFromRow(row).option;
                if (model::parseUuid(optionText))
                    options.insert(optionText + propertyText, value.option);
            }
        }
        value.textValue = reader.optText(textValue);
        if (value.textValue)
            shared(*value.textValue);
        valuesByItem[reader.text(itemId)].append(std::move(value));
    });
    // Both tables have done their work and are emptied before attachments and items are loaded, to
    // keep the peak down. The values keep their own references to the shared texts and options.
    texts = {};
    options = {};
    // Attachments, not their rows, wait for their items: a row holds many
    // texts the item does not keep. The owner's key is filled in below.
    QHash<QString, QList<Attachment>> attachmentsByItem;
    columns = {};
    db.forEachRow(QStringLiteral("SELECT * FROM attachments"), {}, [&](const db::RowReader &reader) {
        const AttachmentRecord row = AttachmentRecord::fromRow(named(reader));
        attachmentsByItem[row.itemId].append(Attachment::fromRecord(row, QString()));
    });

    // One time is taken for the whole list, so items read together do not differ in their read
    // time.
    const QDateTime readTime = QDateTime::currentDateTimeUtc();
    QList<LibraryItem> items;
    // The count is used to allocate the list once, instead of growing it step by step; a missing
    // result counts as 0. It is a size hint, and the list's length comes from the rows read below.
    items.reserve(qsizetype(db.fetchScalar(QStringLiteral("SELECT count(*) FROM items WHERE deleted_at IS NULL"))
                                .value_or(0)
                                .toLongLong()));
    columns = {};
    db.forEachRow(QStringLiteral("SELECT * FROM items WHERE deleted_at IS NULL"), {}, [&](const db::RowReader &reader) {
        const ItemRecord row = ItemRecord::fromRow(named(reader));
        // take() removes the group from the table as it hands it over, so the list has one owner
        // and can be changed without a copy. Groups belonging to trashed items are not taken and
        // go when the function returns.
        QList<Attachment> attachments = attachmentsByItem.take(row.id);
        for (Attachment &attachment : attachments)
            attachment.itemStorageKey = row.storageKey;
        // Attachments and reference are passed empty because they are already decoded; they are
        // set on the item just below.
        LibraryItem item = LibraryItem::fromRecord(row, {}, valuesByItem.take(row.id), collectionsByItem.take(row.id),
                                                   std::nullopt, readTime);
        item.attachments = std::move(attachments);
        // Lists grown one row at a time keep room to grow: give it back.
        item.attachments.squeeze();
        // The collections list is not trimmed here: that was done before it was shared between
        // items.
        item.propertyValues.squeeze();
        item.referenceMetadata = referenceByItem.take(row.id);
        items.append(std::move(item));
    });
    items.squeeze();
    return items;
}

// The condition is spliced into the SQL as text, so it should be a fixed fragment with its values
// bound through the arguments. "id = ?" becomes "WHERE id = ? AND deleted_at IS NULL LIMIT 1". A
// condition with OR at its top level needs brackets, since AND binds tighter and would tie the
// trash test to its last part only. If several items match, which one is returned is not defined.
std::optional<LibraryItem> LibraryStore::loadItem(db::Database &db, const QString &condition,
                                                  const QVariantList &arguments)
{
    const auto row = db.fetchOne<ItemRecord>(QStringLiteral("SELECT * FROM items WHERE ") + condition
                                                 + QStringLiteral(" AND deleted_at IS NULL LIMIT 1"),
                                             arguments);
    if (!row)
        return std::nullopt;
    const auto attachmentRows =
        db.fetchAll<AttachmentRecord>(QStringLiteral("SELECT * FROM attachments WHERE item_id = ?"), {row->id});
    const auto membershipRows =
        db.fetchAll<CollectionItemRecord>(QStringLiteral("SELECT * FROM collection_items WHERE item_id = ?"), {row->id});
    QList<PDFCollection> collections;
    if (!membershipRows.empty()) {
        QVariantList ids;
        for (const CollectionItemRecord &m : membershipRows)
            ids << m.collectionId;
        // Memberships whose collection row does not exist add nothing to the list, as in the bulk
        // read.
        for (const CollectionRecord &c :
             fetchByIds<CollectionRecord>(db, QStringLiteral("SELECT * FROM collections WHERE id"), ids))
            collections.append(PDFCollection::fromRecord(c));
    }
    QList<PropertyValue> values;
    for (const db::Row &valueRow : db.fetchAll(kItemPropertyValues, {row->id}))
        values.append(propertyValueFromRow(valueRow));
    std::optional<ReferenceMetadata> reference;
    // A missing citation and one whose JSON cannot be used look the same to the caller: the item
    // has no reference.
    if (const auto citation = db.fetchOne<CitationRecord>(QStringLiteral("SELECT * FROM citations WHERE item_id = ?"), {row->id}))
        reference = ReferenceMetadata::fromCSLJSON(citation->cslJson);
    const QList<AttachmentRecord> attachments(attachmentRows.begin(), attachmentRows.end());
    return LibraryItem::fromRecord(*row, attachments, std::move(values), std::move(collections),
                                   std::move(reference), QDateTime::currentDateTimeUtc());
}

// Runs loadItem within one read on the database queue. A failed read is logged and returned as no
// item, so callers cannot tell it from an item that does not exist. The log gets the condition
// with its question marks, not the bound values.
std::optional<LibraryItem> LibraryStore::fetchItem(const QString &condition, const QVariantList &arguments)
{
    try {
        return m_database.dbQueue().read([&](db::Database &db) { return loadItem(db, condition, arguments); });
    } catch (const std::exception &error) {
        logError(LogCategory::store, QStringLiteral("fetchItem(") + condition + QStringLiteral(") failed: ")
                                         + storesupport::describe(error));
        return std::nullopt;
    }
}

// Attachments and citations are fetched for all trashed items together, in slices of ids, and then
// matched up by item id. Property values and collections are not loaded: an empty list on a
// trashed item does not mean that it has none.
QList<LibraryItem> LibraryStore::fetchTrashedItems(db::Database &db)
{
    const auto itemRows = db.fetchAll<ItemRecord>(QStringLiteral("SELECT * FROM items WHERE deleted_at IS NOT NULL"));
    if (itemRows.empty())
        return {};
    QVariantList ids;
    for (const ItemRecord &row : itemRows)
        ids << row.id;
    const auto attachmentRows =
        fetchByIds<AttachmentRecord>(db, QStringLiteral("SELECT * FROM attachments WHERE item_id"), ids);
    const auto citationRows = fetchByIds<CitationRecord>(db, QStringLiteral("SELECT * FROM citations WHERE item_id"), ids);
    QHash<QString, QList<AttachmentRecord>> attachmentsByItem;
    for (const AttachmentRecord &row : attachmentRows)
        attachmentsByItem[row.itemId].append(row);
    QHash<QString, ReferenceMetadata> referenceByItem;
    for (const CitationRecord &row : citationRows) {
        if (auto metadata = ReferenceMetadata::fromCSLJSON(row.cslJson))
            referenceByItem.insert(row.itemId, std::move(*metadata));
    }
    const QDateTime readTime = QDateTime::currentDateTimeUtc();
    QList<LibraryItem> items;
    for (const ItemRecord &row : itemRows) {
        // Gives an empty list for an item without attachments.
        const QList<AttachmentRecord> attachments = attachmentsByItem.value(row.id);
        std::optional<ReferenceMetadata> reference;
        if (const auto it = referenceByItem.constFind(row.id); it != referenceByItem.constEnd())
            reference = *it;
        items.append(LibraryItem::fromRecord(row, attachments, {}, {}, std::move(reference), readTime));
    }
    return items;
}

// --- Lookups ---------------------------------------------------------------------------

template <class Match>
std::optional<LibraryItem> LibraryStore::lookup(Match match, const QString &condition, const QVariant &argument)
{
    // The match function answers from the cached list and the condition from the database. Without
    // a cached list, or when nothing in it matches, the database is asked, so a miss costs a scan
    // and a query.
    if (const LibraryItemTable *cached = currentItemsCache()) {
        for (const LibraryItem &candidate : *cached) {
            if (match(candidate))
                return candidate;
        }
    }
    return fetchItem(condition, {argument});
}

std::optional<LibraryItem> LibraryStore::item(const QUuid &id)
{
    // A patchable list knows each item's place by its rowid: no scan (an
    // import asks after every file).
    if (const LibraryItemTable *cached = currentItemsCache(); cached && m_itemsPatchable) {
        // An id missing from the rowid map goes straight to the database, which saves scanning the
        // list first.
        if (!m_itemRowidById.contains(id))
            return fetchItem(QStringLiteral("id = ?"), {idText(id)});
        // If the table gives no place for a known id, control falls through to the scanning lookup
        // below.
        if (const std::optional<qsizetype> index = tableIndexOf(id))
            return cached->at(*index);
    }
    return lookup([&id](const LibraryItem &i) { return i.id == id; }, QStringLiteral("id = ?"), idText(id));
}

std::optional<LibraryItem> LibraryStore::itemByCiteKey(const QString &citeKey)
{
    // An item without a cite key is passed over before the optional is read.
    return lookup([&citeKey](const LibraryItem &i) { return i.citeKey && *i.citeKey == citeKey; },
                  QStringLiteral("cite_key = ?"), citeKey);
}

std::optional<LibraryItem> LibraryStore::itemByStorageKey(const QString &storageKey)
{
    return lookup([&storageKey](const LibraryItem &i) { return i.storageKey == storageKey; },
                  QStringLiteral("storage_key = ?"), storageKey);
}

std::optional<LibraryItem> LibraryStore::itemBySourceURL(const QUrl &url)
{
    // The cached test compares QUrl values while the database compares text, so the URL is bound
    // in its fully encoded form.
    return lookup(
        [&url](const LibraryItem &i) {
            const Attachment *primary = i.primaryAttachment();
            return primary && primary->sourceURL && *primary->sourceURL == url;
        },
        QStringLiteral("id IN (SELECT item_id FROM attachments WHERE source_url = ?)"), url.toString(QUrl::FullyEncoded));
}

std::optional<LibraryItem> LibraryStore::itemByFileName(const QString &fileName)
{
    // Unlike the cite key and storage key, a file name belongs to the attachments, and a match on
    // any one of them finds the item.
    return lookup(
        [&fileName](const LibraryItem &i) {
            return std::any_of(i.attachments.cbegin(), i.attachments.cend(),
                               [&fileName](const Attachment &a) { return a.fileName == fileName; });
        },
        QStringLiteral("id IN (SELECT item_id FROM attachments WHERE file_name = ?)"), fileName);
}

std::optional<LibraryItem> LibraryStore::itemBySource(const QString &source, const QString &sourceKey)
{
    // Follows the same path as lookup, written out because that takes a single argument and this
    // search binds two. Both parts must be set and equal: the same key under another source is no
    // match.
    if (const LibraryItemTable *cached = currentItemsCache()) {
        for (const LibraryItem &candidate : *cached) {
            if (candidate.source && candidate.sourceKey && *candidate.source == source && *candidate.sourceKey == sourceKey)
                return candidate;
        }
    }
    return fetchItem(QStringLiteral("source = ? AND source_key = ?"), {source, sourceKey});
}

// --- Writes ----------------------------------------------------------------------------

void LibraryStore::markOpened(const QUuid &itemId)
{
    // Taken once, so last_opened_at and updated_at hold the same text. If no row has this id, the
    // UPDATE changes nothing.
    const QString now = CatalogDatabase::nowText();
    const QString id = idText(itemId);
    writeAndInvalidate(QStringLiteral("markOpened"), [now, id](db::Database &db) {
        db.execute(QStringLiteral("UPDATE items SET last_opened_at = ?, updated_at = ? WHERE id = ?"), {now, now, id});
    }, QStringLiteral("When an item was last opened"));
}

std::optional<LibraryItem> LibraryStore::insertItem(const ItemRecord &item, const AttachmentRecord &attachment,
                                                    const ItemInsertOptions &options)
{
    // Two halves in a fixed order: commitItem does the database work and leaves the caches alone,
    // then itemCommitted brings the caches in line and builds the item from the result.
    return itemCommitted(commitItem(item, attachment, options));
}

// The result has three outcomes. With committed set, the item is in. With neither flag set, the
// write failed or was undone. With rowsRemain set, the files were not put in place and the rows
// could not be removed either. A caller using this directly has to pass the result to
// itemCommitted, or the caches are not told of the new rows.
ItemCommit LibraryStore::commitItem(const ItemRecord &item, const AttachmentRecord &attachment,
                                    const ItemInsertOptions &options)
{
    ItemCommit commit;
    commit.row = item;
    commit.attachment = attachment;
    try {
        // Item, attachment and membership go in as one write. An exception leaving this block is
        // treated as nothing written: the handler returns without deleting any rows.
        m_database.dbQueue().write([&](db::Database &db) {
            // The item goes first because the attachment and membership rows refer to it by its
            // id.
            db.insert(item);
            db.insert(attachment);
            if (options.collectionId) {
                CollectionItemRecord membership;
                membership.itemId = item.id;
                membership.collectionId = idText(*options.collectionId);
                membership.createdAt = item.createdAt;
                db.insert(membership);
            }
            // A key that cannot be made is assigned again on the next
            // reference save; the item goes in without it. In this commit,
            // as every commit of the catalogue syncs the disk several times.
            (void)db.tryStep([&](db::Database &step) { m_citeKeys->assignCiteKeyIfMissing(step, item.id); });
            // Read back here rather than in a read of its own after the
            // commit, which would wait again behind any background write.
            // A failed read keeps the row as handed in.
            try {
                // The row handed in may be out of date by now, as the step above can have given
                // the stored one a cite key.
                if (auto stored = db.fetchOne<ItemRecord>(QStringLiteral("SELECT * FROM items WHERE id = ?"), {item.id}))
                    commit.row = std::move(*stored);
                if (options.collectionId) {
                    if (auto collection = db.fetchOne<CollectionRecord>(
                            QStringLiteral("SELECT * FROM collections WHERE id = ?"), {idText(*options.collectionId)}))
                        commit.collections.append(PDFCollection::fromRecord(*collection));
                }
            } catch (const std::exception &) {
                // Resets both, because the collection read can fail after the row was already
                // replaced. The exception stops here, so a failed read back does not undo the
                // insert.
                commit.row = item;
                commit.collections.clear();
            }
        });
    } catch (const std::exception &error) {
        storesupport::logFailure(QStringLiteral("insertItem"), error);
        return commit;
    }
    // Runs after the write has finished, outside the queue's block. With no function set, the
    // insert counts as complete; a false result starts the removal of the rows.
    if (options.afterCommit && !options.afterCommit()) {
        // Rows without their files would be an item that cannot open; the
        // rows referring to it cascade.
        try {
            m_database.dbQueue().write([&](db::Database &db) {
                db.execute(QStringLiteral("DELETE FROM items WHERE id = ?"), {item.id});
            });
        } catch (const std::exception &error) {
            // The rows stay without their files until the next start moves
            // the staged folder into place.
            storesupport::logFailure(QStringLiteral("insertItem (undo)"), error);
            // Tells itemCommitted that the catalogue did change although the insert is reported as
            // failed.
            commit.rowsRemain = true;
            return commit;
        }
        logError(LogCategory::store, QStringLiteral("insertItem failed: the item's files could not be put in place"));
        return commit;
    }
    commit.committed = true;
    return commit;
}

std::optional<LibraryItem> LibraryStore::itemCommitted(const ItemCommit &commit)
{
    if (!commit.committed) {
        // Rows left behind are in the database, so cached lists no longer match it even though no
        // item is returned.
        if (commit.rowsRemain)
            invalidateCaches();
        return std::nullopt;
    }
    invalidateCaches();
    // Built from the commit's data without another query. Property values and reference are empty
    // because commitItem writes neither.
    return LibraryItem::fromRecord(commit.row, {commit.attachment}, {}, commit.collections, std::nullopt,
                                   QDateTime::currentDateTimeUtc());
}

// --- Covers ----------------------------------------------------------------------------

QFuture<std::optional<QByteArray>> LibraryStore::cover(const LibraryItem &item)
{
    // Not on the catalogue's queue: a cover is a file, and its read must not
    // wait behind an import's commits.
    return QtConcurrent::run(workerPool(), [covers = m_covers, path = item.coverFilePath()]() -> std::optional<QByteArray> {
        // The path was worked out on the calling thread when the task was made, so the worker uses
        // neither the item nor the store object. An item without a cover path gives an empty
        // result, and no file is read.
        return path ? covers->read(*path) : std::nullopt;
    });
}

std::optional<QByteArray> LibraryStore::readCover(const LibraryItem &item)
{
    // The blocking counterpart of cover(): the file is read on the calling thread.
    const std::optional<QString> path = item.coverFilePath();
    return path ? m_covers->read(*path) : std::nullopt;
}

void LibraryStore::updateCover(const LibraryItem &item, const QByteArray &imageData)
{
    // The item is invalidated only after the file was written; on failure the cached state stays
    // as it was.
    if (writeCoverFile(item, imageData))
        invalidateItem(item.id);
}

// Writes the file without touching the caches, so a caller using it directly has to invalidate the
// item itself, as updateCover does. An item with no primary attachment gives false without a log
// entry, while a bad path or a failed write is logged.
bool LibraryStore::writeCoverFile(const LibraryItem &item, const QByteArray &imageData)
{
    const Attachment *primary = item.primaryAttachment();
    if (!primary)
        return false;
    const auto path = item.coverFilePath();
    try {
        // Thrown so that a missing path and a failed write end in the same handler below, with one
        // place to log and return false.
        if (!path)
            throw VeskError(QStringLiteral("The attachment's folder name is not a valid storage key."));
        // The returned optional holds the error text; an empty one means the file was written.
        if (const std::optional<QString> failure = files::writeFileAtomically(*path, imageData))
            throw VeskError(*failure);
    } catch (const std::exception &error) {
        storesupport::logFailure(QStringLiteral("updateCover"), error);
        return false;
    }
    return true;
}

} // namespace vesk
