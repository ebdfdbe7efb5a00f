/*
 * Turns a PDF outline into a tree of value nodes, depth first: one buildTree overload fetches the
 * outline and page count, the other converts the top-level items, and fromItem recurses, passing
 * the same count down to check destinations.
 */
#include "viewer/BookmarkModel.h"

#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFOutline.h"

namespace vesk {

QList<BookmarkModel> BookmarkModel::buildTree(const pdf::PDFDocument &document)
{
    const std::optional<pdf::PDFOutline> outline = document.outline();
    if (!outline)
        return {};
    return buildTree(*outline, document.pageCount());
}

QList<BookmarkModel> BookmarkModel::buildTree(const pdf::PDFOutline &outline, int pageCount)
{
    QList<BookmarkModel> nodes;
    nodes.reserve(qsizetype(outline.children.size()));
    for (const pdf::PDFOutlineItem &item : outline.children)
        nodes.append(fromItem(item, pageCount));
    return nodes;
}

BookmarkModel BookmarkModel::fromItem(const pdf::PDFOutlineItem &item, int pageCount)
{
    BookmarkModel node;
    node.id = QUuid::createUuid();
    node.label = item.label.value_or(QStringLiteral("Untitled"));
    // With 10 pages, index 9 is kept, while 10 or -1 leaves pageIndex unset; the node and its
    // children still stay in the tree.
    if (item.destination && item.destination->pageIndex >= 0 && item.destination->pageIndex < pageCount)
        node.pageIndex = item.destination->pageIndex;
    node.isExpanded = item.isOpen;
    node.children.reserve(qsizetype(item.children.size()));
    for (const pdf::PDFOutlineItem &child : item.children)
        node.children.append(fromItem(child, pageCount));
    return node;
}

// Tests whether an index is present, not its value, so index 0 gives "1".
QString BookmarkModel::pageNumberText() const
{
    // Checked above against the page count, so the addition cannot overflow.
    return pageIndex ? QString::number(qint64(*pageIndex) + 1) : QString();
}

} // namespace vesk
