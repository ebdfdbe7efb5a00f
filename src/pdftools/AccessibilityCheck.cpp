/*
 * Turns the contents of one PDF into a flat list of findings. The document rules run first, then
 * checkPage runs for each page that can be loaded, and all of them append to one vector, so the
 * order of the list is the order in which the rules ran. The outline is looked up once, before the
 * pages, and its result serves both the bookmark warning and the closing rule for long documents.
 * Nothing is kept between calls.
 */
#include "pdftools/AccessibilityCheck.h"

#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFPage.h"

namespace vesk {

namespace {

using Severity = AccessibilityIssue::Severity;

// An absent value and an empty string count alike, so a key that is present but blank still raises
// the finding.
bool missing(const std::optional<QString> &value) { return !value || value->isEmpty(); }

AccessibilityIssue issue(Severity severity, QString message, std::optional<int> pageIndex, QString suggestion)
{
    // The default member initialiser gives the issue a fresh id here, so two findings with the
    // same text still compare unequal.
    AccessibilityIssue i;
    i.severity = severity;
    i.message = std::move(message);
    i.pageIndex = pageIndex;
    i.suggestion = std::move(suggestion);
    return i;
}

// Brighter than 0.85 in the HSB sense (the largest component). QColor keeps
// 16 bits a channel, so a colour written as 0.85 reads back a hair above
// it; half a step of slack keeps it at 0.85.
bool isLowContrast(const QColor &color)
{
    // Worked through: 0.85 * 65535 is 55704.75, stored as 55705, which reads back as about
    // 0.850004. The limit is about 0.850008, so that colour passes, while the next step, 55706,
    // reads about 0.850019 and is flagged.
    constexpr double kLimit = 0.85 + 0.5 / 65535.0;
    return color.valueF() > kLimit;
}

// Appends the findings of one page to out. The index is 0-based and is stored as such in each
// issue; only the message text counts from 1.
void checkPage(const pdf::PDFPage &page, int index, std::vector<AccessibilityIssue> &out)
{
    const QString n = QString::number(index + 1);
    if (!page.hasText())
        out.push_back(issue(Severity::error, QStringLiteral("Page ") + n + QStringLiteral(" has no text content (may be a scanned image)"),
                            index, QStringLiteral("This page may be a scanned image without selectable text")));

    const std::vector<pdf::PDFAnnotation> annotations = page.annotations();
    // Applies a rule to the annotations whose type matches exactly, in page order; one without a
    // type is skipped. Each call walks the whole list again, so findings are grouped by type: on a
    // page holding a Link before a Stamp, the Stamp's finding still comes first.
    auto ofType = [&](const char *type, auto &&rule) {
        const QString name = QString::fromLatin1(type);
        for (const pdf::PDFAnnotation &a : annotations)
            if (a.type && *a.type == name)
                rule(a);
    };
    ofType("Stamp", [&](const pdf::PDFAnnotation &a) {
        if (missing(a.contents))
            out.push_back(issue(Severity::error, QStringLiteral("Image/stamp on page ") + n + QStringLiteral(" has no alternative text"),
                                index, QStringLiteral("Add descriptive alternative text to the image annotation")));
    });
    // The two tests are independent, so a widget with neither name nor tooltip yields an error and
    // then a warning.
    ofType("Widget", [&](const pdf::PDFAnnotation &a) {
        if (missing(a.fieldName))
            out.push_back(issue(Severity::error, QStringLiteral("Form field on page ") + n + QStringLiteral(" has no name/label"),
                                index, QStringLiteral("Assign a descriptive name to the form field")));
        // The layer reads /TU up the field's parents, where a form may keep
        // it for all its widgets.
        if (missing(a.alternateName)) {
            const QString field = a.fieldName ? *a.fieldName : QStringLiteral("unnamed");
            out.push_back(issue(Severity::warning,
                                QStringLiteral("Form field '") + field + QStringLiteral("' on page ") + n + QStringLiteral(" has no tooltip"),
                                index, QStringLiteral("Add a tooltip to provide accessible description for the form field")));
        }
    });
    // Either target is enough: a link that jumps inside the document has a destination and needs
    // no URL.
    ofType("Link", [&](const pdf::PDFAnnotation &a) {
        // An empty URI is no address at all.
        if (missing(a.url) && !a.destination)
            out.push_back(issue(Severity::warning, QStringLiteral("Link on page ") + n + QStringLiteral(" has no URL or destination"),
                                index, QStringLiteral("Ensure all links have a valid target")));
    });
    // An annotation that gives no font colour is passed over. A grey of 230 out of 255 (about
    // 0.90) is reported, one of 200 (about 0.78) is not.
    ofType("FreeText", [&](const pdf::PDFAnnotation &a) {
        if (a.fontColor && isLowContrast(*a.fontColor))
            out.push_back(issue(Severity::warning, QStringLiteral("Text annotation on page ") + n + QStringLiteral(" may have low contrast"),
                                index, QStringLiteral("Use darker text colors for better readability")));
    });
}

} // namespace

std::vector<AccessibilityIssue> checkAccessibility(const pdf::PDFDocument &document)
{
    std::vector<AccessibilityIssue> out;
    const pdf::PDFDocumentAttributes attributes = document.attributes();
    // A title that is no text (a number) reads as empty from the layer.
    if (!attributes.hasInfoDictionary || missing(attributes.title))
        out.push_back(issue(Severity::error, QStringLiteral("Document does not have a title set"), std::nullopt,
                            QStringLiteral("Set a document title in Document Properties for screen reader accessibility")));
    // PDFs keep their language in the catalogue's /Lang.
    if (missing(document.catalogInfo().language))
        out.push_back(issue(Severity::warning, QStringLiteral("Document language is not specified"), std::nullopt,
                            QStringLiteral("Set the document language to help screen readers use correct pronunciation")));
    const std::optional<pdf::PDFOutline> outline = document.outline();
    // An outline root without children offers nothing to navigate by, so it counts as no outline.
    const bool hasOutline = outline && !outline->children.empty();
    if (!hasOutline)
        out.push_back(issue(Severity::warning, QStringLiteral("Document has no bookmarks/outline"), std::nullopt,
                            QStringLiteral("Add bookmarks for document navigation, especially for longer documents")));

    const int pageCount = document.pageCount();
    // A page that comes back null is skipped without a finding, and the pages after it keep their
    // own numbers.
    for (int index = 0; index < pageCount; ++index)
        if (const std::shared_ptr<pdf::PDFPage> page = document.page(index))
            checkPage(*page, index, out);

    // The comparison is strict: 50 pages pass, 51 do not. A long document without an outline
    // therefore carries both the earlier warning and this error.
    if (pageCount > kLargeDocumentPages && !hasOutline)
        out.push_back(issue(Severity::error,
                            QStringLiteral("Large document (") + QString::number(pageCount) + QStringLiteral(" pages) with no table of contents"),
                            std::nullopt, QStringLiteral("Add bookmarks to enable navigation in large documents")));
    return out;
}

} // namespace vesk
