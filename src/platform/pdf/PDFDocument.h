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

#include "platform/pdf/PDFOutline.h"
#include "platform/pdf/PDFSelection.h"
#include "platform/pdf/PDFTypes.h"

#include <QByteArray>
#include <QPointF>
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

struct PDFFindOptions
{
    Qt::CaseSensitivity caseSensitivity = Qt::CaseInsensitive;
    // Asked between pages; returning true stops the find.
    std::function<bool()> isCancelled;
    // Called for each match as soon as it is found, on the finding thread.
    std::function<void(const PDFSelection &)> onMatch;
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
    [[nodiscard]] static std::shared_ptr<PDFDocument> open(const QString &path);
    // The same from bytes in memory; the document keeps them.
    [[nodiscard]] static std::shared_ptr<PDFDocument> fromData(QByteArray data);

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
    // is alive, asking again for its index returns the same object.
    [[nodiscard]] std::shared_ptr<PDFPage> page(int index) const;
    // Every page the document provides, in order.
    [[nodiscard]] std::vector<std::shared_ptr<PDFPage>> allPages() const;
    // The index of a page of this document; nullopt for another document's.
    [[nodiscard]] std::optional<int> indexForPage(const PDFPage &page) const;

    [[nodiscard]] PDFDocumentAttributes attributes() const;
    [[nodiscard]] PDFCatalogInfo catalogInfo() const;

    // The outline, or nullopt when the document has none. A damaged or
    // cyclic outline gives what could be read, never loops.
    [[nodiscard]] std::optional<PDFOutline> outline() const;

    // Every match of `text`, page by page. Blocks for as long as the find
    // takes; meant for a worker thread. A cancelled find returns what it had.
    [[nodiscard]] PDFFindResult findString(const QString &text,
                                           const PDFFindOptions &options = {}) const;

    // The text between two characters (UTF-16 indices into the pages'
    // strings), both included, across pages; empty when out of range.
    [[nodiscard]] PDFSelection selection(int fromPage, int fromIndex, int toPage, int toIndex) const;
    // The text between two points (page space), in reading order.
    [[nodiscard]] PDFSelection selection(int fromPage, QPointF from, int toPage, QPointF to) const;

    // The text of every page, pages joined by "\n".
    [[nodiscard]] QString string() const;

    // Whether MuPDF would run this document's scripts; always false.
    [[nodiscard]] bool isScriptingEnabled() const;

private:
    explicit PDFDocument(std::shared_ptr<detail::DocumentCore> core);
    static std::shared_ptr<PDFDocument> finishOpen(std::shared_ptr<detail::DocumentCore> core);

    std::shared_ptr<detail::DocumentCore> m_core;
    mutable std::mutex m_pagesMutex;
    mutable std::vector<std::weak_ptr<PDFPage>> m_pages;
};

} // namespace vesk::pdf
