#pragma once

#include "platform/net/CancellationToken.h"

#include <QtGlobal>

#include <chrono>

class QNetworkAccessManager;

namespace vesk::ai {

// Transport settings shared by the four clients. The defaults are what the
// application uses; tests shorten the time-out and the caps.
struct ClientOptions
{
    // The request fails when no byte arrives for this long (the head, then
    // each part of the body).
    std::chrono::milliseconds idleTimeout{60000};
    // Longest single line of an event stream; a longer one ends the stream
    // with a decoding error.
    qsizetype maxEventBytes = 16 * 1024 * 1024;
    // Most of an error body that is read for its message.
    qsizetype maxErrorBodyBytes = 1024 * 1024;
    // The network access manager to send through; null means the calling
    // thread's shared one. It must live on the thread that iterates the
    // stream.
    QNetworkAccessManager *network = nullptr;
};

} // namespace vesk::ai
