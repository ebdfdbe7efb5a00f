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
    // A clone of the document's context per draw: many tiles of one page
    // draw at once, beside the thread holding the document's lock.
    detail::DocumentCore &core = *m_data->core;
    fz_context *ctx = nullptr;
    {
        std::lock_guard lock(core.mutex);
        ctx = core.own->clone();
    }
    QImage image;
    try {
        image = detail::renderWith(ctx, m_data->transform, m_data->mediaBox, options, run, m_data->list);
    } catch (...) {
        core.own->dropClone(ctx);
        throw;
    }
    core.own->dropClone(ctx);
    return image;
}

} // namespace vesk::pdf
