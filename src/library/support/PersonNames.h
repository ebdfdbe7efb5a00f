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
// Pure; linear in the text's length; any thread.

#include <QList>
#include <QString>

namespace vesk {

struct PersonName
{
    QString given;
    QString particle; // "van", "de la": kept with the family name
    QString family;
    QString suffix;   // "Jr.", "III"
    QString literal;  // set alone, for a name not split into parts

    friend bool operator==(const PersonName &, const PersonName &) = default;
};

[[nodiscard]] QList<PersonName> splitPersonNames(const QString &authorText);

} // namespace vesk
