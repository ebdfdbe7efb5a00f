/*
 * Groups library items that probably describe the same work. Items whose primary attachment is
 * Markdown are left out; the ids of the rest go into a disjoint-set forest. An equal DOI joins two
 * items outright, while an equal normalised title joins them only if isLikelyDuplicate finds no
 * conflict in DOI or year and accepts their creators. Joins are transitive, so two items can share
 * a group through a third without matching each other. Groups come out in the order in which their
 * first members appear in the input.
 */
#include "library/model/DuplicateService.h"

#include "library/model/CSLItem.h"
#include "library/model/LibraryItem.h"

#include <QHash>
#include <QStringList>

#include <map>

namespace vesk {

namespace {

// Both texts are already lower-cased and in NFC, so they can be compared with ==. A missing
// initial means unknown, not different.
struct CreatorInfo
{
    QString family;                     // never empty
    std::optional<QString> givenInitial; // one grapheme cluster
};

// Callers pass single UTF-16 units, which is enough because Unicode has no space separator outside
// the basic plane. No-break spaces count; line breaks are control characters and don't.
bool isTrimSpace(char32_t c)
{
    return c == U'\t' || QChar::category(c) == QChar::Separator_Space;
}

// Trims space separators and tabs (not line breaks).
QString trimmed(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimSpace(text.at(begin).unicode()))
        ++begin;
    while (end > begin && isTrimSpace(text.at(end - 1).unicode()))
        --end;
    return text.mid(begin, end - begin);
}

// Callers lower-case before calling this, so the normal form applies to the final text.
QString key(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C);
}

// A run of spaces gives no empty word, so first() and last() of a non-empty result are real words.
QStringList splitOnWhitespace(const QString &text)
{
    QStringList words;
    QString word;
    for (const QChar c : text) {
        if (isTrimSpace(c.unicode())) {
            if (!word.isEmpty())
                words.append(std::exchange(word, QString()));
        } else {
            word.append(c);
        }
    }
    if (!word.isEmpty())
        words.append(word);
    return words;
}

// The first grapheme cluster, lower-cased, in NFC so that a precomposed
// and a decomposed accent compare equal.
std::optional<QString> initialOf(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    return key(firstCharacter(text).toLower());
}

// The DOI is returned as stored and may be empty. Callers test for that and fold the case
// themselves.
std::optional<QString> doiOf(const LibraryItem &item)
{
    if (!item.referenceMetadata)
        return std::nullopt;
    return item.referenceMetadata->cslItem.field(CSLFieldKey::DOI);
}

std::optional<qint64> issuedYear(const LibraryItem &item)
{
    if (!item.referenceMetadata)
        return std::nullopt;
    return item.referenceMetadata->year();
}

// The literal name is used only when there is no family name at all; a family name that is present
// but blank gives nothing. An organisation is thus compared by its whole literal text.
std::optional<CreatorInfo> creatorInfo(const CSLName &name)
{
    const QString familyText = name.family ? *name.family : name.literal ? *name.literal : QString();
    QString family = trimmed(familyText.toLower());
    if (family.isEmpty())
        return std::nullopt;
    return CreatorInfo{key(family), name.given ? initialOf(*name.given) : std::nullopt};
}

// Reads both written orders: "Doe, Jane" and "Jane Q. Doe" each give family doe with initial j.
// Parts after a second comma are ignored, and a single word such as "Doe" gives a family without
// an initial.
std::optional<CreatorInfo> parseAuthorName(const QString &text)
{
    const QString name = trimmed(text);
    if (name.isEmpty())
        return std::nullopt;
    const QStringList parts = name.split(QLatin1Char(','));
    if (parts.size() >= 2) {
        const QString family = trimmed(parts.at(0)).toLower();
        if (family.isEmpty())
            return std::nullopt;
        return CreatorInfo{key(family), initialOf(trimmed(parts.at(1)))};
    }
    const QStringList words = splitOnWhitespace(name);
    if (words.size() < 2)
        return CreatorInfo{key(name.toLower()), std::nullopt};
    return CreatorInfo{key(words.last().toLower()), initialOf(words.first())};
}

// The spaces in " and " and " & " matter, since they keep a name like Sanders whole. A comma is
// not a separator here because parseAuthorName reads it as family, given. "Doe, Jane; Roe, R. and
// Poe" gives three creators.
QList<CreatorInfo> parseAuthorString(const QString &text)
{
    QList<CreatorInfo> creators;
    if (text.isEmpty())
        return creators;
    for (const QString &byAuthor : text.split(QLatin1Char(';'))) {
        for (const QString &byAnd : byAuthor.split(QStringLiteral(" and "))) {
            for (const QString &piece : byAnd.split(QStringLiteral(" & "))) {
                if (auto info = parseAuthorName(piece))
                    creators.append(std::move(*info));
            }
        }
    }
    return creators;
}

// The authors of the reference record take precedence; the item's author text is parsed only when
// there is no record or its author list is absent or empty.
QList<CreatorInfo> creatorsOf(const LibraryItem &item)
{
    if (item.referenceMetadata) {
        const auto authors = item.referenceMetadata->cslItem.authors();
        if (authors && !authors->isEmpty()) {
            // These stand even when none gives a key.
            QList<CreatorInfo> creators;
            for (const CSLName &name : *authors) {
                if (auto info = creatorInfo(name))
                    creators.append(std::move(*info));
            }
            return creators;
        }
    }
    return parseAuthorString(item.author);
}

// Expects two items whose normalised titles are equal, as the title itself is not tested here. A
// DOI or year missing on either side never rules the pair out.
bool isLikelyDuplicate(const LibraryItem &a, const LibraryItem &b)
{
    const auto doiA = doiOf(a);
    const auto doiB = doiOf(b);
    if (doiA && doiB && !doiA->isEmpty() && !doiB->isEmpty() && key(doiA->toLower()) != key(doiB->toLower()))
        return false;

    const auto yearA = issuedYear(a);
    const auto yearB = issuedYear(b);
    // Compared wide: stored years are any 64-bit numbers.
    if (yearA && yearB) {
        // One year of difference is tolerated: 2020 and 2021 pass, 2020 and 2022 don't.
        const __int128 difference = static_cast<__int128>(*yearA) - static_cast<__int128>(*yearB);
        if (difference > 1 || difference < -1)
            return false;
    }

    const QList<CreatorInfo> first = creatorsOf(a);
    const QList<CreatorInfo> second = creatorsOf(b);
    // With no creators on either side the equal title is enough. With creators on one side only,
    // the pair is refused.
    if (first.isEmpty())
        return second.isEmpty();
    if (second.isEmpty())
        return false;
    // One shared creator is enough. "Doe" matches "Doe, Jane" because one initial is unknown, but
    // "Doe, Jane" and "Doe, Richard" don't match.
    for (const CreatorInfo &x : first) {
        for (const CreatorInfo &y : second) {
            if (x.family == y.family && (!x.givenInitial || !y.givenInitial || *x.givenInitial == *y.givenInitial))
                return true;
        }
    }
    return false;
}

// Disjoint-set forest over item ids: path compression, union by rank.
class Forest final
{
public:
    // A repeated id is ignored. Inserting it again would make it its own root and cut it from its
    // set, and would list it twice in m_order.
    void add(const QUuid &id)
    {
        if (!m_parent.contains(id)) {
            m_parent.insert(id, id);
            m_rank.insert(id, 0);
            m_order.append(id);
        }
    }

    // Returns an id that was never added as its own root.
    QUuid find(const QUuid &id)
    {
        // Iterative, with the same compression as the recursive form.
        QUuid root = id;
        for (auto it = m_parent.constFind(root); it != m_parent.constEnd() && *it != root;
             it = m_parent.constFind(root))
            root = *it;
        QUuid node = id;
        // The second walk hangs every node on the path directly under the root. std::exchange
        // hands back the old parent while storing the new one, so the walk can go on: with a under
        // b under c, a is moved to c and the walk continues at b.
        while (node != root) {
            auto it = m_parent.find(node);
            if (it == m_parent.end())
                break;
            node = std::exchange(*it, root);
        }
        return root;
    }

    void join(const QUuid &a, const QUuid &b)
    {
        // The roots are linked, not the ids passed in; giving a new parent to an inner node would
        // tear it out of its own set.
        const QUuid ra = find(a);
        const QUuid rb = find(b);
        if (ra == rb)
            return;
        const int rankA = m_rank.value(ra, 0);
        const int rankB = m_rank.value(rb, 0);
        if (rankA < rankB) {
            m_parent.insert(ra, rb);
        } else if (rankB < rankA) {
            m_parent.insert(rb, ra);
        } else {
            // Only a tie can make the tree higher, so only here does the rank grow. Two single ids
            // of rank 0 give a root of rank 1.
            m_parent.insert(rb, ra);
            m_rank.insert(ra, rankA + 1);
        }
    }

    // Ids in the order they were added.
    [[nodiscard]] const QList<QUuid> &ids() const { return m_order; }

private:
    // A root is its own parent, which is how find knows where to stop.
    QHash<QUuid, QUuid> m_parent;
    // An upper bound on the tree height, read only for roots; path compression doesn't lower it.
    QHash<QUuid, int> m_rank;
    // QHash has no dependable iteration order, so the order of the results rests on this list.
    QList<QUuid> m_order;
};

} // namespace

// "Café: A Study" becomes "cafe a study". A title made up only of punctuation becomes empty, and
// findDuplicates then leaves it out of the title pass.
QString DuplicateService::normalizeTitle(const QString &title)
{
    // 1. Strip diacritics: decompose, drop non-spacing marks, recompose.
    const QString decomposed = title.normalized(QString::NormalizationForm_D);
    QString stripped;
    stripped.reserve(decomposed.size());
    for (qsizetype i = 0; i < decomposed.size();) {
        const char32_t c = decomposed.at(i).isHighSurrogate() && i + 1 < decomposed.size()
                               ? QChar::surrogateToUcs4(decomposed.at(i), decomposed.at(i + 1))
                               : decomposed.at(i).unicode();
        const qsizetype width = c > 0xFFFF ? 2 : 1;
        // Spacing marks are kept here and also count as parts of a word below, so words in scripts
        // that use them aren't split.
        if (QChar::category(c) != QChar::Mark_NonSpacing)
            stripped.append(decomposed.mid(i, width));
        i += width;
    }
    // Puts together again what decomposition took apart but the loop kept, such as Hangul
    // syllables.
    stripped = stripped.normalized(QString::NormalizationForm_C);

    // 2-3. Letters, marks and numbers kept; every other scalar separates.
    QStringList words;
    QString word;
    for (qsizetype i = 0; i < stripped.size();) {
        const char32_t c = stripped.at(i).isHighSurrogate() && i + 1 < stripped.size()
                               ? QChar::surrogateToUcs4(stripped.at(i), stripped.at(i + 1))
                               : stripped.at(i).unicode();
        const qsizetype width = c > 0xFFFF ? 2 : 1;
        const bool alphanumeric = QChar::isLetterOrNumber(c) || QChar::isMark(c);
        // A run of separators ends a word only once, so "A -- B" and "a b" fold to the same text.
        if (alphanumeric)
            word.append(stripped.mid(i, width));
        else if (!word.isEmpty())
            words.append(std::exchange(word, QString()));
        i += width;
    }
    if (!word.isEmpty())
        words.append(word);

    // 4. Lower-case (locale-independent).
    return key(words.join(QLatin1Char(' ')).toLower());
}

QList<QList<LibraryItem>> DuplicateService::findDuplicates(const QList<LibraryItem> &items)
{
    return findDuplicates(LibraryItemList(items));
}

QList<QList<LibraryItem>> DuplicateService::findDuplicates(const LibraryItemList &items)
{
    // Points into items, which must stay unchanged until the end; the matching items are copied
    // only when the groups are built.
    QList<const LibraryItem *> candidates;
    candidates.reserve(items.size());
    for (const LibraryItem &item : items) {
        const Attachment *primary = item.primaryAttachment();
        // An item without a primary attachment remains a candidate.
        if (!primary || primary->contentType != ContentType::markdown)
            candidates.append(&item);
    }
    if (candidates.size() < 2)
        return {};

    // Every candidate is added before the first join, because the collecting step below walks
    // forest.ids().
    Forest forest;
    for (const LibraryItem *item : candidates)
        forest.add(item->id);

    // Same DOI: one group whatever else differs.
    QHash<QString, QUuid> byDoi;
    // The hash keeps the first id seen for each DOI and later ones join to it. Three items with
    // one DOI need two joins, not three pair tests.
    for (const LibraryItem *item : candidates) {
        const auto doi = doiOf(*item);
        if (!doi || doi->isEmpty())
            continue;
        const QString doiKey = key(trimmed(doi->toLower()));
        const auto it = byDoi.constFind(doiKey);
        if (it != byDoi.constEnd())
            forest.join(*it, item->id);
        else
            byDoi.insert(doiKey, item->id);
    }

    // Same folded title: the pair test inside each bucket. std::map keeps
    // the buckets in one order from run to run.
    std::map<QString, QList<QUuid>> buckets;
    for (const LibraryItem *item : candidates) {
        const QString folded = normalizeTitle(item->title);
        // Without this test all items with an empty folded title would share a bucket and be
        // compared as if their titles agreed.
        if (!folded.isEmpty())
            buckets[folded].append(item->id);
    }
    // First occurrence of an id wins (ids are the catalogue's primary keys).
    QHash<QUuid, const LibraryItem *> byId;
    for (const LibraryItem *item : candidates) {
        if (!byId.contains(item->id))
            byId.insert(item->id, item);
    }
    for (const auto &[folded, ids] : buckets) {
        for (qsizetype i = 0; i < ids.size(); ++i) {
            // Starting at i + 1 tests each pair once: three ids in a bucket give three tests.
            for (qsizetype j = i + 1; j < ids.size(); ++j) {
                const LibraryItem *a = byId.value(ids[i]);
                const LibraryItem *b = byId.value(ids[j]);
                if (a && b && isLikelyDuplicate(*a, *b))
                    forest.join(ids[i], ids[j]);
            }
        }
    }

    // Collect by root, in the order the roots first appear.
    QList<QUuid> roots;
    QHash<QUuid, QList<QUuid>> members;
    // Roots are looked up only after the last join, since a join can turn a former root into an
    // inner node. With a joined to c and b joined to d, the input order a, b, c, d gives the
    // groups a, c and b, d.
    for (const QUuid &id : forest.ids()) {
        const QUuid root = forest.find(id);
        auto it = members.find(root);
        if (it == members.end()) {
            roots.append(root);
            it = members.insert(root, {});
        }
        it->append(id);
    }
    QList<QList<LibraryItem>> groups;
    for (const QUuid &root : roots) {
        const QList<QUuid> &ids = members[root];
        // An id that was never joined is alone under its root and forms no group.
        if (ids.size() < 2)
            continue;
        QList<LibraryItem> group;
        for (const QUuid &id : ids) {
            if (const LibraryItem *item = byId.value(id))
                group.append(*item);
        }
        if (group.size() >= 2)
            groups.append(std::move(group));
    }
    return groups;
}

} // namespace vesk
