#pragma once

// Skill folders written for a test under its temporary HOME: files,
// folders, links and FIFOs, each made or the test fails at once.

#include "VeskAgent/skills/SkillPaths.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::agent::test {

// A SKILL.md text: front-matter lines, then the body.
inline QByteArray skillText(const QString &frontmatter, const QString &body = QStringLiteral("Follow these steps."))
{
    return (QStringLiteral("---\n") + frontmatter + QStringLiteral("\n---\n") + body + QLatin1Char('\n')).toUtf8();
}

inline QByteArray namedSkill(const QString &name, const QString &description = QStringLiteral("Does things"))
{
    return skillText(QStringLiteral("name: ") + name + QStringLiteral("\ndescription: ") + description);
}

class SkillTree
{
public:
    // The user skills folder under this HOME, set as the one the runtime
    // reads.
    SkillTree() : m_root(m_home.dataFolder() + QStringLiteral("/skills"))
    {
        QDir().mkpath(m_root);
        SkillPaths::setUserSkillsDirectory(m_root);
    }

    [[nodiscard]] const QString &root() const { return m_root; }
    [[nodiscard]] QString home() const { return m_home.path(); }
    // An absolute path: relative ones are taken below the skills folder.
    [[nodiscard]] QString at(const QString &path) const
    {
        return path.startsWith(QLatin1Char('/')) ? path : m_root + QLatin1Char('/') + path;
    }

    void file(const QString &path, const QByteArray &content) const
    {
        const QString full = at(path);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(full).path())) << full.toStdString();
        QFile out(full);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << full.toStdString();
        ASSERT_EQ(out.write(content), content.size());
    }
    void folder(const QString &path) const { ASSERT_TRUE(QDir().mkpath(at(path))) << path.toStdString(); }
    void link(const QString &path, const QString &target) const
    {
        const QString full = at(path);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(full).path()));
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(full).constData()), 0)
            << full.toStdString();
    }
    void fifo(const QString &path) const
    {
        const QString full = at(path);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(full).path()));
        ASSERT_EQ(::mkfifo(QFile::encodeName(full).constData(), 0600), 0) << full.toStdString();
    }
    void remove(const QString &path) const { ASSERT_TRUE(QDir(at(path)).removeRecursively()); }

    // A chain of `depth` folders named "d" below path, made through folder
    // descriptors: it reaches far deeper than a path the system accepts.
    // Removed again when the tree goes.
    void deepChain(const QString &path, int depth)
    {
        folder(path);
        int current = ::open(QFile::encodeName(at(path)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(current, 0);
        m_chains.push_back(at(path));
        for (int i = 0; i < depth; ++i) {
            ASSERT_EQ(::mkdirat(current, "d", 0700), 0) << "at depth " << i;
            const int next = ::openat(current, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(current);
            ASSERT_GE(next, 0);
            current = next;
        }
        ::close(current);
    }

    ~SkillTree()
    {
        for (const QString &chain : m_chains)
            removeChain(chain);
    }
    SkillTree(const SkillTree &) = delete;
    SkillTree &operator=(const SkillTree &) = delete;

private:
    // Down to the bottom, then up through ".." removing each "d" with
    // whatever it holds (a SKILL.md on the way is removed too).
    static void removeChain(const QString &path)
    {
        int current = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (current < 0)
            return;
        int depth = 0;
        for (;;) {
            const int next = ::openat(current, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
            if (next < 0)
                break;
            ::close(current);
            current = next;
            ++depth;
        }
        for (; depth > 0; --depth) {
            ::unlinkat(current, "SKILL.md", 0);
            const int parent = ::openat(current, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(current);
            if (parent < 0)
                return;
            current = parent;
            ::unlinkat(current, "d", AT_REMOVEDIR);
        }
        ::close(current);
    }

    vesk::test::TempHome m_home;
    std::vector<QString> m_chains;
    QString m_root;
};

} // namespace vesk::agent::test
