// Writing a document. MuPDF writes into an fz_output of ours whose sink is
// either a QSaveFile (a temporary file beside the target, renamed over it on
// commit, removed on failure) or a byte array. An incremental save first
// copies the bytes MuPDF opened, then lets MuPDF append its update (every
// change since opening, chained to the opened file's last section), so the
// output never depends on what the target file holds now or on earlier
// writes of the session.
//
// The write fault hook sits in the sink, so a test can fail any chunk as a
// full disk would and check that the target is untouched.

#include "platform/pdf/PDFDocument.h"

#include "platform/pdf/PDFDocumentCore.h"
#include "platform/pdf/PDFPage.h"

#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace vesk::pdf {

using detail::muTry;
using detail::MuFailure;

namespace {

std::mutex g_hookMutex;
std::function<bool(qint64, qint64)> g_faultHook;

bool faultInjected(qint64 offset, qint64 length)
{
    std::lock_guard lock(g_hookMutex);
    return g_faultHook && g_faultHook(offset, length);
}

// MuPDF writes into memory: its incremental writer reads back what it has
// written. The file stage then copies the bytes out in chunks, where the
// fault hook can fail any of them.
struct Sink
{
    QByteArray bytes;
    qint64 position = 0; // MuPDF may seek back, overwrite and truncate
};

void sinkWrite(fz_context *ctx, void *state, const void *data, size_t n)
{
    auto *sink = static_cast<Sink *>(state);
    bool ok = true;
    try {
        const qint64 end = sink->position + qint64(n);
        if (end > sink->bytes.size())
            sink->bytes.resize(qsizetype(end));
        std::memcpy(sink->bytes.data() + sink->position, data, n);
        sink->position = end;
    } catch (...) {
        ok = false;
    }
    if (!ok)
        fz_throw(ctx, FZ_ERROR_MEMORY, "cannot grow output");
}

int64_t sinkTell(fz_context *, void *state)
{
    return static_cast<Sink *>(state)->position;
}

void sinkSeek(fz_context *ctx, void *state, int64_t offset, int whence)
{
    auto *sink = static_cast<Sink *>(state);
    const qint64 base = whence == SEEK_END ? sink->bytes.size() : whence == SEEK_CUR ? sink->position : 0;
    const qint64 to = base + offset;
    if (to < 0 || to > sink->bytes.size())
        fz_throw(ctx, FZ_ERROR_GENERIC, "cannot seek in output");
    sink->position = to;
}

void sinkTruncate(fz_context *, void *state)
{
    auto *sink = static_cast<Sink *>(state);
    sink->bytes.truncate(qsizetype(sink->position));
}

// A snapshot of the bytes so far: the array may grow while MuPDF reads.
fz_stream *sinkAsStream(fz_context *ctx, void *state)
{
    const QByteArray &bytes = static_cast<Sink *>(state)->bytes;
    fz_buffer *copy = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(bytes.constData()),
                                                     std::size_t(bytes.size()));
    fz_stream *stm = nullptr;
    fz_try(ctx)
        stm = fz_open_buffer(ctx, copy);
    fz_always(ctx)
        fz_drop_buffer(ctx, copy);
    fz_catch(ctx)
        fz_rethrow(ctx);
    return stm;
}

// Writes `bytes` through the save file in chunks; false on the first
// failed chunk (the fault hook's or the system's).
bool writeChunks(QSaveFile &file, const QByteArray &bytes)
{
    constexpr qint64 kChunk = 1 << 14;
    for (qint64 at = 0; at < bytes.size(); at += kChunk) {
        const qint64 n = std::min<qint64>(kChunk, bytes.size() - at);
        if (faultInjected(at, n))
            return false;
        if (file.write(bytes.constData() + at, n) != n)
            return false;
    }
    return true;
}

bool isPrintableAscii(const QString &s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; });
}

// The password as the security handler takes it; throws invalidPassword.
QByteArray passwordBytes(const std::optional<QString> &password, PDFEncryption encryption)
{
    if (!password)
        return {};
    QByteArray out;
    if (encryption == PDFEncryption::aes256) {
        // Revision 6 takes UTF-8 after SASLprep, whose core is NFKC; readers
        // normalise what the user types the same way.
        const QString normal = password->normalized(QString::NormalizationForm_KC);
        if (std::any_of(normal.begin(), normal.end(), [](QChar c) { return c.category() == QChar::Other_Control; }))
            throw PDFError(PDFErrorCode::invalidPassword, QStringLiteral("control character"));
        out = normal.toUtf8();
    } else {
        // Older revisions hash the bytes of a single-byte encoding; only
        // ASCII means the same to every reader.
        if (!isPrintableAscii(*password))
            throw PDFError(PDFErrorCode::invalidPassword, QStringLiteral("AES-128 takes ASCII passwords only"));
        out = password->toLatin1();
    }
    if (out.size() > 127)
        throw PDFError(PDFErrorCode::invalidPassword, QStringLiteral("longer than 127 bytes"));
    return out;
}

int permissionBits(const PDFPermissions &p)
{
    int bits = ~0 & ~3; // reserved low bits are 0
    if (!p.printing)
        bits &= ~(PDF_PERM_PRINT | PDF_PERM_PRINT_HQ);
    if (!p.copying)
        bits &= ~PDF_PERM_COPY;
    if (!p.editing)
        bits &= ~(PDF_PERM_MODIFY | PDF_PERM_ASSEMBLE);
    if (!p.annotating)
        bits &= ~(PDF_PERM_ANNOTATE | PDF_PERM_FORM);
    return bits;
}

} // namespace

void setPDFWriteFaultHook(std::function<bool(qint64, qint64)> hook)
{
    std::lock_guard lock(g_hookMutex);
    g_faultHook = std::move(hook);
}

bool PDFDocument::isReadOnly() const
{
    std::lock_guard lock(m_core->mutex);
    return m_core->readOnly;
}

bool PDFDocument::hasChanges() const
{
    return m_core->edited.load();
}

bool PDFDocument::canSaveIncrementally() const
{
    fz_context *ctx = m_core->context();
    std::lock_guard lock(m_core->mutex);
    if (m_core->fullSaveOnly)
        return false;
    int can = 0;
    const MuFailure f = muTry(ctx, [&] { can = pdf_can_be_saved_incrementally(ctx, m_core->pdf); });
    return !f.failed() && can != 0;
}

void PDFDocument::writeTo(void *sinkPtr, const PDFWriteOptions &options, bool ownFile)
{
    auto *sink = static_cast<Sink *>(sinkPtr);
    fz_context *ctx = m_core->context();
    if (m_core->locked)
        throw PDFError(PDFErrorCode::locked);

    pdf_write_options opts = pdf_default_write_options;
    switch (options.encryption) {
    case PDFEncryption::keep:
        opts.do_encrypt = PDF_ENCRYPT_KEEP;
        break;
    case PDFEncryption::none:
        opts.do_encrypt = PDF_ENCRYPT_NONE;
        break;
    case PDFEncryption::aes128:
        opts.do_encrypt = PDF_ENCRYPT_AES_128;
        break;
    case PDFEncryption::aes256:
        opts.do_encrypt = PDF_ENCRYPT_AES_256;
        break;
    }
    QByteArray user, owner;
    if (options.encryption == PDFEncryption::aes128 || options.encryption == PDFEncryption::aes256) {
        user = passwordBytes(options.userPassword, options.encryption);
        owner = passwordBytes(options.ownerPassword, options.encryption);
        opts.permissions = permissionBits(options.permissions);
        std::memcpy(opts.upwd_utf8, user.constData(), std::size_t(user.size()) + 1);
        std::memcpy(opts.opwd_utf8, owner.constData(), std::size_t(owner.size()) + 1);
    }
    user.fill('\0');
    owner.fill('\0');

    int canIncrement = 0;
    MuFailure f = muTry(ctx, [&] { canIncrement = pdf_can_be_saved_incrementally(ctx, m_core->pdf); });
    const bool incremental = options.incremental && options.encryption == PDFEncryption::keep && !m_core->fullSaveOnly
                             && !f.failed() && canIncrement && m_core->pdf->file;
    opts.do_incremental = incremental ? 1 : 0;
    if (!incremental) {
        opts.do_compress = 1;
        opts.do_compress_images = 1;
        opts.do_compress_fonts = 1;
        opts.do_garbage = 1; // drops what redaction and page removal left unreferenced
    }

    pdf_document *pdf = m_core->pdf;
    fz_output *out = nullptr;
    unsigned char chunk[16384];
    // Writing with new encryption (or none) puts the new /Encrypt into the
    // document's own trailer, or removes it; a later save that keeps the
    // document's encryption would then describe objects it does not match.
    // The trailer entry is put back once the write is done.
    const bool encryptionChanges = options.encryption != PDFEncryption::keep;
    pdf_obj *heldEncrypt = nullptr;
    f = muTry(ctx, [&] {
        if (encryptionChanges)
            heldEncrypt = pdf_keep_obj(ctx, pdf_dict_get(ctx, pdf_trailer(ctx, pdf), PDF_NAME(Encrypt)));
        if (incremental)
            pdf->startxref = m_core->openedStartXref;
        out = fz_new_output(ctx, 8192, sink, sinkWrite, nullptr, nullptr);
        out->seek = sinkSeek;
        out->tell = sinkTell;
        out->as_stream = sinkAsStream;
        out->truncate = sinkTruncate;
        if (incremental) {
            fz_stream *original = pdf->file;
            fz_seek(ctx, original, 0, SEEK_SET);
            for (;;) {
                const size_t n = fz_read(ctx, original, chunk, sizeof chunk);
                if (n == 0)
                    break;
                fz_write_data(ctx, out, chunk, n);
            }
        }
        pdf_write_document(ctx, pdf, out, &opts);
        fz_close_output(ctx, out);
    });
    std::memset(opts.upwd_utf8, 0, sizeof opts.upwd_utf8);
    std::memset(opts.opwd_utf8, 0, sizeof opts.opwd_utf8);
    const MuFailure dropped = muTry(ctx, [&] { fz_drop_output(ctx, out); });
    (void)dropped;
    MuFailure restored;
    if (encryptionChanges) {
        restored = muTry(ctx, [&] {
            pdf_obj *trailer = pdf_trailer(ctx, pdf);
            if (heldEncrypt)
                pdf_dict_put(ctx, trailer, PDF_NAME(Encrypt), heldEncrypt);
            else
                pdf_dict_del(ctx, trailer, PDF_NAME(Encrypt));
        });
        const MuFailure released = muTry(ctx, [&] { pdf_drop_obj(ctx, heldEncrypt); });
        (void)released;
    }
    detail::throwIfFailed(f, PDFErrorCode::writeFailed);
    detail::throwIfFailed(restored, PDFErrorCode::writeFailed);
    (void)ownFile;
    m_lastWriteWasIncremental = incremental;
}

void PDFDocument::write(const QString &path, const PDFWriteOptions &options)
{
    std::lock_guard lock(m_core->mutex);
    const QFileInfo target(path);
    const QFileInfo own(m_core->path);
    // A path that does not exist (yet, or any more) has no canonical form:
    // two empty ones say nothing.
    const QString ownCanonical = own.canonicalFilePath();
    const bool ownFile = !m_core->path.isEmpty()
                         && ((!ownCanonical.isEmpty() && ownCanonical == target.canonicalFilePath())
                             || own.absoluteFilePath() == target.absoluteFilePath());
    if (ownFile && m_core->readOnly)
        throw PDFError(PDFErrorCode::readOnly);
    Sink sink;
    writeTo(&sink, options, false);
    QSaveFile file(path);
    // Always a temporary file renamed over the target: never a direct write
    // that a failure could leave half done.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        throw PDFError(PDFErrorCode::writeFailed, file.errorString());
    if (!writeChunks(file, sink.bytes)) {
        const QString why = file.errorString();
        file.cancelWriting();
        throw PDFError(PDFErrorCode::writeFailed, why.isEmpty() ? QStringLiteral("write failed") : why);
    }
    if (!file.commit())
        throw PDFError(PDFErrorCode::writeFailed, file.errorString());
    if (ownFile) {
        m_core->edited = false;
        if (!m_lastWriteWasIncremental)
            m_core->fullSaveOnly = true;
    }
}

QByteArray PDFDocument::data(const PDFWriteOptions &options)
{
    std::lock_guard lock(m_core->mutex);
    Sink sink;
    writeTo(&sink, options, false);
    return std::move(sink.bytes);
}

} // namespace vesk::pdf
