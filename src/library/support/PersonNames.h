#pragma once

// The people of an author text as files and pages give it ("Ada Lune and
// Ben Roe", "Lune, A.; Roe, B.", "Ada Lune, Ben Roe, Cy Dee", "Knuth,
// Donald E."): one name per person, each split into given name, particle,
// family name and suffix the way BibTeX reads a name ("First von Last",
// "von Last, First", "von Last, Jr, First"). A list is separated by ";",
// by " and " or " & ", or by commas between names of two or more words.
// E-mail addresses, web addresses and file paths are dropped, and so are
// "others" and "et al.". What cannot be read as people (an organisation,
// a run of words and numbers) stays one literal name, never a family name
// made of several people.
//
// Metadata made by TeX carries the leftovers of its author line: "\and"
// separates people; "\\" and a spacing such as "[-.25ex]" start the
// next line of one author's entry, their affiliation, which is dropped
// with everything up to the next person; other commands and braces go.
// An affiliation written straight after a name ("Ada Lune Dept. of
// Physics, Tartu University") is dropped too.
//
// Pure; linear in the text's length; any thread.

#include <QList>
#include <QString>

namespace vesk {

struct PersonName
{
    QString given;
    QString particle; // "van", "Le", "de la": kept with the family name
    QString family;
    QString suffix;   // "Jr.", "III"
    QString literal;  // set alone, for a name not split into parts
    // The "de" of "Jean de La Fontaine": a lower-case particle before a
    // capitalised one, which a family-first form drops ("La Fontaine, Jean de").
    QString droppingParticle;

    friend bool operator==(const PersonName &, const PersonName &) = default;
};

[[nodiscard]] QList<PersonName> splitPersonNames(const QString &authorText);

} // namespace vesk
