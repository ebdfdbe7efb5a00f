#pragma once

// What the "fetch_web" suites share: a tool pointed at a replay server (its
// host let through the local-address check), pages written as HTML, and a
// temporary folder of the test's own, so each case can see that the
// conversion left no file behind.

#include "search/fetch/WebFetchTool.h"
#include "support/ReplayServer.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace vesk::test {

// "<html><head>" + head + "</head><body>" + body + "</body></html>".
inline QByteArray htmlPage(const QByteArray &head, const QByteArray &body)
{
    return "<html><head>" + head + "</head><body>" + body + "</body></html>";
}

inline ReplayServer::Response htmlAnswer(QByteArray page, QByteArray contentType = "text/html")
{
    return ReplayServer::Response::body(200, std::move(page), std::move(contentType));
}

inline ReplayServer::Response redirectTo(const QString &location, int status = 302)
{
    ReplayServer::Response r;
    r.status = status;
    r.headers = {{"Location", location.toUtf8()}, {"Content-Type", "text/html"}};
    r.chunks = {"<a href=\"" + location.toUtf8() + "\">moved</a>"};
    r.chunked = false;
    return r;
}

class WebFetchFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temporary.isValid());
        m_savedTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(m_temporary.path()));
    }
    void TearDown() override
    {
        EXPECT_EQ(temporaryEntries(), QStringList()) << "left in the temporary folder";
        qputenv("TMPDIR", m_savedTmp);
    }

    [[nodiscard]] QStringList temporaryEntries() const
    {
        return QDir(m_temporary.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    // The replay server let through; no converter installed.
    [[nodiscard]] WebFetchSettings settings() const
    {
        WebFetchSettings s;
        s.allowedLocalHosts = {QStringLiteral("127.0.0.1:") + QString::number(server.port())};
        s.resolveProgram = [](const QString &) { return std::optional<QString>(); };
        return s;
    }

    agent::ToolOutput fetch(const ai::ToolInput &input, const WebFetchSettings &s)
    {
        const WebFetchTool tool(WebFetchTool::kName, WebFetchTool::kDescription, s);
        auto task = tool.execute(input, agent::ToolExecutionContext{});
        return QCoro::waitFor(task);
    }
    agent::ToolOutput fetch(const ai::ToolInput &input) { return fetch(input, settings()); }
    agent::ToolOutput fetchURL(const QString &url) { return fetch({{"url", ai::JSONValue::string(url)}}); }

    // What the tool answers for a page fetched from `url`.
    static QString answer(const QString &title, const QString &url, const QString &content,
                          const QString &author = {}, const QString &description = {})
    {
        QString out = "# " + title + "\nURL: " + url + "\n";
        if (!author.isEmpty())
            out += "Author: " + author + "\n";
        if (!description.isEmpty())
            out += "Description: " + description + "\n";
        return out + "\n---\n\n" + content;
    }

    ReplayServer server;

private:
    QTemporaryDir m_temporary;
    QByteArray m_savedTmp;
};

} // namespace vesk::test
