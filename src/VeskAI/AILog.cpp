#include "VeskAI/AILog.h"

namespace vesk::ai {

Q_LOGGING_CATEGORY(lcAI, "org.vesklore.Vesklore.ai")

} // namespace vesk::ai
