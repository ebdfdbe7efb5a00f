#pragma once

// The tag tree: tags are the options of the "Tags" property, and a "/" in
// a name places the tag under the path before it. The forest is derived
// afresh from the flat option list wherever a hierarchy is shown; nothing
// keeps it. Option nodes carry the option's id (stable across builds);
// nodes that exist only as a prefix get a fresh random id on every build.

#include "library/model/PropertyDefinition.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>
#include <utility>
#include <vector>

namespace vesk {

struct TagNode
{
    QUuid id;
    QString name;     // this level's trimmed piece
    QString fullPath; // the trimmed pieces from the root, joined with "/"
    std::optional<PropertyOption> option;
    qint64 count = 0;
    std::vector<TagNode> children;

    // Own count plus every descendant's, computed on each call.
    [[nodiscard]] qint64 totalCount() const;

    // Pure: splits each name at "/", trims the pieces (Unicode white space),
    // drops empty ones; a later option with the same pieces replaces an
    // earlier one. Siblings are ordered by localizedCompare, stable, so
    // names equal but for case keep their input order.
    [[nodiscard]] static std::vector<TagNode> buildTree(const QList<std::pair<PropertyOption, qint64>> &options);
};

// Ids of every node, at any depth, that has a child.
[[nodiscard]] QSet<QUuid> allParentNodeIds(const std::vector<TagNode> &nodes);

// The colour shown for a node: its option's colour, else the first option
// colour below it (depth first), else the neutral gray.
[[nodiscard]] QString tagRowColorHex(const TagNode &node);

struct TagColor
{
    QString name;
    QString hex; // six upper-case digits, no "#"
};
[[nodiscard]] const QList<TagColor> &tagColorPalette();
inline constexpr auto neutralTagColorHex = "90A4AE";

} // namespace vesk
