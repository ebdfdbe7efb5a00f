#pragma once

#include <QString>

namespace vesk::agent {

// Where the user's skill folders are. The agent runtime never looks up the
// data folder itself: the application sets the user skills folder at
// start (the data folder's "skills" folder), tests set it under their own
// HOME. The skill manager, the chat's skill loading and the program
// resolver read it. The installer places programs in the program folder.
// Safe from any thread.
namespace SkillPaths {

// Empty until set; readers then find no skills.
[[nodiscard]] QString userSkillsDirectory();
void setUserSkillsDirectory(const QString &path);

// Where installed programs go: the set folder, else the user's generic data
// folder (QStandardPaths, "~/.local/share" by default) + "/Vesklore/bin".
[[nodiscard]] QString binDirectory();
// An empty path goes back to the default.
void setBinDirectory(const QString &path);

} // namespace SkillPaths
} // namespace vesk::agent
