// Changes to a document's pages: new documents, documents from images, the
// page tree (insert, remove, move, exchange, rotate) and redaction.
//
// Page tree changes run through editPageTree, which drops every live page's
// loaded MuPDF page first, makes the change, renumbers whatever MuPDF still
// has open (a page object dying on another thread), and then gives each
// live PDFPage its new index, so page objects follow their pages.

#include "platform/pdf/PDFDocument.h"

#include "platform/pdf/PDFContentFilter.h"
#include "platform/pdf/PDFDocumentCore.h"
#include "platform/pdf/PDFLabelFonts.h"
#include "platform/pdf/PDFPage.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <map>
#include <mutex>
#include <set>

namespace vesk::pdf {

using detail::DocumentCore;
using detail::muTry;
using detail::isLatinLabel;
using detail::MuFailure;
using detail::threadContext;

namespace {

constexpr double kMaxPageSide = 14400.0; // the format's limit, in points

// MuPDF keeps loaded pages in a list keyed by page number and hands out an
// open page again for its number. A page object being destroyed on another
// thread may still hold its page while the tree changes; its number would
// then name another page. Every open page gets its page's real number (-1
// once removed). Call with the document's lock held.
int pageNumberOf(fz_context *ctx, pdf_document *pdf, pdf_obj *pageObj)
{
    int number = -1;
    fz_var(number);
    fz_try(ctx)
        number = pdf_lookup_page_number(ctx, pdf, pageObj);
    fz_catch(ctx)
        number = -1;
    return number;
}

void renumberOpenPages(fz_context *ctx, DocumentCore &core)
{
    pdf_document *pdf = core.pdf;
    for (fz_page *p = core.doc->open; p; p = p->next)
        p->number = pageNumberOf(ctx, pdf, reinterpret_cast<pdf_page *>(p)->obj);
}

} // namespace

std::shared_ptr<PDFDocument> PDFDocument::create()
{
    auto core = std::make_shared<DocumentCore>();
    fz_context *ctx = core->context();
    pdf_document *pdf = nullptr;
    const MuFailure f = muTry(ctx, [&] { pdf = pdf_create_document(ctx); });
    detail::throwIfFailed(f, PDFErrorCode::editFailed);
    core->pdf = pdf;
    core->doc = &pdf->super;
    core->fullSaveOnly = true; // nothing to append to
    return finishOpen(std::move(core));
}

void PDFDocument::editPageTree(const std::function<void()> &edit, const std::function<int(int)> &newIndexOf)
{
    std::lock_guard pagesLock(m_pagesMutex);
    std::lock_guard lock(m_core->mutex);
    m_core->requireWritable();
    fz_context *ctx = m_core->context();
    std::vector<std::shared_ptr<PDFPage>> live(m_pages.size());
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        live[i] = m_pages[i].lock();
        if (live[i])
            live[i]->dropLoadedPage();
    }
    auto remap = [&](const std::function<int(int)> &map) {
        renumberOpenPages(ctx, *m_core);
        m_core->refreshPageCount(ctx);
        const int count = m_core->pageCount;
        std::vector<std::weak_ptr<PDFPage>> pages(static_cast<std::size_t>(count));
        for (std::size_t i = 0; i < live.size(); ++i) {
            if (!live[i])
                continue;
            int to = map(int(i));
            if (to >= count)
                to = -1;
            live[i]->resetAfterEdit(to);
            if (to >= 0)
                pages[std::size_t(to)] = live[i];
        }
        m_pages = std::move(pages);
        keepOnlyLivePages();
    };
    try {
        edit();
    } catch (...) {
        // The tree may be half changed; pages keep their indices where they
        // still exist.
        remap([](int i) { return i; });
        throw;
    }
    remap(newIndexOf);
}

void PDFDocument::insertBlankPage(QSizeF size, int at)
{
    if (!(size.width() > 0 && size.height() > 0 && size.width() <= kMaxPageSide && size.height() <= kMaxPageSide))
        throw PDFError(PDFErrorCode::invalidArgument, QStringLiteral("page size"));
    const int count = pageCount();
    if (at < 0 || at > count)
        throw PDFError(PDFErrorCode::pageOutOfRange);
    pdf_document *pdf = m_core->pdf;
    editPageTree(
        [&] {
            fz_context *ctx = m_core->context();
            fz_buffer *contents = nullptr;
            pdf_obj *page = nullptr;
            const MuFailure f = muTry(ctx, [&] {
                contents = fz_new_buffer(ctx, 1);
                page = pdf_add_page(ctx, pdf, fz_make_rect(0, 0, float(size.width()), float(size.height())), 0,
                                    nullptr, contents);
                pdf_insert_page(ctx, pdf, at, page);
            });
            const MuFailure dropped = muTry(ctx, [&] {
                pdf_drop_obj(ctx, page);
                fz_drop_buffer(ctx, contents);
            });
            (void)dropped;
            detail::throwIfFailed(f, PDFErrorCode::editFailed);
        },
        [at](int i) { return i >= at ? i + 1 : i; });
}

namespace {

// Copies a page's annotations into `dst` beside a grafted page. Pop-ups,
// form fields and links into the source's own pages are left out: grafting
// them would drag the source's whole page tree along.
void graftAnnotations(fz_context *ctx, pdf_graft_map *map, pdf_obj *srcPage, pdf_obj *dstPage, pdf_document *dst)
{
    pdf_obj *annots = pdf_dict_get(ctx, srcPage, PDF_NAME(Annots));
    const int n = pdf_array_len(ctx, annots);
    if (n == 0)
        return;
    pdf_obj *out = pdf_dict_put_array(ctx, dstPage, PDF_NAME(Annots), n);
    for (int i = 0; i < n; ++i) {
        pdf_obj *a = pdf_array_get(ctx, annots, i);
        if (!pdf_is_dict(ctx, a))
            continue;
        pdf_obj *subtype = pdf_dict_get(ctx, a, PDF_NAME(Subtype));
        if (pdf_name_eq(ctx, subtype, PDF_NAME(Popup)) || pdf_name_eq(ctx, subtype, PDF_NAME(Widget)))
            continue;
        if (pdf_is_array(ctx, pdf_dict_get(ctx, a, PDF_NAME(Dest)))
            || pdf_is_array(ctx, pdf_dict_getp(ctx, a, "A/D")))
            continue;
        pdf_obj *copy = pdf_copy_dict(ctx, a);
        pdf_dict_del(ctx, copy, PDF_NAME(P));
        pdf_dict_del(ctx, copy, PDF_NAME(Popup));
        pdf_dict_del(ctx, copy, PDF_NAME(Parent));
        pdf_dict_del(ctx, copy, PDF_NAME(IRT));
        pdf_obj *grafted = nullptr;
        pdf_obj *indirect = nullptr;
        fz_var(grafted);
        fz_var(indirect);
        fz_try(ctx)
        {
            grafted = pdf_graft_mapped_object(ctx, map, copy);
            pdf_dict_put(ctx, grafted, PDF_NAME(P), dstPage);
            indirect = pdf_add_object(ctx, dst, grafted);
            pdf_array_push(ctx, out, indirect);
        }
        fz_always(ctx)
        {
            pdf_drop_obj(ctx, indirect);
            pdf_drop_obj(ctx, grafted);
            pdf_drop_obj(ctx, copy);
        }
        fz_catch(ctx)
        {
            fz_rethrow(ctx);
        }
    }
}

// pdf_graft_page copies a page's content and boxes but not its
// annotations; this copies both. `at` as for pdf_insert_page. Under fz_try.
void graftPage(fz_context *ctx, pdf_document *dst, int at, pdf_document *src, int from)
{
    pdf_graft_map *map = pdf_new_graft_map(ctx, dst);
    fz_try(ctx)
    {
        pdf_graft_mapped_page(ctx, map, at, src, from);
        const int index = at < 0 ? pdf_count_pages(ctx, dst) - 1 : at;
        pdf_obj *copied = pdf_lookup_page_obj(ctx, dst, index);
        if (!pdf_dict_get(ctx, copied, PDF_NAME(Annots)))
            graftAnnotations(ctx, map, pdf_lookup_page_obj(ctx, src, from), copied, dst);
    }
    fz_always(ctx)
    {
        pdf_drop_graft_map(ctx, map);
    }
    fz_catch(ctx)
    {
        fz_rethrow(ctx);
    }
}

} // namespace

void PDFDocument::insertPage(const PDFPage &source, int at)
{
    {
        std::lock_guard lock(m_core->mutex);
        m_core->requireWritable();
    }
    const int count = pageCount();
    if (at < 0 || at > count)
        throw PDFError(PDFErrorCode::pageOutOfRange);
    fz_context *ctx = m_core->context();

    // First into a one-page document under the source's lock only, written
    // out there, then read back and copied from under ours: two documents'
    // locks are never held together, a page of this same document is copied
    // like any other, and no object crosses from one document's context to
    // another's (each has its own store).
    QByteArray pageBytes;
    {
        const std::shared_ptr<DocumentCore> src = source.m_core;
        std::lock_guard lock(src->mutex);
        const int from = source.index();
        if (src->locked)
            throw PDFError(PDFErrorCode::locked);
        if (src->privateCopy)
            throw PDFError(PDFErrorCode::invalidArgument, QStringLiteral("a page of a private copy"));
        if (from < 0)
            throw PDFError(PDFErrorCode::pageOutOfRange);
        fz_context *srcCtx = src->context();
        pdf_document *srcPdf = src->pdf;
        pdf_document *single = nullptr;
        fz_buffer *buffer = nullptr;
        fz_output *out = nullptr;
        const MuFailure f = muTry(srcCtx, [&] {
            single = pdf_create_document(srcCtx);
            graftPage(srcCtx, single, -1, srcPdf, from);
            buffer = fz_new_buffer(srcCtx, 8192);
            out = fz_new_output_with_buffer(srcCtx, buffer);
            pdf_write_options opts = pdf_default_write_options;
            pdf_write_document(srcCtx, single, out, &opts);
            fz_close_output(srcCtx, out);
            unsigned char *data = nullptr;
            const std::size_t length = fz_buffer_storage(srcCtx, buffer, &data);
            pageBytes = QByteArray(reinterpret_cast<const char *>(data), qsizetype(length));
        });
        const MuFailure g = muTry(srcCtx, [&] {
            fz_drop_output(srcCtx, out);
            fz_drop_buffer(srcCtx, buffer);
            pdf_drop_document(srcCtx, single);
        });
        (void)g;
        detail::throwIfFailed(f, PDFErrorCode::editFailed);
    }
    pdf_document *staging = nullptr;
    {
        std::lock_guard lock(m_core->mutex);
        const auto *bytes = reinterpret_cast<const unsigned char *>(pageBytes.constData());
        const auto size = std::size_t(pageBytes.size());
        fz_stream *stm = nullptr;
        const MuFailure f = muTry(ctx, [&] {
            stm = fz_open_memory(ctx, bytes, size);
            staging = pdf_open_document_with_stream(ctx, stm);
        });
        const MuFailure g = muTry(ctx, [&] { fz_drop_stream(ctx, stm); });
        (void)g;
        detail::throwIfFailed(f, PDFErrorCode::editFailed);
    }
    pdf_document *pdf = m_core->pdf;
    MuFailure f;
    try {
        editPageTree(
            [&] {
                f = muTry(ctx, [&] { graftPage(ctx, pdf, at, staging, 0); });
                detail::throwIfFailed(f, PDFErrorCode::editFailed);
            },
            [at](int i) { return i >= at ? i + 1 : i; });
    } catch (...) {
        std::lock_guard lock(m_core->mutex);
        const MuFailure g = muTry(ctx, [&] { pdf_drop_document(ctx, staging); });
        (void)g;
        throw;
    }
    std::lock_guard lock(m_core->mutex);
    const MuFailure g = muTry(ctx, [&] { pdf_drop_document(ctx, staging); });
    (void)g;
}

void PDFDocument::removePage(int index)
{
    if (index < 0 || index >= pageCount())
        throw PDFError(PDFErrorCode::pageOutOfRange);
    pdf_document *pdf = m_core->pdf;
    editPageTree(
        [&] {
            fz_context *ctx = m_core->context();
            const MuFailure f = muTry(ctx, [&] { pdf_delete_page(ctx, pdf, index); });
            detail::throwIfFailed(f, PDFErrorCode::editFailed);
        },
        [index](int i) { return i == index ? -1 : (i > index ? i - 1 : i); });
}

namespace {

// Moves the page object at `from` so that it ends at `to`. Under fz_try.
void movePageObject(fz_context *ctx, pdf_document *pdf, int from, int to)
{
    pdf_obj *page = pdf_keep_obj(ctx, pdf_lookup_page_obj(ctx, pdf, from));
    fz_try(ctx)
    {
        pdf_delete_page(ctx, pdf, from);
        pdf_insert_page(ctx, pdf, to, page);
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, page);
    }
    fz_catch(ctx)
    {
        fz_rethrow(ctx);
    }
}

} // namespace

void PDFDocument::movePage(int from, int to)
{
    const int count = pageCount();
    if (from < 0 || from >= count || to < 0 || to >= count)
        throw PDFError(PDFErrorCode::pageOutOfRange);
    if (from == to)
        return;
    pdf_document *pdf = m_core->pdf;
    editPageTree(
        [&] {
            fz_context *ctx = m_core->context();
            const MuFailure f = muTry(ctx, [&] { movePageObject(ctx, pdf, from, to); });
            detail::throwIfFailed(f, PDFErrorCode::editFailed);
        },
        [from, to](int i) {
            if (i == from)
                return to;
            const int j = i > from ? i - 1 : i;
            return j >= to ? j + 1 : j;
        });
}

void PDFDocument::exchangePages(int first, int second)
{
    const int count = pageCount();
    if (first < 0 || first >= count || second < 0 || second >= count)
        throw PDFError(PDFErrorCode::pageOutOfRange);
    if (first == second)
        return;
    const int a = std::min(first, second);
    const int b = std::max(first, second);
    pdf_document *pdf = m_core->pdf;
    editPageTree(
        [&] {
            fz_context *ctx = m_core->context();
            const MuFailure f = muTry(ctx, [&] {
                movePageObject(ctx, pdf, a, b);     // a's page to b; b's page now at b - 1
                movePageObject(ctx, pdf, b - 1, a); // b's page to a
            });
            detail::throwIfFailed(f, PDFErrorCode::editFailed);
        },
        [a, b](int i) { return i == a ? b : (i == b ? a : i); });
}

void PDFDocument::setPageRotation(int index, int degrees)
{
    if (degrees % 90 != 0)
        throw PDFError(PDFErrorCode::invalidArgument, QStringLiteral("rotation"));
    if (index < 0 || index >= pageCount())
        throw PDFError(PDFErrorCode::pageOutOfRange);
    const int normal = ((degrees % 360) + 360) % 360;
    pdf_document *pdf = m_core->pdf;
    editPageTree(
        [&] {
            fz_context *ctx = m_core->context();
            const MuFailure f = muTry(ctx, [&] {
                pdf_dict_put_int(ctx, pdf_lookup_page_obj(ctx, pdf, index), PDF_NAME(Rotate), normal);
            });
            detail::throwIfFailed(f, PDFErrorCode::editFailed);
        },
        [](int i) { return i; });
}

// --- Redaction ----------------------------------------------------------------

namespace {

// The label's bytes in the font's Latin encoding (for labels isLatinLabel
// accepts).
QByteArray latinLabel(const QString &text)
{
    QByteArray out;
    for (QChar c : text)
        out.append(char(c.unicode()));
    return out;
}

// The boxes and their labels, in list order. A label in Latin-1 uses the
// simple font; any other goes through `unicode`, whose font names used land
// in `unicodeFonts`.
QByteArray boxContent(fz_context *ctx, const std::vector<const PDFRedaction *> &areas, bool &usesFont,
                      detail::LabelFonts &unicode, std::set<QByteArray> &unicodeFonts)
{
    auto n = [](double v) { return QByteArray::number(v, 'f', 3); };
    QByteArray out = "Q\n";
    usesFont = false;
    for (const PDFRedaction *r : areas) {
        const QRectF b = r->bounds.normalized();
        const QColor fill = r->fill.isValid() ? r->fill.toRgb() : QColor(0, 0, 0);
        out += "q " + n(fill.redF()) + " " + n(fill.greenF()) + " " + n(fill.blueF()) + " rg " + n(b.x()) + " "
               + n(b.y()) + " " + n(b.width()) + " " + n(b.height()) + " re f Q\n";
        if (!r->label || r->label->isEmpty())
            continue;
        // White on the standard opaque black, black on anything else.
        const bool onBlack = r->fill == QColor(0, 0, 0);
        const QByteArray ink = onBlack ? "1 1 1 rg" : "0 0 0 rg";
        const QByteArray at = n(b.x() + 2) + " " + n(b.y() + 2) + " Td ";
        if (isLatinLabel(*r->label)) {
            usesFont = true;
            out += "q BT /VeskloreRedactionFont 8 Tf " + ink + " " + at + "<" + latinLabel(*r->label).toHex()
                   + "> Tj ET Q\n";
        } else {
            const QByteArray show = unicode.showOperators(ctx, *r->label, 8, unicodeFonts);
            if (show.isEmpty())
                continue;
            // Glyphs are in visual order; readers that take ActualText get
            // the label in its own order back.
            QByteArray utf16 = "feff";
            for (QChar c : *r->label)
                utf16 += QByteArray::number(c.unicode() | 0x10000, 16).mid(1);
            out += "/Span << /ActualText <" + utf16 + "> >> BDC q BT " + ink + " " + at + show + "ET Q EMC\n";
        }
    }
    return out;
}

// Draws the boxes over the page's content, which is wrapped in q/Q so
// that whatever state it leaves cannot move them. Under fz_try.
void appendBoxes(fz_context *ctx, pdf_document *pdf, pdf_obj *pageObj, const QByteArray &content, bool usesFont,
                 detail::LabelFonts &labelFonts, const std::set<QByteArray> &labelFontNames)
{
    fz_buffer *prefix = nullptr;
    fz_buffer *suffix = nullptr;
    pdf_obj *prefixRef = nullptr;
    pdf_obj *suffixRef = nullptr;
    fz_font *helvetica = nullptr;
    pdf_obj *font = nullptr;
    pdf_obj *all = nullptr;
    fz_var(all);
    fz_var(prefix);
    fz_var(suffix);
    fz_var(prefixRef);
    fz_var(suffixRef);
    fz_var(helvetica);
    fz_var(font);
    fz_try(ctx)
    {
        if (usesFont || !labelFontNames.empty()) {
            pdf_obj *res = pdf_dict_get(ctx, pageObj, PDF_NAME(Resources));
            if (!pdf_is_dict(ctx, res)) {
                pdf_obj *inherited = pdf_dict_get_inheritable(ctx, pageObj, PDF_NAME(Resources));
                if (pdf_is_dict(ctx, inherited))
                    pdf_dict_put_drop(ctx, pageObj, PDF_NAME(Resources), pdf_deep_copy_obj(ctx, inherited));
                else
                    pdf_dict_put_dict(ctx, pageObj, PDF_NAME(Resources), 1);
                res = pdf_dict_get(ctx, pageObj, PDF_NAME(Resources));
            }
            pdf_obj *fonts = pdf_dict_get(ctx, res, PDF_NAME(Font));
            if (!pdf_is_dict(ctx, fonts))
                fonts = pdf_dict_put_dict(ctx, res, PDF_NAME(Font), 1);
            if (usesFont) {
                helvetica = fz_new_base14_font(ctx, "Helvetica");
                font = pdf_add_simple_font(ctx, pdf, helvetica, PDF_SIMPLE_ENCODING_LATIN);
                pdf_dict_puts(ctx, fonts, "VeskloreRedactionFont", font);
            }
            labelFonts.addTo(ctx, pdf, fonts, labelFontNames);
        }
        prefix = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>("q\n"), 2);
        suffix = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(content.constData()),
                                                std::size_t(content.size()));
        prefixRef = pdf_add_stream(ctx, pdf, prefix, nullptr, 0);
        suffixRef = pdf_add_stream(ctx, pdf, suffix, nullptr, 0);
        // The array is complete before it replaces /Contents: replacing
        // drops the old entry, which the array must already hold.
        pdf_obj *contents = pdf_dict_get(ctx, pageObj, PDF_NAME(Contents));
        all = pdf_new_array(ctx, pdf, 3);
        pdf_array_push(ctx, all, prefixRef);
        if (pdf_is_array(ctx, contents)) {
            for (int i = 0; i < pdf_array_len(ctx, contents); ++i)
                pdf_array_push(ctx, all, pdf_array_get(ctx, contents, i));
        } else if (contents) {
            pdf_array_push(ctx, all, contents);
        }
        pdf_array_push(ctx, all, suffixRef);
        pdf_dict_put(ctx, pageObj, PDF_NAME(Contents), all);
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, all);
        pdf_drop_obj(ctx, font);
        fz_drop_font(ctx, helvetica);
        pdf_drop_obj(ctx, prefixRef);
        pdf_drop_obj(ctx, suffixRef);
        fz_drop_buffer(ctx, prefix);
        fz_drop_buffer(ctx, suffix);
    }
    fz_catch(ctx)
    {
        fz_rethrow(ctx);
    }
}

bool usableArea(const PDFRedaction &r)
{
    const QRectF b = r.bounds.normalized();
    return std::isfinite(b.x()) && std::isfinite(b.y()) && std::isfinite(b.width()) && std::isfinite(b.height())
           && b.width() > 0 && b.height() > 0;
}

} // namespace

namespace {
std::mutex g_redactionHookMutex;
std::function<bool(int)> g_redactionFaultHook;

bool redactionFaultAt(int pageIndex)
{
    std::lock_guard lock(g_redactionHookMutex);
    return g_redactionFaultHook && g_redactionFaultHook(pageIndex);
}
} // namespace

void setPDFRedactionFaultHook(std::function<bool(int)> hook)
{
    std::lock_guard lock(g_redactionHookMutex);
    g_redactionFaultHook = std::move(hook);
}

void PDFDocument::applyRedactions(const std::vector<PDFRedaction> &areas, const std::function<void(int)> &progress)
{
    // Pages in ascending order, each page's areas in list order.
    std::map<int, std::vector<const PDFRedaction *>> byPage;
    const int count = pageCount();
    for (const PDFRedaction &r : areas)
        if (r.pageIndex >= 0 && r.pageIndex < count && usableArea(r))
            byPage[r.pageIndex].push_back(&r);
    if (byPage.empty())
        return;
    {
        std::lock_guard lock(m_core->mutex);
        const bool wasEdited = m_core->edited;
        m_core->requireWritable();
        // Every page to change is read first: a content stream that does not
        // read cleanly fails the whole call before anything has changed.
        fz_context *ctx = m_core->context();
        pdf_document *pdf = m_core->pdf;
        for (const auto &entry : byPage) {
            const int pageIndex = entry.first;
            const MuFailure f = muTry(ctx, [&] {
                detail::checkPageContent(ctx, pdf, pdf_lookup_page_obj(ctx, pdf, pageIndex));
            });
            if (f.failed()) {
                m_core->edited = wasEdited;
                detail::throwIfFailed(f, PDFErrorCode::editFailed);
            }
        }
    }

    int done = 0;
    fz_context *ctx = m_core->context();
    // Every page's boxes are written first, so each label font knows all
    // the glyphs it is embedded with.
    struct PageBoxes
    {
        QByteArray content;
        bool usesFont = false;
        std::set<QByteArray> labelFonts;
    };
    detail::LabelFonts labelFonts;
    std::map<int, PageBoxes> boxes;
    {
        // The fonts load in the document's context: under its lock.
        std::lock_guard lock(m_core->mutex);
        for (const auto &entry : byPage) {
            PageBoxes &b = boxes[entry.first];
            b.content = boxContent(ctx, entry.second, b.usesFont, labelFonts, b.labelFonts);
        }
    }
    for (const auto &entry : byPage) {
        // Named variables, not a structured binding: the MuPDF bodies below
        // capture the page index, and clang before 16 refuses to capture a
        // binding.
        const int pageIndex = entry.first;
        const std::vector<const PDFRedaction *> &pageAreas = entry.second;
        const std::shared_ptr<PDFPage> page = this->page(pageIndex);
        if (!page)
            continue;
        if (redactionFaultAt(pageIndex))
            throw PDFError(PDFErrorCode::editFailed, QStringLiteral("injected fault"));
        std::vector<fz_rect> rects;
        std::vector<QByteArray> marks;
        for (const PDFRedaction *r : pageAreas) {
            rects.push_back(detail::toFzRect(r->bounds));
            if (r->markName)
                marks.push_back(r->markName->toUtf8());
        }
        const PageBoxes &pageBoxes = boxes[pageIndex];

        std::lock_guard lock(m_core->mutex);
        auto *fzPage = static_cast<fz_page *>(page->loadedPage());
        if (!fzPage)
            throw PDFError(PDFErrorCode::editFailed, QStringLiteral("page cannot be loaded"));
        pdf_document *pdf = m_core->pdf;

        // Redaction annotations already on the page are not ours to apply:
        // MuPDF applies every one it finds, so they are renamed for the
        // moment and named back afterwards.
        int annotCount = 0;
        MuFailure f = muTry(ctx, [&] {
            annotCount = pdf_array_len(ctx, pdf_dict_get(ctx, pdf_lookup_page_obj(ctx, pdf, pageIndex),
                                                         PDF_NAME(Annots)));
        });
        detail::throwIfFailed(f, PDFErrorCode::editFailed);
        std::vector<pdf_obj *> held(std::size_t(annotCount), nullptr);
        pdf_obj **heldData = held.data();
        f = muTry(ctx, [&] {
            pdf_obj *annots = pdf_dict_get(ctx, pdf_lookup_page_obj(ctx, pdf, pageIndex), PDF_NAME(Annots));
            for (int i = 0; i < annotCount; ++i) {
                pdf_obj *a = pdf_array_get(ctx, annots, i);
                if (pdf_name_eq(ctx, pdf_dict_get(ctx, a, PDF_NAME(Subtype)), PDF_NAME(Redact))) {
                    heldData[i] = pdf_keep_obj(ctx, a);
                    pdf_dict_put_name(ctx, a, PDF_NAME(Subtype), "VeskloreHeldRedact");
                }
            }
        });
        MuFailure applied;
        if (!f.failed()) {
            const fz_rect *rectData = rects.data();
            const std::size_t rectCount = rects.size();
            applied = muTry(ctx, [&] {
                pdf_page *pp = pdf_page_from_fz_page(ctx, fzPage);
                // MuPDF takes the text and images; the line art is ours.
                detail::removeVectorDrawings(ctx, pdf, pp->obj, rects);
                for (std::size_t i = 0; i < rectCount; ++i) {
                    pdf_annot *annot = pdf_create_annot(ctx, pp, PDF_ANNOT_REDACT);
                    pdf_dict_put_rect(ctx, pdf_annot_obj(ctx, annot), PDF_NAME(Rect), rectData[i]);
                    pdf_drop_annot(ctx, annot);
                }
                pdf_redact_options opts{};
                opts.black_boxes = 0; // our own boxes, in the areas' colours
                opts.image_method = PDF_REDACT_IMAGE_PIXELS;
                pdf_redact_page(ctx, pdf, pp, &opts);
            });
        }
        const MuFailure restored = muTry(ctx, [&] {
            for (int i = 0; i < annotCount; ++i)
                if (heldData[i])
                    pdf_dict_put(ctx, heldData[i], PDF_NAME(Subtype), PDF_NAME(Redact));
        });
        const MuFailure released = muTry(ctx, [&] {
            for (int i = 0; i < annotCount; ++i)
                pdf_drop_obj(ctx, heldData[i]);
        });
        (void)released;
        m_core->fullSaveOnly = true;
        page->resetAfterEdit(pageIndex);
        detail::throwIfFailed(f, PDFErrorCode::editFailed);
        detail::throwIfFailed(applied, PDFErrorCode::editFailed);
        detail::throwIfFailed(restored, PDFErrorCode::editFailed);

        // The marks of the applied areas go; every other annotation stays.
        for (const QByteArray &mark : marks) {
            PDFAnnotation target;
            target.name = QString::fromUtf8(mark);
            try {
                page->removeAnnotation(target);
            } catch (const PDFError &e) {
                if (e.code() != PDFErrorCode::annotationNotFound)
                    throw;
            }
        }
        f = muTry(ctx, [&] {
            appendBoxes(ctx, pdf, pdf_lookup_page_obj(ctx, pdf, pageIndex), pageBoxes.content, pageBoxes.usesFont,
                        labelFonts, pageBoxes.labelFonts);
        });
        page->resetAfterEdit(pageIndex);
        detail::throwIfFailed(f, PDFErrorCode::editFailed);
        for (std::size_t i = 0; i < pageAreas.size(); ++i) {
            ++done;
            if (progress)
                progress(done);
        }
    }
}

// --- Documents from images ------------------------------------------------------

namespace {

quint32 be32(const QByteArray &b, qsizetype at)
{
    if (at + 4 > b.size())
        return 0;
    const auto *u = reinterpret_cast<const unsigned char *>(b.constData() + at);
    return quint32(u[0]) << 24 | quint32(u[1]) << 16 | quint32(u[2]) << 8 | quint32(u[3]);
}

quint16 be16(const QByteArray &b, qsizetype at)
{
    if (at + 2 > b.size())
        return 0;
    const auto *u = reinterpret_cast<const unsigned char *>(b.constData() + at);
    return quint16(u[0] << 8 | u[1]);
}

// The resolution a PNG (pHYs) or JPEG (JFIF) file states, in dots per inch;
// nullopt when it states none. MuPDF assumes 96 for such files, where we
// want 72. A GIF never states one, and MuPDF gives it 96 as well.
std::optional<std::pair<double, double>> statedResolution(const QByteArray &head, bool &known)
{
    known = false;
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a")) {
        known = true;
        return std::nullopt;
    }
    if (head.startsWith("\x89PNG\r\n\x1a\n")) {
        known = true;
        qsizetype at = 8;
        while (at + 8 <= head.size()) {
            const quint32 length = be32(head, at);
            const QByteArray type = head.mid(at + 4, 4);
            if (type == "IDAT" || type == "IEND")
                break;
            if (type == "pHYs" && length >= 9 && at + 8 + 9 <= head.size()) {
                const quint32 x = be32(head, at + 8);
                const quint32 y = be32(head, at + 12);
                if (head.at(at + 16) == 1 && x > 0 && y > 0)
                    return std::make_pair(x * 0.0254, y * 0.0254);
                return std::nullopt;
            }
            at += 12 + qsizetype(length);
        }
        return std::nullopt;
    }
    if (head.startsWith("\xff\xd8")) {
        known = true;
        qsizetype at = 2;
        while (at + 4 <= head.size() && uchar(head.at(at)) == 0xff) {
            const uchar marker = uchar(head.at(at + 1));
            const quint16 length = be16(head, at + 2);
            if (marker == 0xe0 && head.mid(at + 4, 5) == QByteArray("JFIF\0", 5)) {
                const int units = uchar(head.at(at + 11));
                const quint16 x = be16(head, at + 12);
                const quint16 y = be16(head, at + 14);
                if (x == 0 || y == 0 || units == 0)
                    return std::nullopt;
                return units == 2 ? std::make_pair(x * 2.54, y * 2.54) : std::make_pair(double(x), double(y));
            }
            if (marker == 0xda || length < 2)
                break;
            at += 2 + length;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

struct LoadedImage
{
    fz_image *image = nullptr;
    double width = 0;  // points
    double height = 0; // points
};

// The page size of an image in points: the resolution its file states
// (read by us for PNG, JPEG and GIF, where MuPDF would assume 96), else
// MuPDF's, else 72.
QSizeF imagePointSize(const QByteArray &bytes, int pixelWidth, int pixelHeight, int xres, int yres)
{
    bool known = false;
    const std::optional<std::pair<double, double>> stated = statedResolution(bytes.left(1 << 16), known);
    double dpiX = 72, dpiY = 72;
    if (stated) {
        dpiX = stated->first;
        dpiY = stated->second;
    } else if (!known && xres > 0 && yres > 0) {
        dpiX = xres;
        dpiY = yres;
    }
    return {pixelWidth * 72.0 / dpiX, pixelHeight * 72.0 / dpiY};
}

bool fitsOnAPage(QSizeF size)
{
    return size.width() > 0 && size.height() > 0 && size.width() <= kMaxPageSide && size.height() <= kMaxPageSide;
}

} // namespace

std::optional<QSizeF> PDFDocument::imagePageSize(const QString &imagePath)
{
    QFile file(imagePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    fz_context *ctx = threadContext();
    fz_buffer *buffer = nullptr;
    fz_image *image = nullptr;
    int w = 0, h = 0, xres = 0, yres = 0;
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const auto size = std::size_t(bytes.size());
    const MuFailure f = muTry(ctx, [&] {
        buffer = fz_new_buffer_from_copied_data(ctx, data, size);
        // Reads the header only; the pixels stay undecoded.
        image = fz_new_image_from_buffer(ctx, buffer);
        w = image->w;
        h = image->h;
        fz_image_resolution(image, &xres, &yres);
    });
    const MuFailure dropped = muTry(ctx, [&] {
        fz_drop_image(ctx, image);
        fz_drop_buffer(ctx, buffer);
    });
    (void)dropped;
    if (f.failed() || w <= 0 || h <= 0)
        return std::nullopt;
    return imagePointSize(bytes, w, h, xres, yres);
}

std::shared_ptr<PDFDocument> PDFDocument::fromImages(const std::vector<QString> &imagePaths)
{
    // The images are loaded in the new document's context, which no other
    // thread sees until it is returned.
    const std::shared_ptr<PDFDocument> doc = create();
    fz_context *ctx = doc->m_core->context();
    std::vector<LoadedImage> images;
    images.reserve(imagePaths.size());
    auto dropAll = [&] {
        const MuFailure f = muTry(ctx, [&] {
            for (LoadedImage &li : images)
                fz_drop_image(ctx, li.image);
        });
        (void)f;
        images.clear();
    };

    for (const QString &path : imagePaths) {
        const QString name = QFileInfo(path).fileName();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            dropAll();
            throw PDFError(PDFErrorCode::invalidImage, name);
        }
        const QByteArray bytes = file.readAll();
        fz_image *image = nullptr;
        fz_pixmap *pixmap = nullptr;
        fz_buffer *buffer = nullptr;
        int xres = 0, yres = 0;
        const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
        const auto size = std::size_t(bytes.size());
        const MuFailure f = muTry(ctx, [&] {
            buffer = fz_new_buffer_from_copied_data(ctx, data, size);
            image = fz_new_image_from_buffer(ctx, buffer);
            fz_image_resolution(image, &xres, &yres);
        });
        const MuFailure droppedBuffer = muTry(ctx, [&] { fz_drop_buffer(ctx, buffer); });
        (void)droppedBuffer;
        auto fail = [&](PDFErrorCode code, const QString &detail) {
            const MuFailure g = muTry(ctx, [&] { fz_drop_image(ctx, image); });
            (void)g;
            dropAll();
            throw PDFError(code, detail);
        };
        if (f.failed() || !image || image->w <= 0 || image->h <= 0)
            fail(f.code == FZ_ERROR_MEMORY ? PDFErrorCode::outOfMemory : PDFErrorCode::invalidImage, name);
        // The size from the header first: an image too large for a page
        // fails before its pixels are decoded.
        const QSizeF points = imagePointSize(bytes, image->w, image->h, xres, yres);
        if (!fitsOnAPage(points))
            fail(PDFErrorCode::invalidImage, name + QStringLiteral(": page size"));
        // Decode it all now: a damaged file must fail here, not when the
        // page is first drawn.
        const MuFailure decoded = muTry(ctx, [&] {
            pixmap = fz_get_pixmap_from_image(ctx, image, nullptr, nullptr, nullptr, nullptr);
        });
        const MuFailure droppedPixmap = muTry(ctx, [&] { fz_drop_pixmap(ctx, pixmap); });
        (void)droppedPixmap;
        if (decoded.failed())
            fail(decoded.code == FZ_ERROR_MEMORY ? PDFErrorCode::outOfMemory : PDFErrorCode::invalidImage, name);
        images.push_back(LoadedImage{image, points.width(), points.height()});
    }

    {
        std::lock_guard lock(doc->m_core->mutex);
        pdf_document *pdf = doc->m_core->pdf;
        for (const LoadedImage &li : images) {
            const QByteArray content = "q " + QByteArray::number(li.width, 'f', 4) + " 0 0 "
                                       + QByteArray::number(li.height, 'f', 4) + " 0 0 cm /Im0 Do Q\n";
            const auto *bytes = reinterpret_cast<const unsigned char *>(content.constData());
            const auto length = std::size_t(content.size());
            fz_buffer *contents = nullptr;
            pdf_obj *resources = nullptr;
            pdf_obj *imageRef = nullptr;
            pdf_obj *page = nullptr;
            const MuFailure f = muTry(ctx, [&] {
                contents = fz_new_buffer_from_copied_data(ctx, bytes, length);
                imageRef = pdf_add_image(ctx, pdf, li.image);
                resources = pdf_new_dict(ctx, pdf, 1);
                pdf_obj *xobjects = pdf_dict_put_dict(ctx, resources, PDF_NAME(XObject), 1);
                pdf_dict_puts(ctx, xobjects, "Im0", imageRef);
                page = pdf_add_page(ctx, pdf, fz_make_rect(0, 0, float(li.width), float(li.height)), 0, resources,
                                    contents);
                pdf_insert_page(ctx, pdf, -1, page);
            });
            const MuFailure dropped = muTry(ctx, [&] {
                pdf_drop_obj(ctx, page);
                pdf_drop_obj(ctx, resources);
                pdf_drop_obj(ctx, imageRef);
                fz_drop_buffer(ctx, contents);
            });
            (void)dropped;
            if (f.failed()) {
                dropAll();
                detail::throwIfFailed(f, PDFErrorCode::editFailed);
            }
        }
        doc->m_core->refreshPageCount(ctx);
    }
    dropAll();
    std::lock_guard pagesLock(doc->m_pagesMutex);
    doc->m_pages.assign(std::size_t(doc->pageCount()), {});
    return doc;
}

} // namespace vesk::pdf
