#include "app/views/DocumentPrinter.h"

#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFPage.h"
#include "platform/core/Error.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

namespace vesk {

int printPages(pdf::PDFDocument &document, QPrinter &printer)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return 0;
    int printed = 0;
    const int count = document.pageCount();
    const int from = printer.fromPage() > 0 ? printer.fromPage() - 1 : 0;
    const int to = printer.toPage() > 0 ? std::min(printer.toPage(), count) - 1 : count - 1;
    const double dpi = std::min(printer.resolution(), 300);
    for (int index = from; index <= to; ++index) {
        const auto page = document.page(index);
        if (!page)
            continue;
        QImage image;
        try {
            image = page->renderAtDPI(dpi);
        } catch (const VeskError &) {
            continue;
        }
        if (printed > 0)
            printer.newPage();
        const QRectF sheet = printer.pageLayout().paintRectPixels(printer.resolution());
        QSizeF size = image.size();
        size.scale(sheet.size(), Qt::KeepAspectRatio);
        const QRectF target(sheet.x() + (sheet.width() - size.width()) / 2 - sheet.x(),
                            sheet.y() + (sheet.height() - size.height()) / 2 - sheet.y(), size.width(), size.height());
        painter.drawImage(target, image);
        ++printed;
    }
    painter.end();
    return printed;
}

void printDocument(const std::shared_ptr<pdf::PDFDocument> &document, QWidget *parent)
{
    if (!document || document->isLocked())
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setFromTo(1, std::max(1, document->pageCount()));
    QPrintDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted)
        return;
    (void)printPages(*document, printer);
}

} // namespace vesk
