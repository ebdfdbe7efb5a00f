/*
 * Creates an empty document, adds blank pages by index, then writes it out for tests to open.
 */
#include "ShellTestSupport.h"

#include "platform/pdf/PDFDocument.h"

namespace vesk::test {

QString writeBlankPDF(const QString &path, int pages)
{
    auto document = pdf::PDFDocument::create();
    for (int i = 0; i < pages; ++i)
        document->insertBlankPage(QSizeF(612, 792), i);
    document->write(path);
    return path;
}

} // namespace vesk::test
