#pragma once

// The two tools over the chat's own document: "read_document" gives its
// text (PDFs by page), "search_document" finds a query in it with some
// context. Web pages without a Markdown copy go through plainTextFromHTML.
//
// Neither throws: every failure is an error result with a fixed text.
// execute() runs on the caller's thread and does the reading (disk, MuPDF)
// on a worker, so the chat's thread never waits on it. PDFs are opened
// read-only. The blocking helpers below may be called from any thread; the
// `vesk` program's "items read" uses readDocumentText for the same answer.

#include "VeskAgent/AgentTool.h"
#include "library/model/LibraryEnums.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vesk::chat {

namespace documenttext {

inline constexpr qsizetype kReadCap = 50000;
inline constexpr qsizetype kSnippetContext = 100;
inline constexpr int kSnippetsPerPage = 2;
inline constexpr int kDefaultResultLimit = 10;

// Zero-based page indices for a page list such as "1-5" or "3,7,12"
// over a document of pageCount pages; empty when it selects nothing.
[[nodiscard]] std::vector<int> parsePageRange(const QString &rangeText, int pageCount);
// Up to maxSnippets passages around non-overlapping, case-insensitive
// matches of query, each 100 characters either side.
[[nodiscard]] QStringList contextSnippets(const QString &text, const QString &query, int maxSnippets);
// The "Line N:" report of the lines of text holding query.
[[nodiscard]] QString searchLines(const QString &text, const QString &query, int limit);
// "max_results" as text: an optional sign and digits, else 10.
[[nodiscard]] int resultLimit(const std::optional<QString> &text);

// What "read_document" answers for the file. Blocks.
[[nodiscard]] agent::ToolOutput readDocumentText(const QString &filePath, ContentType type,
                                                 const std::optional<QString> &pages);
// What "search_document" answers. Blocks.
[[nodiscard]] agent::ToolOutput searchDocumentText(const QString &filePath, ContentType type,
                                                   const QString &query, int limit);

} // namespace documenttext

class ReadDocumentTool final : public agent::AgentTool
{
public:
    static inline const QString kName = QStringLiteral("read_document");
    [[nodiscard]] static QString defaultDescription();

    ReadDocumentTool(QString filePath, ContentType documentType, QString name = kName,
                     QString description = defaultDescription());

    [[nodiscard]] QString name() const override { return m_name; }
    [[nodiscard]] QString description() const override { return m_description; }
    [[nodiscard]] QJsonObject inputSchema() const override;
    [[nodiscard]] agent::ToolCategory category() const override { return agent::ToolCategory::readOnly; }
    [[nodiscard]] QCoro::Task<agent::ToolOutput> execute(ai::ToolInput input,
                                                         agent::ToolExecutionContext context) const override;

    [[nodiscard]] const QString &filePath() const { return m_filePath; }
    [[nodiscard]] ContentType documentType() const { return m_documentType; }

private:
    QString m_name;
    QString m_description;
    QString m_filePath;
    ContentType m_documentType;
};

class SearchDocumentTool final : public agent::AgentTool
{
public:
    static inline const QString kName = QStringLiteral("search_document");
    [[nodiscard]] static QString defaultDescription();

    SearchDocumentTool(QString filePath, ContentType documentType, QString name = kName,
                       QString description = defaultDescription());

    [[nodiscard]] QString name() const override { return m_name; }
    [[nodiscard]] QString description() const override { return m_description; }
    [[nodiscard]] QJsonObject inputSchema() const override;
    [[nodiscard]] agent::ToolCategory category() const override { return agent::ToolCategory::readOnly; }
    [[nodiscard]] QCoro::Task<agent::ToolOutput> execute(ai::ToolInput input,
                                                         agent::ToolExecutionContext context) const override;

private:
    QString m_name;
    QString m_description;
    QString m_filePath;
    ContentType m_documentType;
};

} // namespace vesk::chat
