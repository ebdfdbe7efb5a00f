#pragma once

// A provider client that plays a script: one list of chunks per request, in
// order. It records every request, can end a round by throwing, and can
// hold a round open (as a slow model would) until released or dropped.

#include "VeskAgent/ProviderClientFactory.h"
#include "VeskAI/LLMProviderError.h"
#include "VeskAI/LLMProviderService.h"

#include <QObject>

#include <QCoro/QCoroSignal>

#include <memory>
#include <optional>
#include <vector>

namespace vesk::agent::test {

// Opens a held round.
class Gate final : public QObject
{
    Q_OBJECT
public:
    void open() { emit opened(); }
signals:
    void opened();
};

struct ScriptedRound
{
    ScriptedRound(std::vector<ai::StreamChunk> c = {}, std::optional<ai::LLMProviderError> f = std::nullopt,
                  bool h = false)
        : chunks(std::move(c)), failure(std::move(f)), hold(h)
    {
    }
    std::vector<ai::StreamChunk> chunks;
    // Thrown after the chunks.
    std::optional<ai::LLMProviderError> failure;
    // Holds the round after its chunks until the gate opens.
    bool hold = false;
};

struct ScriptState
{
    std::vector<ScriptedRound> rounds;
    std::vector<ai::ChatRequest> requests;
    int abandoned = 0; // rounds whose generator was dropped while held
    int clientsEnded = 0; // clients destroyed: a run drops its client at its end
    Gate gate;
};

class ScriptedProvider final : public ai::LLMProviderService
{
public:
    explicit ScriptedProvider(std::shared_ptr<ScriptState> state) : m_state(std::move(state)) {}
    ~ScriptedProvider() override { ++m_state->clientsEnded; }

protected:
    QCoro::AsyncGenerator<ai::StreamChunk> stream(ai::ChatRequest request) override
    {
        auto state = m_state;
        const std::size_t index = state->requests.size();
        state->requests.push_back(std::move(request));
        return play(state, index);
    }

private:
    static QCoro::AsyncGenerator<ai::StreamChunk> play(std::shared_ptr<ScriptState> state, std::size_t index)
    {
        if (index >= state->rounds.size())
            co_return; // an unscripted round answers nothing
        const ScriptedRound round = state->rounds[index];
        for (const ai::StreamChunk &chunk : round.chunks)
            co_yield ai::StreamChunk(chunk);
        if (round.hold) {
            struct Abandon
            {
                ScriptState *state;
                bool done = false;
                ~Abandon()
                {
                    if (!done)
                        ++state->abandoned;
                }
            } abandon{state.get()};
            co_await qCoro(&state->gate, &Gate::opened);
            abandon.done = true;
        }
        if (round.failure)
            throw *round.failure;
    }

    std::shared_ptr<ScriptState> m_state;
};

// A factory that hands out scripted clients and records what it was asked.
class ScriptedFactory final : public ProviderClientFactory
{
public:
    explicit ScriptedFactory(std::shared_ptr<ScriptState> state) : state(std::move(state)) {}

    std::optional<QString> resolveCredential(const QString &providerId) override
    {
        credentialAsked.push_back(providerId);
        return credential;
    }
    std::unique_ptr<ai::LLMProviderService> makeClient(const ai::ProviderConfig &config, const QString &) override
    {
        ++clientsMade;
        if (unknownProvider)
            throw ai::LLMProviderError::unknownProvider(config.providerId);
        return std::make_unique<ScriptedProvider>(state);
    }

    std::shared_ptr<ScriptState> state;
    std::optional<QString> credential = QStringLiteral("test-key");
    bool unknownProvider = false;
    std::vector<QString> credentialAsked;
    int clientsMade = 0;
};

} // namespace vesk::agent::test
