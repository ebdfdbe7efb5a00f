/*
 * Turns a web page's bytes into plain text: libxml2 builds a tree, an iterative walk gathers the
 * text with line feeds around block elements, and a last pass trims the lines and shortens runs of
 * blank ones. The walk can therefore emit line feeds freely, though nested blocks produce several
 * in a row. Broken markup is repaired as far as the parser can. An empty string means that no text
 * was found.
 */
#include "library/fulltext/HTMLPlainText.h"

#include "platform/core/Files.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vesk {

namespace {

// These are dropped with everything inside them. Names here and in blockElements() must be lower
// case, because collectText() lowers the element's name before the lookup.
const QSet<QString> &skippedElements()
{
    static const QSet<QString> names{QStringLiteral("script"), QStringLiteral("style"), QStringLiteral("noscript"),
                                     QStringLiteral("svg"), QStringLiteral("math")};
    return names;
}

// Table cells are included so that the words of neighbouring cells do not run together. An element
// without children still gets both line feeds, so "a<br>b" becomes "a", a blank line and "b".
const QSet<QString> &blockElements()
{
    static const QSet<QString> names{
        QStringLiteral("p"),          QStringLiteral("div"),     QStringLiteral("section"),
        QStringLiteral("article"),    QStringLiteral("header"),  QStringLiteral("footer"),
        QStringLiteral("nav"),        QStringLiteral("main"),    QStringLiteral("h1"),
        QStringLiteral("h2"),         QStringLiteral("h3"),      QStringLiteral("h4"),
        QStringLiteral("h5"),         QStringLiteral("h6"),      QStringLiteral("blockquote"),
        QStringLiteral("pre"),        QStringLiteral("ul"),      QStringLiteral("ol"),
        QStringLiteral("li"),         QStringLiteral("table"),   QStringLiteral("tr"),
        QStringLiteral("td"),         QStringLiteral("th"),      QStringLiteral("br"),
        QStringLiteral("hr"),         QStringLiteral("figcaption"), QStringLiteral("figure"),
        QStringLiteral("details"),    QStringLiteral("summary")};
    return names;
}

std::optional<QString> decodeUtf8(const QByteArray &bytes)
{
    return files::decodeUtf8(bytes);
}

// libxml2 keeps its strings in UTF-8 whatever the page's own encoding was. Null, as for a node
// without content, gives an empty string.
QString fromXml(const xmlChar *text)
{
    return text ? QString::fromUtf8(reinterpret_cast<const char *>(text)) : QString();
}

// Frees the whole tree, so node pointers are valid only while the document's owner lives.
struct DocDeleter
{
    void operator()(xmlDoc *doc) const { xmlFreeDoc(doc); }
};

// Depth-first, in document order, with an explicit stack: a page nested
// thousands of elements deep must not exhaust the thread's stack.
QString collectText(xmlNode *root)
{
    struct Frame
    {
        xmlNode *node;
        bool closing; // the line feed after a block element's children
    };
    QString out;
    std::vector<Frame> stack{{root, false}};
    while (!stack.empty()) {
        const Frame frame = stack.back();
        stack.pop_back();
        if (frame.closing) {
            out += QLatin1Char('\n');
            continue;
        }
        xmlNode *node = frame.node;
        bool block = false;
        switch (node->type) {
        case XML_ELEMENT_NODE: {
            const QString name = fromXml(node->name).toLower();
            // This continues the outer loop before the children are pushed, which is what drops
            // the whole subtree.
            if (skippedElements().contains(name))
                continue;
            block = blockElements().contains(name);
            break;
        }
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
            out += fromXml(node->content);
            continue;
        case XML_COMMENT_NODE:
        case XML_PI_NODE:
            continue;
        default:
            break;
        }
        // The closing frame goes on the stack before the children and so comes off after all of
        // them: "<p>a<b>b</b></p>" gives a line feed, "ab" and a line feed. Inline elements add
        // nothing, so their text joins its surroundings.
        if (block) {
            out += QLatin1Char('\n');
            stack.push_back({node, true});
        }
        // Children pushed last-first so the first is visited first.
        std::vector<xmlNode *> children;
        for (xmlNode *child = node->children; child; child = child->next)
            children.push_back(child);
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back({*it, false});
    }
    return out;
}

// Lines are trimmed before runs are shortened, because a line of spaces would otherwise break up a
// run: "a", two lines of blanks and "b" first become three line feeds in a row, then two, leaving
// one blank line. Only spaces and tabs are trimmed from each line.
QString tidyLines(const QString &text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        qsizetype begin = 0;
        qsizetype end = line.size();
        auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
        while (begin < end && blank(line.at(begin)))
            ++begin;
        while (end > begin && blank(line.at(end - 1)))
            --end;
        line = line.mid(begin, end - begin);
    }
    static const QRegularExpression runs(QStringLiteral("\n{3,}"));
    QString joined = lines.join(QLatin1Char('\n'));
    joined.replace(runs, QStringLiteral("\n\n"));
    return joined.trimmed();
}

} // namespace

QString plainTextFromHTML(const QByteArray &html)
{
    // Pages may be parsed on several threads at once, and libxml2's global set-up has to be
    // finished before that.
    static std::once_flag initialised;
    std::call_once(initialised, [] { xmlInitParser(); });

    const std::optional<QString> utf8 = decodeUtf8(html);
    std::unique_ptr<xmlDoc, DocDeleter> doc;
    // The parser takes the length as an int, so a larger page is not parsed and falls through to
    // the plain decoding below.
    if (html.size() <= std::numeric_limits<int>::max()) {
        // Valid UTF-8 is read as such (the parser would otherwise assume
        // Latin-1 for a page that declares nothing); other bytes are left to
        // the page's own declaration.
        doc.reset(htmlReadMemory(html.constData(), int(html.size()), nullptr, utf8 ? "UTF-8" : nullptr,
                                 HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING
                                     | HTML_PARSE_NONET));
    }
    // Without a tree, the page's source is returned as it stands, tags included, if it is valid
    // UTF-8, and otherwise nothing.
    if (!doc)
        return utf8.value_or(QString());
    xmlNode *root = xmlDocGetRootElement(doc.get());
    if (!root)
        return QString();
    // The text is copied out of the tree before `doc` frees it on return.
    return tidyLines(collectText(root));
}

} // namespace vesk
