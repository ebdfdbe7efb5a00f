// Fuzz target for the pdf layer: open bytes as a PDF and do what a reader
// does with it. Only PDFError may come out; anything else is a finding.
#include "platform/pdf/PDFDisplayList.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFError.h"
#include "platform/pdf/PDFMemory.h"
#include "platform/pdf/PDFPage.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

using namespace vesk::pdf;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Keep a single input from eating the fuzzing machine.
    static const bool limited = [] {
        setPDFMemoryLimit(std::size_t(512) << 20);
        return true;
    }();
    (void)limited;
    std::shared_ptr<PDFDocument> doc;
    try {
        doc = PDFDocument::fromData(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    } catch (const PDFError &) {
        return 0;
    }
    (void)doc->isLocked();
    if (doc->isLocked() && !doc->unlock(QString()))
        return 0;
    (void)doc->attributes();
    (void)doc->catalogInfo();
    (void)doc->outline();
    const int pages = std::min(doc->pageCount(), 4);
    for (int i = 0; i < pages; ++i) {
        auto page = doc->page(i);
        if (!page)
            continue;
        (void)page->string();
        (void)page->label();
        (void)page->annotations();
        (void)page->links();
        (void)page->selection(page->bounds());
        try {
            PDFRenderOptions options;
            options.scale = 0.2;
            (void)page->render(options);
            (void)page->displayList()->render(options);
        } catch (const PDFError &) {
        }
    }
    (void)doc->findString(QStringLiteral("the"));
    return 0;
}
