/*
 * Parses an answer into a libxml2 tree and runs XPath queries on it, copying text out as Qt
 * strings. Objects come only from parse, which has the namespace prefixes bound before the first
 * query can run. firstString and strings both go through nodes, which evaluates the expression in
 * the one context that all queries share. Node pointers handed out belong to the tree and are
 * dangling once the holder is destroyed.
 */
#include "search/ScholarlyXML.h"

#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <limits>
#include <mutex>

namespace vesk::scholarly {

namespace {

xmlXPathContext *xpathContext(void *context)
{
    return static_cast<xmlXPathContext *>(context);
}

// Frees the result and its node set; the elements, attributes and texts it points to stay in the
// tree.
struct XPathObjectFree
{
    void operator()(xmlXPathObject *object) const { xmlXPathFreeObject(object); }
};
using XPathResult = std::unique_ptr<xmlXPathObject, XPathObjectFree>;

// libxml2 allocates these strings, so they must go back through xmlFree rather than delete.
struct XMLCharFree
{
    void operator()(xmlChar *text) const { xmlFree(text); }
};

// XPath and parser complaints are expected for bad answers; not for stderr.
void ignoreStructuredError(void *, xmlError *) {}

const xmlChar *scholarlyXmlChars(const char *text)
{
    return reinterpret_cast<const xmlChar *>(text);
}

} // namespace

XMLQueryDocument::XMLQueryDocument(xmlDoc *doc, void *context) : m_doc(doc), m_context(context) {}

XMLQueryDocument::~XMLQueryDocument()
{
    // The context refers to the document, so it is released first.
    xmlXPathFreeContext(xpathContext(m_context));
    xmlFreeDoc(m_doc);
}

std::unique_ptr<XMLQueryDocument> XMLQueryDocument::parse(const QByteArray &body)
{
    static std::once_flag initialised;
    // Parallel first calls wait here until the library is initialised.
    std::call_once(initialised, [] { xmlInitParser(); });

    // xmlReadMemory takes its length as an int, so a larger body is refused before the cast could
    // cut the number short.
    if (body.isEmpty() || body.size() > std::numeric_limits<int>::max())
        return nullptr;
    // Deliberately without XML_PARSE_NOENT (substitution), XML_PARSE_DTDLOAD,
    // XML_PARSE_DTDATTR and XML_PARSE_DTDVALID: external entities are then
    // neither loaded nor expanded.
    xmlDoc *doc = xmlReadMemory(body.constData(), int(body.size()), nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc)
        return nullptr;
    // No holder owns the tree yet, so each failing exit from here on frees by hand what was made
    // so far.
    if (!xmlDocGetRootElement(doc)) {
        xmlFreeDoc(doc);
        return nullptr;
    }
    xmlXPathContext *context = xmlXPathNewContext(doc);
    if (!context) {
        xmlFreeDoc(doc);
        return nullptr;
    }
    context->error = ignoreStructuredError;
    // Queries match by namespace, not by the prefix in the document: "atom:entry" finds an
    // unprefixed entry element whose default namespace is Atom, while plain "entry" does not.
    if (xmlXPathRegisterNs(context, scholarlyXmlChars("atom"), scholarlyXmlChars("http://www.w3.org/2005/Atom")) != 0
        || xmlXPathRegisterNs(context, scholarlyXmlChars("arxiv"), scholarlyXmlChars("http://arxiv.org/schemas/atom")) != 0) {
        xmlXPathFreeContext(context);
        xmlFreeDoc(doc);
        return nullptr;
    }
    // The constructor is private, which puts it out of reach of std::make_unique.
    return std::unique_ptr<XMLQueryDocument>(new XMLQueryDocument(doc, context));
}

xmlNode *XMLQueryDocument::root() const
{
    return xmlDocGetRootElement(m_doc);
}

std::optional<QList<xmlNode *>> XMLQueryDocument::nodes(const char *expression, xmlNode *context) const
{
    xmlXPathContext *ctx = xpathContext(m_context);
    // Set on every call, or a relative expression would start from the previous query's node. An
    // expression beginning with "/" still searches from the document; ".//" stays below the given
    // node.
    ctx->node = context ? context : reinterpret_cast<xmlNode *>(m_doc);
    const XPathResult result(xmlXPathEvalExpression(scholarlyXmlChars(expression), ctx));
    // An expression such as "count(//a)" evaluates to a number and ends here.
    if (!result || result->type != XPATH_NODESET)
        return std::nullopt;
    QList<xmlNode *> out;
    // A null set means that nothing matched, which is a success with an empty list.
    if (const xmlNodeSet *set = result->nodesetval) {
        out.reserve(set->nodeNr);
        for (int i = 0; i < set->nodeNr; ++i)
            out << set->nodeTab[i];
    }
    return out;
}

std::optional<QString> XMLQueryDocument::firstString(const char *expression, xmlNode *context) const
{
    const auto found = nodes(expression, context);
    // Later nodes are not tried: if the first of two matches is empty and the second holds "7",
    // this gives nothing, while strings gives "7".
    if (!found || found->isEmpty())
        return std::nullopt;
    QString value = stringValue(found->first());
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

std::optional<QStringList> XMLQueryDocument::strings(const char *expression, xmlNode *context) const
{
    const auto found = nodes(expression, context);
    if (!found)
        return std::nullopt;
    QStringList out;
    for (xmlNode *node : *found) {
        QString value = stringValue(node);
        // Dropping empty values shifts positions, so the lists of two queries cannot be paired by
        // index.
        if (!value.isEmpty())
            out << std::move(value);
    }
    return out;
}

QString XMLQueryDocument::stringValue(xmlNode *node)
{
    const std::unique_ptr<xmlChar, XMLCharFree> text(xmlXPathCastNodeToString(node));
    return text ? QString::fromUtf8(reinterpret_cast<const char *>(text.get())) : QString();
}

} // namespace vesk::scholarly
