#include "browser/TagNode.h"

#include "library/model/TextComparison.h"

#include <algorithm>

namespace vesk {

namespace {

QStringList tagPieces(const QString &name)
{
    QStringList pieces;
    for (const QString &raw : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QString piece = raw.trimmed();
        if (!piece.isEmpty())
            pieces.append(piece);
    }
    return pieces;
}

// Iterative so a name with hundreds of levels costs no deep recursion.
void insertPath(std::vector<TagNode> &roots, const QStringList &pieces, const PropertyOption &option, qint64 count)
{
    std::vector<TagNode> *siblings = &roots;
    QString path;
    for (qsizetype index = 0; index < pieces.size(); ++index) {
        const QString &name = pieces[index];
        path = index == 0 ? name : path + QLatin1Char('/') + name;
        const bool last = index == pieces.size() - 1;
        auto found = std::find_if(siblings->begin(), siblings->end(),
                                  [&](const TagNode &node) { return node.name == name; });
        if (found != siblings->end()) {
            if (last) {
                found->id = option.id;
                found->fullPath = path;
                found->option = option;
                found->count = count;
                return;
            }
            siblings = &found->children;
            continue;
        }
        TagNode node;
        node.name = name;
        node.fullPath = path;
        if (last) {
            node.id = option.id;
            node.option = option;
            node.count = count;
        } else {
            node.id = QUuid::createUuid();
        }
        siblings->push_back(std::move(node));
        siblings = &siblings->back().children;
    }
}

void sortTree(std::vector<TagNode> &list)
{
    std::stable_sort(list.begin(), list.end(),
                     [](const TagNode &a, const TagNode &b) { return localizedCompare(a.name, b.name) < 0; });
    for (TagNode &node : list)
        sortTree(node.children);
}

void collectParents(const std::vector<TagNode> &nodes, QSet<QUuid> &out)
{
    for (const TagNode &node : nodes) {
        if (node.children.empty())
            continue;
        out.insert(node.id);
        collectParents(node.children, out);
    }
}

std::optional<QString> firstColorBelow(const TagNode &node)
{
    for (const TagNode &child : node.children) {
        if (child.option)
            return child.option->colorHex;
        if (auto found = firstColorBelow(child))
            return found;
    }
    return std::nullopt;
}

} // namespace

qint64 TagNode::totalCount() const
{
    qint64 total = count;
    for (const TagNode &child : children)
        total += child.totalCount();
    return total;
}

std::vector<TagNode> TagNode::buildTree(const QList<std::pair<PropertyOption, qint64>> &options)
{
    std::vector<TagNode> roots;
    for (const auto &[option, count] : options) {
        const QStringList pieces = tagPieces(option.name);
        if (!pieces.isEmpty())
            insertPath(roots, pieces, option, count);
    }
    sortTree(roots);
    return roots;
}

QSet<QUuid> allParentNodeIds(const std::vector<TagNode> &nodes)
{
    QSet<QUuid> out;
    collectParents(nodes, out);
    return out;
}

QString tagRowColorHex(const TagNode &node)
{
    if (node.option)
        return node.option->colorHex;
    return firstColorBelow(node).value_or(QString::fromLatin1(neutralTagColorHex));
}

const QList<TagColor> &tagColorPalette()
{
    static const QList<TagColor> palette{
        {QStringLiteral("Red"), QStringLiteral("E57373")},    {QStringLiteral("Blue"), QStringLiteral("64B5F6")},
        {QStringLiteral("Green"), QStringLiteral("81C784")},  {QStringLiteral("Yellow"), QStringLiteral("FFD54F")},
        {QStringLiteral("Purple"), QStringLiteral("BA68C8")}, {QStringLiteral("Teal"), QStringLiteral("4DB6AC")},
        {QStringLiteral("Orange"), QStringLiteral("FF8A65")}, {QStringLiteral("Gray"), QStringLiteral("90A4AE")},
        {QStringLiteral("Pink"), QStringLiteral("F06292")},   {QStringLiteral("Indigo"), QStringLiteral("7986CB")},
        {QStringLiteral("Lime"), QStringLiteral("AED581")},   {QStringLiteral("Amber"), QStringLiteral("FFB74D")},
    };
    return palette;
}

} // namespace vesk
