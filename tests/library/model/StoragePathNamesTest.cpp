// The one check for names read from rows that become paths: storage keys
// and attachment file names, and the checked joins built on it.

#include "library/catalog/CatalogDatabase.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Puts a table of texts through the storage key check and the attachment file name check, then
// through the joins that build paths below storage/. The key check is the narrower: it takes
// "AB12CD34" but not lower case or another length, while file names may also hold dots, blanks and
// letters outside ASCII. Both refuse separators, "." and "..". A join answers nullopt when one of
// its parts fails.
struct NameCase
{
    const char *name;
    QString text;
    bool validKey;
    bool validFileName;
};

class StoragePathNames : public testing::TestWithParam<NameCase>
{
};

TEST_P(StoragePathNames, KeysAndFileNames)
{
    const NameCase &c = GetParam();
    EXPECT_EQ(CatalogDatabase::isValidStorageKey(c.text), c.validKey);
    EXPECT_EQ(CatalogDatabase::isValidAttachmentFileName(c.text), c.validFileName);
}

// Seven or nine characters miss the key by one, and a fullwidth digit isn't a digit here, yet all
// of these remain file names. Two dots are refused as the whole name, not inside one. The explicit
// length of 6 keeps the NUL within its text.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoragePathNames,
    testing::Values(NameCase{"Key", "AB12CD34", true, true}, NameCase{"LowerKey", "ab12cd34", false, true},
                    NameCase{"ShortKey", "AB12CD3", false, true}, NameCase{"LongKey", "AB12CD345", false, true},
                    NameCase{"NonAsciiKey", QStringLiteral("AB12CD3\u00C4"), false, true},
                    NameCase{"FullwidthDigitKey", QStringLiteral("AB12CD3\uFF11"), false, true},
                    NameCase{"PlainName", "paper.pdf", false, true},
                    NameCase{"DotsInsideName", "paper..v2.pdf", false, true},
                    NameCase{"UnicodeName", QStringLiteral("\u00DCber Modelle.pdf"), false, true},
                    NameCase{"Empty", "", false, false}, NameCase{"Dot", ".", false, false},
                    NameCase{"Parent", "..", false, false}, NameCase{"Traversal", "../../.ssh/id_rsa", false, false},
                    NameCase{"Absolute", "/etc/passwd", false, false}, NameCase{"Subfolder", "a/b.pdf", false, false},
                    NameCase{"Backslash", "..\\x.pdf", false, false},
                    NameCase{"Nul", QString::fromUtf16(u"a\0.pdf", 6), false, false},
                    NameCase{"KeyWithSlash", "AB12/D34", false, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CheckedStoragePaths, JoinOnlySafeNames)
{
    // The joins start from this home's data folder, so it must exist before them and outlast them.
    test::TempHome home;
    const QString root = home.dataFolder() + "/storage";
    EXPECT_EQ(CatalogDatabase::checkedStorageDirectory("AB12CD34"), root + "/AB12CD34");
    EXPECT_EQ(CatalogDatabase::checkedStorageDirectory(".."), std::nullopt);
    EXPECT_EQ(CatalogDatabase::checkedAttachmentDirectory("AB12CD34", "ZZ99YY88"),
              root + "/AB12CD34/attachments/ZZ99YY88");
    // Each part is checked by itself: a valid item key doesn't carry a bad attachment key.
    EXPECT_EQ(CatalogDatabase::checkedAttachmentDirectory("AB12CD34", "../../.."), std::nullopt);
    EXPECT_EQ(CatalogDatabase::checkedAttachmentFile("AB12CD34", "ZZ99YY88", "a.pdf"),
              root + "/AB12CD34/attachments/ZZ99YY88/a.pdf");
    EXPECT_EQ(CatalogDatabase::checkedAttachmentFile("AB12CD34", "ZZ99YY88", "../a.pdf"), std::nullopt);
    EXPECT_EQ(CatalogDatabase::checkedAttachmentFile("ab12cd34", "ZZ99YY88", "a.pdf"), std::nullopt);
}

} // namespace
