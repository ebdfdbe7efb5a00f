/*
 * Runs one research question through a private agent session and turns its last assistant message
 * into a tool result with a sources block. execute() creates a session folder, gives the session a
 * search tool and a vesk tool, then reads the event stream to its end, passing on progress as it
 * goes. The search tool's callback fills a RetrievalLog during the run; sourcesSection() later
 * matches those passages against the links citedKeys() finds in the answer. The link form in the
 * system prompt, the pattern in citedKeys() and the keys in the log therefore have to agree.
 */
#include "chat/tools/ResearchTool.h"

#include "VeskAgent/AgentSession.h"
#include "VeskAgent/LocalOperations.h"
#include "VeskAgent/RouterClientFactory.h"
#include "VeskAI/CredentialResolver.h"
#include "chat/tools/VeskCLITool.h"
#include "library/catalog/CatalogDatabase.h"
#include "platform/core/Files.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <map>
#include <set>

namespace vesk::chat {

// Appends under the lock, so each batch stays together and batches follow in the order they were
// reported. Duplicates are kept here; sourcesSection() merges them by cite key.
void ResearchTool::RetrievalLog::record(const std::vector<FTSSearchTool::CitedPassage> &passages)
{
    const std::lock_guard guard(m_mutex);
    m_passages.insert(m_passages.end(), passages.begin(), passages.end());
}

// Returns a copy made under the lock, so the caller can walk it without holding the mutex even if
// another search records meanwhile.
std::vector<FTSSearchTool::CitedPassage> ResearchTool::RetrievalLog::passages() const
{
    const std::lock_guard guard(m_mutex);
    return m_passages;
}

QString ResearchTool::defaultDescription()
{
    return QStringLiteral(
        "Delegate a deep, multi-document research question to a focused research subagent over the user's library. "
        "The subagent iteratively searches the full text, reads the most relevant passages, and returns a concise "
        "synthesis with citations plus a list of the sources it used. Prefer this for broad/synthetic questions "
        "(\"what does my library say about X across papers\", \"compare how these sources treat Y\"). For a single "
        "fact or a quick \"do I have anything on Z\", call search_content directly instead — this tool is slower and "
        "more expensive because it runs its own agent loop. Returns a written answer with vesk:// citations followed "
        "by a Sources section.");
}

// The prompt is tied to the rest of the class: the tool names in it must match those execute()
// registers, and the citation form must stay one that citedKeys() can parse. The subagent is told
// not to write a sources list because sourcesSection() appends one; without that sentence the
// answer could carry two.
QString ResearchTool::subagentSystemPrompt()
{
    return QStringList{
        QStringLiteral("You are a research assistant working over the user's personal document library. Answer the "
                       "question using ONLY evidence found in the library — do not rely on prior knowledge."),
        QString(),
        QStringLiteral("Method:"),
        QStringLiteral("1. Decompose the question into sub-topics."),
        QStringLiteral("2. Use `search_content` to find relevant passages (refine your keywords and search again    "
                       "if results are thin or off-target; vary terms across a few queries)."),
        QStringLiteral("3. Use the `vesk` tool to read the most promising documents at their cited pages    (e.g. "
                       "`items read <citeKey> --pages 3-6`)."),
        QStringLiteral("4. Synthesize a concise, well-structured answer."),
        QString(),
        QStringLiteral("Citations are required: back every claim with an inline citation in the form "
                       "`vesk://cite/{citeKey}?page=N` so the answer links to the exact source page. Do not append "
                       "your own sources list — that is generated for you. If the library contains nothing relevant, "
                       "say so plainly rather than inventing an answer."),
    }
        .join(QLatin1Char('\n'));
}

// Passed to the subagent's FTSSearchTool in execute(). It points onward to the vesk tool for
// reading pages, so it fits only a session that has both tools.
QString ResearchTool::searchToolDescription()
{
    return QStringLiteral(
        "Full-text search across the content of the user's library documents (BM25 keyword ranking over indexed "
        "page/section text). Use this to find passages that mention specific terms, phrases, or topics inside a "
        "document's body — not just the title. Returns the top matching passages, each with a relevance score, a "
        "snippet around the match, and a page reference, so you can then read the most promising ones with the vesk "
        "tool (vesk items read <citeKey> --pages). If the first query returns too little or too much, refine the terms "
        "and search again. Optionally pass content_type to restrict the search to one kind of document. For exact "
        "lookups by author, title, or DOI, use vesk search instead.");
}

ResearchTool::ResearchTool(QString name, agent::ToolCategory category, QString description,
                           std::shared_ptr<const FTSIndexService> searchService, ai::ProviderConfig config,
                           std::function<void(const QString &)> onActivity)
    : ResearchTool(std::move(name), category, std::move(description), std::move(searchService), std::move(config),
                   std::move(onActivity), Options{})
{
}

ResearchTool::ResearchTool(QString name, agent::ToolCategory category, QString description,
                           std::shared_ptr<const FTSIndexService> searchService, ai::ProviderConfig config,
                           std::function<void(const QString &)> onActivity, Options options)
    : m_name(std::move(name)), m_category(category), m_description(std::move(description)),
      m_searchService(std::move(searchService)), m_config(std::move(config)), m_onActivity(std::move(onActivity)),
      m_options(std::move(options))
{
    // Fills in the default once, so m_options.clients is set for every execute() and a caller's
    // own factory is left as given.
    if (!m_options.clients)
        m_options.clients = std::make_shared<agent::RouterClientFactory>(
            ai::ProviderRouter{}, [](const QString &providerId) { return ai::CredentialResolver::resolve(providerId); });
}

QJsonObject ResearchTool::inputSchema() const
{
    return agent::makeObjectSchema({
        {QStringLiteral("question"), QStringLiteral("The research question to investigate against the user's library."),
         true},
    });
}

QSet<QString> ResearchTool::citedKeys(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("vesk://cite/([A-Za-z0-9_.:\\-]+)"));
    QSet<QString> keys;
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    while (it.hasNext())
        keys.insert(it.next().captured(1));
    return keys;
}

// Groups the passages by cite key, keeps the keys the answer links to, and writes one line for
// each. A key that is cited but was not found by a search has no title here and is left out. With
// passages for "a" and "b" and an answer citing "a" and "x", only "a" is listed.
QString ResearchTool::sourcesSection(const QString &answer, const std::vector<FTSSearchTool::CitedPassage> &passages)
{
    std::map<QString, QString> titles;
    std::map<QString, std::set<int>> pages;
    for (const FTSSearchTool::CitedPassage &passage : passages) {
        // Without a cite key a passage cannot be matched to a link in the answer, so it takes no
        // part in the block.
        if (!passage.citeKey || passage.citeKey->isEmpty())
            continue;
        titles[*passage.citeKey] = passage.title;
        // The entry is made even when the passage has no page, and the set sorts and merges: hits
        // on pages 5, 3 and 5 are written as "p.3, p.5". If titles differ for one key, the last
        // passage's title stays.
        std::set<int> &keyPages = pages[*passage.citeKey];
        if (passage.page)
            keyPages.insert(*passage.page);
    }
    if (titles.empty())
        return QString();
    const QSet<QString> cited = citedKeys(answer);
    std::vector<QString> chosen;
    for (const auto &[key, title] : titles) {
        if (cited.contains(key))
            chosen.push_back(key);
    }
    // Must be taken before the fallback below fills the list, since it also picks the heading.
    // When no retrieved key is cited, all of them are listed as "Sources consulted", which does
    // not claim that the answer rests on them.
    const bool anyCited = !chosen.empty();
    if (!anyCited) {
        for (const auto &[key, title] : titles)
            chosen.push_back(key);
    }
    // The keys were collected from a std::map and so arrive in key order; the stable sort keeps
    // that order among equal titles, which makes the block the same for the same input.
    std::stable_sort(chosen.begin(), chosen.end(),
                     [&](const QString &a, const QString &b) { return titles[a] < titles[b]; });
    QString block = QStringLiteral("\n\n") + (anyCited ? QStringLiteral("### Sources") : QStringLiteral("### Sources consulted"))
                    + QLatin1Char('\n');
    for (const QString &key : chosen) {
        block += QStringLiteral("- [") + key + QStringLiteral("] ") + titles[key];
        const std::set<int> &keyPages = pages[key];
        if (!keyPages.empty()) {
            QStringList written;
            for (const int page : keyPages)
                written.append(QStringLiteral("p.") + QString::number(page));
            block += QStringLiteral(" — ") + written.join(QStringLiteral(", "));
        }
        block += QLatin1Char('\n');
    }
    return block;
}

QCoro::Task<agent::ToolOutput> ResearchTool::execute(ai::ToolInput input, agent::ToolExecutionContext callerContext) const
{
    const std::optional<QString> question = input.string(QStringLiteral("question"));
    if (!question || question->isEmpty())
        co_return agent::ToolOutput::error(QStringLiteral("Missing required parameter: question"));

    const QString base = m_options.temporaryFolder.isEmpty() ? QDir::tempPath() : m_options.temporaryFolder;
    // A new id for each run keeps the folders of simultaneous runs apart, which matters because
    // each run deletes its own at the end.
    const QString folder = base + QStringLiteral("/vesk-research-") + CatalogDatabase::newIdText();
    QDir().mkpath(folder); // a failure shows later as the session's own
    // Declared before the session, so it is destroyed after it: the folder goes only once the
    // session that uses it is gone. As a destructor it also covers the early co_return paths and
    // exceptions.
    struct RemoveFolder
    {
        QString path;
        ~RemoveFolder() { files::removeItemIgnoringErrors(path); }
    } removeFolder{folder};

    // Shared with the search tool's callback, which holds its own reference, so the log lasts as
    // long as either this coroutine or the tool needs it.
    auto log = std::make_shared<RetrievalLog>();
    agent::AgentSession session(folder, m_options.clients);
    agent::AgentToolList tools{
        std::make_shared<FTSSearchTool>(FTSSearchTool::kName, searchToolDescription(), m_searchService,
                                        [log](const std::vector<FTSSearchTool::CitedPassage> &found) { log->record(found); }),
        std::make_shared<VeskCLITool>(VeskCLITool::kName, VeskCLITool::defaultDescription(),
                                      VeskCLITool::Options{m_options.veskProgram, true}),
    };
    // The library lies outside the session folder, so its data folder is handed to the context as
    // an additional path.
    const QString dataFolder = m_options.dataFolder.isEmpty() ? CatalogDatabase::dataDirectory() : m_options.dataFolder;
    agent::ToolExecutionContext context = agent::ToolExecutionContext::local(folder, {dataFolder});

    const auto report = [this](const QString &text) {
        if (m_onActivity)
            m_onActivity(text);
    };
    report(QStringLiteral("Researching…"));

    // A fresh session id means each question starts its own conversation. m_config is copied, not
    // moved, because the tool can be executed again.
    agent::SessionRunRequest request;
    request.message = *question;
    request.sessionId = QUuid::createUuid();
    request.config = m_config;
    request.systemPrompt = subagentSystemPrompt();
    request.tools = tools;
    request.context = context;
    request.maxIterations = kMaxIterations;

    agent::EventStream<agent::SessionEvent> events = session.run(std::move(request));
    // A stop of the chat's run stops the sub-agent and its requests.
    QObject stopGuard;
    if (QPointer<net::CancellationToken> stop = callerContext.cancellation) {
        // A token that was cancelled before this point would not announce it again, so that case
        // cancels directly. Otherwise stopGuard is the connection's context object: it is declared
        // after events and destroyed before it, which ends the connection before the captured
        // reference could dangle.
        if (stop->isCancelled())
            events.cancel();
        else
            QObject::connect(stop, &net::CancellationToken::cancelled, &stopGuard, [&events] { events.cancel(); });
    }
    QString answer;
    // Makes "Synthesizing…" appear once for each stretch of text that follows a tool call. The
    // sequence tool, tool, delta, delta reports it at the first delta only, and text before the
    // first tool call reports nothing.
    bool toolSinceText = false;
    while (true) {
        auto next = events.next();
        // An empty event marks the end of the stream, whether the run succeeded, failed or was
        // stopped; failure() tells a failure apart after the loop.
        std::optional<agent::SessionEvent> event = co_await next;
        if (!event)
            break;
        switch (event->kind) {
        case agent::SessionEvent::Kind::toolUseStarted: {
            const agent::ToolUseRecord &record = event->record;
            if (record.name == FTSSearchTool::kName)
                report(QStringLiteral("Searching: ") + record.input.string(QStringLiteral("query")).value_or(QString()));
            else if (record.name == VeskCLITool::kName)
                report(QStringLiteral("Reading: ") + record.input.string(QStringLiteral("command")).value_or(QString()));
            else
                report(QStringLiteral("Working…"));
            toolSinceText = true;
            break;
        }
        case agent::SessionEvent::Kind::delta:
            if (toolSinceText)
                report(QStringLiteral("Synthesizing…"));
            toolSinceText = false;
            break;
        case agent::SessionEvent::Kind::finished:
            // Each finished assistant turn replaces the one before, so remarks made between tool
            // calls are dropped and the last turn becomes the answer. The deltas serve progress
            // reports only.
            if (event->turn.role == agent::Turn::Role::assistant)
                answer = event->turn.content;
            break;
        default:
            break;
        }
    }
    // Checked before the answer is used: after a failure, text from an earlier turn is not
    // returned as if it were the result.
    if (const std::optional<agent::RunFailure> failure = events.failure())
        co_return agent::ToolOutput::error(QStringLiteral("Research subagent failed: ") + failure->message);

    answer = answer.trimmed();
    // An answer of white space alone counts as none. It is reported as a success without a sources
    // block, since there is no text the sources could support.
    if (answer.isEmpty())
        co_return agent::ToolOutput::success(QStringLiteral("The research subagent did not produce an answer."));
    // The log is read only now, after the stream has ended, so it holds what the searches of the
    // whole run recorded. The block brings its own leading blank line, or is empty when there is
    // nothing to list.
    co_return agent::ToolOutput::success(answer + sourcesSection(answer, log->passages()));
}

} // namespace vesk::chat
