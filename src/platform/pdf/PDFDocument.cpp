/*
 * Opens a PDF through MuPDF from a path or from bytes and answers for the whole document:
 * password, permissions, metadata, outline, text, search and page objects. Opening builds a
 * DocumentCore, which the document then shares with the pages it makes. Two locks matter:
 * m_pagesMutex covers the page cache, the core's mutex covers MuPDF's document, and where both are
 * held the page cache's comes first. MuPDF calls that can throw run inside muTry, so a failure
 * comes back as a value and each method chooses between a PDFError and a fallback result.
 */
#include "platform/pdf/PDFDocument.h"

#include "platform/pdf/PDFDocumentCore.h"
#include "platform/pdf/PDFPage.h"
#include "platform/pdf/PDFPageText.h"

#include <QFile>

#include <algorithm>

namespace vesk::pdf {

using detail::DocumentCore;
using detail::muTry;
using detail::MuFailure;

namespace {

// Outline trees deeper or larger than this are cut off: a damaged file must
// not make us recurse without end.
constexpr int kMaxOutlineDepth = 64;
constexpr int kMaxOutlineItems = 100000;

// Asks MuPDF twice: once without a buffer for the size, then again to fill a buffer of that size.
// An entry that is missing, or fails to read, gives nullopt, so callers can tell it from a value.
std::optional<QString> metadata(fz_context *ctx, fz_document *doc, const char *key)
{
    int size = -1;
    MuFailure f = muTry(ctx, [&] { size = fz_lookup_metadata(ctx, doc, key, nullptr, 0); });
    if (f.failed() || size <= 0)
        return std::nullopt;
    QByteArray buffer(size, '\0');
    char *data = buffer.data();
    f = muTry(ctx, [&] { fz_lookup_metadata(ctx, doc, key, data, size); });
    if (f.failed())
        return std::nullopt;
    // Converted from the pointer, so the text ends at the terminator; the size MuPDF reports
    // counts that byte too.
    return QString::fromUtf8(buffer.constData());
}

// Needed before the core exists, since the store limit is a constructor argument. Only
// readOnlyPrivate gets the private limit; readOnly and readWrite share the other.
std::size_t storeBytesFor(PDFOpenMode mode)
{
    return mode == PDFOpenMode::readOnlyPrivate ? DocumentCore::kPrivateStoreBytes : DocumentCore::kStoreBytes;
}

} // namespace

PDFDocument::PDFDocument(std::shared_ptr<DocumentCore> core) : m_core(std::move(core)) {}

PDFDocument::~PDFDocument() = default;

// The shared last step of open() and fromData(). Expects core->doc and core->pdf to be set, and
// takes no lock because no other thread can hold this core yet.
std::shared_ptr<PDFDocument> PDFDocument::finishOpen(std::shared_ptr<DocumentCore> core)
{
    fz_context *ctx = core->context();
    // Starts at 1 so that a query that fails leaves the document locked rather than open.
    int needs = 1;
    const MuFailure f = muTry(ctx, [&] { needs = fz_needs_password(ctx, core->doc); });
    core->locked = f.failed() || needs != 0;
    // Taken here, before any edit can be made, so it stays the cross-reference position of the
    // file as it was opened.
    core->openedStartXref = core->pdf->startxref;
    core->refreshPageCount(ctx);
    std::shared_ptr<PDFDocument> doc(new PDFDocument(std::move(core)));
    // One empty slot per page; page() fills a slot when its page is first asked for. unlockWith()
    // sizes the list again, because the count can change once the password is known.
    doc->m_pages.resize(std::size_t(doc->m_core->pageCount));
    return doc;
}

// Throws PDFError(cannotOpen) when the file cannot be read, is damaged beyond opening, or is not a
// PDF. A file that needs a password still opens, and is reported by isLocked().
std::shared_ptr<PDFDocument> PDFDocument::open(const QString &path, PDFOpenMode mode)
{
    auto core = std::make_shared<DocumentCore>(storeBytesFor(mode));
    core->path = path;
    core->readOnly = mode != PDFOpenMode::readWrite;
    core->privateCopy = mode == PDFOpenMode::readOnlyPrivate;
    fz_context *ctx = core->context();
    // Must outlive the call below: cname points into this array.
    const QByteArray name = QFile::encodeName(path);
    const char *cname = name.constData();
    fz_stream *stm = nullptr;
    fz_document *doc = nullptr;
    MuFailure f = muTry(ctx, [&] {
        stm = fz_open_file(ctx, cname);
        // "application/pdf" picks the PDF handler whatever the file is called.
        doc = fz_open_document_with_stream(ctx, "application/pdf", stm);
    });
    // The document keeps its own reference to the stream, so ours goes whether or not opening
    // worked. This has to come before throwIfFailed, which would otherwise leave with the stream
    // still held.
    const MuFailure dropped = muTry(ctx, [&] { fz_drop_stream(ctx, stm); });
    (void)dropped;
    detail::throwIfFailed(f, PDFErrorCode::cannotOpen);
    if (!doc)
        throw PDFError(PDFErrorCode::cannotOpen);
    // Handed to the core before the next check, so the core already has the document if that check
    // throws.
    core->doc = doc;
    // Gives the same document seen as a PDF, not a second reference, and null when the document is
    // of another kind.
    f = muTry(ctx, [&] { core->pdf = pdf_document_from_fz_document(ctx, doc); });
    if (f.failed() || !core->pdf)
        throw PDFError(PDFErrorCode::cannotOpen, QStringLiteral("not a PDF document"));
    return finishOpen(std::move(core));
}

// As open(), but reads from memory. No path is set on the core.
std::shared_ptr<PDFDocument> PDFDocument::fromData(QByteArray data, PDFOpenMode mode)
{
    auto core = std::make_shared<DocumentCore>(storeBytesFor(mode));
    core->readOnly = mode != PDFOpenMode::readWrite;
    core->privateCopy = mode == PDFOpenMode::readOnlyPrivate;
    fz_context *ctx = core->context();
    // Moved into the core before the pointer is taken: fz_open_memory does not copy, so these
    // bytes must stay in place and unchanged for as long as the document reads from them.
    core->data = std::move(data);
    const auto *bytes = reinterpret_cast<const unsigned char *>(core->data.constData());
    const auto size = std::size_t(core->data.size());
    fz_stream *stm = nullptr;
    fz_document *doc = nullptr;
    MuFailure f = muTry(ctx, [&] {
        stm = fz_open_memory(ctx, bytes, size);
        doc = fz_open_document_with_stream(ctx, "application/pdf", stm);
    });
    const MuFailure dropped = muTry(ctx, [&] { fz_drop_stream(ctx, stm); });
    (void)dropped;
    detail::throwIfFailed(f, PDFErrorCode::cannotOpen);
    if (!doc)
        throw PDFError(PDFErrorCode::cannotOpen);
    core->doc = doc;
    f = muTry(ctx, [&] { core->pdf = pdf_document_from_fz_document(ctx, doc); });
    if (f.failed() || !core->pdf)
        throw PDFError(PDFErrorCode::cannotOpen, QStringLiteral("not a PDF document"));
    return finishOpen(std::move(core));
}

QString PDFDocument::filePath() const
{
    return m_core->path;
}

// Looks for an Encrypt entry in the trailer, so it tells about the file and not about access: it
// stays true after unlock(), and is true for a file that opens without a password. A failed read
// counts as not encrypted.
bool PDFDocument::isEncrypted() const
{
    fz_context *ctx = m_core->context();
    std::lock_guard lock(m_core->mutex);
    bool encrypted = false;
    const MuFailure f = muTry(ctx, [&] {
        encrypted = pdf_dict_get(ctx, pdf_trailer(ctx, m_core->pdf), PDF_NAME(Encrypt)) != nullptr;
    });
    return !f.failed() && encrypted;
}

bool PDFDocument::isLocked() const
{
    std::lock_guard lock(m_core->mutex);
    return m_core->locked;
}

bool PDFDocument::unlock(const QString &password)
{
    // Passwords of AES-256 files are stored normalised (NFKC); what the user
    // typed may be composed differently.
    const QString normal = password.normalized(QString::NormalizationForm_KC);
    // Skipped when normalising changes nothing, so the same password is not tried twice. For
    // example, a typed "ﬁ" ligature is first tried as the two letters "fi", then as typed.
    if (normal != password && unlockWith(normal))
        return true;
    return unlockWith(password);
}

// Returns whether the document is open afterwards, not whether the password was right: once
// unlocked, a wrong password also gives true.
bool PDFDocument::unlockWith(const QString &password)
{
    fz_context *ctx = m_core->context();
    QByteArray utf8 = password.toUtf8();
    const char *pw = utf8.constData();
    int count = 0;
    {
        std::lock_guard lock(m_core->mutex);
        // Asked even when unlocked: the owner password of a file that opens
        // without one still lifts its restrictions.
        int ok = 0;
        // The result is a set of bits: 2 for the user password, 4 for the owner's, 0 for neither.
        // So 2 opens the file with its restrictions in force, while 4 or 6 also sets ownerUnlocked
        // below.
        const MuFailure f = muTry(ctx, [&] { ok = fz_authenticate_password(ctx, m_core->doc, pw); });
        // Overwrites our UTF-8 copy once MuPDF is done with it; pw points into this buffer, so it
        // cannot happen earlier. The caller's QString is left as it is.
        utf8.fill('\0');
        if (!f.failed() && (ok & 4) && m_core->pdf->crypt)
            m_core->ownerUnlocked = true;
        if (!m_core->locked)
            return true;
        if (f.failed() || !ok)
            return false;
        m_core->locked = false;
        // The count is read again with the password in place, and copied to a local because the
        // lock is released before the page list is resized.
        m_core->refreshPageCount(ctx);
        count = m_core->pageCount;
    }
    // The page cache lock is never taken while holding the document's lock
    // the other way round (page() holds it while a new page reads its boxes).
    std::lock_guard pagesLock(m_pagesMutex);
    // Forgets the pages made while locked; page() then makes new objects. Callers may still hold
    // the old ones.
    m_pages.assign(std::size_t(count), {});
    m_recentPages.clear();
    return true;
}

// After an owner unlock the default PDFPermissions is returned without asking MuPDF, so that
// struct's defaults decide what an owner may do.
PDFPermissions PDFDocument::permissions() const
{
    fz_context *ctx = m_core->context();
    std::lock_guard lock(m_core->mutex);
    PDFPermissions p;
    if (m_core->ownerUnlocked)
        return p;
    pdf_document *pdf = m_core->pdf;
    const MuFailure f = muTry(ctx, [&] {
        p.printing = pdf_has_permission(ctx, pdf, FZ_PERMISSION_PRINT);
        p.copying = pdf_has_permission(ctx, pdf, FZ_PERMISSION_COPY);
        p.editing = pdf_has_permission(ctx, pdf, FZ_PERMISSION_EDIT);
        p.annotating = pdf_has_permission(ctx, pdf, FZ_PERMISSION_ANNOTATE);
    });
    // Denies everything rather than returning p, which may be half filled: if the third query
    // throws, printing and copying are already set.
    if (f.failed())
        return PDFPermissions{false, false, false, false};
    return p;
}

// An atomic read without a lock, so it can be called whichever locks are held. The count may
// change right after, which is why callers check their index again under a lock.
int PDFDocument::pageCount() const { return m_core->pageCount.load(); }

// Gives the same PDFPage object for an index for as long as anyone holds it. m_pages has weak
// references only; m_recentPages holds the last few pages used, so going back to one does not load
// it again.
std::shared_ptr<PDFPage> PDFDocument::page(int index) const
{
    if (index < 0 || index >= pageCount())
        return nullptr;
    std::lock_guard pagesLock(m_pagesMutex);
    // Checked apart from pageCount(): unlockWith() updates the count before it resizes this list,
    // so for a moment the two can differ.
    if (std::size_t(index) >= m_pages.size())
        return nullptr;
    std::shared_ptr<PDFPage> found = m_pages[std::size_t(index)].lock();
    if (!found) {
        found.reset(new PDFPage(m_core, index));
        m_pages[std::size_t(index)] = found;
    }
    const auto kept = std::find(m_recentPages.begin(), m_recentPages.end(), found);
    if (kept != m_recentPages.end()) {
        // Moves the page to the end, as the latest used. With A, B, C kept, asking for B gives A,
        // C, B, and A is the next to go.
        std::rotate(kept, kept + 1, m_recentPages.end());
    } else {
        // The oldest goes (its destructor takes the document's lock, after
        // the page cache's, in the order a new page takes them).
        if (m_recentPages.size() >= keptPages)
            m_recentPages.erase(m_recentPages.begin());
        m_recentPages.push_back(found);
    }
    return found;
}

// Lets go of kept pages whose index() has become negative. Takes no lock itself, so m_pagesMutex
// must be held by the caller, as everywhere else m_recentPages is touched.
void PDFDocument::keepOnlyLivePages() const
{
    std::erase_if(m_recentPages, [](const std::shared_ptr<PDFPage> &p) { return p->index() < 0; });
}

// Reads one page's text without making a page object or adding to the cache. An index out of range
// or a page that fails to load gives an empty string.
QString PDFDocument::pageString(int index) const
{
    if (index < 0 || index >= pageCount())
        return QString();
    std::shared_ptr<PDFPage> live;
    {
        std::lock_guard pagesLock(m_pagesMutex);
        if (std::size_t(index) < m_pages.size())
            live = m_pages[std::size_t(index)].lock();
    }
    // A live page keeps its text; asking it shares what it has read.
    if (live)
        return live->string();
    fz_context *ctx = m_core->context();
    std::lock_guard lock(m_core->mutex);
    fz_document *doc = m_core->doc;
    fz_page *page = nullptr;
    if (muTry(ctx, [&] { page = fz_load_page(ctx, doc, index); }).failed())
        return QString();
    fz_stext_page *stext = nullptr;
    fz_stext_options options{};
    if (muTry(ctx, [&] { stext = fz_new_stext_page_from_page(ctx, page, &options); }).failed())
        stext = nullptr;
    // What PDFPageText::Builder makes of the same characters: those on the
    // page, by the lines that hold any, joined by "\n".
    QString out;
    if (stext) {
        const fz_rect pageBox = stext->mediabox;
        // lineWritten is set once any line has given text, lineOpen once the current one has. The
        // break is added only at a line's first kept character, so with lines "a", one wholly off
        // the page, and "c", the result is "a\nc" without an empty line.
        bool lineWritten = false;
        for (fz_stext_block *block = stext->first_block; block; block = block->next) {
            if (block->type != FZ_STEXT_BLOCK_TEXT)
                continue;
            for (fz_stext_line *line = block->u.t.first_line; line; line = line->next) {
                bool lineOpen = false;
                for (fz_stext_char *ch = line->first_char; ch; ch = ch->next) {
                    if (detail::isOffPage(pageBox, fz_rect_from_quad(ch->quad)))
                        continue;
                    if (!lineOpen && lineWritten)
                        out.append(QLatin1Char('\n'));
                    lineOpen = lineWritten = true;
                    // A negative code is no character, and is written as U+FFFD, the replacement
                    // character.
                    PDFPageText::Builder::appendCodePoint(out, ch->c < 0 ? 0xFFFD : char32_t(ch->c));
                }
            }
        }
        fz_drop_stext_page(ctx, stext);
    }
    fz_drop_page(ctx, page);
    return out;
}

// Holds every page object at once; visitPages() suits long documents better. A page that cannot be
// had is left out, so the result can be shorter than pageCount().
std::vector<std::shared_ptr<PDFPage>> PDFDocument::allPages() const
{
    std::vector<std::shared_ptr<PDFPage>> out;
    const int count = pageCount();
    out.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        if (auto p = page(i))
            out.push_back(std::move(p));
    return out;
}

// Calls visit with the document's lock held, so it must not call page() or anything else that
// takes m_pagesMutex: that would reverse the lock order and could deadlock. Other threads wait for
// the document until a run ends.
void PDFDocument::visitPages(const std::function<void(const PDFPage &)> &visit) const
{
    // Long enough that building the map (a walk of the whole tree) is paid
    // once per many pages, short enough that the lock is let go often.
    constexpr int pagesPerRun = 256;
    const int count = pageCount();
    // 600 pages make three runs: 0 to 255, 256 to 511 and 512 to 599.
    for (int first = 0; first < count; first += pagesPerRun) {
        // In the order page() takes them: the page objects, then the
        // document; the first is let go once the run's pages are made, and
        // the visits (which read their pages' objects, and find them faster
        // with the map) hold only the document's.
        std::unique_lock pagesLock(m_pagesMutex);
        fz_context *ctx = m_core->context();
        std::lock_guard lock(m_core->mutex);
        pdf_document *pdf = m_core->pdf;
        // The map only makes finding pages faster; if it cannot be built, the visits go on without
        // it.
        const bool mapped = pdf && !muTry(ctx, [&] { pdf_load_page_tree(ctx, pdf); }).failed();
        // Drops the map at the end of the run, also when visit throws. Declared after the lock, so
        // it is destroyed while the lock is still held.
        struct DropMap
        {
            fz_context *ctx;
            pdf_document *pdf;
            bool mapped;
            ~DropMap()
            {
                if (mapped)
                    (void)muTry(ctx, [&] { pdf_drop_page_tree(ctx, pdf); });
            }
        } drop{ctx, pdf, mapped};
        std::vector<std::shared_ptr<PDFPage>> run;
        const int last = std::min({count, first + pagesPerRun, int(m_pages.size())});
        for (int i = first; i < last; ++i) {
            std::shared_ptr<PDFPage> p = m_pages[std::size_t(i)].lock();
            if (!p) {
                p.reset(new PDFPage(m_core, i));
                // Entered in m_pages but not in m_recentPages, so walking the document does not
                // push out the pages in use.
                m_pages[std::size_t(i)] = p;
            }
            run.push_back(std::move(p));
        }
        pagesLock.unlock();
        for (const std::shared_ptr<PDFPage> &p : run)
            visit(*p);
    }
}

// A page of another document gives nullopt. For a page of this one the result is whatever index()
// says, negative values included.
std::optional<int> PDFDocument::indexForPage(const PDFPage &p) const
{
    if (p.m_core != m_core)
        return std::nullopt;
    return p.index();
}

PDFDocumentAttributes PDFDocument::attributes() const
{
    fz_context *ctx = m_core->context();
    std::lock_guard lock(m_core->mutex);
    PDFDocumentAttributes a;
    fz_document *doc = m_core->doc;
    a.title = metadata(ctx, doc, FZ_META_INFO_TITLE);
    a.author = metadata(ctx, doc, FZ_META_INFO_AUTHOR);
    a.subject = metadata(ctx, doc, FZ_META_INFO_SUBJECT);
    a.keywords = metadata(ctx, doc, FZ_META_INFO_KEYWORDS);
    a.creator = metadata(ctx, doc, FZ_META_INFO_CREATOR);
    a.producer = metadata(ctx, doc, FZ_META_INFO_PRODUCER);
    if (auto s = metadata(ctx, doc, FZ_META_INFO_CREATIONDATE))
        a.creationDate = detail::parsePDFDate(*s);
    if (auto s = metadata(ctx, doc, FZ_META_INFO_MODIFICATIONDATE))
        a.modificationDate = detail::parsePDFDate(*s);
    // Read separately so that an Info dictionary with no usable entries can be told from none at
    // all.
    bool hasInfo = false;
    const MuFailure f = muTry(ctx, [&] {
        hasInfo = pdf_is_dict(ctx, pdf_dict_get(ctx, pdf_trailer(ctx, m_core->pdf), PDF_NAME(Info)));
    });
    a.hasInfoDictionary = !f.failed() && hasInfo;
    return a;
}

// Replaces the whole set: an attribute without a value has its key removed. To change one field,
// start from attributes() and pass the rest back.
void PDFDocument::setAttributes(const PDFDocumentAttributes &attributes)
{
    fz_context *ctx = m_core->context();
    std::lock_guard lock(m_core->mutex);
    m_core->requireWritable();
    pdf_document *pdf = m_core->pdf;
    // Written in UTC with a Z, whatever zone the value has: 15:30:00 at UTC+1 ends in 143000Z.
    // Fractions of a second are lost.
    const auto date = [](const std::optional<QDateTime> &d) -> std::optional<QString> {
        if (!d)
            return std::nullopt;
        return QStringLiteral("D:") + d->toUTC().toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral("Z");
    };
    const std::pair<const char *, std::optional<QString>> entries[] = {
        {"Title", attributes.title},       {"Author", attributes.author},
        {"Subject", attributes.subject},   {"Keywords", attributes.keywords},
        {"Creator", attributes.creator},   {"Producer", attributes.producer},
        {"CreationDate", date(attributes.creationDate)}, {"ModDate", date(attributes.modificationDate)},
    };
    // Converted before muTry because MuPDF raises errors with longjmp, which runs no C++
    // destructors; strings made inside would leak.
    std::vector<std::pair<const char *, QByteArray>> utf8;
    std::vector<const char *> removed;
    for (const auto &[key, value] : entries) {
        if (value)
            utf8.emplace_back(key, value->toUtf8());
        else
            removed.push_back(key);
    }
    const auto *set = &utf8;
    const auto *unset = &removed;
    const MuFailure f = muTry(ctx, [&] {
        pdf_obj *trailer = pdf_trailer(ctx, pdf);
        pdf_obj *info = pdf_dict_get(ctx, trailer, PDF_NAME(Info));
        if (!pdf_is_dict(ctx, info)) {
            info = pdf_add_new_dict(ctx, pdf, 8);
            // The trailer takes over our reference here; info stays usable below because the
            // trailer now keeps it alive.
            pdf_dict_put_drop(ctx, trailer, PDF_NAME(Info), info);
        }
        for (const auto &[key, value] : *set)
            pdf_dict_puts_drop(ctx, info, key, pdf_new_text_string(ctx, value.constData()));
        for (const char *key : *unset)
            pdf_dict_dels(ctx, info, key);
    });
    detail::throwIfFailed(f, PDFErrorCode::editFailed);
}

PDFCatalogInfo PDFDocument::catalogInfo() const
{
    fz_context *ctx = m_core->context();
    std::lock_guard lock(m_core->mutex);
    PDFCatalogInfo info;
    const char *lang = nullptr;
    bool marked = false;
    bool structTree = false;
    pdf_document *pdf = m_core->pdf;
    const MuFailure f = muTry(ctx, [&] {
        pdf_obj *root = pdf_dict_get(ctx, pdf_trailer(ctx, pdf), PDF_NAME(Root));
        pdf_obj *langObj = pdf_dict_get(ctx, root, PDF_NAME(Lang));
        if (pdf_is_string(ctx, langObj))
            lang = pdf_to_text_string(ctx, langObj);
        marked = pdf_to_bool(ctx, pdf_dict_getp(ctx, root, "MarkInfo/Marked"));
        structTree = pdf_is_dict(ctx, pdf_dict_gets(ctx, root, "StructTreeRoot"));
    });
    // The values were gathered in locals, so a failure part way gives the defaults and not a mix.
    if (f.failed())
        return info;
    if (lang)
        info.language = QString::fromUtf8(lang);
    info.isMarked = marked;
    info.hasStructureTree = structTree;
    return info;
}

namespace {

// One outline item as read under fz_try; parent is an index into the same
// list (-1 for top-level items), and a parent always comes before its children.
struct RawOutlineItem
{
    int parent = -1;
    // title, dest and uri point into the document's objects and own nothing, so they must be used
    // before the document's lock is released.
    const char *title = nullptr;
    pdf_obj *dest = nullptr;
    const char *uri = nullptr;
    bool open = false;
};

// Copies an item and attaches its children recursively. The depth limit on reading the outline
// also bounds this recursion.
PDFOutlineItem buildOutlineItem(const std::vector<PDFOutlineItem> &items,
                                const std::vector<std::vector<int>> &children, int index)
{
    PDFOutlineItem item = items[std::size_t(index)];
    for (int child : children[std::size_t(index)])
        item.children.push_back(buildOutlineItem(items, children, child));
    return item;
}

} // namespace

// Works in three steps: collect a flat list under muTry, convert it to Qt types, then join it into
// a tree. Gives nullopt when locked or without an Outlines dictionary, but an empty outline when
// that dictionary has no items.
std::optional<PDFOutline> PDFDocument::outline() const
{
    fz_context *ctx = m_core->context();
    std::lock_guard lock(m_core->mutex);
    if (m_core->locked)
        return std::nullopt;

    // Walked by hand rather than with fz_load_outline: MuPDF 1.21 leaks when
    // that fails half way, and here each item is marked so a cycle ends the
    // walk instead of repeating.
    std::vector<RawOutlineItem> raw;
    std::vector<pdf_obj *> marked;
    raw.reserve(64);
    marked.reserve(64);
    // A run of siblings still to be read. A whole run is read before any of its children, so A
    // (with child A1) and B are listed as A, B, A1, with A1's parent being 0.
    struct Chain { pdf_obj *first; int parent; int depth; };
    std::vector<Chain> pending;
    pending.reserve(16);
    bool hasRoot = false;
    pdf_document *pdf = m_core->pdf;
    const MuFailure f = muTry(ctx, [&] {
        pdf_obj *cat = pdf_dict_get(ctx, pdf_trailer(ctx, pdf), PDF_NAME(Root));
        pdf_obj *outlines = pdf_dict_get(ctx, cat, PDF_NAME(Outlines));
        hasRoot = pdf_is_dict(ctx, outlines);
        if (!hasRoot)
            return;
        pending.push_back(Chain{pdf_dict_get(ctx, outlines, PDF_NAME(First)), -1, 0});
        while (!pending.empty() && raw.size() < std::size_t(kMaxOutlineItems)) {
            const Chain chain = pending.back();
            pending.pop_back();
            for (pdf_obj *node = chain.first; pdf_is_dict(ctx, node) && raw.size() < std::size_t(kMaxOutlineItems);
                 node = pdf_dict_get(ctx, node, PDF_NAME(Next))) {
                // Ends only this chain; others waiting in pending are still read.
                if (pdf_mark_obj(ctx, node))
                    break; // seen before: a cycle
                marked.push_back(node);
                RawOutlineItem item;
                item.parent = chain.parent;
                pdf_obj *title = pdf_dict_get(ctx, node, PDF_NAME(Title));
                item.title = pdf_is_string(ctx, title) ? pdf_to_text_string(ctx, title) : nullptr;
                // A positive Count marks an item shown open; a negative or missing one means
                // closed.
                item.open = pdf_to_int(ctx, pdf_dict_get(ctx, node, PDF_NAME(Count))) > 0;
                item.dest = pdf_dict_get(ctx, node, PDF_NAME(Dest));
                pdf_obj *action = pdf_dict_get(ctx, node, PDF_NAME(A));
                pdf_obj *kind = pdf_dict_get(ctx, action, PDF_NAME(S));
                // The item's own Dest wins; the action's is used only without one.
                if (!item.dest && pdf_name_eq(ctx, kind, PDF_NAME(GoTo)))
                    item.dest = pdf_dict_get(ctx, action, PDF_NAME(D));
                if (pdf_name_eq(ctx, kind, PDF_NAME(URI))) {
                    pdf_obj *uri = pdf_dict_get(ctx, action, PDF_NAME(URI));
                    item.uri = pdf_is_string(ctx, uri) ? pdf_to_text_string(ctx, uri) : nullptr;
                }
                raw.push_back(item);
                pdf_obj *first = pdf_dict_get(ctx, node, PDF_NAME(First));
                // Top-level items have depth 0, so the deepest ones read are at 63. The parent
                // index is that of the item just added.
                if (first && chain.depth + 1 < kMaxOutlineDepth)
                    pending.push_back(Chain{first, int(raw.size()) - 1, chain.depth + 1});
            }
        }
    });
    // Runs after a failure too. Marks left behind would make the next call take the first item for
    // a cycle and return an empty outline.
    const MuFailure unmarked = muTry(ctx, [&] {
        for (pdf_obj *obj : marked)
            pdf_unmark_obj(ctx, obj);
    });
    (void)unmarked;
    if (!hasRoot)
        return std::nullopt;
    (void)f; // a damaged outline gives the items read before the damage

    std::vector<PDFOutlineItem> items(raw.size());
    std::vector<std::vector<int>> children(raw.size());
    PDFOutline outline;
    std::vector<int> top;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const RawOutlineItem &r = raw[i];
        if (r.title)
            items[i].label = QString::fromUtf8(r.title);
        items[i].isOpen = r.open;
        if (r.uri)
            items[i].url = QString::fromUtf8(r.uri);
        else if (r.dest)
            items[i].destination = m_core->resolveDestination(ctx, r.dest);
        if (r.parent < 0)
            top.push_back(int(i));
        else
            children[std::size_t(r.parent)].push_back(int(i));
    }
    for (int i : top)
        outline.children.push_back(buildOutlineItem(items, children, i));
    return outline;
}

std::shared_ptr<const PDFPageText> PDFDocument::textForFind(int index) const
{
    // A live page keeps its text (and knows when it is stale); other pages
    // are read and dropped without a page object, which would look the page
    // up in the tree for its boxes as well.
    std::shared_ptr<PDFPage> live;
    {
        std::lock_guard pagesLock(m_pagesMutex);
        // The cast turns a negative index into a huge one, so this check refuses it as well.
        if (std::size_t(index) >= m_pages.size())
            return nullptr;
        live = m_pages[std::size_t(index)].lock();
    }
    if (live)
        return live->text();
    fz_context *ctx = m_core->context();
    std::lock_guard lock(m_core->mutex);
    // Checked again because the page cache's lock was released above and the document may have
    // changed since.
    if (m_core->locked || index >= m_core->pageCount)
        return nullptr;
    fz_document *doc = m_core->doc;
    fz_page *loaded = nullptr;
    if (muTry(ctx, [&] { loaded = fz_load_page(ctx, doc, index); }).failed())
        return nullptr;
    auto text = std::make_shared<const PDFPageText>(detail::readPageText(ctx, *m_core, loaded, index));
    const MuFailure dropped = muTry(ctx, [&] { fz_drop_page(ctx, loaded); });
    (void)dropped;
    return text;
}

// Whitespace in the search text is trimmed and collapsed, so " two \n words " looks for "two
// words"; nothing but whitespace finds nothing. The callbacks run with neither lock held by this
// search.
PDFFindResult PDFDocument::findString(const QString &text, const PDFFindOptions &options) const
{
    PDFFindResult result;
    const QString needle = text.simplified();
    if (needle.isEmpty())
        return result;
    const int count = pageCount();
    for (int i = 0; i < count; ++i) {
        // Asked once per page, before it is read. Matches found so far stay in the result.
        if (options.isCancelled && options.isCancelled()) {
            result.cancelled = true;
            break;
        }
        if (const std::shared_ptr<const PDFPageText> pageText = textForFind(i)) {
            for (const auto &[start, length] : pageText->find(needle, options.caseSensitivity)) {
                PDFSelection match(pageText, start, length);
                if (options.onMatch)
                    options.onMatch(match);
                result.matches.push_back(std::move(match));
            }
        }
        // Counts pages whose text could not be read too, so progress still reaches count.
        if (options.onProgress)
            options.onProgress(i + 1, count);
    }
    return result;
}

// Both ends are included and may come in either order. Pages between the two are taken whole.
PDFSelection PDFDocument::selection(int fromPage, int fromIndex, int toPage, int toIndex) const
{
    if (fromPage > toPage || (fromPage == toPage && fromIndex > toIndex)) {
        std::swap(fromPage, toPage);
        std::swap(fromIndex, toIndex);
    }
    PDFSelection out;
    const int count = pageCount();
    if (fromPage < 0 || toPage >= count)
        return out;
    for (int i = fromPage; i <= toPage; ++i) {
        const std::shared_ptr<PDFPage> p = page(i);
        if (!p)
            continue;
        const std::shared_ptr<const PDFPageText> t = p->text();
        const int start = i == fromPage ? std::max(fromIndex, 0) : 0;
        // One past the last character: 2 to 4 on one page gives end 5 and length 3. A toIndex of
        // -1 gives end 0, so nothing is taken from the last page.
        const int end = i == toPage ? std::min(toIndex + 1, t->length()) : t->length();
        if (end > start)
            out.add(PDFSelection(t, start, end - start));
    }
    return out;
}

PDFSelection PDFDocument::selection(int fromPage, QPointF from, int toPage, QPointF to) const
{
    const std::shared_ptr<PDFPage> a = page(fromPage);
    const std::shared_ptr<PDFPage> b = page(toPage);
    if (!a || !b)
        return {};
    const int fromIndex = a->text()->nearestCharacterIndex(from);
    const int toIndex = b->text()->nearestCharacterIndex(to);
    // A negative index means the page has no character to pick.
    if (fromIndex < 0 && toIndex < 0 && fromPage == toPage)
        return {};
    if (fromPage == toPage && fromIndex > toIndex)
        return selection(fromPage, toIndex, toPage, fromIndex);
    // A first page without characters starts at 0, and a last page without any passes -1, which
    // adds nothing; the pages between are still selected.
    return selection(fromPage, std::max(fromIndex, 0), toPage,
                     toIndex < 0 ? -1 : toIndex);
}

QString PDFDocument::string() const
{
    QString out;
    const int count = pageCount();
    for (int i = 0; i < count; ++i) {
        // Added between pages even when one is empty, so "a", nothing and "c" give "a\n\nc".
        if (i > 0)
            out.append(QLatin1Char('\n'));
        if (auto p = page(i))
            out.append(p->string());
    }
    return out;
}

// Tells whether MuPDF has a JavaScript engine attached to this document, not whether the file
// contains scripts. A failed query counts as no.
bool PDFDocument::isScriptingEnabled() const
{
    fz_context *ctx = m_core->context();
    std::lock_guard lock(m_core->mutex);
    int supported = 0;
    const MuFailure f = muTry(ctx, [&] { supported = pdf_js_supported(ctx, m_core->pdf); });
    return !f.failed() && supported != 0;
}

} // namespace vesk::pdf
