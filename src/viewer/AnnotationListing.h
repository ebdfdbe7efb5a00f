#pragma once

// The rules of the annotation list: the label of each annotation kind, the
// text a row previews, the grouping by page, the footer, and selecting an
// annotation from its summary. Main thread for select(); the rest are pure.

#include "viewer/annotations/AnnotationModel.h"

#include <QList>
#include <QString>

#include <map>
#include <optional>

namespace vesk {

class DocumentViewModel;

struct AnnotationListing final
{
    // The display name of a PDF subtype ("StrikeOut" reads "Strikethrough";
    // an unknown name is shown as it is, an empty one as "Annotation").
    [[nodiscard]] static QString typeLabel(const QString &type);
    // The marked-up text when there is some, else the note, else none.
    [[nodiscard]] static std::optional<QString> previewText(const AnnotationModel &annotation);
    // By page index, ascending; within a page in list order.
    [[nodiscard]] static std::map<int, QList<AnnotationModel>> groupByPage(const QList<AnnotationModel> &models);
    // "Page <n>", n one-based.
    [[nodiscard]] static QString sectionTitle(int pageIndex);
    // "<count> annotations", one form for every count.
    [[nodiscard]] static QString footerText(qsizetype count);
    // Moves to the annotation's page, then selects the first annotation of
    // that page with the same bounds and subtype (none when nothing
    // matches); without a PDF or page the selection stays as it was.
    static void select(DocumentViewModel &model, const AnnotationModel &annotation);
};

} // namespace vesk
