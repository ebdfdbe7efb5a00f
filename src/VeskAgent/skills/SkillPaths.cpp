/*
 * Holds two process-wide folder paths in one mutex-guarded state, which each getter and setter
 * locks for the length of its access, so a reader on another thread gets a whole path.
 */
#include "VeskAgent/skills/SkillPaths.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

namespace vesk::agent {
namespace {

struct SkillPathsState
{
    QMutex mutex;
    QString userSkills;
    QString bin;
};

SkillPathsState &skillPathsState()
{
    // Built on the first call; C++ makes that initialisation run once even when threads race.
    static SkillPathsState state;
    return state;
}

} // namespace

QString SkillPaths::userSkillsDirectory()
{
    SkillPathsState &state = skillPathsState();
    QMutexLocker lock(&state.mutex);
    return state.userSkills;
}

void SkillPaths::setUserSkillsDirectory(const QString &path)
{
    SkillPathsState &state = skillPathsState();
    QMutexLocker lock(&state.mutex);
    state.userSkills = path;
}

} // namespace vesk::agent

namespace vesk::agent {

QString SkillPaths::binDirectory()
{
    {
        SkillPathsState &state = skillPathsState();
        QMutexLocker lock(&state.mutex);
        if (!state.bin.isEmpty())
            return state.bin;
    }
    // Worked out anew on each call while no folder is set, and after the lock is released.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Vesklore/bin");
}

void SkillPaths::setBinDirectory(const QString &path)
{
    SkillPathsState &state = skillPathsState();
    QMutexLocker lock(&state.mutex);
    state.bin = path;
}

} // namespace vesk::agent
