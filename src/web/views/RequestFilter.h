#pragma once

#include <QSet>
#include <QString>
#include <QWebEngineUrlRequestInterceptor>

#include <atomic>

namespace vesk::web {

// Lets through only requests whose scheme is on its list; every other
// request (http, https, file, ws ...) is blocked before it leaves the
// process. Called by the web engine on its IO thread: the list is fixed at
// construction and the counter is atomic.
class RequestFilter final : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
public:
    explicit RequestFilter(QSet<QString> allowedSchemes, QObject *parent = nullptr);

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

    [[nodiscard]] bool allows(const QUrl &url) const;
    [[nodiscard]] int blockedCount() const { return m_blocked.load(); }

private:
    const QSet<QString> m_allowed;
    std::atomic<int> m_blocked{0};
};

} // namespace vesk::web
