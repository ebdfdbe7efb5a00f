#include "VeskAgent/skills/SkillPaths.h"

#include <QMutex>
#include <QMutexLocker>

namespace vesk::agent {
namespace {

struct SkillPathsState
{
    QMutex mutex;
    QString userSkills;
};

SkillPathsState &skillPathsState()
{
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
