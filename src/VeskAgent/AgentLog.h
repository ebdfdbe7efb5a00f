#pragma once

#include <QLoggingCategory>

namespace vesk::agent {

// The agent runtime logs under the application's shared category names
// (the bundle identifier, a dot, the category word), so the file log files
// its lines beside the rest: "org.vesklore.Vesklore.store" for conversation
// files.
Q_DECLARE_LOGGING_CATEGORY(lcAgentStore)

} // namespace vesk::agent
