#pragma once

// One bibliographic reference in the vocabulary of CSL-JSON: a type text, the
// text variables and name lists that are present, and five optional dates.
//
// Invariant kept by the setters: no variable holds the empty text and no role
// holds an empty list. An item read from JSON may break it, so readers treat
// a held value as present.
//
// `otherMembers` (on the item, on each name and on each date) holds what the
// JSON held that this model has no place for: keys of other tools ("id",
// "PMID", "custom", "season"), and values of a known key that could not be
// read (a title given as an object). They are written back unchanged, so a
// read followed by a write loses nothing. Known members always win over a
// kept member of the same key.

#include "library/model/CSLItemTypes.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <map>
#include <optional>

namespace vesk {

struct CSLName
{
    std::optional<QString> family;
    std::optional<QString> given;
    // A name not split into parts (an institution).
    std::optional<QString> literal;
    std::optional<QString> droppingParticle;
    std::optional<QString> nonDroppingParticle;
    std::optional<QString> suffix;
    QJsonObject otherMembers;

    // Short form for the library's author column: "van Dam, A., Jr.".
    [[nodiscard]] QString citationName() const;
    // Natural order: "Ada de Lune", then ", " and the suffix.
    [[nodiscard]] QString fullName() const;

    friend bool operator==(const CSLName &, const CSLName &) = default;
};

// True when the part is present and not empty.
[[nodiscard]] inline bool isSet(const std::optional<QString> &part)
{
    return part.has_value() && !part->isEmpty();
}

struct CSLDate
{
    // CSL date-parts: each inner list is year, month, day (shorter allowed);
    // a second inner list makes a range.
    std::optional<QList<QList<qint64>>> dateParts;
    // A date written as free text; never parsed.
    std::optional<QString> raw;
    // CSL's "literal" date: text to be shown as it is.
    std::optional<QString> literal;
    QJsonObject otherMembers;

    // date-parts [[year, month?, day?]] with no raw text. A day without a
    // month lands in the second place.
    [[nodiscard]] static CSLDate fromParts(qint64 year, std::optional<qint64> month = std::nullopt,
                                           std::optional<qint64> day = std::nullopt);
    // First number of the first inner list; absent when there is none.
    [[nodiscard]] std::optional<qint64> year() const;

    friend bool operator==(const CSLDate &, const CSLDate &) = default;
};

struct CSLItem
{
    // The CSL type name, kept as given even when it is not a known type.
    QString type;
    std::map<CSLFieldKey, QString> fields;
    std::map<CSLCreatorRole, QList<CSLName>> creators;
    std::optional<CSLDate> issued;
    std::optional<CSLDate> accessed;
    std::optional<CSLDate> submitted;
    std::optional<CSLDate> originalDate; // "original-date"
    std::optional<CSLDate> eventDate;    // "event-date"
    QJsonObject otherMembers;

    CSLItem() = default;
    explicit CSLItem(QString typeName) : type(std::move(typeName)) {}

    [[nodiscard]] std::optional<QString> field(CSLFieldKey key) const;
    [[nodiscard]] std::optional<QList<CSLName>> names(CSLCreatorRole role) const;
    // By CSL variable name ("container-title"); nothing for other names.
    [[nodiscard]] std::optional<QString> fieldNamed(const QString &cslVariableName) const;
    [[nodiscard]] std::optional<QList<CSLName>> namesNamed(const QString &cslRoleName) const;

    // An absent or empty text removes the variable; any other text is stored
    // exactly as given.
    void setField(const std::optional<QString> &value, CSLFieldKey key);
    // An absent or empty list removes the role.
    void setCreators(const std::optional<QList<CSLName>> &names, CSLCreatorRole role);
    // Unknown names change nothing.
    void setFieldNamed(const std::optional<QString> &value, const QString &cslVariableName);
    void setCreatorsNamed(const std::optional<QList<CSLName>> &names, const QString &cslRoleName);

    [[nodiscard]] std::optional<QString> title() const { return field(CSLFieldKey::title); }
    [[nodiscard]] std::optional<QString> containerTitle() const { return field(CSLFieldKey::containerTitle); }
    [[nodiscard]] std::optional<QString> publisher() const { return field(CSLFieldKey::publisher); }
    [[nodiscard]] std::optional<QString> publisherPlace() const { return field(CSLFieldKey::publisherPlace); }
    [[nodiscard]] std::optional<QString> volume() const { return field(CSLFieldKey::volume); }
    [[nodiscard]] std::optional<QString> issue() const { return field(CSLFieldKey::issue); }
    [[nodiscard]] std::optional<QString> page() const { return field(CSLFieldKey::page); }
    [[nodiscard]] std::optional<QString> edition() const { return field(CSLFieldKey::edition); }
    [[nodiscard]] std::optional<QString> abstract() const { return field(CSLFieldKey::abstract); }
    [[nodiscard]] std::optional<QString> doi() const { return field(CSLFieldKey::DOI); }
    [[nodiscard]] std::optional<QString> isbn() const { return field(CSLFieldKey::ISBN); }
    [[nodiscard]] std::optional<QString> issn() const { return field(CSLFieldKey::ISSN); }
    [[nodiscard]] std::optional<QString> url() const { return field(CSLFieldKey::URL); }
    [[nodiscard]] std::optional<QString> language() const { return field(CSLFieldKey::language); }
    [[nodiscard]] std::optional<QString> note() const { return field(CSLFieldKey::note); }
    [[nodiscard]] std::optional<QString> collectionTitle() const { return field(CSLFieldKey::collectionTitle); }
    [[nodiscard]] std::optional<QString> numberOfPages() const { return field(CSLFieldKey::numberOfPages); }

    [[nodiscard]] std::optional<QList<CSLName>> authors() const { return names(CSLCreatorRole::author); }
    [[nodiscard]] std::optional<QList<CSLName>> editors() const { return names(CSLCreatorRole::editor); }
    [[nodiscard]] std::optional<QList<CSLName>> translators() const { return names(CSLCreatorRole::translator); }
    [[nodiscard]] std::optional<QList<CSLName>> directors() const { return names(CSLCreatorRole::director); }

    // The year of the issued date.
    [[nodiscard]] std::optional<qint64> year() const { return issued ? issued->year() : std::nullopt; }

    friend bool operator==(const CSLItem &, const CSLItem &) = default;
};

// The first user-perceived character (grapheme cluster) of a text; empty for
// the empty text (the shared grapheme helper of platform/core/Text.h).
[[nodiscard]] QString firstCharacter(const QString &text);

} // namespace vesk
