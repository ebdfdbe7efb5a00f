// Record types against a real catalogue: every record writes and reads back
// equal (with every optional present and with all of them absent), save
// updates in place, and rows that do not fit a record fail to build.

#include "CatalogTestSupport.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/catalog/CatalogRecords.h"
#include "platform/db/DatabaseError.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QSet>

#include <sqlite3.h>

using namespace vesk;
using vesk::test::rowsAsText;

namespace {

// Writes catalogue records into a temporary database and reads them back, to pin how C++ fields
// and SQLite columns map onto each other. Samples supplies two values per record type, and the
// typed suite sends both through roundTrip, which first puts in the parent rows they point to. The
// later suites check what is stored for absent and boolean fields, how save and insert treat a row
// that exists, and which literal rows decode. A test whose sample points to a parent row must have
// called insertParents before storing it.
const QString T1 = QStringLiteral("2025-03-07T09:05:03.120Z");
const QString T2 = QStringLiteral("2025-03-08T10:00:00.000Z");
// kStatus and kToRead, unlike the four ids from here to kCard, are not inserted by insertParents,
// so samples that use them count on a property and an option that a newly opened catalogue already
// holds.
const QString kItem = QStringLiteral("11111111-1111-4111-8111-111111111111");
const QString kAttachment = QStringLiteral("22222222-2222-4222-8222-222222222222");
const QString kCollection = QStringLiteral("33333333-3333-4333-8333-333333333333");
const QString kCard = QStringLiteral("44444444-4444-4444-8444-444444444444");
const QString kStatus = QStringLiteral("00000000-0000-0000-0001-000000000002");
const QString kToRead = QStringLiteral("00000000-0000-0000-0002-000000000001");

// Parent rows every sample can point to.
void insertParents(db::Database &db)
{
    // The item goes in first because the attachment and the card carry its id. Its storage key
    // differs from those of the item samples, since two items cannot share one.
    db.insert(ItemRecord{kItem, "local", "PARENT01", "Parent", "", {}, "local", T1, T1, {}, {}, {}, {}, {}, "none", {}});
    db.insert(AttachmentRecord{kAttachment, kItem, "PARENT02", "p.pdf", "pdf", "importedFile", {}, 1, 1, true, T1, T1});
    db.insert(CollectionRecord{kCollection, "local", "Parent", "folder", 0, {}, false, false, {}, T1, T1, {}, {}});
    db.insert(QuizCardRecord{kCard, kItem, {}, {}, {}, "cloze", "{}", "new", T1, 0, 0, 0, 0, 0, 0, {}, false, {}, {},
                             {}, false, T1, T1});
}

// Samples: full (every optional set, unusual values) and sparse (optionals absent).
template <class R>
struct Samples;

// The general template has no body, so adding a type to RecordTypes without a specialization here
// stops the build instead of skipping the type.
template <>
struct Samples<ItemRecord>
{
    // The title holds characters outside ASCII, so a wrong text encoding would show. 0.625 is 5/8
    // and exact in binary, which lets the test compare doubles with plain equality.
    static ItemRecord full()
    {
        return {"AAAAAAAA-0000-4000-8000-000000000001", "local", "ITEM0001", "Ünïcode title ✓", "Doe, J.", T2, "synced",
                T1, T2, "doe2025", 0.625, "zotero", "ZK1", "extra text", "transcribed", T2};
    }
    static ItemRecord sparse()
    {
        return {"AAAAAAAA-0000-4000-8000-000000000002", "local", "ITEM0002", "t", "", {}, "local", T1, T1,
                {}, {}, {}, {}, {}, "none", {}};
    }
};
template <>
struct Samples<AttachmentRecord>
{
    // The size is 2^33 + 7 = 8589934599; cut to 32 bits it would read back as 7. The primary flag
    // is false because the column's default is 1, so a flag left unwritten would come back true.
    static AttachmentRecord full()
    {
        return {"AAAAAAAA-0000-4000-8000-000000000003", kItem, "ATTA0001", "big.pdf", "pdf", "importedURL",
                "https://example.org/a.pdf", (qint64(1) << 33) + 7, 812, false, T1, T2};
    }
    static AttachmentRecord sparse()
    {
        return {"AAAAAAAA-0000-4000-8000-000000000004", kItem, "ATTA0002", "", "link", "linkedURL", {}, 0, 0, true, T1, T1};
    }
};
template <>
struct Samples<CollectionRecord>
{
    static CollectionRecord full()
    {
        return {"AAAAAAAA-0000-4000-8000-000000000005", "local", "Child", "star", -3, kCollection, true, false,
                R"({"match":"all","conditions":[]})", T1, T2, "zotero", "C1"};
    }
    static CollectionRecord sparse()
    {
        return {"AAAAAAAA-0000-4000-8000-000000000006", "local", "Top", "folder", 0, {}, false, false, {}, T1, T1, {}, {}};
    }
};
template <>
struct Samples<CollectionItemRecord>
{
    static CollectionItemRecord full() { return {kItem, kCollection, T2}; }
    static CollectionItemRecord sparse() { return {kItem, "00000000-0000-0000-0000-00000000000E", T1}; }
};
template <>
struct Samples<PropertyRecord>
{
    static PropertyRecord full() { return {"AAAAAAAA-0000-4000-8000-000000000007", "Venue", "text", "building", 9, false}; }
    static PropertyRecord sparse() { return {"AAAAAAAA-0000-4000-8000-000000000008", "", "number", "tag", 0, true}; }
};
template <>
struct Samples<PropertyOptionRecord>
{
    static PropertyOptionRecord full() { return {"AAAAAAAA-0000-4000-8000-000000000009", kStatus, "Paused", "ABCDEF", 7}; }
    static PropertyOptionRecord sparse() { return {"AAAAAAAA-0000-4000-8000-00000000000A", kStatus, "", "999999", 0}; }
};
template <>
struct Samples<ItemPropertyValueRecord>
{
    static ItemPropertyValueRecord full()
    {
        return {"AAAAAAAA-0000-4000-8000-00000000000B", kItem, kStatus, kToRead, "also text"};
    }
    static ItemPropertyValueRecord sparse() { return {"AAAAAAAA-0000-4000-8000-00000000000C", kItem, kStatus, {}, {}}; }
};
template <>
struct Samples<ConversationRecord>
{
    static ConversationRecord full() { return {"AAAAAAAA-0000-4000-8000-00000000000D", "local", kItem, "Chat", 12, T1, T2}; }
    static ConversationRecord sparse() { return {"AAAAAAAA-0000-4000-8000-00000000000E", "local", {}, "", 0, T1, T1}; }
};
template <>
struct Samples<NoteRecord>
{
    static NoteRecord full() { return {"AAAAAAAA-0000-4000-8000-00000000000F", "local", kItem, "Note", true, T1, T2}; }
    static NoteRecord sparse() { return {"AAAAAAAA-0000-4000-8000-000000000010", "local", kItem, "", false, T1, T1}; }
};
template <>
struct Samples<CitationRecord>
{
    static CitationRecord full()
    {
        return {kItem, R"({"type":"article-journal","title":"X"})", "article-journal", "10.1000/xyz", 2019, "Journal",
                "An abstract", "123456", "2101.00001", "978-3-16-148410-0", "0028-0836", T1, T2};
    }
    static CitationRecord sparse() { return {kItem, "{}", "document", {}, {}, {}, {}, {}, {}, {}, {}, T1, T1}; }
};
template <>
struct Samples<AnnotationRecord>
{
    static AnnotationRecord full()
    {
        return {"AAAAAAAA-0000-4000-8000-000000000011", "local", kItem, kAttachment, "ANNOT001", "highlight", "Me",
                "marked", "why", "#ff0000", "iv", "00003|000120|00045", "pdf", R"({"page":3})", R"({"w":1})",
                "zotero", "ZA1", true, T1, T2, T2};
    }
    static AnnotationRecord sparse()
    {
        return {"AAAAAAAA-0000-4000-8000-000000000012", "local", kItem, kAttachment, "ANNOT002", "underline", {}, {}, {},
                "#ffd400", {}, "0", "pdf", "{}", {}, "vesklore", {}, false, T1, T1, {}};
    }
};
template <>
struct Samples<QuizCardRecord>
{
    // The four counters 4, 9, 6 and 1 differ, so two of them exchanged between record and table
    // would break equality. No conversation "conv" or annotation "ann" is inserted, so the insert
    // succeeds only while those two columns have no foreign key.
    static QuizCardRecord full()
    {
        return {"AAAAAAAA-0000-4000-8000-000000000013", kItem, kCollection, "conv", "group-1", "choice", R"({"q":1})",
                "review", T2, 3.25, 5.5, 4, 9, 6, 1, T1, true, "ann", "source", "page 3", true, T1, T2};
    }
    static QuizCardRecord sparse()
    {
        return {"AAAAAAAA-0000-4000-8000-000000000014", kItem, {}, {}, {}, "flashcard", "{}", "new", T1, 0, 0, 0, 0, 0,
                0, {}, false, {}, {}, {}, false, T1, T1};
    }
};
template <>
struct Samples<QuizReviewLogRecord>
{
    static QuizReviewLogRecord full() { return {"AAAAAAAA-0000-4000-8000-000000000015", kCard, 4, "relearning", 30, 12, T2}; }
    static QuizReviewLogRecord sparse() { return {"AAAAAAAA-0000-4000-8000-000000000016", kCard, 1, "new", 0, 0, T1}; }
};

// Gives the values for the placeholders in selectByKey, so the order must match there: item first,
// then collection. With if constexpr the branches not taken are dropped for a given R, so a record
// needs only the members its own branch names.
template <class R>
QVariantList keyOf(const R &record)
{
    if constexpr (std::is_same_v<R, CollectionItemRecord>)
        return {record.itemId, record.collectionId};
    else if constexpr (std::is_same_v<R, CitationRecord>)
        return {record.itemId};
    else
        return {record.id};
}

// Table and column names cannot be bound as parameters, so they are put into the text and the key
// value alone is bound. A citation takes the general branch and becomes SELECT * FROM citations
// WHERE item_id = ?, while the membership table has a key of two columns and needs its own text.
template <class R>
QString selectByKey()
{
    if constexpr (std::is_same_v<R, CollectionItemRecord>)
        return "SELECT * FROM collection_items WHERE item_id = ? AND collection_id = ?";
    else
        return QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(R::tableName(), R::primaryKey());
}

template <class R>
class RecordRoundTrip : public ::testing::Test
{
protected:
    // Members are built in this order and destroyed in reverse, so the temporary home is there
    // before the catalogue opens and outlasts it.
    test::TempHome home;
    CatalogDatabase catalog;

    // Parents, insert and fetch run in one write, and the decoded optional is handed out of it.
    // ASSERT stops before the dereference when no row was found. Equal records must also hash
    // alike, or a QSet of records would miss them.
    void roundTrip(const R &record)
    {
        const auto back = catalog.dbQueue().write([&](db::Database &db) {
            insertParents(db);
            db.insert(record);
            return db.fetchOne<R>(selectByKey<R>(), keyOf(record));
        });
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, record);
        EXPECT_EQ(qHash(*back), qHash(record));
    }
};

using RecordTypes = ::testing::Types<ItemRecord, AttachmentRecord, CollectionRecord, CollectionItemRecord, PropertyRecord,
                                     PropertyOptionRecord, ItemPropertyValueRecord, ConversationRecord, NoteRecord,
                                     CitationRecord, AnnotationRecord, QuizCardRecord, QuizReviewLogRecord>;

// GoogleTest uses the returned name in place of the type's index, so a failure reads
// RecordRoundTrip/items.EveryFieldPresent and not RecordRoundTrip/0.EveryFieldPresent.
class RecordNames
{
public:
    template <class R>
    static std::string GetName(int)
    {
        return R::tableName().toStdString();
    }
};

TYPED_TEST_SUITE(RecordRoundTrip, RecordTypes, RecordNames);

TYPED_TEST(RecordRoundTrip, EveryFieldPresent)
{
    this->roundTrip(Samples<TypeParam>::full());
}

TYPED_TEST(RecordRoundTrip, OptionalsAbsent)
{
    this->roundTrip(Samples<TypeParam>::sparse());
}

// Compares column names in both directions: a field without a column and a column without a field
// both make the joined texts differ. Values play no part, so either sample would do.
TYPED_TEST(RecordRoundTrip, ColumnsAreExactlyTheTables)
{
    const auto record = Samples<TypeParam>::full();
    QStringList names;
    for (const auto &[name, value] : record.columns())
        names << name;
    QStringList table =
        this->catalog.dbQueue().read([](db::Database &db) { return db.columnNames(TypeParam::tableName()); });
    // Field order is the record's own; the set of columns is the table's.
    names.sort();
    table.sort();
    EXPECT_EQ(names.join(' ').toStdString(), table.join(' ').toStdString());
}

class RecordTest : public ::testing::Test
{
protected:
    test::TempHome home;
    CatalogDatabase catalog;

    template <class F>
    auto write(F &&f)
    {
        return catalog.dbQueue().write(std::forward<F>(f));
    }
    QStringList rows(const QString &sql)
    {
        return catalog.dbQueue().read([&](db::Database &db) { return rowsAsText(db, sql); });
    }
};

// No parents are inserted, so the sample is the only row and the query needs no WHERE. NULL
// matters for cite_key in particular: its index is unique, and the empty texts of two items would
// clash where two NULLs do not.
TEST_F(RecordTest, AbsentItemOptionalsAreStoredAsNull)
{
    write([](db::Database &db) { db.insert(Samples<ItemRecord>::sparse()); });
    EXPECT_EQ(rows("SELECT last_position, cite_key, source, source_key, extra, last_opened_at, deleted_at FROM items"),
              QStringList{"NULL|NULL|NULL|NULL|NULL|NULL|NULL"});
}

// typeof is joined with the value, so a 1 stored as text would give text1. The full sample comes
// first because its id ends in 0F and the other's in 10, and text order compares the 0 with the 1.
TEST_F(RecordTest, FlagsAreStoredAsZeroAndOne)
{
    write([](db::Database &db) {
        insertParents(db);
        db.insert(Samples<NoteRecord>::full());
        db.insert(Samples<NoteRecord>::sparse());
    });
    EXPECT_EQ(rows("SELECT typeof(is_pinned) || is_pinned FROM notes ORDER BY id"), (QStringList{"integer1", "integer0"}));
}

TEST_F(RecordTest, SavingACitationReplacesItsRowIncludingClearedFields)
{
    write([](db::Database &db) {
        insertParents(db);
        CitationRecord c = Samples<CitationRecord>::full();
        db.save(c);
        c.doi = "10.1000/changed";
        db.save(c);
    });
    EXPECT_EQ(rows("SELECT doi FROM citations"), QStringList{"10.1000/changed"});
    // The sample is built anew and differs from the stored row in doi alone, which the row holds
    // as 10.1000/changed. NULL appears afterwards only if save writes absent fields too; leaving
    // them out of the update would keep the old value.
    write([](db::Database &db) {
        CitationRecord c = Samples<CitationRecord>::full();
        c.doi.reset();
        db.save(c);
    });
    EXPECT_EQ(rows("SELECT doi FROM citations"), QStringList{"NULL"});
}

TEST_F(RecordTest, SavingAnAnnotationInsertsThenUpdatesTheSameRow)
{
    AnnotationRecord a = Samples<AnnotationRecord>::sparse();
    write([&](db::Database &db) {
        insertParents(db);
        db.save(a);
    });
    a.comment = "second thoughts";
    write([&](db::Database &db) { db.save(a); });
    EXPECT_EQ(rows("SELECT id, comment FROM annotations"), QStringList{a.id + "|second thoughts"});
}

// Each copy clashes in one way only: sameId has the first sample's id with key ITEM0002, sameKey
// has its own id with key ITEM0001. The final read fetches whole records, so it shows both that
// nothing was added and that insert did not overwrite the row, as a save of the same id would.
TEST_F(RecordTest, DuplicateIdOrStorageKeyFailsAndKeepsTheRow)
{
    const ItemRecord original = Samples<ItemRecord>::full();
    write([&](db::Database &db) { db.insert(original); });
    ItemRecord sameId = Samples<ItemRecord>::sparse();
    sameId.id = original.id;
    ItemRecord sameKey = Samples<ItemRecord>::sparse();
    sameKey.storageKey = original.storageKey;
    for (const ItemRecord &clash : {sameId, sameKey})
        EXPECT_THROW(write([&](db::Database &db) { db.insert(clash); }), db::DatabaseError);
    const auto all = catalog.dbQueue().read([](db::Database &db) { return db.fetchAll<ItemRecord>("SELECT * FROM items"); });
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all.front(), original);
}

// The insert names four columns, so csl_type takes its default, document, and the optional ones
// stay NULL. An absent year must come back as an empty optional; a decoder that turns NULL into 0
// would fail here.
TEST_F(RecordTest, NullOptionalColumnsOfACitationReadAsAbsent)
{
    write([](db::Database &db) {
        insertParents(db);
        db.execute("INSERT INTO citations (item_id, csl_json, created_at, updated_at) VALUES (?, '{}', ?, ?)",
                   {kItem, T1, T1});
    });
    const auto c = catalog.dbQueue().read(
        [](db::Database &db) { return db.fetchOne<CitationRecord>("SELECT * FROM citations"); });
    ASSERT_TRUE(c.has_value());
    EXPECT_FALSE(c->year.has_value());
    EXPECT_FALSE(c->doi.has_value());
    EXPECT_EQ(c->cslType, "document");
}

struct BadRow
{
    const char *name;
    const char *sql;
};

class RecordDecodingFails : public ::testing::TestWithParam<BadRow>
{
protected:
    test::TempHome home;
};

// The statements select literals without a table, so a row arrives without anything being stored,
// and it may hold what the schema would refuse, such as a NULL user_id.
TEST_P(RecordDecodingFails, RowThatDoesNotFitTheRecordIsAnError)
{
    CatalogDatabase catalog;
    EXPECT_THROW(catalog.dbQueue().read([](db::Database &db) {
        return db.fetchOne<ItemRecord>(QString::fromUtf8(GetParam().sql));
    }),
                 db::DatabaseError);
}

// The second and third rows leave out optional columns such as cite_key, which is allowed, so
// their one misfit is the NULL user_id or the text 'far' in last_position. The first lacks
// required columns, storage_key among them.
INSTANTIATE_TEST_SUITE_P(
    Rows, RecordDecodingFails,
    ::testing::Values(
        BadRow{"MissingColumn", "SELECT 'I' AS id, 'local' AS user_id"},
        BadRow{"NullInRequiredColumn",
               "SELECT 'I' AS id, NULL AS user_id, 'K' AS storage_key, 't' AS title, '' AS author, 'local' AS sync_status, "
               "'x' AS created_at, 'x' AS updated_at, 'none' AS processing_status"},
        BadRow{"TextWhereANumberBelongs",
               "SELECT 'I' AS id, 'local' AS user_id, 'K' AS storage_key, 't' AS title, '' AS author, 'local' AS sync_status, "
               "'x' AS created_at, 'x' AS updated_at, 'none' AS processing_status, 'far' AS last_position"}),
    [](const auto &info) { return std::string(info.param.name); });

// Rows whose values are of another storage class than the record's field,
// or do not fit it: decoded in place (fetchAll) and from a Row (fetchOne),
// each gives the same record or the same error.
enum class DecodedAs { item, attachment };

struct OddRow
{
    const char *name;
    DecodedAs record;
    bool decodes; // or fails with SQLITE_MISMATCH
    const char *sql;
};

class InPlaceDecoding : public ::testing::TestWithParam<OddRow>
{
protected:
    test::TempHome home;
    CatalogDatabase catalog;

    template <class R>
    void expectSameDecoding(const QString &sql, bool decodes)
    {
        std::optional<R> fromRow, inPlace;
        QString rowError, inPlaceError;
        int rowCode = 0;
        // Each decoding has its own try, so a throw from fetchOne does not keep fetchAll from
        // running. After a throw the matching optional is still empty, which is how the checks
        // below tell failure from success.
        catalog.dbQueue().read([&](db::Database &db) {
            try {
                fromRow = db.fetchOne<R>(sql);
            } catch (const db::DatabaseError &e) {
                rowError = QString::fromUtf8(e.what());
                rowCode = e.code();
            }
            try {
                const std::vector<R> all = db.fetchAll<R>(sql);
                // A failing ASSERT leaves this callback only, not the test. inPlace then stays
                // empty and the comparisons below still run.
                ASSERT_EQ(all.size(), 1u);
                inPlace = all.front();
            } catch (const db::DatabaseError &e) {
                inPlaceError = QString::fromUtf8(e.what());
            }
        });
        EXPECT_EQ(fromRow.has_value(), decodes) << rowError.toStdString();
        if (!decodes)
            EXPECT_EQ(rowCode, SQLITE_MISMATCH);
        // On success both texts are empty and therefore equal; on failure the two ways must give
        // the same message word for word.
        EXPECT_EQ(inPlaceError.toStdString(), rowError.toStdString());
        EXPECT_EQ(inPlace.has_value(), fromRow.has_value());
        if (inPlace && fromRow)
            EXPECT_EQ(*inPlace, *fromRow);
    }
};

// The columns a case does not set ({base} in its SQL).
const char *kItemBase = "'I' AS id, 'local' AS user_id, 'K' AS storage_key, '' AS author, 'local' AS sync_status, "
                        "'x' AS created_at, 'x' AS updated_at, 'none' AS processing_status";
// file_size, page_count and is_primary are left out because the cases set them, as title is for
// items.
const char *kAttachmentBase = "'A' AS id, 'I' AS item_id, 'K' AS storage_key, 'f.pdf' AS file_name, "
                              "'pdf' AS content_type, 'importedFile' AS link_mode, 'x' AS created_at, 'x' AS updated_at";

TEST_P(InPlaceDecoding, GivesWhatRowDecodingGives)
{
    const bool item = GetParam().record == DecodedAs::item;
    const QString sql = QString::fromUtf8(GetParam().sql)
                            .replace(QStringLiteral("{base}"), QString::fromUtf8(item ? kItemBase : kAttachmentBase));
    if (item)
        expectSameDecoding<ItemRecord>(sql, GetParam().decodes);
    else
        expectSameDecoding<AttachmentRecord>(sql, GetParam().decodes);
}

// Numbers and text convert into each other where the value fits: 3.0 and '12' are accepted for an
// integer field, 3.5 and 'big' are not. A blob passes as text if its bytes are valid UTF-8, which
// the byte ff can never be part of, and is refused for numbers. Where title appears twice, both
// ways must pick the same column.
INSTANTIATE_TEST_SUITE_P(
    Rows, InPlaceDecoding,
    ::testing::Values(
        OddRow{"OptionalColumnsMissing", DecodedAs::item, true, "SELECT 't' AS title, {base}"},
        OddRow{"IntegerAsText", DecodedAs::item, true, "SELECT 42 AS title, {base}"},
        OddRow{"RealAsText", DecodedAs::item, true, "SELECT 2.5 AS title, -0.1 AS cite_key, {base}"},
        OddRow{"BlobThatIsText", DecodedAs::item, true, "SELECT CAST('t\u00e9' AS BLOB) AS title, {base}"},
        OddRow{"BlobThatIsNotText", DecodedAs::item, false, "SELECT x'ff00' AS title, {base}"},
        OddRow{"EmptyTextIsNotNull", DecodedAs::item, true, "SELECT '' AS title, '' AS extra, {base}"},
        OddRow{"IntegerAsReal", DecodedAs::item, true, "SELECT 't' AS title, 3 AS last_position, {base}"},
        OddRow{"NumericTextAsReal", DecodedAs::item, true, "SELECT 't' AS title, '0.5' AS last_position, {base}"},
        OddRow{"BlobAsReal", DecodedAs::item, false, "SELECT 't' AS title, x'00' AS last_position, {base}"},
        OddRow{"NullInRequiredColumn", DecodedAs::item, false, "SELECT NULL AS title, {base}"},
        OddRow{"RequiredColumnMissing", DecodedAs::item, false, "SELECT 'I' AS id, 'local' AS user_id"},
        OddRow{"FirstOfTwoColumnsOfOneName", DecodedAs::item, true, "SELECT 't' AS title, 'u' AS title, {base}"},
        OddRow{"IntegralRealAsInteger", DecodedAs::attachment, true,
               "SELECT 3.0 AS file_size, 7 AS page_count, 1 AS is_primary, {base}"},
        OddRow{"FractionalRealAsInteger", DecodedAs::attachment, false,
               "SELECT 3.5 AS file_size, 7 AS page_count, 1 AS is_primary, {base}"},
        OddRow{"NumericTextAsInteger", DecodedAs::attachment, true,
               "SELECT '12' AS file_size, '-4' AS page_count, '0' AS is_primary, {base}"},
        OddRow{"TextAsInteger", DecodedAs::attachment, false,
               "SELECT 'big' AS file_size, 7 AS page_count, 1 AS is_primary, {base}"},
        OddRow{"BlobAsInteger", DecodedAs::attachment, false,
               "SELECT x'01' AS file_size, 7 AS page_count, 1 AS is_primary, {base}"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
