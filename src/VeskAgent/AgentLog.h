#pragma once

#include <QLoggingCategory>

namespace vesk::agent {

// The agent runtime logs under the application's shared category names, so
// its lines land in the file log beside the rest ("store" for conversation
// files).
Q_DECLARE_LOGGING_CATEGORY(lcAgentStore)

} // namespace vesk::agent
