#pragma once

// Prints a PDF document through Qt's print support: the print dialog, then
// every page rendered at the printer's resolution and centred on the sheet.
// Main thread; blocks while printing.

#include <memory>

class QPrinter;
class QWidget;

namespace vesk {

namespace pdf {
class PDFDocument;
}

// Shows the print dialog and prints; nothing without a document.
void printDocument(const std::shared_ptr<pdf::PDFDocument> &document, QWidget *parent);
// Prints to an already set-up printer (tests print to a PDF file); the
// number of pages printed.
int printPages(pdf::PDFDocument &document, QPrinter &printer);

} // namespace vesk
