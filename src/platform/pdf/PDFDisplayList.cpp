#include "platform/pdf/PDFDisplayList.h"

#include "platform/pdf/PDFDocumentCore.h"

namespace vesk::pdf {

PDFDisplayList::PDFDisplayList(std::unique_ptr<detail::DisplayListData> data)
    : m_data(std::move(data))
{
}

PDFDisplayList::~PDFDisplayList() = default;

int PDFDisplayList::pageIndex() const
{
    return m_data->pageIndex;
}

QImage PDFDisplayList::render(const PDFRenderOptions &options) const
{
    // The bitmap's rectangle as the scissor: a tile walks past the commands
    // that miss it instead of drawing the whole page clipped away.
    auto run = [](fz_context *c, void *user, fz_device *dev, fz_matrix toPixels, fz_rect pixels) {
        auto *list = static_cast<fz_display_list *>(user);
        fz_run_display_list(c, list, dev, toPixels, pixels, nullptr);
    };
    detail::DocumentCore &core = *m_data->core;
    if (!core.own) {
        // A recorded list is drawn from the calling thread's clone without
        // the document's lock: many tiles of one page at once.
        fz_context *ctx = detail::threadContext();
        return detail::renderWith(ctx, m_data->transform, m_data->mediaBox, options, run, m_data->list);
    }
    // A private copy's context serves one thread at a time.
    std::lock_guard lock(core.mutex);
    return detail::renderWith(core.own, m_data->transform, m_data->mediaBox, options, run, m_data->list);
}

} // namespace vesk::pdf
