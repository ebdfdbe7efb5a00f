/*
 * Three parts of the import are tested on data made in memory: finding the stored file that
 * already holds an incoming one, reading meta tags from HTML, and building a reference item from a
 * page. The identity tests write their bytes to a temporary directory, because the cache works on
 * paths, and ask more than once to check that remembered results don't go stale. The HTML tests
 * call static functions of ImportService, so they need no library or catalogue.
 */
#include "import/ImportIdentity.h"
#include "import/ImportService.h"

#include "library/model/CSLItem.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QTemporaryDir>

namespace import_readers_test_suite {

using namespace vesk;

// --- Which stored file holds an incoming one -------------------------------------------------

QByteArray patterned(qsizetype size, char seed)
{
    // Byte i is (i * 31 + seed) mod 256, so seed 1 gives 1, 32, 63 and so on. Two different small
    // seeds give different bytes at every position, while the same seed with a shorter size gives
    // an exact prefix of the longer array.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + seed) & 0xFF);
    return bytes;
}

QByteArray changedAt(QByteArray bytes, qsizetype at)
{
    // XOR with a value other than zero is certain to change the byte, and the size stays the same.
    bytes[at] = char(bytes[at] ^ 0x5A);
    return bytes;
}

// With byteEqual false, a stored file holds an incoming one when it begins with it; with byteEqual
// true the two must be the same throughout. holds is the expected answer.
struct HolderCase
{
    const char *name;
    QByteArray stored;
    QByteArray incoming;
    bool byteEqual = false;
    bool holds = false;
};

class ImportIdentityTest : public ::testing::TestWithParam<HolderCase>
{
protected:
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // The file closes as the function returns, so the bytes are on disk before the cache opens
        // the path.
        return path;
    }
    QTemporaryDir dir;
};

TEST_P(ImportIdentityTest, AStoredFileHoldsAFileItBeginsWith)
{
    const HolderCase &c = GetParam();
    ImportIdentityCache cache;
    const QUuid id = QUuid::createUuid();
    // An unrelated file first, so the match is found by content, not place.
    const std::vector<ImportIdentityCache::Candidate> candidates{
        {QUuid::createUuid(), write("other", patterned(70000, 99))}, {id, write("stored", c.stored)}};
    const QString incoming = write("incoming", c.incoming);
    const std::optional<QUuid> found = cache.findHolder(candidates, incoming, c.byteEqual);
    EXPECT_EQ(found, c.holds ? std::optional<QUuid>(id) : std::nullopt);
    // Asked again from the cache, the answer stands.
    EXPECT_EQ(cache.findHolder(candidates, incoming, c.byteEqual), found);
}

// The sizes fall on both sides of the 4 KiB and 64 KiB heads. A change at 8000 lies past the first
// 4096 bytes, one at 90000 past the first 65536, so equal heads must not settle the answer. An
// empty incoming file has no holder, although every file begins with nothing.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ImportIdentityTest,
    ::testing::Values(
        HolderCase{"EqualTiny", "abc", "abc", false, true},
        HolderCase{"EqualLarge", patterned(200000, 1), patterned(200000, 1), true, true},
        HolderCase{"AppendedTo300Bytes", patterned(300, 2) + "appended", patterned(300, 2), false, true},
        HolderCase{"AppendedTo5000Bytes", patterned(5000, 3) + patterned(9000, 4), patterned(5000, 3), false, true},
        HolderCase{"AppendedTo100KiB", patterned(100000, 5) + "%%EOF\n", patterned(100000, 5), false, true},
        HolderCase{"AppendedButByteEqualAsked", patterned(5000, 3) + "x", patterned(5000, 3), true, false},
        // Same heads, other bytes further on: the reading on decides.
        HolderCase{"SameFirst64KiBOtherTail", patterned(100000, 6), changedAt(patterned(100000, 6), 90000), false, false},
        HolderCase{"SameFirst4KiBOtherTail", patterned(9000, 7), changedAt(patterned(9000, 7), 8000), false, false},
        HolderCase{"DiffersInTheFirstHead", patterned(9000, 7), changedAt(patterned(9000, 7), 10), false, false},
        HolderCase{"IncomingLonger", patterned(4096, 8), patterned(5000, 8), false, false},
        HolderCase{"IncomingAtTheHeadBoundary", patterned(4096, 9) + "tail", patterned(4096, 9), false, true},
        HolderCase{"EmptyIncoming", "abc", "", false, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ImportIdentityCacheTest, MissingAndChangedStoredFilesAreNotTrustedFromTheCache)
{
    QTemporaryDir dir;
    const QString stored = dir.filePath("stored");
    const QString incoming = dir.filePath("incoming");
    // ASSERT_TRUE returns from the function it stands in, which must be void, so a failed open
    // leaves this lambda and not the test.
    auto put = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    // Both files have 6000 bytes but differ from the first one, so there is no holder yet. The
    // rewrite below keeps the size, which therefore can't reveal the change.
    put(stored, patterned(6000, 1));
    put(incoming, patterned(6000, 2));
    ImportIdentityCache cache;
    const QUuid id = QUuid::createUuid();
    EXPECT_FALSE(cache.findHolder({{id, stored}}, incoming, false));
    // Rewritten in place (another inode or time): hashed again.
    QFile::remove(stored);
    put(stored, patterned(6000, 2));
    EXPECT_EQ(cache.findHolder({{id, stored}}, incoming, false), id);
    // The cache has just matched this path, and the remembered match must not be returned once the
    // file is gone.
    QFile::remove(stored);
    EXPECT_FALSE(cache.findHolder({{id, stored}}, incoming, false));
}

// --- Meta tags -----------------------------------------------------------------------------------

struct MetaCase
{
    const char *name;
    QString html;
    bool property = true; // false: the "name" reader
    QString key;
    std::optional<QString> expected;
};

// Adds nothing to the base; it only gives the parameterised suite its name and its case type.
class MetaTagTest : public ::testing::TestWithParam<MetaCase>
{
};

TEST_P(MetaTagTest, ReadsTheFirstUsableContent)
{
    const MetaCase &c = GetParam();
    // The two readers are kept apart: a tag that carries the key in its name attribute is not
    // found by the property reader, as NameIsNotProperty checks.
    const std::optional<QString> value =
        c.property ? ImportService::extractMetaProperty(c.html, c.key) : ImportService::extractMetaName(c.html, c.key);
    EXPECT_EQ(value, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Tags, MetaTagTest,
    ::testing::Values(
        MetaCase{"PropertyFirst", R"(<meta property="og:site_name" content="Field Notes">)", true, "og:site_name", "Field Notes"},
        MetaCase{"ContentFirst", R"(<meta content="Field Notes" property="og:site_name" />)", true, "og:site_name", "Field Notes"},
        MetaCase{"AnyLetterCase", R"(<META PROPERTY="OG:SITE_NAME" CONTENT="Loud">)", true, "og:site_name", "Loud"},
        MetaCase{"SingleQuotes", R"(<meta name='author' content='Ada Lune'>)", false, "author", "Ada Lune"},
        MetaCase{"Trimmed", "<meta name=\"description\" content=\"\n  Words  \n\">", false, "description", "Words"},
        MetaCase{"EmptyIsMissing", R"(<meta property="og:description" content="  ">)", true, "og:description", std::nullopt},
        MetaCase{"CutAtAnApostrophe", R"(<meta name="author" content="Ada O'Lune">)", false, "author", "Ada O"},
        MetaCase{"KeyDotIsLiteral", R"(<meta name="dcXtitle" content="wrong">)", false, "dc.title", std::nullopt},
        MetaCase{"NameIsNotProperty", R"(<meta name="og:title" content="T">)", true, "og:title", std::nullopt},
        MetaCase{"ReferencesNotDecoded", R"(<meta name="author" content="A &amp; B">)", false, "author", "A &amp; B"},
        MetaCase{"FirstMatchCounts", R"(<meta name="author" content="One"><meta name="author" content="Two">)", false,
                 "author", "One"},
        MetaCase{"KeyWithRegexCharacters", R"x(<meta name="a+b(c)" content="odd">)x", false, "a+b(c)", "odd"},
        MetaCase{"Absent", "<p>no tags</p>", true, "og:site_name", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

struct PublishedCase
{
    const char *name;
    QString published;
    // One to three numbers, in the order year, month, day.
    std::optional<QList<qint64>> parts; // none: today
};

class PublishedDateTest : public ::testing::TestWithParam<PublishedCase>
{
};

TEST_P(PublishedDateTest, TheIssuedDateComesFromTheFirstTenCharacters)
{
    const PublishedCase &c = GetParam();
    const QString html = QStringLiteral("<meta property=\"article:published_time\" content=\"%1\">").arg(c.published);
    const CSLItem item = ImportService::htmlReferenceItem(html, QStringLiteral("T"), std::nullopt);
    ASSERT_TRUE(item.issued);
    const QDate today = QDate::currentDate();
    // With no parts given, the item is expected to carry today's full date.
    const QList<qint64> parts = c.parts.value_or(QList<qint64>{today.year(), today.month(), today.day()});
    // Month and day are passed only when the list has them, so a year alone is compared as a year
    // alone and not as the first of January.
    const CSLDate expected = CSLDate::fromParts(parts[0], parts.size() > 1 ? std::optional<qint64>(parts[1]) : std::nullopt,
                                                parts.size() > 2 ? std::optional<qint64>(parts[2]) : std::nullopt);
    EXPECT_EQ(*item.issued, expected);
    ASSERT_TRUE(item.accessed);
    EXPECT_EQ(*item.accessed, CSLDate::fromParts(today.year(), today.month(), today.day()));
}

// "2021-03-04T10:00:00Z" is cut to "2021-03-04" and gives 2021, 3, 4. In "2020-May-7" the word is
// dropped and the 7 moves up into the month's place. A month of 13 is kept, since the range isn't
// checked. Text that yields no year, as with slashes or a leading month name, falls back to today.
INSTANTIATE_TEST_SUITE_P(
    Dates, PublishedDateTest,
    ::testing::Values(PublishedCase{"DateAndTime", "2021-03-04T10:00:00Z", QList<qint64>{2021, 3, 4}},
                      PublishedCase{"YearOnly", "1999", QList<qint64>{1999}},
                      PublishedCase{"WordInTheMonth", "2020-May-7", QList<qint64>{2020, 7}},
                      PublishedCase{"MonthAbove12Kept", "2020-13-01", QList<qint64>{2020, 13, 1}},
                      PublishedCase{"Slashes", "2020/05/07", std::nullopt},
                      PublishedCase{"MonthNames", "May 7, 2020", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// Title and address come from the arguments, not the page. Container title and abstract stay
// unset, not empty, while issued is still filled.
TEST(HTMLReferenceItemTest, APageWithoutTagsStillGetsItsTitleAddressAndDates)
{
    const CSLItem item = ImportService::htmlReferenceItem(QStringLiteral("<p>plain</p>"), QStringLiteral("Plain"),
                                                          QUrl(QStringLiteral("https://a.test/p")));
    EXPECT_EQ(item.type, QStringLiteral("webpage"));
    EXPECT_EQ(item.field(CSLFieldKey::title), QStringLiteral("Plain"));
    EXPECT_EQ(item.url(), QStringLiteral("https://a.test/p"));
    EXPECT_FALSE(item.containerTitle());
    EXPECT_FALSE(item.abstract());
    EXPECT_TRUE(item.issued && item.accessed);
}

// The page lists article:author first, so the result shows that the name tag wins by preference
// and not by position. A semicolon separates people, and a comma separates family from given name.
TEST(HTMLReferenceItemTest, TheAuthorNameIsPreferredAndReadAsPeople)
{
    const QString html = QStringLiteral("<meta property=\"article:author\" content=\"Other\">"
                                        "<meta name=\"author\" content=\"Lune, Ada; Sol, Ben\">"
                                        "<meta property=\"og:description\" content=\"\">"
                                        "<meta name=\"description\" content=\"Fallback text\">");
    const CSLItem item = ImportService::htmlReferenceItem(html, QStringLiteral("T"), std::nullopt);
    // A missing author list becomes an empty one, so the size check below fails cleanly instead of
    // an empty optional being read.
    const QList<CSLName> authors = item.authors().value_or(QList<CSLName>{});
    ASSERT_EQ(authors.size(), 2);
    EXPECT_EQ(authors.at(0).family, QStringLiteral("Lune"));
    EXPECT_EQ(authors.at(0).given, QStringLiteral("Ada"));
    EXPECT_EQ(authors.at(1).family, QStringLiteral("Sol"));
    EXPECT_EQ(authors.at(1).given, QStringLiteral("Ben"));
    // No literal name means the text was split into its parts and not kept as one string.
    EXPECT_FALSE(authors.at(0).literal);
    // The empty og:description counts as missing, so the plain description is used.
    EXPECT_EQ(item.abstract(), QStringLiteral("Fallback text"));
}

} // namespace import_readers_test_suite
