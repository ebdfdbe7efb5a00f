/*
 * Turns annotation summaries into what a list shows, and leads from a summary back to the real
 * annotation. The text and grouping functions depend only on their arguments. select() is the one
 * that acts: it moves the viewer, then looks the annotation up afresh in the PDF, because a
 * summary is a copy and not a handle.
 */
#include "viewer/AnnotationListing.h"

#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFPage.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/VeskloreDocument.h"
#include "viewer/ViewerViewModel.h"

namespace vesk {

QString AnnotationListing::typeLabel(const QString &type)
{
    // The names cross over: the subtype "FreeText" reads "Text", while the subtype "Text" reads
    // "Note".
    static const std::map<QString, QString> labels = {
        {QStringLiteral("Highlight"), QStringLiteral("Highlight")},
        {QStringLiteral("Underline"), QStringLiteral("Underline")},
        {QStringLiteral("StrikeOut"), QStringLiteral("Strikethrough")},
        {QStringLiteral("FreeText"), QStringLiteral("Text")},
        {QStringLiteral("Text"), QStringLiteral("Note")},
        {QStringLiteral("Ink"), QStringLiteral("Drawing")},
        {QStringLiteral("Square"), QStringLiteral("Rectangle")},
        {QStringLiteral("Circle"), QStringLiteral("Oval")},
    };
    if (type.isEmpty())
        return QStringLiteral("Annotation");
    const auto found = labels.find(type);
    return found != labels.end() ? found->second : type;
}

std::optional<QString> AnnotationListing::previewText(const AnnotationModel &annotation)
{
    if (annotation.markedUpText && !annotation.markedUpText->isEmpty())
        return annotation.markedUpText;
    if (annotation.contents && !annotation.contents->isEmpty())
        return annotation.contents;
    return std::nullopt;
}

std::map<int, QList<AnnotationModel>> AnnotationListing::groupByPage(const QList<AnnotationModel> &models)
{
    std::map<int, QList<AnnotationModel>> pages;
    // A page gets its entry with its first annotation, so pages without any have no key and no
    // section.
    for (const AnnotationModel &m : models)
        pages[m.pageIndex].append(m);
    return pages;
}

QString AnnotationListing::sectionTitle(int pageIndex)
{
    // Widened before adding, so the largest int cannot overflow; index 0 reads "Page 1".
    return QStringLiteral("Page %1").arg(qint64(pageIndex) + 1);
}

QString AnnotationListing::footerText(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 annotation") : QStringLiteral("%1 annotations").arg(count);
}

void AnnotationListing::select(DocumentViewModel &model, const AnnotationModel &annotation)
{
    // Done before any lookup, so the viewer moves even when the annotation can no longer be found.
    model.viewer()->goToPage(annotation.pageIndex);
    VeskloreDocument *document = model.document();
    const std::shared_ptr<pdf::PDFDocument> pdf = document ? document->pdfDocument() : nullptr;
    if (!pdf)
        return;
    const std::shared_ptr<pdf::PDFPage> page = pdf->page(annotation.pageIndex);
    if (!page)
        return;
    std::optional<pdf::PDFAnnotation> match;
    for (const pdf::PDFAnnotation &a : page->annotations()) {
        // An annotation without a type matches nothing. Of two with equal bounds and type the
        // first on the page wins.
        if (a.bounds == annotation.bounds && a.type && *a.type == annotation.type) {
            match = a;
            break;
        }
    }
    model.state()->setSelectedAnnotation(match);
}

} // namespace vesk
