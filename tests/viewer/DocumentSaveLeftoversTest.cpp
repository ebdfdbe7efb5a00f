// A save killed between QSaveFile's link of its temporary copy and the
// rename leaves "<name>.XXXXXX" beside the PDF: opening the document next
// removes such copies of the library's own documents, and nothing else.
#include "ViewerTestSupport.h"

#include "support/QtWaits.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace vesk {
namespace {

// Makes the parent folder if needed and checks the number of bytes written, so a short write
// cannot pass for a full copy. The file is closed on return, before the document is opened.
void writeStrayCopy(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

struct StrayCase
{
    const char *name;
    // Chooses between the library's storage folder and a plain Documents folder under the same
    // temporary home.
    bool inStorage;
    const char *suffix;   // appended to "paper.pdf"
    // Null means a copy of the document's own bytes; anything else is written as given.
    QByteArray content;
    bool removed;
};

class SaveLeftovers : public test::ViewerFixture, public testing::WithParamInterface<StrayCase>
{
protected:
    test::TempHome m_home;
};

// Has no parameters, so its test runs once and not for each row of the table.
class SaveLeftoversWithoutASave : public test::ViewerFixture
{
protected:
    test::TempHome m_home;
};

TEST_P(SaveLeftovers, AreRemovedWhenTheDocumentOpensOnlyWhenTheyAreOurs)
{
    const StrayCase &c = GetParam();
    const QString folder = c.inStorage ? m_home.dataFolder() + QStringLiteral("/storage/AB12CD34/attachments/EF56")
                                       : m_home.path() + QStringLiteral("/Documents");
    QDir().mkpath(folder);
    const QString document = test::writeTextPDF(folder + QStringLiteral("/paper.pdf"), 2);
    QFile original(document);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray saved = original.readAll();
    const QString stray = document + QString::fromLatin1(c.suffix);
    // Tests for null and not for empty, so a row could still ask for an empty stray file.
    writeStrayCopy(stray, c.content.isNull() ? saved : c.content);

    // Opened only after the stray file is in place, since opening is what sets off the tidy.
    const std::unique_ptr<VeskloreDocument> opened = test::readDocument(document);
    ASSERT_TRUE(opened);
    opened->waitForSave(); // the tidy runs on the document's save thread
    EXPECT_EQ(QFileInfo::exists(stray), !c.removed);
    EXPECT_TRUE(QFileInfo(document).isFile());
}

// Without a save: the tidy begins once the open's events have run.
TEST_F(SaveLeftoversWithoutASave, AreRemovedOnceTheOpenIsDone)
{
    const QString folder = m_home.dataFolder() + QStringLiteral("/storage/AB12CD34/attachments/EF56");
    QDir().mkpath(folder);
    const QString document = test::writeTextPDF(folder + QStringLiteral("/paper.pdf"), 2);
    QFile original(document);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QString stray = document + QStringLiteral(".aB3xZ9");
    writeStrayCopy(stray, original.readAll());

    const std::unique_ptr<VeskloreDocument> opened = test::readDocument(document);
    ASSERT_TRUE(opened);
    // Polls for up to 60 seconds while events keep running. waitForSave is left out on purpose of
    // the test: the tidy has to start from the event loop alone.
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(stray), 60000);
    EXPECT_TRUE(QFileInfo(document).isFile());
}

// Each later row changes one thing from the first, and that alone must save the file: the place,
// the content, or the suffix. ".old" has three characters after the dot where ".aB3xZ9" has six;
// ".a-b_c." has six as well, but not only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveLeftovers,
    testing::Values(StrayCase{"copyInStorage", true, ".aB3xZ9", QByteArray(), true},
                    StrayCase{"copyOutsideTheLibrary", false, ".aB3xZ9", QByteArray(), false},
                    StrayCase{"notAPdf", true, ".aB3xZ9", QByteArray("my own notes"), false},
                    StrayCase{"otherSuffixLength", true, ".old", QByteArray(), false},
                    StrayCase{"notRandomCharacters", true, ".a-b_c.", QByteArray(), false}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace vesk
