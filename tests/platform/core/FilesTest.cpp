#include "platform/core/Files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace files_test {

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
    ASSERT_TRUE(QFile::link(base + "/kept", base + "/tree/inner/link"));

    vesk::files::removeItemIgnoringErrors(base + "/file.txt");
    vesk::files::removeItemIgnoringErrors(base + "/tree");
    vesk::files::removeItemIgnoringErrors(base + "/link");

    EXPECT_FALSE(QFile::exists(base + "/file.txt"));
    EXPECT_FALSE(QDir(base + "/tree").exists());
    EXPECT_FALSE(QFileInfo(base + "/link").isSymLink());
    EXPECT_TRUE(QFile::exists(base + "/kept/precious.txt"));
}

TEST(RemoveItemIgnoringErrors, MissingOrEmptyPathIsNoError)
{
    QTemporaryDir root;
    vesk::files::removeItemIgnoringErrors(root.path() + "/never-there");
    vesk::files::removeItemIgnoringErrors(QString());
    EXPECT_TRUE(QDir(root.path()).exists());
}
