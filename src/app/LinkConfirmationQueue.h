#pragma once

// Links that ask to import a local file or folder wait here for the user's
// answer, one at a time. A web page can open links in a loop; each asks
// through a modal alert whose event loop lets the next link in, so without
// this they would stack one alert on another.
//
// States: idle (nothing asked, nothing waiting) or asking (one link handed
// out by next() is being asked; others wait in arrival order). add() on an
// idle queue tells the caller to start asking; add() while asking only
// queues. next() hands out the next waiting link, or ends asking when none
// waits. waitingChanged(count) reports every change of the number waiting,
// so the alert on screen can say how many follow it.
//
// Main thread.

#include "app/URLSchemeRequest.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace vesk {

class LinkConfirmationQueue final : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Queues the link. True when the queue was idle: the caller now asks,
    // taking links with next() until it gives none. False while another
    // link is being asked: this one waits its turn.
    [[nodiscard]] bool add(URLSchemeAction action);
    // The next link to ask, taken off the queue; none (and idle again) when
    // nothing waits.
    [[nodiscard]] std::optional<URLSchemeAction> next();
    // Drops every waiting link (not the one being asked) and returns them.
    [[nodiscard]] QList<URLSchemeAction> discardWaiting();

    [[nodiscard]] bool isAsking() const { return m_asking; }
    // Links queued behind the one being asked.
    [[nodiscard]] int waitingCount() const { return int(m_waiting.size()); }

    // "1 more link is waiting." / "<n> more links are waiting."; empty for 0.
    [[nodiscard]] static QString waitingSentence(int count);

signals:
    void waitingChanged(int count);

private:
    QList<URLSchemeAction> m_waiting;
    bool m_asking = false;
};

} // namespace vesk
