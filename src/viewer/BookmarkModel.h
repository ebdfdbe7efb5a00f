#pragma once

// One node of a PDF's outline as the outline sidebar shows it, and the
// tree of them built from the document's outline in one pass.
//
// An entry whose destination names no page of the document (an item that
// only links out, one without a target, or one whose page is gone) has no
// page index: it shows no number and moves nowhere.
//
// The whole outline is walked, however deep; the PDF layer has already cut
// cycles. Building reads the outline under the document's lock once.
// Values; any thread.

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace vesk::pdf {
class PDFDocument;
struct PDFOutline;
struct PDFOutlineItem;
} // namespace vesk::pdf

namespace vesk {

struct BookmarkModel
{
    QUuid id;                      // new at every build
    QString label;                 // "Untitled" for an item without a label; an empty label stays empty
    std::optional<int> pageIndex;  // zero-based; none when the entry goes nowhere in the document
    QList<BookmarkModel> children; // in outline order
    bool isExpanded = false;       // the item's open flag (rows start expanded regardless)

    // Top-level nodes of the document's outline; empty without one.
    [[nodiscard]] static QList<BookmarkModel> buildTree(const pdf::PDFDocument &document);
    [[nodiscard]] static QList<BookmarkModel> buildTree(const pdf::PDFOutline &outline, int pageCount);
    [[nodiscard]] static BookmarkModel fromItem(const pdf::PDFOutlineItem &item, int pageCount);

    // The page number shown: page index + 1, empty when there is none.
    [[nodiscard]] QString pageNumberText() const;
};

} // namespace vesk
