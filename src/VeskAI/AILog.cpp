#include "VeskAI/AILog.h"

namespace vesk::ai {

// Debug lines (one per request, host and path only) are off unless enabled.
Q_LOGGING_CATEGORY(lcAI, "org.vesklore.Vesklore.ai", QtInfoMsg)

} // namespace vesk::ai
