#pragma once

// A varied set of references shared by the style tests and the program that
// writes the interoperability fixtures: articles, books, chapters, theses,
// conference papers, web pages, reports by organisations, non-Latin names,
// suffixed names, missing dates and the types that other formats only know
// as "misc".

#include "library/model/CSLItem.h"

#include <QList>
#include <QString>

namespace vesk::test {

struct ReferenceFixture
{
    const char *name; // also the cite key in exports
    CSLItem item;
};

[[nodiscard]] CSLName person(const char *family, const char *given);
[[nodiscard]] CSLName institution(const char *literal);

[[nodiscard]] const QList<ReferenceFixture> &referenceFixtures();
[[nodiscard]] const ReferenceFixture &referenceFixture(const char *name);

} // namespace vesk::test
