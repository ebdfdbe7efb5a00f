#pragma once

// What the PDF tools read of the document tab they work on: its PDF, page
// count and title. The tab's document model implements it and makes the
// tools' models, which hold it back weakly (a QPointer), so the tools know
// the tab without the tab's area sitting below them. Main thread.

#include <QObject>
#include <QString>

#include <memory>

namespace vesk {

namespace pdf {
class PDFDocument;
}

class DocumentToolHost : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The tab's PDF; none for other kinds of tab, or before or after the
    // document is there.
    [[nodiscard]] virtual std::shared_ptr<pdf::PDFDocument> toolPDFDocument() const = 0;
    // The PDF's page count (0 without one); 1 for other kinds of tab.
    [[nodiscard]] virtual int pageCount() const = 0;
    // The tab's title; for a PDF the file's name with its extension,
    // "Untitled" without a file.
    [[nodiscard]] virtual QString title() const = 0;
    // Counts one change on the tab's document, so the next save or
    // autosave writes it. Nothing for tabs without a document.
    virtual void markDocumentEdited() {}
    // Shows the tab's error alert with the message.
    virtual void showToolError(const QString &message) { (void)message; }
    // The PDF's page content changed: views read the pages again.
    virtual void documentPagesChanged() {}
};

} // namespace vesk
