#pragma once

// Internal: the MuPDF side of one open document, shared by the document,
// its pages and their display lists. The document has a MuPDF context of
// its own (see MuPDFContext.h for why no store is shared between
// documents). Every MuPDF call with that context happens with `mutex` held:
// one thread at a time uses a document, any thread may. Recorded pages draw
// from clones of it without the lock.

#include "platform/pdf/MuPDFContext.h"
#include "platform/pdf/PDFTypes.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vesk::pdf {
struct PDFRenderOptions;
class PDFPageText;
}

namespace vesk::pdf::detail {

struct DocumentCore
{
    std::recursive_mutex mutex;
    // The document's context. Made before `doc`, dropped after it and after
    // every page and display list of the core.
    std::unique_ptr<DocumentContext> own;
    // Opened as a worker's private copy (a small store); its pages are not
    // inserted into other documents.
    bool privateCopy = false;
    fz_document *doc = nullptr;
    pdf_document *pdf = nullptr;
    QByteArray data; // the bytes of a document opened from memory; MuPDF reads them in place
    QString path;
    // Cached once the document is readable. Written with `mutex` held; read
    // without it, so a view asking how many pages there are never waits
    // for a page being drawn.
    std::atomic<int> pageCount{0};
    // Set at open from MuPDF, cleared by a successful unlock. MuPDF's own
    // check re-tries the empty password, so it is asked only once.
    bool locked = false;
    bool ownerUnlocked = false; // the owner password was given: no restrictions apply
    bool readOnly = false;
    // No original bytes to append to (a new document), or a full save went
    // over the document's own file: every later save is a full one.
    bool fullSaveOnly = false;
    // Where the opened file's last cross-reference section starts. An
    // incremental write appends to the opened bytes, so its /Prev must name
    // this one, not the section a previous write in this session appended
    // (MuPDF moves its own startxref there after each incremental write).
    int64_t openedStartXref = 0;

    // A store this size for a document a user reads; private copies take
    // a smaller one. Throws PDFError (outOfMemory).
    static constexpr std::size_t kStoreBytes = std::size_t(128) << 20;
    static constexpr std::size_t kPrivateStoreBytes = std::size_t(16) << 20;
    explicit DocumentCore(std::size_t storeBytes = kStoreBytes);
    DocumentCore(const DocumentCore &) = delete;
    DocumentCore &operator=(const DocumentCore &) = delete;
    ~DocumentCore();

    // The context to call MuPDF with for this document, with `mutex` held.
    [[nodiscard]] fz_context *context() const { return own->get(); }

    // Changed since opened or last written to its own file. Written with
    // `mutex` held; read without it, so that asking (a tab's unsaved dot,
    // painted on the main thread) never waits for a page being drawn.
    std::atomic_bool edited{false};

    // Throws PDFError (readOnly) for a read-only document, (locked) while
    // locked; otherwise counts the document as edited. Call before any
    // change.
    void requireWritable();

    // Recounts the pages; 0 when the page tree is unreadable or the
    // document is locked. Forgets the page objects found (below): every
    // change of the page tree (insert, remove, move, rotate, a revert, an
    // unlock) recounts. Call with the lock held.
    void refreshPageCount(fz_context *ctx);

    // The page's object in the page tree (as the tree's /Kids hold it, so
    // it reads what the xref holds now), or null when the tree cannot give
    // it. Looked up once per page until the tree changes: MuPDF's lookup
    // walks the tree, in a long book's flat tree past every page before
    // it, and a page's render, text, marks and boxes each asked for it.
    // Call with the lock held.
    [[nodiscard]] pdf_obj *pageObject(fz_context *ctx, int pageIndex);

    // The page's transform between page space and MuPDF's device space.
    // Call with the lock held; identity when the page cannot be read.
    [[nodiscard]] PageTransform transformFor(fz_context *ctx, int pageIndex);

    // Resolves an internal link target ("#page=…" or a named destination)
    // into a destination in page space. Call with the lock held.
    [[nodiscard]] std::optional<PDFDestination> resolveInternalLink(fz_context *ctx,
                                                                    const char *uri);

    // A PDF destination object (array, name or string) into a destination.
    // Call with the lock held.
    [[nodiscard]] std::optional<PDFDestination> resolveDestination(fz_context *ctx, pdf_obj *dest);

    // The value a destination name stands for (an array, or a dictionary
    // with /D), or null. Names are read from the /Dests name tree and the
    // older /Dests dictionary once per document: MuPDF's own lookup walks
    // the tree again for every name, and in a damaged file each step
    // through a broken object stream parses that stream again (seconds for
    // one outline). Nothing here edits either tree, so the table stays
    // true. Call with the lock held; nothing is read while locked.
    [[nodiscard]] pdf_obj *namedDestination(fz_context *ctx, const QByteArray &name);

private:
    void loadNamedDestinations(fz_context *ctx);
    // Page and point of an explicit destination (an array).
    [[nodiscard]] std::optional<PDFDestination> resolveExplicitDestination(fz_context *ctx, pdf_obj *array);
    // "#page=…" and other link targets MuPDF resolves itself.
    [[nodiscard]] std::optional<PDFDestination> resolveLinkURI(fz_context *ctx, const char *uri);
    // An explicit destination (an array) for any destination object: names
    // through the table above, dictionaries through /D. Null when none.
    [[nodiscard]] pdf_obj *explicitDestination(fz_context *ctx, pdf_obj *dest);

    void forgetPageObjects(fz_context *ctx);

    std::vector<pdf_obj *> pageObjects; // kept; by page index; null: not looked up
    bool namedDestinationsLoaded = false;
    QHash<QByteArray, pdf_obj *> namedDestinations; // values kept; dropped with the document
};

// The text of a loaded page (null: none), as PDFPage::text() gives it.
// Call with the document's lock held.
[[nodiscard]] PDFPageText readPageText(fz_context *ctx, DocumentCore &core, fz_page *page, int pageIndex);

// A recorded page, for PDFDisplayList.
struct DisplayListData
{
    std::shared_ptr<DocumentCore> core; // keeps fonts and images of the document alive
    fz_display_list *list = nullptr;
    PageTransform transform;
    QRectF mediaBox; // page space
    int pageIndex = 0;
    ~DisplayListData();
};

// Draws something into a fresh white bitmap: `run` is called with a device
// and the matrix from MuPDF's device space to the bitmap's pixels. Throws
// PDFError; a null image for an empty region.
// `pixels` is the bitmap's rectangle in device space: a run may skip what
// falls outside it.
using RunFunction = void (*)(fz_context *ctx, void *user, fz_device *dev, fz_matrix toPixels, fz_rect pixels);
[[nodiscard]] QImage renderWith(fz_context *ctx, const PageTransform &transform,
                                const QRectF &mediaBox, const PDFRenderOptions &options,
                                RunFunction run, void *user);

// Parses a PDF date ("D:YYYYMMDDHHmmSSOHH'mm'", every part after the year
// optional) into UTC; nullopt when it is not one.
[[nodiscard]] std::optional<QDateTime> parsePDFDate(const QString &text);

} // namespace vesk::pdf::detail
