#pragma once

// Recorded Anthropic Messages streams for the translation suites, and a
// provider registry whose Anthropic entry points at a replay server.

#include "VeskAI/ProviderRegistry.h"
#include "support/ReplayServer.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace vesk::test {

// A stream whose text deltas are `pieces`; an "error" event (overloaded)
// after the first `errorAfter` pieces when that is not negative.
[[nodiscard]] QList<QByteArray> anthropicTextStream(const QStringList &pieces, int errorAfter = -1);
// The same with every event, ending included, in one chunk per event.
[[nodiscard]] ReplayServer::Response anthropicAnswer(const QStringList &pieces, int errorAfter = -1);

// The start of an answer that then stalls with the connection open: the
// pieces arrive, the end of the message never does.
[[nodiscard]] ReplayServer::Response anthropicStalled(const QStringList &pieces);

// Registers "anthropic" (default model "claude-default", models
// "claude-default" / "Claude Default" and "claude-large" / "Claude Large")
// and "openai" at the server.
void registerReplayProviders(ai::ProviderRegistry &registry, const ReplayServer &server);

// The system prompt and the single user message's text of a recorded
// request.
[[nodiscard]] QString systemText(const ReplayServer::Request &request);
[[nodiscard]] QString userText(const ReplayServer::Request &request);

} // namespace vesk::test
