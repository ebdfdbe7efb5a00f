#pragma once

#include <QLoggingCategory>

namespace vesk::ai {

// "org.vesklore.Vesklore.ai": the provider layer's log category. Never log
// a key, a token, or a URL that carries one.
Q_DECLARE_LOGGING_CATEGORY(lcAI)

} // namespace vesk::ai
