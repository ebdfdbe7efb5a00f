#include "platform/pdf/PDFDocumentCore.h"
#include "platform/pdf/PDFPage.h"
#include "platform/pdf/PDFPageText.h"

#include <cmath>

namespace vesk::pdf {

using detail::muTry;

namespace {

// MuPDF's device space is already the shown page: origin top-left, y
// down, rotation applied. Only the box's own origin is taken off.
QRectF shownRect(const fz_rect &r, const fz_rect &page)
{
    return QRectF(QPointF(r.x0 - page.x0, r.y0 - page.y0), QPointF(r.x1 - page.x0, r.y1 - page.y0));
}

PDFTextLine readLine(fz_context *ctx, const fz_stext_line *line, const fz_rect &page)
{
    PDFTextLine out;
    // A line whose direction leans more than a few degrees is no line of
    // the page's running text.
    out.horizontal = line->wmode == 0 && line->dir.x > 0.99f && std::abs(line->dir.y) < 0.1f;
    QRectF bounds;
    PDFTextSpan *open = nullptr;
    fz_font *openFont = nullptr;
    for (const fz_stext_char *ch = line->first_char; ch; ch = ch->next) {
        const fz_rect box = fz_rect_from_quad(ch->quad);
        if (detail::isOffPage(page, box))
            continue;
        const char32_t c = ch->c < 0 ? 0xFFFD : char32_t(ch->c);
        // Spaces are MuPDF's own, between runs: they join the run they follow.
        const bool space = c == U' ';
        if (!open || (!space && (ch->font != openFont || std::abs(ch->size - open->size) > 0.01f))) {
            if (space && !open)
                continue;
            out.spans.emplace_back();
            open = &out.spans.back();
            openFont = ch->font;
            open->size = ch->size;
            open->baseline = ch->origin.y - page.y0;
            open->bold = ch->font && fz_font_is_bold(ctx, ch->font);
        }
        PDFPageText::Builder::appendCodePoint(open->text, c);
        if (!space && !fz_is_empty_rect(box)) {
            const QRectF shown = shownRect(box, page);
            open->bounds = open->bounds.isNull() ? shown : open->bounds.united(shown);
            bounds = bounds.isNull() ? shown : bounds.united(shown);
        }
    }
    out.bounds = bounds;
    return out;
}

} // namespace

PDFStyledText PDFPage::styledText() const
{
    PDFStyledText out;
    fz_context *ctx = m_core->context();
    std::lock_guard lock(m_core->mutex);
    auto *page = static_cast<fz_page *>(loadedPage());
    if (!page)
        return out;
    fz_stext_page *stext = nullptr;
    fz_stext_options options{};
    if (muTry(ctx, [&] { stext = fz_new_stext_page_from_page(ctx, page, &options); }).failed() || !stext)
        return out;
    const fz_rect box = stext->mediabox;
    out.pageSize = QSizeF(box.x1 - box.x0, box.y1 - box.y0);
    for (fz_stext_block *block = stext->first_block; block; block = block->next) {
        if (block->type != FZ_STEXT_BLOCK_TEXT)
            continue;
        for (fz_stext_line *line = block->u.t.first_line; line; line = line->next) {
            PDFTextLine read = readLine(ctx, line, box);
            if (!read.spans.empty())
                out.lines.push_back(std::move(read));
        }
    }
    fz_drop_stext_page(ctx, stext);
    return out;
}

} // namespace vesk::pdf
