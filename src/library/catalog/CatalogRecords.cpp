/*
 * Turns the catalog's record structs into database column values, rebuilds them from rows, and
 * hashes them. Each record type follows one pattern: columns() pairs column names with QVariants,
 * fromRow() reads the same columns back by name through recordcoding, and qHash() folds the same
 * fields into a seed. The toVariant and hashField helpers at the top choose by overload how a
 * text, number, flag or empty optional is treated. The code keeps no state between calls. A new
 * field needs a line in all three functions, because the compiler does not tie them together.
 */
#include "library/catalog/CatalogRecords.h"

#include "library/catalog/RecordDecoding.h"

namespace vesk {

namespace {

// Mixes one field into the running hash and returns the new seed. The old seed enters through the
// shifts and the XOR, so the result depends on call order: two records with title and author
// swapped normally hash differently. qHash runs with its default seed here, and the caller's seed
// acts only through this formula. The using line matters most for qint64, double and bool, since
// argument-dependent lookup finds nothing for built-in types.
template <class T>
size_t hashField(size_t seed, const T &value)
{
    using ::qHash; // the record overloads below hide the global ones
    // With seed 8 and a field hash of 1, the sum is 1 + 0x9e3779b9 + 512 + 2 = 0x9e377bbc, and XOR
    // with 8 gives 0x9e377bb4. Thanks to the added constant, a field hash of 0 still moves a seed
    // of 0, to 0x9e3779b9. The arithmetic is unsigned, so an overflow simply wraps.
    return seed ^ (qHash(value) + 0x9e3779b9u + (seed << 6) + (seed >> 2));
}

// More specialized than the template above, so overload resolution picks it for std::optional
// fields. An optional that holds a value hashes exactly like the bare value. The plain template
// has to stay above this one, because both calls below resolve to it.
template <class T>
size_t hashField(size_t seed, const std::optional<T> &value)
{
    // An empty optional mixes in a fixed marker instead of skipping the step. If it were skipped,
    // the neighbouring pairs (empty, "x") and ("x", empty) would hash alike. A real value whose
    // hash equals that of the marker only causes a collision, which a hash table settles by
    // comparing keys.
    return value ? hashField(seed, *value) : hashField(seed, 0x5bd1e995u);
}

// These overloads fix the accepted field types. A field declared as int would not compile, because
// int converts equally well to qint64, double and bool. A const char pointer would compile but
// pick the bool overload, since pointer to bool is a built-in conversion and ranks above
// constructing a QString. Keep record fields to the exact types listed here.
QVariant toVariant(const QString &v) { return v; }
QVariant toVariant(qint64 v) { return v; }
QVariant toVariant(double v) { return v; }
// Flags are stored as the integers 0 and 1, so the variant holds a qint64 and not a bool. The
// decoders read such columns back with requiredBool.
QVariant toVariant(bool v) { return qint64(v ? 1 : 0); }
// Has to follow the scalar overloads: for a built-in type the call on *v finds only functions
// declared above this template. An optional flag would pass through the bool overload too and come
// out as 0 or 1.
template <class T>
QVariant toVariant(const std::optional<T> &v)
{
    // An empty optional becomes an invalid QVariant, which keeps "no value" apart from a blank
    // text or a zero. An optional real holding 0.0 gives a double variant, while an empty one
    // gives a variant without any type.
    return v ? toVariant(*v) : QVariant();
}

} // namespace

// Lists the complete record, including id and the fields that are currently empty; an empty
// optional still gets its entry, with an invalid QVariant as the value. The variants carry their
// own string values, so changing the record afterwards does not alter a list already returned.
db::ColumnValues ItemRecord::columns() const
{
    return {
        {Columns::id, toVariant(id)},
        {Columns::userId, toVariant(userId)},
        {Columns::storageKey, toVariant(storageKey)},
        {Columns::title, toVariant(title)},
        {Columns::author, toVariant(author)},
        {Columns::lastOpenedAt, toVariant(lastOpenedAt)},
        {Columns::syncStatus, toVariant(syncStatus)},
        {Columns::createdAt, toVariant(createdAt)},
        {Columns::updatedAt, toVariant(updatedAt)},
        {Columns::citeKey, toVariant(citeKey)},
        {Columns::lastPosition, toVariant(lastPosition)},
        {Columns::source, toVariant(source)},
        {Columns::sourceKey, toVariant(sourceKey)},
        {Columns::extra, toVariant(extra)},
        {Columns::processingStatus, toVariant(processingStatus)},
        {Columns::deletedAt, toVariant(deletedAt)},
    };
}

namespace {

// One decoding for a fetched Row and for a row read in place.
template <class RowT>
ItemRecord decodeItemRecord(const RowT &row)
{
    using Columns = ItemRecord::Columns;
    // Held in a local because each of the 16 helper calls below takes the table name along with
    // the column name.
    const QString table = ItemRecord::tableName();
    // The fields are filled by name, one at a time, so the order of members in the struct and of
    // columns in the query plays no part here. A field left out of this list would keep whatever
    // the default construction of the record gave it, without any compile error.
    ItemRecord r;
    r.id = recordcoding::requiredText(row, table, Columns::id);
    r.userId = recordcoding::requiredText(row, table, Columns::userId);
    r.storageKey = recordcoding::requiredText(row, table, Columns::storageKey);
    r.title = recordcoding::requiredText(row, table, Columns::title);
    r.author = recordcoding::requiredText(row, table, Columns::author);
    // The choice between required and optional helpers has to agree with columns(): a field that
    // can go out as an invalid QVariant must be read back by an optional helper. The same rule
    // holds for the other decoders below.
    r.lastOpenedAt = recordcoding::optionalText(row, table, Columns::lastOpenedAt);
    r.syncStatus = recordcoding::requiredText(row, table, Columns::syncStatus);
    r.createdAt = recordcoding::requiredText(row, table, Columns::createdAt);
    r.updatedAt = recordcoding::requiredText(row, table, Columns::updatedAt);
    r.citeKey = recordcoding::optionalText(row, table, Columns::citeKey);
    // The one real number in this record. Reading it as optional keeps a stored 0.0 distinct from
    // a position that was not recorded.
    r.lastPosition = recordcoding::optionalReal(row, table, Columns::lastPosition);
    r.source = recordcoding::optionalText(row, table, Columns::source);
    r.sourceKey = recordcoding::optionalText(row, table, Columns::sourceKey);
    r.extra = recordcoding::optionalText(row, table, Columns::extra);
    r.processingStatus = recordcoding::requiredText(row, table, Columns::processingStatus);
    // Read like the other columns and not acted upon: a row with deletedAt set still decodes into
    // a normal record, so leaving such rows out is up to the query or the caller.
    r.deletedAt = recordcoding::optionalText(row, table, Columns::deletedAt);
    return r;
}
} // namespace

// Both fromRow overloads instantiate the same template, so a change to the decoder reaches both
// row kinds at once. A further row type would need only another thin overload, provided the
// recordcoding helpers accept it.
ItemRecord ItemRecord::fromRow(const db::Row &row)
{
    return decodeItemRecord(row);
}

ItemRecord ItemRecord::fromRow(const db::NamedRow &row)
{
    return decodeItemRecord(row);
}

// Covers the whole content and not just id, so two versions of one item that differ only in
// updatedAt normally hash differently. Any equality used alongside it in a QHash must be at least
// as strict: records that compare equal have to agree in all the fields folded in here. The value
// is meant for in-memory tables and should not be stored, because Qt does not promise the same
// hashes across versions.
size_t qHash(const ItemRecord &r, size_t seed) noexcept
{
    // The returned seed has to be assigned back each time. Dropping the assignment on one line
    // would compile and silently leave that field out of the hash.
    seed = hashField(seed, r.id);
    seed = hashField(seed, r.userId);
    seed = hashField(seed, r.storageKey);
    seed = hashField(seed, r.title);
    seed = hashField(seed, r.author);
    seed = hashField(seed, r.lastOpenedAt);
    seed = hashField(seed, r.syncStatus);
    seed = hashField(seed, r.createdAt);
    seed = hashField(seed, r.updatedAt);
    seed = hashField(seed, r.citeKey);
    seed = hashField(seed, r.lastPosition);
    seed = hashField(seed, r.source);
    seed = hashField(seed, r.sourceKey);
    seed = hashField(seed, r.extra);
    seed = hashField(seed, r.processingStatus);
    seed = hashField(seed, r.deletedAt);
    return seed;
}

// Mixes three value kinds: texts, the integers fileSize and pageCount, and the flag isPrimary,
// which goes out as 0 or 1. Only sourceURL is treated as optional on the way back in.
db::ColumnValues AttachmentRecord::columns() const
{
    return {
        {Columns::id, toVariant(id)},
        {Columns::itemId, toVariant(itemId)},
        {Columns::storageKey, toVariant(storageKey)},
        {Columns::fileName, toVariant(fileName)},
        {Columns::contentType, toVariant(contentType)},
        {Columns::linkMode, toVariant(linkMode)},
        {Columns::sourceURL, toVariant(sourceURL)},
        {Columns::fileSize, toVariant(fileSize)},
        {Columns::pageCount, toVariant(pageCount)},
        {Columns::isPrimary, toVariant(isPrimary)},
        {Columns::createdAt, toVariant(createdAt)},
        {Columns::updatedAt, toVariant(updatedAt)},
    };
}

namespace {

// Takes any row type the recordcoding helpers accept. It lives outside the class, so it needs the
// Columns alias and the qualified tableName() that a member function could do without.
template <class RowT>
AttachmentRecord decodeAttachmentRecord(const RowT &row)
{
    using Columns = AttachmentRecord::Columns;
    const QString table = AttachmentRecord::tableName();
    AttachmentRecord r;
    r.id = recordcoding::requiredText(row, table, Columns::id);
    r.itemId = recordcoding::requiredText(row, table, Columns::itemId);
    r.storageKey = recordcoding::requiredText(row, table, Columns::storageKey);
    r.fileName = recordcoding::requiredText(row, table, Columns::fileName);
    r.contentType = recordcoding::requiredText(row, table, Columns::contentType);
    r.linkMode = recordcoding::requiredText(row, table, Columns::linkMode);
    r.sourceURL = recordcoding::optionalText(row, table, Columns::sourceURL);
    // fileSize and pageCount go through the same helper, so exchanging their column constants
    // would compile and swap the two numbers unnoticed.
    r.fileSize = recordcoding::requiredInt(row, table, Columns::fileSize);
    r.pageCount = recordcoding::requiredInt(row, table, Columns::pageCount);
    // Counterpart of the bool overload of toVariant: a true flag is written as the integer 1 and
    // must arrive here as true again.
    r.isPrimary = recordcoding::requiredBool(row, table, Columns::isPrimary);
    r.createdAt = recordcoding::requiredText(row, table, Columns::createdAt);
    r.updatedAt = recordcoding::requiredText(row, table, Columns::updatedAt);
    return r;
}
} // namespace

AttachmentRecord AttachmentRecord::fromRow(const db::Row &row)
{
    return decodeAttachmentRecord(row);
}

AttachmentRecord AttachmentRecord::fromRow(const db::NamedRow &row)
{
    return decodeAttachmentRecord(row);
}

// Hashes the stored metadata of the attachment only. Nothing is read from the file it describes,
// so a file that changes on disk leaves the hash as it was until the record itself changes.
size_t qHash(const AttachmentRecord &r, size_t seed) noexcept
{
    seed = hashField(seed, r.id);
    seed = hashField(seed, r.itemId);
    seed = hashField(seed, r.storageKey);
    seed = hashField(seed, r.fileName);
    seed = hashField(seed, r.contentType);
    seed = hashField(seed, r.linkMode);
    seed = hashField(seed, r.sourceURL);
    seed = hashField(seed, r.fileSize);
    seed = hashField(seed, r.pageCount);
    seed = hashField(seed, r.isPrimary);
    seed = hashField(seed, r.createdAt);
    seed = hashField(seed, r.updatedAt);
    return seed;
}

// parentId, filterRules, source and sourceKey are the entries that may carry an invalid QVariant.
// They are written even then, so a list built from a collection without a parent still names the
// parentId column.
db::ColumnValues CollectionRecord::columns() const
{
    return {
        {Columns::id, toVariant(id)},
        {Columns::userId, toVariant(userId)},
        {Columns::name, toVariant(name)},
        {Columns::icon, toVariant(icon)},
        {Columns::sortOrder, toVariant(sortOrder)},
        {Columns::parentId, toVariant(parentId)},
        {Columns::isSmart, toVariant(isSmart)},
        {Columns::isSystem, toVariant(isSystem)},
        {Columns::filterRules, toVariant(filterRules)},
        {Columns::createdAt, toVariant(createdAt)},
        {Columns::updatedAt, toVariant(updatedAt)},
        {Columns::source, toVariant(source)},
        {Columns::sourceKey, toVariant(sourceKey)},
    };
}

namespace {

// Decodes each row by itself. parentId comes back as a plain id text and is not looked up, so
// building a tree from the collections, and coping with a parent that is absent from the result,
// is left to the caller.
template <class RowT>
CollectionRecord decodeCollectionRecord(const RowT &row)
{
    using Columns = CollectionRecord::Columns;
    const QString table = CollectionRecord::tableName();
    CollectionRecord r;
    r.id = recordcoding::requiredText(row, table, Columns::id);
    r.userId = recordcoding::requiredText(row, table, Columns::userId);
    r.name = recordcoding::requiredText(row, table, Columns::name);
    r.icon = recordcoding::requiredText(row, table, Columns::icon);
    r.sortOrder = recordcoding::requiredInt(row, table, Columns::sortOrder);
    r.parentId = recordcoding::optionalText(row, table, Columns::parentId);
    // isSmart and filterRules are read independently. The decoder does not check that a smart
    // collection has rules or that an ordinary one has none, so code using them has to allow for
    // each combination.
    r.isSmart = recordcoding::requiredBool(row, table, Columns::isSmart);
    r.isSystem = recordcoding::requiredBool(row, table, Columns::isSystem);
    // The rules stay as raw text here; a malformed text passes through and would show up only
    // where it is parsed.
    r.filterRules = recordcoding::optionalText(row, table, Columns::filterRules);
    r.createdAt = recordcoding::requiredText(row, table, Columns::createdAt);
    r.updatedAt = recordcoding::requiredText(row, table, Columns::updatedAt);
    r.source = recordcoding::optionalText(row, table, Columns::source);
    r.sourceKey = recordcoding::optionalText(row, table, Columns::sourceKey);
    return r;
}
} // namespace

CollectionRecord CollectionRecord::fromRow(const db::Row &row)
{
    return decodeCollectionRecord(row);
}

CollectionRecord CollectionRecord::fromRow(const db::NamedRow &row)
{
    return decodeCollectionRecord(row);
}

// sortOrder is part of the hash, so merely reordering collections normally changes the hashes of
// those whose number moved. A hash table keyed by whole records would then no longer find them
// under their new state.
size_t qHash(const CollectionRecord &r, size_t seed) noexcept
{
    seed = hashField(seed, r.id);
    seed = hashField(seed, r.userId);
    seed = hashField(seed, r.name);
    seed = hashField(seed, r.icon);
    seed = hashField(seed, r.sortOrder);
    seed = hashField(seed, r.parentId);
    seed = hashField(seed, r.isSmart);
    seed = hashField(seed, r.isSystem);
    seed = hashField(seed, r.filterRules);
    seed = hashField(seed, r.createdAt);
    seed = hashField(seed, r.updatedAt);
    seed = hashField(seed, r.source);
    seed = hashField(seed, r.sourceKey);
    return seed;
}

// This record links an item to a collection and has no id column of its own, so a row can be told
// apart only by its itemId and collectionId.
db::ColumnValues CollectionItemRecord::columns() const
{
    return {
        {Columns::itemId, toVariant(itemId)},
        {Columns::collectionId, toVariant(collectionId)},
        {Columns::createdAt, toVariant(createdAt)},
    };
}

namespace {

// All three columns are required. A link without either end has no representation in this record.
template <class RowT>
CollectionItemRecord decodeCollectionItemRecord(const RowT &row)
{
    using Columns = CollectionItemRecord::Columns;
    const QString table = CollectionItemRecord::tableName();
    CollectionItemRecord r;
    r.itemId = recordcoding::requiredText(row, table, Columns::itemId);
    r.collectionId = recordcoding::requiredText(row, table, Columns::collectionId);
    r.createdAt = recordcoding::requiredText(row, table, Columns::createdAt);
    return r;
}
} // namespace

CollectionItemRecord CollectionItemRecord::fromRow(const db::Row &row)
{
    return decodeCollectionItemRecord(row);
}

CollectionItemRecord CollectionItemRecord::fromRow(const db::NamedRow &row)
{
    return decodeCollectionItemRecord(row);
}

// Because the mixing depends on order, itemId "a" with collectionId "b" normally hashes
// differently from itemId "b" with collectionId "a". A plain XOR of the two hashes would make
// those equal.
size_t qHash(const CollectionItemRecord &r, size_t seed) noexcept
{
    seed = hashField(seed, r.itemId);
    seed = hashField(seed, r.collectionId);
    seed = hashField(seed, r.createdAt);
    return seed;
}

// None of these entries uses the optional path on reading, so the list is expected to carry a
// value for each column. position goes out as an integer and isSystem as 0 or 1.
db::ColumnValues PropertyRecord::columns() const
{
    return {
        {Columns::id, toVariant(id)},
        {Columns::name, toVariant(name)},
        {Columns::type, toVariant(type)},
        {Columns::icon, toVariant(icon)},
        {Columns::position, toVariant(position)},
        {Columns::isSystem, toVariant(isSystem)},
    };
}

namespace {

// type is kept as the text found in the row and is not checked against a list of known kinds, so
// code that branches on it needs a path for values it does not recognise.
template <class RowT>
PropertyRecord decodePropertyRecord(const RowT &row)
{
    using Columns = PropertyRecord::Columns;
    const QString table = PropertyRecord::tableName();
    PropertyRecord r;
    r.id = recordcoding::requiredText(row, table, Columns::id);
    r.name = recordcoding::requiredText(row, table, Columns::name);
    r.type = recordcoding::requiredText(row, table, Columns::type);
    r.icon = recordcoding::requiredText(row, table, Columns::icon);
    r.position = recordcoding::requiredInt(row, table, Columns::position);
    r.isSystem = recordcoding::requiredBool(row, table, Columns::isSystem);
    return r;
}
} // namespace

PropertyRecord PropertyRecord::fromRow(const db::Row &row)
{
    return decodePropertyRecord(row);
}

PropertyRecord PropertyRecord::fromRow(const db::NamedRow &row)
{
    return decodePropertyRecord(row);
}

// Includes position and isSystem as well as the texts, so a property that only moves in the order
// normally gets a new hash.
size_t qHash(const PropertyRecord &r, size_t seed) noexcept
{
    seed = hashField(seed, r.id);
    seed = hashField(seed, r.name);
    seed = hashField(seed, r.type);
    seed = hashField(seed, r.icon);
    seed = hashField(seed, r.position);
    seed = hashField(seed, r.isSystem);
    return seed;
}

// propertyId ties the option to its property as a plain id. The options are separate records, so
// writing a property through its own columns() does not write them.
db::ColumnValues PropertyOptionRecord::columns() const
{
    return {
        {Columns::id, toVariant(id)},
        {Columns::propertyId, toVariant(propertyId)},
        {Columns::name, toVariant(name)},
        {Columns::colorHex, toVariant(colorHex)},
        {Columns::position, toVariant(position)},
    };
}

namespace {

// colorHex arrives as unparsed text. Two spellings of one colour, such as "#FF0000" and "#ff0000",
// therefore remain different values and also hash differently as a rule.
template <class RowT>
PropertyOptionRecord decodePropertyOptionRecord(const RowT &row)
{
    using Columns = PropertyOptionRecord::Columns;
    const QString table = PropertyOptionRecord::tableName();
    PropertyOptionRecord r;
    r.id = recordcoding::requiredText(row, table, Columns::id);
    r.propertyId = recordcoding::requiredText(row, table, Columns::propertyId);
    r.name = recordcoding::requiredText(row, table, Columns::name);
    r.colorHex = recordcoding::requiredText(row, table, Columns::colorHex);
    r.position = recordcoding::requiredInt(row, table, Columns::position);
    return r;
}
} // namespace

PropertyOptionRecord PropertyOptionRecord::fromRow(const db::Row &row)
{
    return decodePropertyOptionRecord(row);
}

PropertyOptionRecord PropertyOptionRecord::fromRow(const db::NamedRow &row)
{
    return decodePropertyOptionRecord(row);
}

size_t qHash(const PropertyOptionRecord &r, size_t seed) noexcept
{
    seed = hashField(seed, r.id);
    seed = hashField(seed, r.propertyId);
    seed = hashField(seed, r.name);
    seed = hashField(seed, r.colorHex);
    seed = hashField(seed, r.position);
    return seed;
}

// Has two alternative places for the value, optionId and textValue. Both columns are listed
// whichever is filled, so an unused one appears with an invalid QVariant and can overwrite an
// older value when the list is used for an update.
db::ColumnValues ItemPropertyValueRecord::columns() const
{
    return {
        {Columns::id, toVariant(id)},
        {Columns::itemId, toVariant(itemId)},
        {Columns::propertyId, toVariant(propertyId)},
        {Columns::optionId, toVariant(optionId)},
        {Columns::textValue, toVariant(textValue)},
    };
}

// Accepts only a fetched Row, so the decoding sits directly in the member function, without the
// template used by the records that also support NamedRow.
ItemPropertyValueRecord ItemPropertyValueRecord::fromRow(const db::Row &row)
{
    const QString table = tableName();
    ItemPropertyValueRecord r;
    r.id = recordcoding::requiredText(row, table, Columns::id);
    r.itemId = recordcoding::requiredText(row, table, Columns::itemId);
    r.propertyId = recordcoding::requiredText(row, table, Columns::propertyId);
    // optionId and textValue are read independently of each other. The code accepts both filled or
    // both empty, so callers must not assume that exactly one is present.
    r.optionId = recordcoding::optionalText(row, table, Columns::optionId);
    r.textValue = recordcoding::optionalText(row, table, Columns::textValue);
    return r;
}

// The marker for empty optionals matters here: text "x" in optionId with no textValue takes a
// different path from no optionId with text "x" in textValue.
size_t qHash(const ItemPropertyValueRecord &r, size_t seed) noexcept
{
    seed = hashField(seed, r.id);
    seed = hashField(seed, r.itemId);
    seed = hashField(seed, r.propertyId);
    seed = hashField(seed, r.optionId);
    seed = hashField(seed, r.textValue);
    return seed;
}

// messageCount is written from the field as it stands. Nothing here counts messages, so whoever
// adds or removes one has to keep the number in step.
db::ColumnValues ConversationRecord::columns() const
{
    return {
        {Columns::id, toVariant(id)},
        {Columns::userId, toVariant(userId)},
        {Columns::itemId, toVariant(itemId)},
        {Columns::title, toVariant(title)},
        {Columns::messageCount, toVariant(messageCount)},
        {Columns::createdAt, toVariant(createdAt)},
        {Columns::updatedAt, toVariant(updatedAt)},
    };
}

ConversationRecord ConversationRecord::fromRow(const db::Row &row)
{
    const QString table = tableName();
    ConversationRecord r;
    r.id = recordcoding::requiredText(row, table, Columns::id);
    r.userId = recordcoding::requiredText(row, table, Columns::userId);
    // Optional here, unlike itemId in NoteRecord: a conversation need not belong to an item, so
    // test the field before using it for a lookup.
    r.itemId = recordcoding::optionalText(row, table, Columns::itemId);
    r.title = recordcoding::requiredText(row, table, Columns::title);
    r.messageCount = recordcoding::requiredInt(row, table, Columns::messageCount);
    r.createdAt = recordcoding::requiredText(row, table, Columns::createdAt);
    r.updatedAt = recordcoding::requiredText(row, table, Columns::updatedAt);
    return r;
}

// messageCount and updatedAt take part, so a conversation normally hashes differently after each
// new message that updates them. Use id as the key where a stable identity is needed.
size_t qHash(const ConversationRecord &r, size_t seed) noexcept
{
    seed = hashField(seed, r.id);
    seed = hashField(seed, r.userId);
    seed = hashField(seed, r.itemId);
    seed = hashField(seed, r.title);
    seed = hashField(seed, r.messageCount);
    seed = hashField(seed, r.createdAt);
    seed = hashField(seed, r.updatedAt);
    return seed;
}

// The list holds an id, a title, a flag and times but no body text, so saving these columns does
// not save any note content.
db::ColumnValues NoteRecord::columns() const
{
    return {
        {Columns::id, toVariant(id)},
        {Columns::userId, toVariant(userId)},
        {Columns::itemId, toVariant(itemId)},
        {Columns::title, toVariant(title)},
        {Columns::isPinned, toVariant(isPinned)},
        {Columns::createdAt, toVariant(createdAt)},
        {Columns::updatedAt, toVariant(updatedAt)},
    };
}

// All seven columns are required, itemId included, so a note without an item is not a case this
// record can express.
NoteRecord NoteRecord::fromRow(const db::Row &row)
{
    const QString table = tableName();
    NoteRecord r;
    r.id = recordcoding::requiredText(row, table, Columns::id);
    r.userId = recordcoding::requiredText(row, table, Columns::userId);
    r.itemId = recordcoding::requiredText(row, table, Columns::itemId);
    r.title = recordcoding::requiredText(row, table, Columns::title);
    r.isPinned = recordcoding::requiredBool(row, table, Columns::isPinned);
    r.createdAt = recordcoding::requiredText(row, table, Columns::createdAt);
    r.updatedAt = recordcoding::requiredText(row, table, Columns::updatedAt);
    return r;
}

// isPinned is one of the inputs, so pinning a note is a change of content for the hash even when
// its texts stay the same.
size_t qHash(const NoteRecord &r, size_t seed) noexcept
{
    seed = hashField(seed, r.id);
    seed = hashField(seed, r.userId);
    seed = hashField(seed, r.itemId);
    seed = hashField(seed, r.title);
    seed = hashField(seed, r.isPinned);
    seed = hashField(seed, r.createdAt);
    seed = hashField(seed, r.updatedAt);
    return seed;
}

// Keyed by itemId with no id column, so the record stands for the citation data of one item. The
// csl type, doi, year and identifiers are listed beside cslJson as separate columns; nothing here
// derives one from the other, so the code that edits the JSON must also update them.
db::ColumnValues CitationRecord::columns() const
{
    return {
        {Columns::itemId, toVariant(itemId)},
        {Columns::cslJson, toVariant(cslJson)},
        {Columns::cslType, toVariant(cslType)},
        {Columns::doi, toVariant(doi)},
        {Columns::year, toVariant(year)},
        {Columns::containerTitle, toVariant(containerTitle)},
        {Columns::abstract, toVariant(abstract)},
        {Columns::pmid, toVariant(pmid)},
        {Columns::arxivId, toVariant(arxivId)},
        {Columns::isbn, toVariant(isbn)},
        {Columns::issn, toVariant(issn)},
        {Columns::createdAt, toVariant(createdAt)},
        {Columns::updatedAt, toVariant(updatedAt)},
    };
}

namespace {

// The identifiers doi, pmid, arxivId, isbn and issn are each optional and are read as text without
// normalising. Text keeps leading zeros and letters, as in an ISSN ending in X, which an integer
// column would lose.
template <class RowT>
CitationRecord decodeCitationRecord(const RowT &row)
{
    using Columns = CitationRecord::Columns;
    const QString table = CitationRecord::tableName();
    CitationRecord r;
    r.itemId = recordcoding::requiredText(row, table, Columns::itemId);
    r.cslJson = recordcoding::requiredText(row, table, Columns::cslJson);
    r.cslType = recordcoding::requiredText(row, table, Columns::cslType);
    r.doi = recordcoding::optionalText(row, table, Columns::doi);
    // The only integer in this record, and optional: an unknown year stays empty instead of
    // turning into 0, which sorting or display code could take for a real year.
    r.year = recordcoding::optionalInt(row, table, Columns::year);
    r.containerTitle = recordcoding::optionalText(row, table, Columns::containerTitle);
    r.abstract = recordcoding::optionalText(row, table, Columns::abstract);
    r.pmid = recordcoding::optionalText(row, table, Columns::pmid);
    r.arxivId = recordcoding::optionalText(row, table, Columns::arxivId);
    r.isbn = recordcoding::optionalText(row, table, Columns::isbn);
    r.issn = recordcoding::optionalText(row, table, Columns::issn);
    r.createdAt = recordcoding::requiredText(row, table, Columns::createdAt);
    r.updatedAt = recordcoding::requiredText(row, table, Columns::updatedAt);
    return r;
}
} // namespace

CitationRecord CitationRecord::fromRow(const db::Row &row)
{
    return decodeCitationRecord(row);
}

CitationRecord CitationRecord::fromRow(const db::NamedRow &row)
{
    return decodeCitationRecord(row);
}

// cslJson is hashed as text, so {"a":1} and {"a": 1} count as different content although they mean
// the same. Rewriting the JSON with other spacing or key order therefore normally changes the
// hash.
size_t qHash(const CitationRecord &r, size_t seed) noexcept
{
    seed = hashField(seed, r.itemId);
    seed = hashField(seed, r.cslJson);
    seed = hashField(seed, r.cslType);
    seed = hashField(seed, r.doi);
    seed = hashField(seed, r.year);
    seed = hashField(seed, r.containerTitle);
    seed = hashField(seed, r.abstract);
    seed = hashField(seed, r.pmid);
    seed = hashField(seed, r.arxivId);
    seed = hashField(seed, r.isbn);
    seed = hashField(seed, r.issn);
    seed = hashField(seed, r.createdAt);
    seed = hashField(seed, r.updatedAt);
    return seed;
}

// positionJson and styleJson go out as the texts they hold, with no serialising at this point, so
// they must be ready to store before columns() is called. deletedAt is listed like the rest, so an
// empty one is written out as an invalid QVariant and does not simply leave the column alone.
db::ColumnValues AnnotationRecord::columns() const
{
    return {
        {Columns::id, toVariant(id)},
        {Columns::userId, toVariant(userId)},
        {Columns::itemId, toVariant(itemId)},
        {Columns::attachmentId, toVariant(attachmentId)},
        {Columns::key, toVariant(key)},
        {Columns::type, toVariant(type)},
        {Columns::authorName, toVariant(authorName)},
        {Columns::text, toVariant(text)},
        {Columns::comment, toVariant(comment)},
        {Columns::color, toVariant(color)},
        {Columns::pageLabel, toVariant(pageLabel)},
        {Columns::sortIndex, toVariant(sortIndex)},
        {Columns::positionKind, toVariant(positionKind)},
        {Columns::positionJson, toVariant(positionJson)},
        {Columns::styleJson, toVariant(styleJson)},
        {Columns::source, toVariant(source)},
        {Columns::sourceKey, toVariant(sourceKey)},
        {Columns::isExternal, toVariant(isExternal)},
        {Columns::createdAt, toVariant(createdAt)},
        {Columns::updatedAt, toVariant(updatedAt)},
        {Columns::deletedAt, toVariant(deletedAt)},
    };
}

// Reads 21 columns, so the query has to supply them all. text and comment are separate optional
// fields: either can be missing without the other, and a blank comment is not the same as none.
AnnotationRecord AnnotationRecord::fromRow(const db::Row &row)
{
    const QString table = tableName();
    AnnotationRecord r;
    r.id = recordcoding::requiredText(row, table, Columns::id);
    r.userId = recordcoding::requiredText(row, table, Columns::userId);
    r.itemId = recordcoding::requiredText(row, table, Columns::itemId);
    r.attachmentId = recordcoding::requiredText(row, table, Columns::attachmentId);
    r.key = recordcoding::requiredText(row, table, Columns::key);
    r.type = recordcoding::requiredText(row, table, Columns::type);
    r.authorName = recordcoding::optionalText(row, table, Columns::authorName);
    r.text = recordcoding::optionalText(row, table, Columns::text);
    r.comment = recordcoding::optionalText(row, table, Columns::comment);
    r.color = recordcoding::requiredText(row, table, Columns::color);
    r.pageLabel = recordcoding::optionalText(row, table, Columns::pageLabel);
    // Text, unlike the integer sortOrder and position of other records. Comparing it as a string
    // puts "10" before "9", so the order is numeric only if the values are padded to equal width.
    r.sortIndex = recordcoding::requiredText(row, table, Columns::sortIndex);
    r.positionKind = recordcoding::requiredText(row, table, Columns::positionKind);
    r.positionJson = recordcoding::requiredText(row, table, Columns::positionJson);
    r.styleJson = recordcoding::optionalText(row, table, Columns::styleJson);
    // Required here, whereas the source of an item or a collection is optional. Only sourceKey may
    // be absent for an annotation.
    r.source = recordcoding::requiredText(row, table, Columns::source);
    r.sourceKey = recordcoding::optionalText(row, table, Columns::sourceKey);
    r.isExternal = recordcoding::requiredBool(row, table, Columns::isExternal);
    r.createdAt = recordcoding::requiredText(row, table, Columns::createdAt);
    r.updatedAt = recordcoding::requiredText(row, table, Columns::updatedAt);
    r.deletedAt = recordcoding::optionalText(row, table, Columns::deletedAt);
    return r;
}

// Covers both id and key, along with position, style and deletedAt, so marking an annotation as
// deleted normally changes its hash even though its id stays the same.
size_t qHash(const AnnotationRecord &r, size_t seed) noexcept
{
    seed = hashField(seed, r.id);
    seed = hashField(seed, r.userId);
    seed = hashField(seed, r.itemId);
    seed = hashField(seed, r.attachmentId);
    seed = hashField(seed, r.key);
    seed = hashField(seed, r.type);
    seed = hashField(seed, r.authorName);
    seed = hashField(seed, r.text);
    seed = hashField(seed, r.comment);
    seed = hashField(seed, r.color);
    seed = hashField(seed, r.pageLabel);
    seed = hashField(seed, r.sortIndex);
    seed = hashField(seed, r.positionKind);
    seed = hashField(seed, r.positionJson);
    seed = hashField(seed, r.styleJson);
    seed = hashField(seed, r.source);
    seed = hashField(seed, r.sourceKey);
    seed = hashField(seed, r.isExternal);
    seed = hashField(seed, r.createdAt);
    seed = hashField(seed, r.updatedAt);
    seed = hashField(seed, r.deletedAt);
    return seed;
}

// Card content and scheduling state share one record, so saving these columns writes both. Code
// that holds an older copy while a review updates the row would put back the earlier dueAt, reps
// and related values if it saved the full list.
db::ColumnValues QuizCardRecord::columns() const
{
    return {
        {Columns::id, toVariant(id)},
        {Columns::itemId, toVariant(itemId)},
        {Columns::collectionId, toVariant(collectionId)},
        {Columns::conversationId, toVariant(conversationId)},
        {Columns::groupId, toVariant(groupId)},
        {Columns::type, toVariant(type)},
        {Columns::contentJson, toVariant(contentJson)},
        {Columns::state, toVariant(state)},
        {Columns::dueAt, toVariant(dueAt)},
        {Columns::stability, toVariant(stability)},
        {Columns::difficulty, toVariant(difficulty)},
        {Columns::elapsedDays, toVariant(elapsedDays)},
        {Columns::scheduledDays, toVariant(scheduledDays)},
        {Columns::reps, toVariant(reps)},
        {Columns::lapses, toVariant(lapses)},
        {Columns::lastReviewAt, toVariant(lastReviewAt)},
        {Columns::isSuspended, toVariant(isSuspended)},
        {Columns::annotationId, toVariant(annotationId)},
        {Columns::sourceText, toVariant(sourceText)},
        {Columns::pageContext, toVariant(pageContext)},
        {Columns::isPending, toVariant(isPending)},
        {Columns::createdAt, toVariant(createdAt)},
        {Columns::updatedAt, toVariant(updatedAt)},
    };
}

// itemId is required, while collectionId, conversationId, groupId and annotationId are optional
// links. Each is read as a bare id, and nothing here checks that the target still exists.
QuizCardRecord QuizCardRecord::fromRow(const db::Row &row)
{
    const QString table = tableName();
    QuizCardRecord r;
    r.id = recordcoding::requiredText(row, table, Columns::id);
    r.itemId = recordcoding::requiredText(row, table, Columns::itemId);
    r.collectionId = recordcoding::optionalText(row, table, Columns::collectionId);
    r.conversationId = recordcoding::optionalText(row, table, Columns::conversationId);
    r.groupId = recordcoding::optionalText(row, table, Columns::groupId);
    r.type = recordcoding::requiredText(row, table, Columns::type);
    r.contentJson = recordcoding::requiredText(row, table, Columns::contentJson);
    r.state = recordcoding::requiredText(row, table, Columns::state);
    r.dueAt = recordcoding::requiredText(row, table, Columns::dueAt);
    // stability and difficulty are required reals, so a card that has not been reviewed still
    // needs stored numbers for them; only lastReviewAt can express that no review has taken place.
    r.stability = recordcoding::requiredReal(row, table, Columns::stability);
    r.difficulty = recordcoding::requiredReal(row, table, Columns::difficulty);
    r.elapsedDays = recordcoding::requiredInt(row, table, Columns::elapsedDays);
    r.scheduledDays = recordcoding::requiredInt(row, table, Columns::scheduledDays);
    r.reps = recordcoding::requiredInt(row, table, Columns::reps);
    r.lapses = recordcoding::requiredInt(row, table, Columns::lapses);
    r.lastReviewAt = recordcoding::optionalText(row, table, Columns::lastReviewAt);
    // isSuspended and isPending are two separate flags that the decoder does not reconcile with
    // state or dueAt. A card with a past dueAt may still have either flag set, so selecting cards
    // for review has to look at them as well.
    r.isSuspended = recordcoding::requiredBool(row, table, Columns::isSuspended);
    r.annotationId = recordcoding::optionalText(row, table, Columns::annotationId);
    r.sourceText = recordcoding::optionalText(row, table, Columns::sourceText);
    r.pageContext = recordcoding::optionalText(row, table, Columns::pageContext);
    r.isPending = recordcoding::requiredBool(row, table, Columns::isPending);
    r.createdAt = recordcoding::requiredText(row, table, Columns::createdAt);
    r.updatedAt = recordcoding::requiredText(row, table, Columns::updatedAt);
    return r;
}

// The scheduling fields are included, so each review that changes reps, dueAt or the like normally
// gives the card a new hash. A set of whole cards will therefore treat the states before and after
// a review as different entries.
size_t qHash(const QuizCardRecord &r, size_t seed) noexcept
{
    seed = hashField(seed, r.id);
    seed = hashField(seed, r.itemId);
    seed = hashField(seed, r.collectionId);
    seed = hashField(seed, r.conversationId);
    seed = hashField(seed, r.groupId);
    seed = hashField(seed, r.type);
    seed = hashField(seed, r.contentJson);
    seed = hashField(seed, r.state);
    seed = hashField(seed, r.dueAt);
    seed = hashField(seed, r.stability);
    seed = hashField(seed, r.difficulty);
    seed = hashField(seed, r.elapsedDays);
    seed = hashField(seed, r.scheduledDays);
    seed = hashField(seed, r.reps);
    seed = hashField(seed, r.lapses);
    seed = hashField(seed, r.lastReviewAt);
    seed = hashField(seed, r.isSuspended);
    seed = hashField(seed, r.annotationId);
    seed = hashField(seed, r.sourceText);
    seed = hashField(seed, r.pageContext);
    seed = hashField(seed, r.isPending);
    seed = hashField(seed, r.createdAt);
    seed = hashField(seed, r.updatedAt);
    return seed;
}

// Records one review of the card named by cardId. state, scheduledDays and elapsedDays are stored
// with the log entry itself, so later changes to the card do not alter them.
db::ColumnValues QuizReviewLogRecord::columns() const
{
    return {
        {Columns::id, toVariant(id)},
        {Columns::cardId, toVariant(cardId)},
        {Columns::rating, toVariant(rating)},
        {Columns::state, toVariant(state)},
        {Columns::scheduledDays, toVariant(scheduledDays)},
        {Columns::elapsedDays, toVariant(elapsedDays)},
        {Columns::reviewedAt, toVariant(reviewedAt)},
    };
}

// rating is taken as the integer in the row with no range check, so code that uses it as an index
// or in a switch has to deal with unexpected values.
QuizReviewLogRecord QuizReviewLogRecord::fromRow(const db::Row &row)
{
    const QString table = tableName();
    QuizReviewLogRecord r;
    r.id = recordcoding::requiredText(row, table, Columns::id);
    r.cardId = recordcoding::requiredText(row, table, Columns::cardId);
    r.rating = recordcoding::requiredInt(row, table, Columns::rating);
    r.state = recordcoding::requiredText(row, table, Columns::state);
    // In this record scheduledDays comes before elapsedDays, the reverse of QuizCardRecord. Both
    // are integers read by the same helper, so copying lines between the two decoders can swap
    // them without a compile error.
    r.scheduledDays = recordcoding::requiredInt(row, table, Columns::scheduledDays);
    r.elapsedDays = recordcoding::requiredInt(row, table, Columns::elapsedDays);
    r.reviewedAt = recordcoding::requiredText(row, table, Columns::reviewedAt);
    return r;
}

// id takes part, so two log entries with the same card, rating and time still normally hash
// differently.
size_t qHash(const QuizReviewLogRecord &r, size_t seed) noexcept
{
    seed = hashField(seed, r.id);
    seed = hashField(seed, r.cardId);
    seed = hashField(seed, r.rating);
    seed = hashField(seed, r.state);
    seed = hashField(seed, r.scheduledDays);
    seed = hashField(seed, r.elapsedDays);
    seed = hashField(seed, r.reviewedAt);
    return seed;
}

} // namespace vesk
