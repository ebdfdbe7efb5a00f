#pragma once

// Where the five web-search services are reached, how long a transfer may
// sit idle, how long an answer may be, and the clock Exa's start date is
// counted from. The hosts are settings so that tests (and mirrors) can point
// the providers elsewhere; each provider appends its fixed path.

#include <QDateTime>
#include <QUrl>

#include <chrono>

namespace vesk {

struct WebSearchSettings
{
    // Scheme, host and port.
    QUrl duckDuckGoOrigin = QUrl(QStringLiteral("https://html.duckduckgo.com"));
    QUrl braveOrigin = QUrl(QStringLiteral("https://api.search.brave.com"));
    QUrl tavilyOrigin = QUrl(QStringLiteral("https://api.tavily.com"));
    QUrl exaOrigin = QUrl(QStringLiteral("https://api.exa.ai"));
    QUrl serperOrigin = QUrl(QStringLiteral("https://google.serper.dev"));

    // A transfer time-out: the request fails once nothing has moved for
    // this long.
    std::chrono::milliseconds timeout{10000};
    // A longer answer is a failed request, stopped where it passes the limit.
    qsizetype maxAnswerBytes = 32 * 1024 * 1024;
    // The local now (tests fix it).
    QDateTime (*now)() = &QDateTime::currentDateTime;

    friend bool operator==(const WebSearchSettings &, const WebSearchSettings &) = default;
};

} // namespace vesk
