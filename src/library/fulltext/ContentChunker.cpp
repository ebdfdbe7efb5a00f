/*
 * Turns Markdown or plain text into index pieces in two stages. sentencesOf() cuts a text into
 * sentences that cover it without gaps and counts their grapheme clusters, and packSentences()
 * joins neighbouring sentences up to the token budget. chunkMarkdown() first splits the document
 * by headings with cmark and sends only sections over the budget to packSentences(), whereas
 * chunkPlainText() sends its whole text there. Each parse builds its own parser and tree; only the
 * registration of the cmark extensions is done once per process.
 */
#include "library/fulltext/ContentChunker.h"

#include <QByteArray>
#include <QStringView>
#include <QTextBoundaryFinder>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <limits>
#include <memory>
#include <mutex>

namespace vesk {

namespace {

// One sentence of a text: where it lies and how many grapheme clusters it has.
struct Sentence
{
    qsizetype begin = 0;
    qsizetype length = 0;
    qsizetype graphemes = 0;
};

int tokensForGraphemes(qsizetype graphemes)
{
    // 10 clusters give 7.5, cut to 7; a single one gives 0.75, cut to 0 and raised to 1. With the
    // default budget of 500, 667 clusters still fit (500.25) and 668 do not (501).
    const auto tokens = qsizetype(double(graphemes) * 0.75);
    return tokens < 1 ? 1 : int(qMin<qsizetype>(tokens, std::numeric_limits<int>::max()));
}

bool isSentenceMark(QChar c)
{
    return c == QLatin1Char('.') || c == QLatin1Char('?') || c == QLatin1Char('!');
}

// Below U+0300 every unit is a cluster of its own unless it is CR (CR LF is
// one cluster) or is followed by a combining character, which lies above.
bool everyUnitIsACluster(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x300 || c == QLatin1Char('\r'))
            return false;
    }
    return true;
}

// One pass over the clusters: a sentence ends after a cluster that is
// exactly ".", "?" or "!" (a mark carrying a combining accent does not).
std::vector<Sentence> sentencesOf(const QString &text)
{
    std::vector<Sentence> out;
    if (text.isEmpty())
        return out;
    Sentence current;
    auto take = [&](qsizetype clusterBegin, qsizetype clusterEnd) {
        ++current.graphemes;
        current.length = clusterEnd - current.begin;
        // The characters around a mark do not matter: "What?!" gives "What?" and "!", and "3.14"
        // gives "3." and "14". A space after a mark opens the next sentence, so the sentences put
        // together are the text again.
        if (clusterEnd - clusterBegin == 1 && isSentenceMark(text.at(clusterBegin))) {
            out.push_back(current);
            current = Sentence{clusterEnd, 0, 0};
        }
    };
    if (everyUnitIsACluster(text)) {
        for (qsizetype i = 0; i < text.size(); ++i)
            take(i, i + 1);
    } else {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        qsizetype previous = 0;
        for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
            if (next == previous)
                continue;
            take(previous, next);
            previous = next;
        }
    }
    if (current.length > 0)
        out.push_back(current);
    return out;
}

qsizetype graphemesOf(const QString &text)
{
    qsizetype total = 0;
    for (const Sentence &s : sentencesOf(text))
        total += s.graphemes;
    return total;
}

// Gathers sentences while the running total stays within the budget; a
// sentence that would overflow a non-empty piece starts the next one.
QStringList packSentences(const QString &text, int budget)
{
    QStringList pieces;
    QString current;
    qint64 total = 0;
    auto flush = [&]() {
        const QString trimmed = current.trimmed();
        if (!trimmed.isEmpty())
            pieces << trimmed;
        current.clear();
        total = 0;
    };
    for (const Sentence &sentence : sentencesOf(text)) {
        // Rounded per sentence, so the total can differ from estimateTokens() of the joined piece:
        // two sentences of 2 clusters count 1 each, while the 4 together count 3.
        const int tokens = tokensForGraphemes(sentence.graphemes);
        // With a budget of 10 and sentences of 6, 3 and 4 tokens, the first two make a piece of 9,
        // as 13 would be too much, and the third starts the next piece.
        if (total + tokens > budget && !current.isEmpty())
            flush();
        current += QStringView(text).sliced(sentence.begin, sentence.length);
        total += tokens;
    }
    flush();
    return pieces;
}

QString literalOf(cmark_node *node)
{
    const char *literal = cmark_node_get_literal(node);
    return literal ? QString::fromUtf8(literal) : QString();
}

struct ParserDeleter
{
    void operator()(cmark_parser *p) const { cmark_parser_free(p); }
};
struct NodeDeleter
{
    void operator()(cmark_node *n) const { cmark_node_free(n); }
};

} // namespace

int ContentChunker::estimateTokens(const QString &text)
{
    return tokensForGraphemes(graphemesOf(text));
}

QStringList ContentChunker::splitSentences(const QString &text)
{
    QStringList out;
    for (const Sentence &s : sentencesOf(text))
        out << text.mid(s.begin, s.length);
    return out;
}

QString ContentChunker::plainText(cmark_node *node)
{
    QString out;
    if (!node)
        return out;
    cmark_iter *iter = cmark_iter_new(node);
    for (cmark_event_type event = cmark_iter_next(iter); event != CMARK_EVENT_DONE; event = cmark_iter_next(iter)) {
        if (event != CMARK_EVENT_ENTER)
            continue;
        cmark_node *current = cmark_iter_get_node(iter);
        const cmark_node_type type = cmark_node_get_type(current);
        // Raw HTML nodes match neither branch, so their markup does not reach the text.
        if (type == CMARK_NODE_TEXT || type == CMARK_NODE_CODE || type == CMARK_NODE_CODE_BLOCK)
            out += literalOf(current);
        else if (type == CMARK_NODE_SOFTBREAK || type == CMARK_NODE_LINEBREAK)
            out += QLatin1Char('\n');
    }
    cmark_iter_free(iter);
    return out;
}

std::vector<ContentChunker::MarkdownSection> ContentChunker::parseSections(const QString &markdown)
{
    static std::once_flag registered;
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });

    // Returned when cmark gives no parser or no tree: the text is then kept as one section with
    // its markup, not lost.
    const std::vector<MarkdownSection> whole{MarkdownSection{QString(), markdown}};
    std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(CMARK_OPT_UNSAFE));
    if (!parser)
        return whole;
    const QByteArray utf8 = markdown.toUtf8();
    cmark_parser_feed(parser.get(), utf8.constData(), size_t(utf8.size()));
    std::unique_ptr<cmark_node, NodeDeleter> document(cmark_parser_finish(parser.get()));
    if (!document)
        return whole;

    std::vector<MarkdownSection> sections;
    QString heading;
    QString body;
    auto close = [&]() {
        const QString trimmed = body.trimmed();
        // A heading without text still makes a section; only an empty stretch before the first
        // heading is dropped.
        if (!trimmed.isEmpty() || !heading.isEmpty())
            sections.push_back(MarkdownSection{heading, trimmed});
    };
    // Only direct children of the document are looked at, so a heading inside a quote or list adds
    // to the body of the section around it.
    for (cmark_node *block = cmark_node_first_child(document.get()); block; block = cmark_node_next(block)) {
        const int level =
            cmark_node_get_type(block) == CMARK_NODE_HEADING ? cmark_node_get_heading_level(block) : 0;
        if (level >= 1 && level <= 3) {
            close();
            heading = QString(level, QLatin1Char('#')) + QLatin1Char(' ') + plainText(block).trimmed();
            body.clear();
        } else {
            body += plainText(block);
            body += QLatin1String("\n\n");
        }
    }
    close();
    return sections;
}

std::vector<ContentChunker::Chunk> ContentChunker::chunkMarkdown(const QString &markdown, int budget)
{
    std::vector<Chunk> chunks;
    for (const MarkdownSection &section : parseSections(markdown)) {
        auto withHeading = [&](const QString &text) {
            return section.heading.isEmpty() ? text : section.heading + QLatin1String("\n\n") + text;
        };
        // The heading is not counted, so a finished chunk can come out above the budget.
        if (estimateTokens(section.body) <= budget) {
            // With an empty body only the heading remains after trimming, and it becomes a chunk
            // of its own.
            const QString text = withHeading(section.body).trimmed();
            if (!text.isEmpty())
                chunks.push_back(Chunk{text, kSection, std::nullopt, std::nullopt});
            continue;
        }
        // Each piece repeats the section's heading, so a search for its words can match them all.
        for (const QString &piece : packSentences(section.body, budget))
            chunks.push_back(Chunk{withHeading(piece), kSection, std::nullopt, std::nullopt});
    }
    return chunks;
}

std::vector<ContentChunker::Chunk> ContentChunker::chunkPlainText(const QString &text, const QString &type,
                                                                  std::optional<int> page, int budget)
{
    std::vector<Chunk> chunks;
    // Blank text yields no pieces and hence no chunks.
    for (const QString &piece : packSentences(text, budget))
        chunks.push_back(Chunk{piece, type, page, page});
    return chunks;
}

} // namespace vesk
