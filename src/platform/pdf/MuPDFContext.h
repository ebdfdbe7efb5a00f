#pragma once

// Internal to the pdf layer: the only header that pulls in MuPDF. Nothing
// outside src/platform/pdf includes it.
//
// Contexts: every document has a MuPDF context of its own (DocumentContext):
// its own store, glyph cache and lock array, shared with no other document.
// MuPDF's store finds a resource keyed on a direct PDF object (a function
// or colour space written inside a shading, say) by comparing it with every
// such key in the store, and a comparison of two equal dictionaries reads
// the xref of the document each one belongs to. With one store for all
// documents, a thread reading one document would read another's xref while
// that document's thread changes it, or after it was dropped (its keys stay
// in the store). With a store per document a search only meets keys of its
// own document, read under that document's lock. Threads drawing one document's recorded pages at once
// use clones of its context, made under the lock and dropped after the draw.
// Work tied to no document (reading an image's header) uses the calling
// thread's clone of one base context.
//
// Errors: MuPDF reports failures by longjmp. muTry() runs a body under fz_try
// and turns the failure into a plain value; the caller throws our PDFError
// from there (never from inside the body). Bodies must not own objects with
// destructors across MuPDF calls, and never return from the try block.

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include "platform/pdf/PDFError.h"

#include <QPointF>
#include <QRectF>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

namespace vesk::pdf::detail {

// The calling thread's MuPDF context. Never null; throws PDFError when MuPDF
// cannot make one (out of memory).
[[nodiscard]] fz_context *threadContext();

// One document's context family: a context with its own store of
// `storeBytes` and its own locks, so that clones of it may run on other
// threads. Counted against the same memory limit. Used by one thread at a
// time (under the document's lock); clone() for any other thread.
//
// The family's locks are taken only while a clone is alive. MuPDF takes
// them around every allocation and every keep or drop of a font, which
// costs a tenth or more of a text read or a find; with no clone the one
// thread holding the document's lock is the only one in MuPDF, so there is
// nothing to exclude. A clone is counted before it is made (under the
// document's lock, so no thread is inside MuPDF with this family then) and
// uncounted after it is dropped; a lock taken for real is released for
// real even if the last clone went meanwhile.
class DocumentContext
{
public:
    // Throws PDFError (outOfMemory) when MuPDF cannot make the context.
    explicit DocumentContext(std::size_t storeBytes);
    ~DocumentContext();
    DocumentContext(const DocumentContext &) = delete;
    DocumentContext &operator=(const DocumentContext &) = delete;

    [[nodiscard]] fz_context *get() const { return m_ctx; }

    // A clone sharing the store and locks, for a thread that draws without
    // the document's lock. Cloning reads the context: call it with the
    // document's lock held. Drop it with dropClone(), never with
    // fz_drop_context. Throws PDFError (outOfMemory).
    [[nodiscard]] fz_context *clone() const;
    // Drops a clone; any thread, without the document's lock.
    void dropClone(fz_context *clone) const;

    struct Locks
    {
        std::array<std::mutex, FZ_LOCK_MAX> mutexes;
        // Written only by the thread holding the mutex of its index.
        std::array<bool, FZ_LOCK_MAX> held{};
        std::atomic<int> clones{0};
    };

private:
    mutable Locks m_locks;
    fz_locks_context m_lockContext{};
    fz_context *m_ctx = nullptr;
};

struct MuFailure
{
    int code = FZ_ERROR_NONE;
    char message[256] = {};

    [[nodiscard]] bool failed() const { return code != FZ_ERROR_NONE; }
};

template <class Body>
[[nodiscard]] MuFailure muTry(fz_context *ctx, Body &&body)
{
    MuFailure failure;
    fz_try(ctx)
    {
        body();
    }
    fz_catch(ctx)
    {
        failure.code = fz_caught(ctx);
        if (failure.code == FZ_ERROR_NONE)
            failure.code = FZ_ERROR_GENERIC;
        const char *msg = fz_caught_message(ctx);
        fz_strlcpy(failure.message, msg ? msg : "", sizeof failure.message);
    }
    return failure;
}

// The one place a MuPDF failure becomes our error: throws PDFError with
// `code` (or outOfMemory for allocation failures) when `failure` failed.
void throwIfFailed(const MuFailure &failure, PDFErrorCode code);

// Page space is the PDF's own user space (points, origin bottom-left, y up,
// unrotated). MuPDF works in its device space (origin top-left, y down, the
// page's rotation applied). `toPage` is the inverse of the page transform.
struct PageTransform
{
    fz_matrix toDevice = fz_identity; // page space -> MuPDF device space
    fz_matrix toPage = fz_identity;   // MuPDF device space -> page space
};

[[nodiscard]] QRectF toQRect(fz_rect r);
[[nodiscard]] fz_rect toFzRect(const QRectF &r);
[[nodiscard]] QRectF devicePageRect(const PageTransform &t, fz_rect deviceRect);
// The same in floats: all zero where devicePageRect gives an empty
// rectangle. Inline: every character of a page comes through here.
[[nodiscard]] inline fz_rect devicePageBox(const PageTransform &t, fz_rect r)
{
    constexpr fz_rect none{0, 0, 0, 0};
    if (fz_is_empty_rect(r) || fz_is_infinite_rect(r))
        return none;
    const fz_matrix &m = t.toPage;
    fz_rect out;
    // An unturned page (or one turned by a quarter) needs no four-corner
    // transform.
    if (m.b == 0 && m.c == 0) {
        const float xa = r.x0 * m.a + m.e, xb = r.x1 * m.a + m.e;
        const float ya = r.y0 * m.d + m.f, yb = r.y1 * m.d + m.f;
        out = fz_make_rect(std::min(xa, xb), std::min(ya, yb), std::max(xa, xb), std::max(ya, yb));
    } else if (m.a == 0 && m.d == 0) {
        const float xa = r.y0 * m.c + m.e, xb = r.y1 * m.c + m.e;
        const float ya = r.x0 * m.b + m.f, yb = r.x1 * m.b + m.f;
        out = fz_make_rect(std::min(xa, xb), std::min(ya, yb), std::max(xa, xb), std::max(ya, yb));
    } else {
        out = fz_transform_rect(r, m);
    }
    if (fz_is_empty_rect(out) || fz_is_infinite_rect(out))
        return none;
    return out;
}
[[nodiscard]] QRectF devicePageRect(const PageTransform &t, fz_quad deviceQuad);
[[nodiscard]] QPointF devicePagePoint(const PageTransform &t, fz_point p);

// Whether a character's box lies wholly outside the page's box (both in
// MuPDF device space): such a glyph is no text of the page. Tested on the
// characters read rather than by MuPDF's media-box clip, which bounds
// every glyph's outline as it is read and costs a third of the reading.
[[nodiscard]] inline bool isOffPage(fz_rect pageBox, fz_rect box)
{
    return box.x1 <= pageBox.x0 || box.x0 >= pageBox.x1 || box.y1 <= pageBox.y0 || box.y0 >= pageBox.y1;
}

} // namespace vesk::pdf::detail
