#pragma once

// A page's drawing commands recorded once, for rendering tiles on worker
// threads at the same time: rendering does not take the document's lock.

#include "platform/pdf/PDFPage.h"

#include <QImage>

#include <memory>

namespace vesk::pdf {

namespace detail {
struct DisplayListData;
}

class PDFDisplayList final
{
public:
    explicit PDFDisplayList(std::unique_ptr<detail::DisplayListData> data);
    ~PDFDisplayList();
    PDFDisplayList(const PDFDisplayList &) = delete;
    PDFDisplayList &operator=(const PDFDisplayList &) = delete;

    [[nodiscard]] int pageIndex() const;

    // As PDFPage::render (annotations as recorded); any thread, concurrently.
    [[nodiscard]] QImage render(const PDFRenderOptions &options) const;

private:
    std::unique_ptr<detail::DisplayListData> m_data;
};

} // namespace vesk::pdf
