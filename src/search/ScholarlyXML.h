#pragma once

// Read-only XML with XPath for the arXiv feed and PubMed's article sets:
// one holder owns the parsed document and its XPath context, and frees
// every query result itself, so callers only see nodes and texts.
//
// The parser never reaches out: no network (XML_PARSE_NONET), no loading of
// an external DTD, and entities are not substituted, so an entity that
// names a file is never read and nested entities are not expanded into the
// tree. PubMed's answers carry a DOCTYPE; it is only skipped.
//
// The prefixes "atom" (http://www.w3.org/2005/Atom) and "arxiv"
// (http://arxiv.org/schemas/atom) are bound for every query. A document
// and its nodes belong to one thread at a time.

#include <QByteArray>
#include <QList>
#include <QString>

#include <libxml/tree.h>

#include <memory>
#include <optional>

namespace vesk::scholarly {

class XMLQueryDocument final
{
public:
    // Nothing when the body does not parse or has no root element.
    [[nodiscard]] static std::unique_ptr<XMLQueryDocument> parse(const QByteArray &body);
    ~XMLQueryDocument();
    XMLQueryDocument(const XMLQueryDocument &) = delete;
    XMLQueryDocument &operator=(const XMLQueryDocument &) = delete;

    [[nodiscard]] xmlNode *root() const;
    [[nodiscard]] xmlDoc *document() const { return m_doc; }

    // The nodes the expression selects from `context` (the document when
    // null), in document order; nothing when the expression fails or does
    // not give a node set.
    [[nodiscard]] std::optional<QList<xmlNode *>> nodes(const char *expression, xmlNode *context) const;
    // The string value of the first node selected; nothing when the query
    // fails, selects nothing or that value is empty.
    [[nodiscard]] std::optional<QString> firstString(const char *expression, xmlNode *context) const;
    // The non-empty string values of every node selected, in order; nothing
    // when the query fails.
    [[nodiscard]] std::optional<QStringList> strings(const char *expression, xmlNode *context) const;

    // All descendant text of a node (xmlXPathCastNodeToString).
    [[nodiscard]] static QString stringValue(xmlNode *node);

private:
    XMLQueryDocument(xmlDoc *doc, void *context);

    xmlDoc *m_doc;
    void *m_context; // xmlXPathContext
};

} // namespace vesk::scholarly
