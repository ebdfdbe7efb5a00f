#pragma once

// The closed vocabularies of a CSL reference: its 40 text variables, its 24
// name roles and the 35 item types the editor knows. Each enumeration lists
// its cases in a fixed order (`allCases`), which is the order every list and
// writer uses; the raw value is the case's own name, the CSL name is the key
// in CSL-JSON.

#include "library/support/RawValue.h"

#include <QList>
#include <QString>

#include <optional>

namespace vesk {

enum class CSLFieldKey {
    title,
    publisher,
    volume,
    issue,
    page,
    edition,
    abstract,
    DOI,
    ISBN,
    ISSN,
    URL,
    language,
    number,
    section,
    genre,
    note,
    medium,
    source,
    dimensions,
    scale,
    annote,
    status,
    archive,
    version,
    authority,
    containerTitle,
    publisherPlace,
    shortTitle,
    journalAbbreviation,
    collectionTitle,
    numberOfPages,
    numberOfVolumes,
    eventTitle,
    eventPlace,
    originalTitle,
    reviewedTitle,
    chapterNumber,
    archiveLocation,
    callNumber,
    collectionNumber,
};

enum class CSLCreatorRole {
    author,
    editor,
    translator,
    director,
    illustrator,
    composer,
    recipient,
    interviewer,
    compiler,
    curator,
    guest,
    host,
    narrator,
    organizer,
    performer,
    producer,
    chair,
    collectionEditor,
    reviewedAuthor,
    containerAuthor,
    editorialDirector,
    executiveProducer,
    scriptWriter,
    originalAuthor,
};

enum class CSLItemType {
    articleJournal,
    book,
    chapter,
    paperConference,
    thesis,
    report,
    webpage,
    articleNewspaper,
    articleMagazine,
    patent,
    motionPicture,
    document,
    article,
    software,
    graphic,
    speech,
    interview,
    personalCommunication,
    manuscript,
    map,
    legislation,
    bill,
    legalCase,
    hearing,
    entryEncyclopedia,
    entryDictionary,
    postWeblog,
    post,
    broadcast,
    song,
    dataset,
    standard,
    review,
    regulation,
    treaty,
};

// fromRawValue<E>: exact, case-sensitive lookup of a raw value; nothing for
// any other text. allCases<E>: every case in table order.

// --- CSLFieldKey
[[nodiscard]] const QList<CSLFieldKey> &allCSLFieldKeys();
[[nodiscard]] QString toRawValue(CSLFieldKey key);
[[nodiscard]] QString cslName(CSLFieldKey key);
// Reverse of cslName ("container-title" -> containerTitle); built once, shared read-only.
[[nodiscard]] std::optional<CSLFieldKey> cslFieldKeyByCSLName(const QString &name);
template <>
[[nodiscard]] std::optional<CSLFieldKey> fromRawValue<CSLFieldKey>(const QString &raw);
template <>
[[nodiscard]] QList<CSLFieldKey> allCases<CSLFieldKey>();

// --- CSLCreatorRole
[[nodiscard]] const QList<CSLCreatorRole> &allCSLCreatorRoles();
[[nodiscard]] QString toRawValue(CSLCreatorRole role);
[[nodiscard]] QString cslName(CSLCreatorRole role);
[[nodiscard]] std::optional<CSLCreatorRole> cslCreatorRoleByCSLName(const QString &name);
template <>
[[nodiscard]] std::optional<CSLCreatorRole> fromRawValue<CSLCreatorRole>(const QString &raw);
template <>
[[nodiscard]] QList<CSLCreatorRole> allCases<CSLCreatorRole>();

// --- CSLItemType (raw value = the CSL type name, e.g. "article-journal")
[[nodiscard]] const QList<CSLItemType> &allCSLItemTypes();
[[nodiscard]] QString toRawValue(CSLItemType type);
[[nodiscard]] QString displayName(CSLItemType type);
// Icon name (symbol vocabulary of the icon helper) for the library list.
[[nodiscard]] QString symbolName(CSLItemType type);
template <>
[[nodiscard]] std::optional<CSLItemType> fromRawValue<CSLItemType>(const QString &raw);
template <>
[[nodiscard]] QList<CSLItemType> allCases<CSLItemType>();

} // namespace vesk
