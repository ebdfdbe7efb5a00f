#pragma once

// Formatted references from the CSL reference processor (citeproc-js) with
// the official style files. The processor itself runs in a JavaScript
// engine outside this library (citations/engine/views); this header is what the
// views and the item menus ask it through: a list of items in, one entry per
// item out, as the style's HTML (italics, small caps, curly quotes) and as
// its plain text, in the order the items were given.
//
// The shared processor is installed once by the program (and by the tests
// that show references); with none installed every request answers the
// "no processor" error, so logic and widget tests run without a web engine.

#include "citations/CitationStyle.h"
#include "library/model/CSLItem.h"

#include <QFuture>
#include <QJsonArray>
#include <QList>
#include <QString>

#include <optional>

namespace vesk {

// The styles the processor formats: the official CSL styles APA 7th
// edition, MLA 9th edition and the Chicago Manual of Style's author-date
// and notes-and-bibliography reference lists.
enum class ReferenceStyle { apa, mla, chicagoAuthorDate, chicagoNotesBibliography };

[[nodiscard]] const QList<ReferenceStyle> &allReferenceStyles();
// The packed style's id: "apa", "mla", "chicago-author-date",
// "chicago-notes-bibliography".
[[nodiscard]] QString styleId(ReferenceStyle style);
// The packed style's own title, as the style declares it: "American
// Psychological Association 7th edition", "Chicago Manual of Style 17th
// edition (author-date)".
[[nodiscard]] QString styleTitle(ReferenceStyle style);
// The style's name in menus and pickers: its short name with the edition
// and variant its title declares, and nothing it does not ("APA 7th
// edition", "Chicago 17th edition (author-date)").
[[nodiscard]] QString displayName(ReferenceStyle style);
// That name made from a short name and a declared title.
[[nodiscard]] QString styleDisplayName(const QString &shortName, const QString &title);
// The processor's style behind a formatted CitationStyle: Chicago is the
// notes-and-bibliography reference list. Nothing for the interchange styles.
[[nodiscard]] std::optional<ReferenceStyle> referenceStyle(CitationStyle style);

struct FormattedReference {
    QString html; // the style's HTML of one entry (<div class="csl-entry">…</div>)
    QString text; // the same entry as plain text
    bool operator==(const FormattedReference &) const = default;
};

struct FormattedReferences {
    QList<FormattedReference> entries; // one per item, in the given order
    std::optional<QString> error;      // set when the run failed; entries then empty
    [[nodiscard]] bool ok() const { return !error; }
    // One reference per line: the entries' HTML, and their plain text.
    [[nodiscard]] QString html() const;
    [[nodiscard]] QString text() const;
};

// The processor's input for the items: CSL-JSON objects with the CSL item
// form's members (ids are the processor's business).
[[nodiscard]] QJsonArray processorInput(const QList<CSLItem> &items);

class ReferenceProcessor
{
public:
    virtual ~ReferenceProcessor() = default;
    // Formats the items in the style. Main thread; never blocks: the result
    // arrives in the future (on the main thread), an error as a value.
    [[nodiscard]] virtual QFuture<FormattedReferences> format(const QList<CSLItem> &items,
                                                              ReferenceStyle style) = 0;
};

// The program's processor; null when none is installed. Main thread.
[[nodiscard]] ReferenceProcessor *sharedReferenceProcessor();
// Installs (or with null removes) the shared processor; the caller keeps
// ownership and removes it before destroying it.
void setSharedReferenceProcessor(ReferenceProcessor *processor);

// Formats through the shared processor; the "no processor" error when none.
[[nodiscard]] QFuture<FormattedReferences> formatReferences(const QList<CSLItem> &items, ReferenceStyle style);

// The errors the processor answers with, in the user's words.
namespace referenceerrors {
inline constexpr const char *noProcessor = "Formatted references are not available.";
inline constexpr const char *timedOut = "Formatting the reference took too long and was stopped.";
inline constexpr const char *engineFailed = "The reference processor could not start.";
} // namespace referenceerrors

} // namespace vesk
