#pragma once

// Waiting on the transcript page: scripts run to completion and conditions
// polled with the event loop running.

#include "support/TestServices.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QVariant>
#include <QWebEnginePage>

#include <functional>
#include <memory>
#include <utility>

namespace chat_page_support {

inline bool waitUntil(const std::function<bool()> &done, int ms = 15000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The script's value (JSON.stringify it for objects).
inline QVariant runScript(QWebEnginePage *page, const QString &script)
{
    // Shared with the callback: a result that comes after the wait gave
    // up must not land on a finished stack frame.
    auto box = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
    page->runJavaScript(script, [box](const QVariant &value) {
        box->second = value;
        box->first = true;
    });
    waitUntil([&] { return box->first; }, 60000);
    return box->second;
}

inline QJsonDocument runJson(QWebEnginePage *page, const QString &expression)
{
    return QJsonDocument::fromJson(runScript(page, QStringLiteral("JSON.stringify(%1)").arg(expression)).toString().toUtf8());
}

inline bool hasDisplay()
{
    return qEnvironmentVariableIsSet("DISPLAY");
}

} // namespace chat_page_support
