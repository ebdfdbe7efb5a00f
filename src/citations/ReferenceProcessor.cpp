/*
 * Maps the reference styles to their ids, titles and menu names, builds the CSL-JSON a processor
 * reads, and passes formatting requests to one installed processor. formatReferences() forwards to
 * the pointer set by setSharedReferenceProcessor(), or answers at once with an error value when
 * that is null. Menu names are cut out of the titles, so a changed title changes them too.
 */
#include "citations/ReferenceProcessor.h"

#include "citations/PackedStyleTitles.h"
#include "library/model/CSLItemJson.h"

#include <QPromise>
#include <QRegularExpression>
#include <QStringList>

namespace vesk {

namespace {

// A plain pointer with no lock: the main-thread rule is what keeps reads and installs from racing,
// and nothing here deletes it.
ReferenceProcessor *g_shared = nullptr;

// The result is added and the promise finished before the return, so the caller gets a future that
// is already complete.
QFuture<FormattedReferences> readyFuture(FormattedReferences result)
{
    QPromise<FormattedReferences> promise;
    QFuture<FormattedReferences> future = promise.future();
    promise.start();
    promise.addResult(std::move(result));
    promise.finish();
    return future;
}

} // namespace

const QList<ReferenceStyle> &allReferenceStyles()
{
    static const QList<ReferenceStyle> all{ReferenceStyle::apa, ReferenceStyle::mla,
                                           ReferenceStyle::chicagoAuthorDate,
                                           ReferenceStyle::chicagoNotesBibliography};
    return all;
}

QString styleId(ReferenceStyle style)
{
    // There is no default case, so a compiler can warn when an enumerator is left out; the empty
    // string after the switch is for a value outside the enum.
    switch (style) {
    case ReferenceStyle::apa: return QStringLiteral("apa");
    case ReferenceStyle::mla: return QStringLiteral("mla");
    case ReferenceStyle::chicagoAuthorDate: return QStringLiteral("chicago-author-date");
    case ReferenceStyle::chicagoNotesBibliography: return QStringLiteral("chicago-notes-bibliography");
    }
    return {};
}

QString styleTitle(ReferenceStyle style)
{
    switch (style) {
    case ReferenceStyle::apa: return QString::fromUtf8(citations::kAPAStyleTitle);
    case ReferenceStyle::mla: return QString::fromUtf8(citations::kMLAStyleTitle);
    case ReferenceStyle::chicagoAuthorDate: return QString::fromUtf8(citations::kChicagoAuthorDateStyleTitle);
    case ReferenceStyle::chicagoNotesBibliography: return QString::fromUtf8(citations::kChicagoNotesStyleTitle);
    }
    return {};
}

// The title "Chicago Manual of Style 17th edition (author-date)" with the short name "Chicago"
// gives "Chicago 17th edition (author-date)"; a title with neither part gives the short name
// alone.
QString styleDisplayName(const QString &shortName, const QString &title)
{
    static const QRegularExpression edition(QStringLiteral("\\b\\d+(st|nd|rd|th)\\s+edition\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    // Anchored at the end, so a bracket in the middle of a title is not taken for the variant.
    static const QRegularExpression variant(QStringLiteral("\\(([^()]*)\\)\\s*$"));
    QString out = shortName;
    if (const auto m = edition.match(title); m.hasMatch())
        out += QLatin1Char(' ') + m.captured(0).simplified();
    if (const auto m = variant.match(title); m.hasMatch() && !m.captured(1).trimmed().isEmpty())
        out += QStringLiteral(" (") + m.captured(1).trimmed() + QLatin1Char(')');
    return out;
}

QString displayName(ReferenceStyle style)
{
    switch (style) {
    case ReferenceStyle::apa: return styleDisplayName(QStringLiteral("APA"), styleTitle(style));
    case ReferenceStyle::mla: return styleDisplayName(QStringLiteral("MLA"), styleTitle(style));
    // Both styles pass the same short name, so only what their titles declare can tell them apart.
    case ReferenceStyle::chicagoAuthorDate:
    case ReferenceStyle::chicagoNotesBibliography: return styleDisplayName(QStringLiteral("Chicago"), styleTitle(style));
    }
    return {};
}

std::optional<ReferenceStyle> referenceStyle(CitationStyle style)
{
    switch (style) {
    case CitationStyle::apa: return ReferenceStyle::apa;
    case CitationStyle::mla: return ReferenceStyle::mla;
    case CitationStyle::chicago: return ReferenceStyle::chicagoNotesBibliography;
    case CitationStyle::bibtex:
    case CitationStyle::ris:
    case CitationStyle::cslJson: return std::nullopt;
    }
    return std::nullopt;
}

// Entries only: after a failed run this is an empty text, the same as for an empty list, so ok()
// has to be asked to tell the two apart.
QString FormattedReferences::html() const
{
    QStringList lines;
    for (const FormattedReference &e : entries)
        lines.append(e.html);
    return lines.join(QLatin1Char('\n'));
}

QString FormattedReferences::text() const
{
    QStringList lines;
    for (const FormattedReference &e : entries)
        lines.append(e.text);
    return lines.join(QLatin1Char('\n'));
}

QJsonArray processorInput(const QList<CSLItem> &items)
{
    QJsonArray out;
    for (const CSLItem &item : items) {
        QJsonObject object = toCSLJson(item);
        object.remove(QStringLiteral("id")); // the runner numbers the items itself
        out.append(object);
    }
    return out;
}

ReferenceProcessor *sharedReferenceProcessor() { return g_shared; }

void setSharedReferenceProcessor(ReferenceProcessor *processor) { g_shared = processor; }

QFuture<FormattedReferences> formatReferences(const QList<CSLItem> &items, ReferenceStyle style)
{
    if (!g_shared)
        return readyFuture(FormattedReferences{{}, QString::fromLatin1(referenceerrors::noProcessor)});
    return g_shared->format(items, style);
}

} // namespace vesk
