#pragma once

// Cuts document text into the pieces the full-text index stores: Markdown by
// its level 1-3 headings into sections, long sections and plain text by
// sentences, each piece within a budget of estimated tokens.
//
// Token estimate: grapheme clusters x 0.75, truncated, at least 1 (no
// tokenizer). Sentences end after ".", "?" or "!" only; a single sentence
// over the budget stays whole. Markdown is parsed by cmark-gfm with no
// extension attached, so tables, strikethrough and task lists stay plain
// paragraph text.
//
// Pure functions without shared state: safe on any thread at once.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct cmark_node;

namespace vesk {

class ContentChunker final
{
public:
    ContentChunker() = delete;

    static inline const QString kSection = QStringLiteral("section");
    static inline const QString kPage = QStringLiteral("page");
    static inline const QString kAbstract = QStringLiteral("abstract");
    // The budget every caller uses.
    static constexpr int kDefaultBudget = 500;

    struct Chunk
    {
        QString text;
        QString type; // "section", "page" or "abstract"
        std::optional<int> pageStart;
        std::optional<int> pageEnd;
        bool operator==(const Chunk &) const = default;
    };

    struct MarkdownSection
    {
        QString heading; // empty before the first heading, else "## Title"
        QString body;
        bool operator==(const MarkdownSection &) const = default;
    };

    // "section" chunks without pages.
    [[nodiscard]] static std::vector<Chunk> chunkMarkdown(const QString &markdown, int budget = kDefaultBudget);
    // Chunks of `type`, each with pageStart = pageEnd = page.
    [[nodiscard]] static std::vector<Chunk> chunkPlainText(const QString &text, const QString &type,
                                                           std::optional<int> page, int budget = kDefaultBudget);

    [[nodiscard]] static std::vector<MarkdownSection> parseSections(const QString &markdown);
    // The literal text under a node: text, code spans and code blocks, one
    // line feed per soft or hard break; nothing between blocks.
    [[nodiscard]] static QString plainText(cmark_node *node);
    [[nodiscard]] static QStringList splitSentences(const QString &text);
    [[nodiscard]] static int estimateTokens(const QString &text);
};

} // namespace vesk
