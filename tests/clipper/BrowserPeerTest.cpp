// Browsers are the server's only real peers: a page served from another
// loopback port, loaded in headless Chromium, calls the server with fetch.
// Every call is refused as a web page's and nothing reaches the library;
// the requests the extension's background context makes are served.
#include "ClipperTestSupport.h"

#include "support/ReplayServer.h"
#include "support/TestServices.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace browser_peer_test {

using namespace vesk;
using namespace vesk::test;
using namespace clipper_test_support;

class BrowserPeerTest : public ClipperFixture
{
};

QByteArray attackPage(quint16 port)
{
    const QByteArray base = "http://127.0.0.1:" + QByteArray::number(port);
    return R"(<!doctype html><html><head><link rel="icon" href="data:,"><title>start</title></head><body>
<pre id="out">running</pre>
<script>
const base = ")" + base + R"(";
const results = [];
async function attempt(name, run) {
  try { const r = await run(); results.push(name + "=" + r.status + ":" + (await r.text())); }
  catch (e) { results.push(name + "=rejected"); }
}
(async () => {
  await attempt("tags", () => fetch(base + "/tags"));
  await attempt("clip", () => fetch(base + "/clip", {method: "POST", headers: {"Content-Type": "text/plain"},
      body: JSON.stringify({type: "html", url: "https://evil.example/", html: "<p>planted</p>", title: "Planted"})}));
  await attempt("preflighted", () => fetch(base + "/clip", {method: "POST", headers: {"Content-Type": "application/json"},
      body: JSON.stringify({type: "html", url: "https://evil.example/", html: "<p>planted</p>", title: "Planted2"})}));
  document.getElementById("out").textContent = "DONE " + results.join(" | ");
})();
</script></body></html>)";
}

TEST_F(BrowserPeerTest, APageInARealBrowserIsRefusedAndTheExtensionsRequestsAreServed)
{
    VESK_REQUIRE_SERVICE(programAvailable("chromium"), "chromium");
    ReplayServer pages;
    pages.enqueue(ReplayServer::Response::body(200, attackPage(server->serverPort()), "text/html"));
    for (int i = 0; i < 4; ++i)
        pages.enqueue(ReplayServer::Response::body(404, "", "text/plain"));

    QTemporaryDir profile;
    QProcess browser;
    browser.setProgram(QStringLiteral("chromium"));
    browser.setArguments({QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                          QStringLiteral("--no-first-run"), QStringLiteral("--user-data-dir=") + profile.path(),
                          QStringLiteral("--virtual-time-budget=15000"), QStringLiteral("--dump-dom"),
                          pages.url(QStringLiteral("/page.html")).toString()});
    browser.start();
    ASSERT_TRUE(browser.waitForStarted(10000));
    // The server's steps run on this thread: wait with the event loop going.
    ASSERT_TRUE(waitUntil([&] { return browser.state() == QProcess::NotRunning; }, 90000));
    const QString dom = QString::fromUtf8(browser.readAllStandardOutput());
    ASSERT_TRUE(dom.contains(QStringLiteral("DONE "))) << dom.toStdString() << browser.readAllStandardError().toStdString();
    const QString forbidden = QStringLiteral("403:{\"status\":\"error\",\"message\":\"Forbidden\"}");
    EXPECT_TRUE(dom.contains(QStringLiteral("tags=") + forbidden)) << dom.toStdString();
    EXPECT_TRUE(dom.contains(QStringLiteral("clip=") + forbidden)) << dom.toStdString();
    // The preflight itself is refused, so the POST is never sent.
    EXPECT_TRUE(dom.contains(QStringLiteral("preflighted=rejected"))) << dom.toStdString();
    EXPECT_TRUE(store().items().isEmpty()) << "nothing of the page reached the library";

    // The extension's background context: no Origin, or its own.
    EXPECT_EQ(exchange("GET /tags HTTP/1.1\r\nHost: 127.0.0.1:23119\r\n\r\n").status(), 200);
    const QJsonObject clipBody{{"type", "html"}, {"url", "https://site.example/"}, {"html", "<p>mine</p>"}, {"title", "Mine"}};
    EXPECT_EQ(exchange(clipRequest(clipBody, "Origin: chrome-extension://abcdefghijklmnop\r\n")).status(), 200);
    EXPECT_EQ(store().items().size(), 1);
}

} // namespace browser_peer_test
