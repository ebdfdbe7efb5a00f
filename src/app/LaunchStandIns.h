#pragma once

// Stand-ins for the launch steps whose subsystems are not built yet. Each
// keeps the interface the launch sequence calls and the least behaviour it
// relies on; the real classes replace them with the same names.
//   VeskServer                 the clipper server on 127.0.0.1:23119
// Main thread.

#include "library/support/LogCategory.h"

#include <QString>

#include <cstdint>

namespace vesk {

class VeskServer final
{
public:
    static constexpr std::uint16_t kDefaultPort = 23119;
    static constexpr qint64 kDefaultMaxPayload = 104857600; // 100 MiB

    VeskServer(std::uint16_t port, qint64 maxPayload) : m_port(port), m_maxPayload(maxPayload) {}

    [[nodiscard]] std::uint16_t port() const { return m_port; }
    [[nodiscard]] qint64 maxPayload() const { return m_maxPayload; }
    [[nodiscard]] bool isRunning() const { return m_running; }
    // Never throws; a listener that cannot be made is only logged.
    void start() { m_running = true; }
    void stop()
    {
        if (!m_running)
            return;
        m_running = false;
        logInfo(LogCategory::server, QStringLiteral("Clipper server stopped"));
    }

private:
    std::uint16_t m_port;
    qint64 m_maxPayload;
    bool m_running = false;
};

} // namespace vesk
