#pragma once

// The agent tool "fetch_web": one web page read for the model. The page is
// fetched (WebPageTransfer: no local or private hosts, at most 10 MiB, 15 s
// idle, 60 s in all), its title and meta tags read from the text decoded by
// the charset it declares, its content converted by pandoc
// when a skill or the command search finds it (the raw bytes in a
// temporary file, 15 s, SIGKILL 5 s after SIGTERM), else its plain text,
// and the whole cut to the budget in characters as a reader counts them.
// A PDF body (by its type or its "%PDF-" header) is read with the PDF
// layer instead, page by page with page marks, within the same budget;
// other bodies that are not text get a clear refusal.
//
// execute() runs on the caller's thread (the agent session's, which needs
// an event loop) and never blocks it: looking up the converter, decoding,
// reading the text and cutting run on worker threads. It only reads;
// nothing is logged and nothing thrown. The execution context is not used.

#include "VeskAgent/AgentTool.h"
#include "import/ImportProcess.h"
#include "search/fetch/WebPageTransfer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace vesk {

struct WebFetchSettings
{
    std::chrono::milliseconds idleTimeout{15000};
    std::chrono::milliseconds overallLimit{60000};
    qint64 maxBodyBytes = qint64(10) << 20;
    int maxRedirects = 10;
    // "host:port" entries fetched although they are local (tests' replay
    // servers); empty in the application.
    QStringList allowedLocalHosts;
    std::chrono::milliseconds converterTimeLimit{15000};
    std::chrono::milliseconds converterKillGrace{5000};
    // Finds the converter; ToolResolver::resolve when unset. Called on a
    // worker thread.
    std::function<std::optional<QString>(const QString &name)> resolveProgram;
    // The calling thread's own manager when null.
    QNetworkAccessManager *network = nullptr;
};

class WebFetchTool final : public agent::AgentTool
{
public:
    static inline const QString kName = QStringLiteral("fetch_web");
    static inline const QString kDescription = QStringLiteral(
        "Fetch a web page URL and extract its content as clean markdown. Use after search_web to read the full "
        "content of a result, or to fetch any URL the user provides. Returns the page title, extracted markdown "
        "text, and metadata (author, description).");
    static constexpr qsizetype kDefaultBudget = 20000;
    static constexpr qsizetype kMinBudget = 1000;
    static constexpr qsizetype kMaxBudget = 50000;
    static inline const QString kConverterName = kHTMLToMarkdownProgram;
    static inline const QString kEmptyContent = QStringLiteral("(Could not extract readable content from this page.)");
    static inline const QString kNotAPagePrefix = QStringLiteral("Not a web page or a PDF: ");
    static inline const QString kUnreadablePDFPrefix = QStringLiteral("The PDF could not be read (damaged or not a PDF): ");
    static inline const QString kLockedPDFPrefix = QStringLiteral("The PDF is password-protected and cannot be read: ");
    static inline const QString kRefusedPrefix =
        QStringLiteral("Refusing to fetch a local or private network address: ");
    static constexpr char kUserAgent[] =
        "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 "
        "Safari/605.1.15";

    explicit WebFetchTool(QString name = kName, QString description = kDescription, WebFetchSettings settings = {});

    [[nodiscard]] QString name() const override { return m_name; }
    [[nodiscard]] QString description() const override { return m_description; }
    [[nodiscard]] QJsonObject inputSchema() const override;
    [[nodiscard]] agent::ToolCategory category() const override { return agent::ToolCategory::readOnly; }
    [[nodiscard]] QCoro::Task<agent::ToolOutput> execute(ai::ToolInput input,
                                                         agent::ToolExecutionContext context) const override;

    // "max_chars" as given: absent, empty or not a decimal integer within
    // 64 bits gives 20000; then clamped to 1000..50000.
    [[nodiscard]] static qsizetype budget(const std::optional<QString> &maxChars);
    // The content attribute of the first meta tag whose `property` (or
    // `name`) attribute is exactly `key`, attributes in either order; case
    // matters and only double quotes count. None when absent or empty.
    [[nodiscard]] static std::optional<QString> extractMetaProperty(const QString &html, const QString &key);
    [[nodiscard]] static std::optional<QString> extractMetaName(const QString &html, const QString &key);
    // The page's text, one paragraph per line (lines cut at every newline
    // character, U+2028 and U+2029 among them, trimmed, empty ones
    // dropped, joined by blank lines). `html` is the decoded page. With
    // `needed` at 0 or more, the text may stop once it holds that many
    // characters (the rest would be cut anyway); -1 reads the whole page.
    [[nodiscard]] static QString plainTextFallback(QString html, qsizetype needed = -1);
    // The converter's output for the raw bytes, exactly as printed, or the
    // fallback of the decoded page when the converter is missing, fails,
    // prints only white space or invalid UTF-8. Blocks: a worker thread.
    [[nodiscard]] static QString convertToMarkdownBlocking(const QByteArray &bytes, QString decoded,
                                                           const WebFetchSettings &settings, qsizetype needed = -1);

private:
    QString m_name;
    QString m_description;
    WebFetchSettings m_settings;
};

} // namespace vesk
