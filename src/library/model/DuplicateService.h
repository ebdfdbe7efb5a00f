#pragma once

// Finding library items that are the same work. A namespace of pure
// functions (no state, never instantiated); any thread.
//
// Two items are linked when they carry the same DOI (lower-cased and
// trimmed), or when their titles fold to the same text (normalizeTitle) and
// the pair test passes: DOIs, when both have one, equal ignoring case;
// issued years, when both have one, at most one apart; and creators (the
// CSL authors, else the author text parsed) sharing a family name with
// compatible initials, or both lists empty. Groups are the connected sets
// of links (a disjoint-set forest), so two items can be grouped through a
// third. Items whose primary attachment is a Markdown document never take
// part.
//
// Texts are compared under canonical equivalence (NFC keys); lower-casing
// is the locale-independent default mapping; trimming removes space
// separators and tabs only (not line breaks).

#include "library/model/LibraryItemList.h"

#include <QList>
#include <QString>

namespace vesk {

struct LibraryItem;

class DuplicateService final
{
public:
    DuplicateService() = delete;

    // Groups of at least two items copied from the input; neither the order
    // of the groups nor of their members is defined. Never fails.
    [[nodiscard]] static QList<QList<LibraryItem>> findDuplicates(const QList<LibraryItem> &items);
    // The same over the store's shared list: only the grouped items are
    // copied.
    [[nodiscard]] static QList<QList<LibraryItem>> findDuplicates(const LibraryItemList &items);

    // Diacritics stripped, every character other than letters, marks and
    // numbers turned into a space, runs of space collapsed, lower-cased:
    // "Über-Modelle: A Study" -> "uber modelle a study". Possibly empty.
    [[nodiscard]] static QString normalizeTitle(const QString &title);
};

} // namespace vesk
