// Value binding, reading back, typed row readers and record mapping.
#include "platform/db/Database.h"
#include "platform/db/DatabaseQueue.h"

#include <QDate>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <limits>
#include <stdexcept>

using namespace vesk::db;

namespace {

struct BindingCase
{
    const char *name;
    QVariant input;
    const char *storedType; // SQLite's typeof() of the stored value
    QVariant readBack;
};

class BindingRoundTrip : public ::testing::TestWithParam<BindingCase>
{
};

TEST_P(BindingRoundTrip, StoresTheExpectedStorageClassAndReadsItBack)
{
    const BindingCase &c = GetParam();
    DatabaseQueue q(QStringLiteral(":memory:"));
    const auto row = q.write([&](Database &db) {
        db.execute(QStringLiteral("CREATE TABLE v (x)"));
        db.execute(QStringLiteral("INSERT INTO v (x) VALUES (?)"), {c.input});
        return db.fetchOne(QStringLiteral("SELECT typeof(x) AS type, x FROM v"));
    });
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text(QStringLiteral("type")), QLatin1String(c.storedType));
    const QVariant x = row->value(QStringLiteral("x"));
    EXPECT_EQ(x.typeId(), c.readBack.typeId()) << x.typeName();
    EXPECT_EQ(x, c.readBack);
}

const QByteArray kBinary("\x00\x01\xff\x00z", 5);

INSTANTIATE_TEST_SUITE_P(
    Types, BindingRoundTrip,
    ::testing::Values(
        BindingCase{"Null", QVariant(), "null", QVariant()},
        BindingCase{"NullptrVariant", QVariant::fromValue(nullptr), "null", QVariant()},
        BindingCase{"BoolTrue", QVariant(true), "integer", QVariant(qint64(1))},
        BindingCase{"BoolFalse", QVariant(false), "integer", QVariant(qint64(0))},
        BindingCase{"NegativeInt", QVariant(-5), "integer", QVariant(qint64(-5))},
        BindingCase{"LargeUInt", QVariant(4000000000u), "integer", QVariant(qint64(4000000000LL))},
        BindingCase{"Int64Max", QVariant(std::numeric_limits<qlonglong>::max()), "integer",
                    QVariant(qint64(std::numeric_limits<qlonglong>::max()))},
        BindingCase{"ULongLong", QVariant(qulonglong(7)), "integer", QVariant(qint64(7))},
        BindingCase{"Double", QVariant(2.5), "real", QVariant(2.5)},
        BindingCase{"Float", QVariant(0.5f), "real", QVariant(0.5)},
        BindingCase{"UnicodeText", QVariant(QStringLiteral("h\u00e9llo \u2713 \U0001F600")), "text",
                    QVariant(QStringLiteral("h\u00e9llo \u2713 \U0001F600"))},
        BindingCase{"EmptyTextStaysText", QVariant(QString()), "text", QVariant(QString())},
        BindingCase{"TextWithNul", QVariant(QString::fromUtf8("a\0b", 3)), "text",
                    QVariant(QString::fromUtf8("a\0b", 3))},
        BindingCase{"BinaryBlob", QVariant(kBinary), "blob", QVariant(kBinary)},
        BindingCase{"EmptyBlobStaysBlob", QVariant(QByteArray()), "blob", QVariant(QByteArray())},
        BindingCase{"OtherTypeAsText", QVariant(QDate(2024, 1, 2)), "text", QVariant(QStringLiteral("2024-01-02"))}),
    [](const auto &info) { return std::string(info.param.name); });

struct ReaderCase
{
    const char *name;
    const char *sqlValue; // a SELECT expression
    QString text;
    qint64 int64;
    double real;
    bool isNull;
};

class RowReaders : public ::testing::TestWithParam<ReaderCase>
{
};

TEST_P(RowReaders, ConvertLikeSQLite)
{
    const ReaderCase &c = GetParam();
    DatabaseQueue q(QStringLiteral(":memory:"));
    const Row row = *q.read([&](Database &db) {
        return db.fetchOne(QStringLiteral("SELECT %1 AS v").arg(QLatin1String(c.sqlValue)));
    });
    const QString v = QStringLiteral("v");
    EXPECT_EQ(row.text(v), c.text);
    EXPECT_EQ(row.int64(v), c.int64);
    EXPECT_DOUBLE_EQ(row.real(v), c.real);
    EXPECT_EQ(row.isNull(v), c.isNull);
    EXPECT_EQ(row.optText(v).has_value(), !c.isNull);
    EXPECT_EQ(row.optInt64(v).has_value(), !c.isNull);
    EXPECT_EQ(row.optReal(v).has_value(), !c.isNull);
    if (!c.isNull) {
        EXPECT_EQ(*row.optText(v), c.text);
        EXPECT_EQ(*row.optInt64(v), c.int64);
    }
}

TEST_P(RowReaders, ReadInPlaceConvertLikeRow)
{
    const ReaderCase &c = GetParam();
    DatabaseQueue q(QStringLiteral(":memory:"));
    const QString sql = QStringLiteral("SELECT %1 AS v").arg(QLatin1String(c.sqlValue));
    q.read([&](Database &db) {
        const Row row = *db.fetchOne(sql);
        int rows = 0;
        db.forEachRow(sql, {}, [&](const RowReader &r) {
            ++rows;
            EXPECT_EQ(r.value(0).typeId(), row.value(0).typeId());
            EXPECT_EQ(r.value(0), row.value(0));
            EXPECT_EQ(r.text(0), c.text);
            EXPECT_EQ(r.int64(0), c.int64);
            EXPECT_DOUBLE_EQ(r.real(0), c.real);
            EXPECT_EQ(r.blob(0), row.blob(QStringLiteral("v")));
            EXPECT_EQ(r.isNull(0), c.isNull);
            EXPECT_EQ(r.optText(0).has_value(), !c.isNull);
            EXPECT_EQ(r.optInt64(0).has_value(), !c.isNull);
            EXPECT_EQ(r.optReal(0).has_value(), !c.isNull);
            // Outside the result reads as null, as a missing name does.
            EXPECT_TRUE(r.isNull(1));
            EXPECT_TRUE(r.isNull(-1));
            EXPECT_EQ(r.int64(-1), 0);
        });
        EXPECT_EQ(rows, 1);
    });
}

INSTANTIATE_TEST_SUITE_P(
    StorageClasses, RowReaders,
    ::testing::Values(ReaderCase{"Null", "NULL", QString(), 0, 0.0, true},
                      ReaderCase{"Integer", "42", QStringLiteral("42"), 42, 42.0, false},
                      ReaderCase{"RealTruncatesToInteger", "-2.75", QStringLiteral("-2.75"), -2, -2.75, false},
                      ReaderCase{"NumericText", "' 17 '", QStringLiteral(" 17 "), 17, 17.0, false},
                      ReaderCase{"NonNumericText", "'abc'", QStringLiteral("abc"), 0, 0.0, false},
                      ReaderCase{"EmptyTextIsNotNull", "''", QString(), 0, 0.0, false},
                      ReaderCase{"BlobAsText", "CAST('12' AS BLOB)", QStringLiteral("12"), 12, 12.0, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Row, ReadsByIndexAndNameAndTreatsMissingColumnsAsNull)
{
    const Row row({QStringLiteral("a"), QStringLiteral("b")}, {QVariant(qint64(1)), QVariant(QByteArray("xy"))});
    EXPECT_EQ(row.count(), 2);
    EXPECT_EQ(row.value(0), QVariant(qint64(1)));
    EXPECT_TRUE(row.value(5).isNull());
    EXPECT_TRUE(row.value(-1).isNull());
    EXPECT_TRUE(row.hasColumn(QStringLiteral("b")));
    EXPECT_FALSE(row.hasColumn(QStringLiteral("c")));
    EXPECT_TRUE(row.isNull(QStringLiteral("c")));
    EXPECT_FALSE(row.optText(QStringLiteral("c")).has_value());
    EXPECT_TRUE(row.flag(QStringLiteral("a")));
    EXPECT_EQ(row.blob(QStringLiteral("b")), QByteArray("xy"));
    EXPECT_EQ(row.blob(QStringLiteral("a")), QByteArray("1"));
}

// A record type as the catalogue writes them.
struct NoteRecord
{
    QString id;
    QString title;
    std::optional<qint64> pages;

    static QString tableName() { return QStringLiteral("notes"); }
    static QString primaryKey() { return QStringLiteral("id"); }
    ColumnValues columns() const
    {
        return {{QStringLiteral("id"), id},
                {QStringLiteral("title"), title},
                {QStringLiteral("pages"), pages ? QVariant(*pages) : QVariant()}};
    }
    static NoteRecord fromRow(const Row &r)
    {
        return {r.text(QStringLiteral("id")), r.text(QStringLiteral("title")), r.optInt64(QStringLiteral("pages"))};
    }
    bool operator==(const NoteRecord &) const = default;
};

class RecordMapping : public ::testing::Test
{
protected:
    void SetUp() override
    {
        q.write([](Database &db) {
            db.execute(QStringLiteral("CREATE TABLE notes (id TEXT PRIMARY KEY, title TEXT NOT NULL, pages INTEGER)"));
        });
    }
    std::vector<NoteRecord> all()
    {
        return q.read([](Database &db) { return db.fetchAll<NoteRecord>(QStringLiteral("SELECT * FROM notes ORDER BY id")); });
    }
    DatabaseQueue q{QStringLiteral(":memory:")};
};

TEST_F(RecordMapping, InsertSaveAndFetchRoundTrip)
{
    const NoteRecord a{QStringLiteral("A"), QStringLiteral("first"), 3};
    const NoteRecord b{QStringLiteral("B"), QStringLiteral("second"), std::nullopt};
    q.write([&](Database &db) {
        db.insert(a);
        db.insert(b);
    });
    EXPECT_EQ(all(), (std::vector<NoteRecord>{a, b}));

    // save: update by key when present, else insert.
    const NoteRecord a2{QStringLiteral("A"), QStringLiteral("renamed"), std::nullopt};
    const NoteRecord c{QStringLiteral("C"), QStringLiteral("third"), 9};
    q.write([&](Database &db) {
        db.save(a2);
        db.save(c);
    });
    EXPECT_EQ(all(), (std::vector<NoteRecord>{a2, b, c}));

    const auto one = q.read([](Database &db) {
        return db.fetchOne<NoteRecord>(QStringLiteral("SELECT * FROM notes WHERE id = ?"), {QStringLiteral("C")});
    });
    EXPECT_EQ(one, c);
    const auto none = q.read([](Database &db) {
        return db.fetchOne<NoteRecord>(QStringLiteral("SELECT * FROM notes WHERE id = ?"), {QStringLiteral("Z")});
    });
    EXPECT_FALSE(none.has_value());
}

TEST_F(RecordMapping, InsertOfExistingKeyFailsAndChangesNothing)
{
    const NoteRecord a{QStringLiteral("A"), QStringLiteral("first"), 3};
    q.write([&](Database &db) { db.insert(a); });
    try {
        q.write([&](Database &db) { db.insert(NoteRecord{QStringLiteral("A"), QStringLiteral("dup"), 1}); });
        FAIL();
    } catch (const DatabaseError &e) {
        EXPECT_EQ(e.extendedCode(), SQLITE_CONSTRAINT_PRIMARYKEY);
    }
    EXPECT_EQ(all(), std::vector<NoteRecord>{a});
}

TEST_F(RecordMapping, UpdateReportsChangedRowsAndNeedsTheKey)
{
    q.write([](Database &db) { db.insert(NoteRecord{QStringLiteral("A"), QStringLiteral("x"), 1}); });
    const int changed = q.write([](Database &db) {
        return db.update(QStringLiteral("notes"), {{QStringLiteral("id"), QStringLiteral("A")}, {QStringLiteral("title"), QStringLiteral("y")}},
                         QStringLiteral("id"));
    });
    EXPECT_EQ(changed, 1);
    const int missing = q.write([](Database &db) {
        return db.update(QStringLiteral("notes"), {{QStringLiteral("id"), QStringLiteral("Q")}, {QStringLiteral("title"), QStringLiteral("y")}},
                         QStringLiteral("id"));
    });
    EXPECT_EQ(missing, 0);
    EXPECT_THROW(q.write([](Database &db) {
        return db.update(QStringLiteral("notes"), {{QStringLiteral("title"), QStringLiteral("y")}}, QStringLiteral("id"));
    }),
                 DatabaseError);
}

TEST_F(RecordMapping, ForEachRowBindsArgumentsAndVisitsEveryRowInOrder)
{
    q.write([](Database &db) {
        for (const char *id : {"A", "B", "C"})
            db.insert(NoteRecord{QLatin1String(id), QStringLiteral("t") + QLatin1String(id), 1});
    });
    QStringList seen;
    q.read([&](Database &db) {
        db.forEachRow(QStringLiteral("SELECT id, title FROM notes WHERE id >= ? ORDER BY id"), {QStringLiteral("B")},
                      [&](const RowReader &r) { seen << r.text(0) + QLatin1Char(':') + r.text(1); });
    });
    EXPECT_EQ(seen, (QStringList{QStringLiteral("B:tB"), QStringLiteral("C:tC")}));
    EXPECT_THROW(q.read([](Database &db) { db.forEachRow(QStringLiteral("SELECT * FROM notes WHERE id = ?"), {}, [](const RowReader &) {}); }),
                 DatabaseError);
}

// What the visit throws ends the statement; the next run of the same text
// starts from the first row again, and the same text run inside a visit
// does not disturb the one stepping.
TEST_F(RecordMapping, ForEachRowEndsCleanlyAndNestsOverTheSameStatement)
{
    q.write([](Database &db) {
        for (const char *id : {"A", "B", "C"})
            db.insert(NoteRecord{QLatin1String(id), QStringLiteral("x"), 1});
    });
    const QString sql = QStringLiteral("SELECT id FROM notes ORDER BY id");
    q.read([&](Database &db) {
        EXPECT_THROW(db.forEachRow(sql, {}, [](const RowReader &r) {
            if (r.text(0) == QLatin1String("B"))
                throw std::runtime_error("stop");
        }),
                     std::runtime_error);
        QStringList outer, inner;
        db.forEachRow(sql, {}, [&](const RowReader &r) {
            outer << r.text(0);
            if (outer.size() == 1) {
                db.forEachRow(sql, {}, [&](const RowReader &again) { inner << again.text(0); });
                inner << QString::number(db.fetchAll(sql).size());
            }
        });
        EXPECT_EQ(outer, (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
        EXPECT_EQ(inner, (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("3")}));
    });
}

// Named reads over a reader: any order, a name asked twice, a name the
// result lacks, and the first of two columns of one name (as Row does).
TEST(NamedRow, FindsEachNameInAnyOrderAcrossRows)
{
    DatabaseQueue q(QStringLiteral(":memory:"));
    struct Seen
    {
        QString a, b;
        qint64 c;
        bool missingIsNull;
    };
    std::vector<Seen> seen;
    q.read([&](Database &db) {
        ColumnLookup lookup;
        db.forEachRow(QStringLiteral("SELECT 'a1' AS a, 'b1' AS b, 1 AS c, 'dup' AS a "
                                     "UNION ALL SELECT 'a2', NULL, 2, 'dup' UNION ALL SELECT 'a3', 'b3', 3, 'dup'"),
                      {}, [&](const RowReader &reader) {
                          const NamedRow row(reader, lookup);
                          Seen s;
                          // A column read only on some rows, as conditional decoding does.
                          if (!row.isNull(QStringLiteral("b")))
                              s.b = row.text(QStringLiteral("b"));
                          s.c = row.int64(QStringLiteral("c"));
                          s.a = row.text(QStringLiteral("a"));
                          s.missingIsNull = row.isNull(QStringLiteral("nope")) && !row.hasColumn(QStringLiteral("nope"));
                          seen.push_back(s);
                      });
    });
    ASSERT_EQ(seen.size(), 3u);
    const QStringList a{seen[0].a, seen[1].a, seen[2].a}, b{seen[0].b, seen[1].b, seen[2].b};
    EXPECT_EQ(a, (QStringList{QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("a3")}));
    EXPECT_EQ(b, (QStringList{QStringLiteral("b1"), QString(), QStringLiteral("b3")}));
    EXPECT_EQ((std::vector<qint64>{seen[0].c, seen[1].c, seen[2].c}), (std::vector<qint64>{1, 2, 3}));
    EXPECT_TRUE(seen[0].missingIsNull && seen[1].missingIsNull && seen[2].missingIsNull);
}

TEST_F(RecordMapping, IntrospectionHelpers)
{
    q.read([](Database &db) {
        EXPECT_TRUE(db.tableExists(QStringLiteral("notes")));
        EXPECT_FALSE(db.tableExists(QStringLiteral("nope")));
        EXPECT_EQ(db.columnNames(QStringLiteral("notes")),
                  (QStringList{QStringLiteral("id"), QStringLiteral("title"), QStringLiteral("pages")}));
        EXPECT_FALSE(db.fetchScalar(QStringLiteral("SELECT NULL")).has_value());
        EXPECT_FALSE(db.fetchScalar(QStringLiteral("SELECT 1 WHERE 0")).has_value());
        EXPECT_TRUE(db.isInTransaction());
    });
}

} // namespace
