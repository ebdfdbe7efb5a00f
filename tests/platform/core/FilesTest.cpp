/*
 * Checks file helpers against a real temporary folder: removal that reports nothing, strict UTF-8
 * decoding and reading, and a save that replaces a file whole. Decoding and reading return the
 * text or nullopt, while the save returns nullopt on success and a message on failure, so the same
 * value means opposite things in the two groups. The tests look at what is left on disk as well as
 * at the results. Each makes its own folder, so they share no files and can run in any order.
 */
#include "platform/core/Files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

#include <unistd.h>

#include <gtest/gtest.h>

namespace files_test {

// Makes a file with one byte in it. The result covers both the open and the write, so a test can
// stop when its set-up fails.
bool writeFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

} // namespace files_test

using namespace files_test;

TEST(RemoveItemIgnoringErrors, RemovesFilesFoldersAndLinksButNotTheirTargets)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString base = root.path();

    ASSERT_TRUE(writeFile(base + "/file.txt"));
    ASSERT_TRUE(QDir(base).mkpath("tree/inner"));
    ASSERT_TRUE(writeFile(base + "/tree/inner/a.txt"));
    ASSERT_TRUE(QDir(base).mkpath("kept"));
    ASSERT_TRUE(writeFile(base + "/kept/precious.txt"));
    // Links to a folder outside, at the top and inside a removed folder.
    ASSERT_TRUE(QFile::link(base + "/kept", base + "/link"));
    // This link lies inside the folder that gets removed. A recursive removal that followed it
    // would empty `kept`, which the last check would notice.
    ASSERT_TRUE(QFile::link(base + "/kept", base + "/tree/inner/link"));

    vesk::files::removeItemIgnoringErrors(base + "/file.txt");
    vesk::files::removeItemIgnoringErrors(base + "/tree");
    vesk::files::removeItemIgnoringErrors(base + "/link");

    EXPECT_FALSE(QFile::exists(base + "/file.txt"));
    EXPECT_FALSE(QDir(base + "/tree").exists());
    // Asks about the link itself. `QFile::exists` follows links, so it would also say no for a
    // link that is still there but whose target is gone.
    EXPECT_FALSE(QFileInfo(base + "/link").isSymLink());
    EXPECT_TRUE(QFile::exists(base + "/kept/precious.txt"));
}

// The function returns nothing, so the test is that both calls come back and the folder they were
// given nothing in is still there.
TEST(RemoveItemIgnoringErrors, MissingOrEmptyPathIsNoError)
{
    QTemporaryDir root;
    vesk::files::removeItemIgnoringErrors(root.path() + "/never-there");
    vesk::files::removeItemIgnoringErrors(QString());
    EXPECT_TRUE(QDir(root.path()).exists());
}

// --- Strict UTF-8 reading ---------------------------------------------------

namespace files_test {

// One input with its result. An `expected` of nullopt means the bytes are refused, which is not
// the same as the empty text that empty input gives.
struct Utf8Case
{
    const char *name;
    QByteArray bytes;
    vesk::files::Utf8Reading reading;
    std::optional<QString> expected;
};

class DecodeUtf8Test : public ::testing::TestWithParam<Utf8Case>
{
};

// The letter U+00E4, two bytes in UTF-8 but the single byte E4 in Latin-1. The tests use both
// forms to tell valid text from invalid.
const QString kAe = QString::fromUtf8("\xc3\xa4");

} // namespace files_test

TEST_P(DecodeUtf8Test, ReadsOnlyValidText)
{
    const Utf8Case &c = GetParam();
    EXPECT_EQ(vesk::files::decodeUtf8(c.bytes, c.reading), c.expected);
}

// FF cannot occur in UTF-8, so it is refused even when the end may be cut. C3 opens a two-byte
// character: as the last byte it is an error in strict reading, and with `endMayBeCut` it is
// dropped, leaving "ab". The literal "a\xff" "b" is split because the escape would otherwise take
// the b as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Bytes, DecodeUtf8Test,
    ::testing::Values(
        Utf8Case{"Empty", QByteArray(), {}, QString()},
        Utf8Case{"Valid", QByteArray("b\xc3\xa4r"), {}, QStringLiteral("b") + kAe + QStringLiteral("r")},
        Utf8Case{"InvalidByte", QByteArray("a\xff" "b"), {}, std::nullopt},
        Utf8Case{"Latin1", QByteArray("b\xe4r"), {}, std::nullopt},
        Utf8Case{"InvalidEvenWhenTheEndMayBeCut", QByteArray("a\xff" "b"), {.endMayBeCut = true}, std::nullopt},
        Utf8Case{"CutAtTheEnd", QByteArray("ab\xc3"), {}, std::nullopt},
        Utf8Case{"CutAtTheEndDropped", QByteArray("ab\xc3"), {.endMayBeCut = true}, QStringLiteral("ab")},
        Utf8Case{"BomSkipped", QByteArray("\xef\xbb\xbfhi"), {}, QStringLiteral("hi")},
        Utf8Case{"BomKept", QByteArray("\xef\xbb\xbfhi"), {.keepInitialBom = true},
                 QString(QChar(0xFEFF)) + QStringLiteral("hi")}),
    [](const ::testing::TestParamInfo<Utf8Case> &info) { return std::string(info.param.name); });

TEST(ReadUtf8File, ReadsTheWholeFileAndRefusesWhatIsNotText)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString text = root.filePath("text.md");
    const QString latin1 = root.filePath("latin1.md");
    {
        // The inner scope closes the file, which flushes the written bytes before the file is read
        // back by path.
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("# Notes\n\xc3\xa4\n");
    }
    {
        QFile file(latin1);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("# Notes\n\xe4\n");
    }
    EXPECT_EQ(vesk::files::readUtf8File(text), QStringLiteral("# Notes\n") + files_test::kAe + QStringLiteral("\n"));
    // Bad bytes, a missing file and a folder all give the same nullopt, so the caller cannot tell
    // them apart from the result.
    EXPECT_EQ(vesk::files::readUtf8File(latin1), std::nullopt);
    EXPECT_EQ(vesk::files::readUtf8File(root.filePath("missing.md")), std::nullopt);
    EXPECT_EQ(vesk::files::readUtf8File(root.path()), std::nullopt); // a folder
}

// --- Atomic save -------------------------------------------------------------

TEST(WriteFileAtomically, ReplacesTheWholeFile)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString path = root.filePath("note.md");
    ASSERT_EQ(vesk::files::writeFileAtomically(path, QByteArray("first version, longer")), std::nullopt);
    // The second text is shorter than the first. Writing over the old bytes without cutting the
    // file would leave the tail of the first version behind "second".
    ASSERT_EQ(vesk::files::writeFileAtomically(path, QByteArray("second")), std::nullopt);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("second"));
    // Nothing else is left in the folder (no temporary copy).
    EXPECT_EQ(QDir(root.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"note.md"});
}

TEST(WriteFileAtomically, AFailureSaysWhyAndLeavesTheOldFile)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // A folder where the file should go: the rename over it fails.
    const QString blocked = root.filePath("blocked");
    // The inner folder makes `blocked` non-empty, and the check that it survives shows the save
    // did not clear the way for itself.
    ASSERT_TRUE(QDir(root.path()).mkpath("blocked/inside"));
    const std::optional<QString> overFolder = vesk::files::writeFileAtomically(blocked, QByteArray("x"));
    ASSERT_TRUE(overFolder);
    EXPECT_FALSE(overFolder->isEmpty());
    EXPECT_TRUE(QDir(root.filePath("blocked/inside")).exists());

    // A folder that does not exist: nothing is made.
    const std::optional<QString> missing =
        vesk::files::writeFileAtomically(root.filePath("no/such/folder/file.txt"), QByteArray("x"));
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->isEmpty());
    EXPECT_FALSE(QDir(root.filePath("no")).exists());

    // A read-only folder keeps its file as it was.
    const QString kept = root.filePath("ro/kept.txt");
    ASSERT_TRUE(QDir(root.path()).mkpath("ro"));
    ASSERT_EQ(vesk::files::writeFileAtomically(kept, QByteArray("old")), std::nullopt);
    // The folder loses its write permission but the file keeps its own. Writing straight into the
    // file could still work; a save that puts a new file in the folder cannot.
    ASSERT_TRUE(QFile::setPermissions(root.filePath("ro"), QFile::ReadOwner | QFile::ExeOwner));
    const std::optional<QString> readOnly = vesk::files::writeFileAtomically(kept, QByteArray("new"));
    // Permissions are restored before the checks, since a failed ASSERT leaves the test at once
    // and the temporary folder could then not be deleted.
    QFile::setPermissions(root.filePath("ro"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (::geteuid() != 0) { // root writes into read-only folders
        EXPECT_TRUE(readOnly);
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("old"));
    }
}
