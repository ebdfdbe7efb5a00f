/*
 * Makes the MuPDF contexts the pdf layer works with, and turns MuPDF's failures and geometry into
 * PDFError and Qt terms. threadContext() clones one process-wide base context per thread, while a
 * DocumentContext builds a separate context whose locks take effect only while a clone is alive.
 * Both kinds allocate through the same counting functions, so one limit covers them together.
 * Failures travel from muTry() as plain values to throwIfFailed(), which throws outside MuPDF's
 * frames. The devicePage functions carry device geometry back to page space.
 */
#include "platform/pdf/MuPDFContext.h"

#include "platform/pdf/PDFMemory.h"

#include <QLoggingCategory>

#include <malloc.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>

Q_LOGGING_CATEGORY(lcPdf, "org.vesklore.Vesklore.pdf", QtWarningMsg)

namespace vesk::pdf::detail {
namespace {

std::array<std::mutex, FZ_LOCK_MAX> g_locks;

void lockMuPDF(void *, int lock)
{
    g_locks[static_cast<std::size_t>(lock)].lock();
}

void unlockMuPDF(void *, int lock)
{
    g_locks[static_cast<std::size_t>(lock)].unlock();
}

// MuPDF prints warnings and errors on stderr by default; damaged files make
// a lot of them, so they go to our debug log instead.
void onMuPDFWarning(void *, const char *message)
{
    qCDebug(lcPdf, "mupdf: %s", message);
}

void onMuPDFError(void *, const char *message)
{
    qCDebug(lcPdf, "mupdf error: %s", message);
}

// Every MuPDF allocation is counted, so a damaged file that asks for
// absurd amounts fails with an out-of-memory error instead of exhausting
// the machine. MuPDF then frees its caches and retries, as it does for a
// real shortage.
std::atomic<std::size_t> g_inUse{0};
// 2 << 30 is 2147483648 bytes, 2 GiB; shifting a size_t keeps the value from overflowing an int.
std::atomic<std::size_t> g_limit{std::size_t(2) << 30};

void *countedMalloc(void *, size_t size)
{
    if (g_inUse.load(std::memory_order_relaxed) + size > g_limit.load(std::memory_order_relaxed))
        return nullptr;
    void *p = std::malloc(size);
    // The usable size is counted, not the requested one, since countedFree() can only ask the
    // allocator for that; both sides must use the same figure or the total drifts.
    if (p)
        g_inUse.fetch_add(malloc_usable_size(p), std::memory_order_relaxed);
    return p;
}

void *countedRealloc(void *, void *old, size_t size)
{
    const std::size_t before = old ? malloc_usable_size(old) : 0;
    // Only growth is tested: a block with 24 usable bytes asked to hold 100 needs 76 more under
    // the limit, while shrinking is let through even when the total is already above it. A refusal
    // leaves the old block valid and counted.
    if (size > before && g_inUse.load(std::memory_order_relaxed) + (size - before) > g_limit.load(std::memory_order_relaxed))
        return nullptr;
    void *p = std::realloc(old, size);
    if (p || size == 0) {
        g_inUse.fetch_sub(before, std::memory_order_relaxed);
        if (p)
            g_inUse.fetch_add(malloc_usable_size(p), std::memory_order_relaxed);
    }
    return p;
}

void countedFree(void *, void *p)
{
    if (!p)
        return;
    g_inUse.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}

void quieten(fz_context *ctx)
{
    fz_set_warning_callback(ctx, onMuPDFWarning, nullptr);
    fz_set_error_callback(ctx, onMuPDFError, nullptr);
}

fz_context *baseContext()
{
    // Made once, never dropped: clones on other threads depend on it. A
    // failed attempt (the memory limit can refuse it) is tried again on the
    // next call instead of leaving the process without PDF for good.
    static std::mutex guard;
    static fz_context *base = nullptr;
    const std::lock_guard lock(guard);
    if (!base) {
        static const fz_locks_context locks{nullptr, lockMuPDF, unlockMuPDF};
        static const fz_alloc_context alloc{nullptr, countedMalloc, countedRealloc, countedFree};
        fz_context *ctx = fz_new_context(&alloc, &locks, FZ_STORE_DEFAULT);
        if (ctx) {
            quieten(ctx);
            const MuFailure f = muTry(ctx, [&] { fz_register_document_handlers(ctx); });
            if (f.failed())
                qCWarning(lcPdf, "cannot register document handlers: %s", f.message);
        }
        base = ctx;
    }
    return base;
}

struct ThreadContext
{
    fz_context *ctx = nullptr;
    ~ThreadContext()
    {
        if (ctx)
            fz_drop_context(ctx);
    }
};

} // namespace

fz_context *threadContext()
{
    thread_local ThreadContext local;
    if (!local.ctx) {
        fz_context *base = baseContext();
        if (base)
            local.ctx = fz_clone_context(base);
        if (!local.ctx)
            throw PDFError(PDFErrorCode::outOfMemory, QStringLiteral("cannot create a MuPDF context"));
        quieten(local.ctx);
    }
    return local.ctx;
}

namespace {

void lockFamily(void *user, int lock)
{
    auto *locks = static_cast<DocumentContext::Locks *>(user);
    if (locks->clones.load(std::memory_order_acquire) == 0)
        return;
    const auto i = static_cast<std::size_t>(lock);
    locks->mutexes[i].lock();
    locks->held[i] = true;
}

void unlockFamily(void *user, int lock)
{
    auto *locks = static_cast<DocumentContext::Locks *>(user);
    const auto i = static_cast<std::size_t>(lock);
    // Asks held, not the clone count: if the last clone was dropped between lock and unlock, the
    // count is 0 but the mutex must still be released. If the lock was skipped, unlocking a mutex
    // nobody took would be undefined.
    if (!locks->held[i])
        return;
    // Cleared while the mutex is still owned; after unlock() the flag may already belong to the
    // next holder.
    locks->held[i] = false;
    locks->mutexes[i].unlock();
}

} // namespace

DocumentContext::DocumentContext(std::size_t storeBytes)
{
    static const fz_alloc_context alloc{nullptr, countedMalloc, countedRealloc, countedFree};
    // MuPDF is given the address of m_locks, so the object must stay where it was built; the
    // deleted copy operations keep it there.
    m_lockContext = fz_locks_context{&m_locks, lockFamily, unlockFamily};
    m_ctx = fz_new_context(&alloc, &m_lockContext, storeBytes);
    if (!m_ctx)
        throw PDFError(PDFErrorCode::outOfMemory, QStringLiteral("cannot create a MuPDF context"));
    quieten(m_ctx);
    const MuFailure f = muTry(m_ctx, [&] { fz_register_document_handlers(m_ctx); });
    if (f.failed()) {
        // The destructor does not run when a constructor throws, so the context is dropped by
        // hand. The failure holds its own copy of the message and can be used after the drop.
        fz_drop_context(m_ctx);
        m_ctx = nullptr;
        throwIfFailed(f, PDFErrorCode::cannotOpen);
    }
}

DocumentContext::~DocumentContext()
{
    if (m_ctx)
        fz_drop_context(m_ctx);
}

fz_context *DocumentContext::clone() const
{
    m_locks.clones.fetch_add(1, std::memory_order_acq_rel);
    fz_context *copy = fz_clone_context(m_ctx);
    if (!copy) {
        m_locks.clones.fetch_sub(1, std::memory_order_acq_rel);
        throw PDFError(PDFErrorCode::outOfMemory, QStringLiteral("cannot create a MuPDF context"));
    }
    quieten(copy);
    return copy;
}

void DocumentContext::dropClone(fz_context *clone) const
{
    if (!clone)
        return;
    fz_drop_context(clone);
    m_locks.clones.fetch_sub(1, std::memory_order_acq_rel);
}

void throwIfFailed(const MuFailure &failure, PDFErrorCode code)
{
    if (!failure.failed())
        return;
    const QString detail = QString::fromUtf8(failure.message);
    qCDebug(lcPdf) << "MuPDF failure" << failure.code << detail;
    // Running out of memory overrides the caller's code, so a caller can pass cannotOpen and still
    // have a shortage reported as outOfMemory.
    if (failure.code == FZ_ERROR_MEMORY)
        throw PDFError(PDFErrorCode::outOfMemory, detail);
    throw PDFError(code, detail);
}

QRectF toQRect(fz_rect r)
{
    if (fz_is_empty_rect(r) || fz_is_infinite_rect(r))
        return {};
    return QRectF(QPointF(r.x0, r.y0), QPointF(r.x1, r.y1));
}

fz_rect toFzRect(const QRectF &r)
{
    // A QRectF may have negative sides, which MuPDF would take for an empty rectangle: left 10
    // with width -4 becomes 6 to 10.
    const QRectF n = r.normalized();
    return fz_make_rect(float(n.left()), float(n.top()), float(n.right()), float(n.bottom()));
}

QRectF devicePageRect(const PageTransform &t, fz_rect r)
{
    const fz_rect b = devicePageBox(t, r);
    if (fz_is_empty_rect(b))
        return {};
    return QRectF(QPointF(b.x0, b.y0), QPointF(b.x1, b.y1));
}

QRectF devicePageRect(const PageTransform &t, fz_quad deviceQuad)
{
    return devicePageRect(t, fz_rect_from_quad(deviceQuad));
}

QPointF devicePagePoint(const PageTransform &t, fz_point p)
{
    const fz_point q = fz_transform_point(p, t.toPage);
    return {q.x, q.y};
}

} // namespace vesk::pdf::detail

namespace vesk::pdf {

std::size_t pdfMemoryInUse()
{
    return detail::g_inUse.load(std::memory_order_relaxed);
}

void setPDFMemoryLimit(std::size_t bytes)
{
    // Lowering the limit below what is in use frees nothing; it makes later allocations and growth
    // fail until enough is given back.
    detail::g_limit.store(bytes, std::memory_order_relaxed);
}

std::size_t pdfMemoryLimit()
{
    return detail::g_limit.load(std::memory_order_relaxed);
}

} // namespace vesk::pdf
