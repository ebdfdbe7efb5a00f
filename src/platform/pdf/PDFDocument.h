#pragma once

// An open PDF. Owns MuPDF's document; pages, selections and display lists
// made from it share that ownership, so they stay usable after the
// document object itself is released.
//
// Threads: every method may be called from any thread. Calls on one
// document (and its pages) are serialised by the document's lock, so a long
// find on a worker makes the viewer's page calls wait; display lists render
// without the lock. Nothing here ever runs the PDF's JavaScript.
//
// Errors: open() throws PDFError; queries on a damaged document return
// empty results rather than throw, except where a method says otherwise.
// Changes (pages, annotations, redaction) and writes throw PDFError and
// block; a failed write leaves the target file as it was.
//
// Page objects follow their pages: after a move or exchange a live PDFPage
// reports its new index; a removed page's object reads as empty. Selections
// and display lists made before a change keep the indices they had.

#include "platform/pdf/PDFOutline.h"
#include "platform/pdf/PDFSelection.h"
#include "platform/pdf/PDFTypes.h"
#include "platform/pdf/PDFWriteOptions.h"

#include <QByteArray>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vesk::pdf {

namespace detail {
struct DocumentCore;
}

class PDFPage;
class PDFPageText;

struct PDFFindOptions
{
    Qt::CaseSensitivity caseSensitivity = Qt::CaseInsensitive;
    // Asked before each page; returning true stops the find. A page's text
    // is read by MuPDF in one go, so a find stops at most one page's read
    // after it is asked to (seconds on some damaged files).
    std::function<bool()> isCancelled;
    // Called for each match as soon as it is found, on the finding thread.
    std::function<void(const PDFSelection &)> onMatch;
    // Called after each page searched (those that cannot be read included),
    // with the number searched so far and the page count, on the finding
    // thread.
    std::function<void(int pagesSearched, int pageCount)> onProgress;
};

struct PDFFindResult
{
    std::vector<PDFSelection> matches; // in page order, then in order on the page
    bool cancelled = false;
};

class PDFDocument final
{
public:
    // Opens a file as a PDF whatever its name. Blocks; throws PDFError
    // (cannotOpen) when it is not a readable PDF. An encrypted file opens
    // locked unless its password is empty.
    [[nodiscard]] static std::shared_ptr<PDFDocument> open(const QString &path,
                                                           PDFOpenMode mode = PDFOpenMode::readWrite);
    // The same from bytes in memory; the document keeps them.
    [[nodiscard]] static std::shared_ptr<PDFDocument> fromData(QByteArray data,
                                                               PDFOpenMode mode = PDFOpenMode::readWrite);
    // A new document without pages, to add pages to and write.
    [[nodiscard]] static std::shared_ptr<PDFDocument> create();
    // A new document with one page per image file, in order. Each page is
    // the image's size in points: its pixels at the resolution the file
    // states, 72 DPI when it states none. Throws PDFError (invalidImage,
    // detail: the file name) when a file does not decode fully; nothing is
    // made then.
    [[nodiscard]] static std::shared_ptr<PDFDocument> fromImages(const std::vector<QString> &imagePaths);
    // The size in points of the page fromImages makes of an image file, by
    // the same rule, read from the file's header without decoding its
    // pixels. None when the file is not an image MuPDF reads. The size may
    // be more than a page can hold (14,400 points a side); fromImages then
    // fails. Blocks.
    [[nodiscard]] static std::optional<QSizeF> imagePageSize(const QString &imagePath);

    ~PDFDocument();
    PDFDocument(const PDFDocument &) = delete;
    PDFDocument &operator=(const PDFDocument &) = delete;

    // The file it was opened from; empty for documents from bytes.
    [[nodiscard]] QString filePath() const;

    // Whether the file has an encryption dictionary at all.
    [[nodiscard]] bool isEncrypted() const;
    // Whether a password is still needed before pages can be read.
    [[nodiscard]] bool isLocked() const;
    // Tries a password (user or owner); true when the document is unlocked
    // afterwards. Never logs or keeps the password.
    [[nodiscard]] bool unlock(const QString &password);

    // What the file's encryption allows once opened (all true without
    // encryption, or after unlocking with the owner password).
    [[nodiscard]] PDFPermissions permissions() const;

    // 0 while locked.
    [[nodiscard]] int pageCount() const;

    // The page at a zero-based index, or nullptr when there is none (out of
    // range, locked, or a page the file cannot provide). While a page object
    // is alive, asking again for its index returns the same object. The
    // last few pages asked for are kept alive here, so a caller letting go
    // of a page for a moment (an edit's steps, a view dropping its
    // recording to draw the page again) does not make it load and read its
    // text again.
    [[nodiscard]] std::shared_ptr<PDFPage> page(int index) const;
    // The page's text as PDFPage::string() gives it. Without a live page
    // object it is read straight from the page, keeping neither the page nor
    // the characters' bounds: for callers that want the words only. Empty
    // when there is no such page. Blocks: a worker thread's call.
    [[nodiscard]] QString pageString(int index) const;
    // Every page the document provides, in order.
    [[nodiscard]] std::vector<std::shared_ptr<PDFPage>> allPages() const;
    // Calls `visit` with every page the document provides, in order, a run
    // of pages alive at a time. Each run is found and visited under the
    // document's lock with MuPDF's page map built for the run, so finding a
    // page does not walk the page tree past every page before it (in a long
    // book's flat tree, a walk of the whole book for each page); the map is
    // dropped before the lock is let go, so no edit or repair meets a stale
    // one. `visit` reads its page and must not ask this document for pages
    // nor change it. Blocks: a worker thread's call. Throws what `visit`
    // throws.
    void visitPages(const std::function<void(const PDFPage &)> &visit) const;
    // The index of a page of this document; nullopt for another document's.
    [[nodiscard]] std::optional<int> indexForPage(const PDFPage &page) const;

    [[nodiscard]] PDFDocumentAttributes attributes() const;
    // Writes every entry of the information dictionary as given (an empty
    // optional removes it; hasInfoDictionary is not read), making the
    // dictionary when the file has none. Throws PDFError: readOnly, locked,
    // editFailed.
    void setAttributes(const PDFDocumentAttributes &attributes);
    [[nodiscard]] PDFCatalogInfo catalogInfo() const;

    // The outline, or nullopt when the document has none. A damaged or
    // cyclic outline gives what could be read, never loops.
    [[nodiscard]] std::optional<PDFOutline> outline() const;

    // Every match of `text`, page by page. Blocks for as long as the find
    // takes (it reads every page's text): call it on a worker thread, never
    // on the main thread. A cancelled find returns what it had.
    [[nodiscard]] PDFFindResult findString(const QString &text,
                                           const PDFFindOptions &options = {}) const;

    // The text between two characters (UTF-16 indices into the pages'
    // strings), both included, across pages; empty when out of range.
    [[nodiscard]] PDFSelection selection(int fromPage, int fromIndex, int toPage, int toIndex) const;
    // The text between two points (page space), in reading order.
    [[nodiscard]] PDFSelection selection(int fromPage, QPointF from, int toPage, QPointF to) const;

    // The text of every page, pages joined by "\n". Blocks like a find
    // over every page: a worker thread's call.
    [[nodiscard]] QString string() const;

    // Whether MuPDF would run this document's scripts; always false.
    [[nodiscard]] bool isScriptingEnabled() const;

    // --- Writing ---------------------------------------------------------

    [[nodiscard]] bool isReadOnly() const;
    // Whether the document changed since it was opened or last written to
    // its own file (a change that failed half way counts).
    [[nodiscard]] bool hasChanges() const;
    // Whether the next save with incremental options would append to the
    // original bytes (false after a redaction, for a repaired or new file).
    [[nodiscard]] bool canSaveIncrementally() const;

    // Writes the document to `path` atomically: a temporary file in the same
    // folder, renamed over the target once complete. Throws PDFError:
    // writeFailed (folder not writable, disk full; the target untouched),
    // readOnly (a read-only document over its own file), invalidPassword,
    // locked. Blocks.
    void write(const QString &path, const PDFWriteOptions &options = {});
    // The bytes such a write would produce. Same errors but readOnly.
    [[nodiscard]] QByteArray data(const PDFWriteOptions &options = {});

    // --- Pages ------------------------------------------------------------
    // Each throws PDFError: readOnly, locked, pageOutOfRange, editFailed.

    // A copy of `source` (of this or another document), annotations
    // included, inserted so that it has index `at` (0..pageCount()).
    void insertPage(const PDFPage &source, int at);
    // A blank page of `size` points at `at`.
    void insertBlankPage(QSizeF size, int at);
    void removePage(int index);
    // The page at `from` moves so that it ends at index `to`.
    void movePage(int from, int to);
    void exchangePages(int first, int second);
    // Sets the page's /Rotate: a multiple of 90 degrees, clockwise (other
    // values throw invalidArgument).
    void setPageRotation(int index, int degrees);

    // --- Redaction ----------------------------------------------------------

    // Removes the text, images and vector drawings under each area and
    // draws its box over it, page by page in list order (a later box over an
    // earlier one). A path or shading meeting an area goes whole: a rule
    // line crossing a box is removed along its full length. Labels may be in
    // any script a font on the machine has. Only the areas given are
    // applied: other pending redaction
    // annotations stay pending, and of the annotations only those the areas
    // name (markName) are removed. Areas on pages that do not exist are
    // skipped. `progress` is called after each area applied, with the
    // number done. The next save of the document is a full one. Throws
    // PDFError: readOnly, locked, editFailed (a page's content that does not
    // read cleanly fails before anything changes; after other failures the
    // document may be partly redacted: do not save it).
    void applyRedactions(const std::vector<PDFRedaction> &areas,
                         const std::function<void(int done)> &progress = {});

    // --- Taking changes back ----------------------------------------------

    // Starts recording the document's changes (those of every thread), so
    // that revertRecordedChanges() can put back exactly what was there
    // before, encryption included. Costs what the changes touch, not the
    // document's size. One recording at a time. Throws PDFError: readOnly,
    // locked, editFailed (a recording already runs).
    void beginRecordingChanges();
    // Ends the recording and keeps the changes. No effect without one.
    void keepRecordedChanges();
    // Ends the recording and takes every recorded change back; live page
    // objects read the restored pages. The next save is a full one. No
    // effect without a recording. Throws PDFError (editFailed) when the
    // changes cannot be taken back; they then stay.
    void revertRecordedChanges();

private:
    explicit PDFDocument(std::shared_ptr<detail::DocumentCore> core);
    static std::shared_ptr<PDFDocument> finishOpen(std::shared_ptr<detail::DocumentCore> core);
    bool unlockWith(const QString &password);
    // A page's text for a find: the live page's, or read without one.
    // Null when the page cannot be loaded.
    [[nodiscard]] std::shared_ptr<const PDFPageText> textForFind(int index) const;

    // Runs a change of the page tree: the live pages' loaded MuPDF pages are
    // dropped first, then `edit` runs with the lock held, then each live page
    // object takes the index `newIndexOf(oldIndex)` gives (-1: removed).
    void editPageTree(const std::function<void()> &edit,
                      const std::function<int(int)> &newIndexOf);
    void writeTo(void *sink, const PDFWriteOptions &options, bool ownFile);

    std::shared_ptr<detail::DocumentCore> m_core;
    bool m_lastWriteWasIncremental = false; // guarded by the document's lock
    bool m_recordingChanges = false;        // guarded by the document's lock
    // Forgets kept pages that left the document; with m_pagesMutex held.
    void keepOnlyLivePages() const;

    mutable std::mutex m_pagesMutex;
    mutable std::vector<std::weak_ptr<PDFPage>> m_pages;
    static constexpr std::size_t keptPages = 8;
    mutable std::vector<std::shared_ptr<PDFPage>> m_recentPages; // most recent last
};

// For fault tests: called before each page applyRedactions changes, with
// its index; returning true makes that page fail (editFailed) with the
// earlier pages already redacted. Pass an empty function to remove it.
// Process-wide; any thread.
void setPDFRedactionFaultHook(std::function<bool(int pageIndex)> hook);

} // namespace vesk::pdf
