#include "VeskAgent/skills/ToolResolver.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace tool_resolver_test_suite {

using namespace vesk;

void writeProgram(const QString &path, QFileDevice::Permissions permissions)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nexit 0\n");
    file.close();
    ASSERT_TRUE(file.setPermissions(permissions));
}

class ToolResolverTest : public ::testing::Test
{
protected:
    test::TempHome home;
};

TEST_F(ToolResolverTest, SearchPathsComeFirstWithTheTildeExpanded)
{
    QDir(home.path()).mkpath("tools");
    writeProgram(home.path() + "/tools/locked", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    writeProgram(home.path() + "/tools/runnable", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // The file without execute permission is passed over.
    const std::optional<QString> found =
        ToolResolver::findBinary("runnable", {"~/tools/missing", "~/tools/locked", "~/tools/runnable"});
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, home.path() + "/tools/runnable");
}

TEST_F(ToolResolverTest, FallsBackToTheCommandSearch)
{
    // "sh" is on every system's search path.
    const std::optional<QString> found = ToolResolver::findBinary("sh", {"~/nowhere/sh"});
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->endsWith("/sh")) << found->toStdString();
    EXPECT_EQ(ToolResolver::resolve("sh"), ToolResolver::which("sh"));
}

TEST_F(ToolResolverTest, UnknownNamesAndNamesWithShellTextGiveNone)
{
    EXPECT_FALSE(ToolResolver::which("vesk-no-such-program-here"));
    // The name is one argument, never a command line.
    EXPECT_FALSE(ToolResolver::which("sh; echo /bin/sh"));
    EXPECT_FALSE(ToolResolver::resolve("pdf-oxide-not-installed"));
}

} // namespace tool_resolver_test_suite
