#pragma once

#include <QString>

#include <optional>

namespace vesk {

// One paper as a scholarly service describes it: a plain value, copied
// freely. `title` is never empty (an entry without a usable title gives no
// record); `authors` is the names in the service's order joined with ", ",
// empty text when there are none; `source` names the provider that made the
// record, or, after merging, every provider that found it (", " between).
// Absent and empty differ: an empty DOI or abstract is still shown.
struct AcademicPaper
{
    QString title;
    QString authors;
    std::optional<qint64> year;
    std::optional<QString> abstract;
    std::optional<QString> doi;     // without a resolver prefix
    std::optional<QString> arxivId; // without the version suffix
    std::optional<QString> url;
    std::optional<qint64> citationCount;
    QString source;
    std::optional<QString> venue;

    friend bool operator==(const AcademicPaper &, const AcademicPaper &) = default;
};

} // namespace vesk
