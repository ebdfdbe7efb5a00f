#pragma once

// A clock and delayed callbacks that move only when a test advances them,
// for the transcript model's thinking seconds and copy check.

#include "chat/ChatTranscriptModel.h"

#include <functional>
#include <utility>
#include <vector>

namespace vesk::test {

class ManualDelays
{
public:
    double clock = 100;

    // Gives the model this clock and these delays.
    void attach(ChatTranscriptModel &model)
    {
        model.setClock([this] { return clock; });
        model.setDelay([this](int ms, QObject *, std::function<void()> callback) {
            m_pending.emplace_back(clock + ms / 1000.0, std::move(callback));
        });
    }
    // Moves the clock on and runs every callback that has come due.
    void advance(double seconds)
    {
        clock += seconds;
        for (auto &[due, callback] : m_pending) {
            if (callback && due <= clock + 1e-9) {
                auto run = std::move(callback);
                callback = nullptr;
                run();
            }
        }
    }

private:
    std::vector<std::pair<double, std::function<void()>>> m_pending;
};

} // namespace vesk::test
