#pragma once

// Skill folders for the skills page tests: a built-in folder and the user
// skills folder under the test's own HOME.
#include "support/TempHome.h"
#include "VeskAgent/skills/SkillManager.h"
#include "VeskAgent/skills/SkillPaths.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace vesk::skills_test {

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A skill folder: SKILL.md with the name and description, and skill.json
// when `manifest` is not empty.
inline void makeSkill(const QString &folder, const QString &name, const QString &description,
                      const QByteArray &manifest = {})
{
    writeFile(folder + "/SKILL.md",
              ("---\nname: " + name + "\ndescription: " + description + "\n---\nDo the thing.\n").toUtf8());
    if (!manifest.isEmpty())
        writeFile(folder + "/skill.json", manifest);
}

class SkillFolders : public ::testing::Test
{
protected:
    SkillFolders()
    {
        agent::SkillPaths::setUserSkillsDirectory(userFolder());
        agent::SkillPaths::setBinDirectory(home.path() + "/bin");
        QDir().mkpath(builtInFolder());
        // As in a real home; removed skills go to its trash.
        QDir().mkpath(home.path() + "/.local/share");
    }
    ~SkillFolders() override
    {
        agent::SkillPaths::setUserSkillsDirectory({});
        agent::SkillPaths::setBinDirectory({});
    }
    [[nodiscard]] QString userFolder() const { return home.dataFolder() + "/skills"; }
    [[nodiscard]] QString builtInFolder() const { return home.path() + "/builtin"; }

    test::TempHome home;
};

} // namespace vesk::skills_test
