#pragma once

// Internal to the pdf layer: the only header that pulls in MuPDF. Nothing
// outside src/platform/pdf includes it.
//
// Contexts: one base context, made once with a lock array so it can be
// cloned; every thread that touches MuPDF gets its own clone on first use,
// dropped when the thread ends. The base is never dropped, so clones made on
// short-lived workers stay valid until the process exits. The clones share
// the base's store and glyph cache, and so its locks: threads drawing at
// once queue on them. A document opened as a private copy instead owns a
// context of its own (newPrivateContext) that it uses under its mutex.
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

namespace vesk::pdf::detail {

// The calling thread's MuPDF context. Never null; throws PDFError when MuPDF
// cannot make one (out of memory).
[[nodiscard]] fz_context *threadContext();

// A new context sharing nothing with the others (not a clone): its own
// store of `storeBytes`, glyph cache and no locks, so only one thread at a
// time may use it and what it made. Counted against the same memory limit.
// Never null; throws PDFError (outOfMemory). Drop it with fz_drop_context
// after everything it made.
[[nodiscard]] fz_context *newPrivateContext(std::size_t storeBytes = std::size_t(16) << 20);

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
[[nodiscard]] QRectF devicePageRect(const PageTransform &t, fz_quad deviceQuad);
[[nodiscard]] QPointF devicePagePoint(const PageTransform &t, fz_point p);

} // namespace vesk::pdf::detail
