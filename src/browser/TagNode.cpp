/*
 * Turns the flat option list into a sorted forest and answers questions about finished nodes.
 * TagNode::buildTree feeds the options to one TagTreeBuilder in list order, then finish() sorts
 * the siblings and hands the forest out, so a builder serves a single build. During the build a
 * hash finds a child by its parent's serial and its name, without scanning siblings. Its keys look
 * into the nodes' names, so it has to be emptied before sorting moves them.
 */
#include "browser/TagNode.h"

#include <QCollator>
#include <QHash>
#include <QLocale>
#include <QRandomGenerator>

#include <algorithm>
#include <array>

namespace vesk {

namespace {

// A node's children by name, for one build: the parent's serial (0 for
// the roots) and the child's name, which points into the node's own name
// (a moved QString keeps its buffer).
struct TagChildKey
{
    // Names are compared exactly, so "Work" and "work" become two sibling nodes even though the
    // sort ignores case.
    quint32 parent = 0;
    QStringView name;
    friend bool operator==(const TagChildKey &a, const TagChildKey &b) { return a.parent == b.parent && a.name == b.name; }
};
size_t qHash(const TagChildKey &key, size_t seed) { return qHashMulti(seed, key.parent, key.name); }

// Holds a position rather than a pointer, because a push_back may move the siblings to a new
// buffer. The position stays right since nodes are only appended until finish().
struct TagChildSlot
{
    quint32 serial = 0;
    std::size_t index = 0;
};

class TagTreeBuilder
{
public:
    explicit TagTreeBuilder(qsizetype options)
    {
        std::array<quint32, 4> seed;
        QRandomGenerator::system()->fillRange(seed.data(), qsizetype(seed.size()));
        m_random = QRandomGenerator64(seed.data(), qsizetype(seed.size()));
        m_children.reserve(options * 2);
        m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    }

    // Iterative so a name with hundreds of levels costs no deep recursion.
    void insert(const PropertyOption &option, qint64 count)
    {
        const QString &name = option.name;
        std::vector<TagNode> *siblings = &m_roots;
        TagNode *parent = nullptr;
        quint32 parentSerial = 0;
        qsizetype from = 0;
        const qsizetype size = name.size();
        // The last non-empty piece is where the option goes; find it first
        // so the walk knows when it has arrived.
        qsizetype lastBegin = -1;
        // A piece runs from `at` to the next slash or the end. For "a//b/" the pieces start at 0,
        // 2, 3 and 5; those at 2 and 5 are blank, so lastBegin ends as 3 and "b" takes the option.
        for (qsizetype at = 0; at <= size;) {
            qsizetype slash = name.indexOf(QLatin1Char('/'), at);
            if (slash < 0)
                slash = size;
            if (!QStringView(name).sliced(at, slash - at).trimmed().isEmpty())
                lastBegin = at;
            at = slash + 1;
        }
        // An empty name, or one of nothing but slashes and white space, adds no node.
        if (lastBegin < 0)
            return;
        while (from <= lastBegin) {
            qsizetype slash = name.indexOf(QLatin1Char('/'), from);
            if (slash < 0)
                slash = size;
            const QStringView piece = QStringView(name).sliced(from, slash - from).trimmed();
            const bool last = from == lastBegin;
            from = slash + 1;
            if (piece.isEmpty())
                continue;
            const auto found = m_children.constFind(TagChildKey{parentSerial, piece});
            if (found != m_children.constEnd()) {
                TagNode &node = (*siblings)[found->index];
                // A node first made as a prefix takes over the option's id here and keeps its
                // children. The count is replaced, not added to.
                if (last) {
                    // Same pieces, so the same full path.
                    node.id = option.id;
                    node.option = option;
                    node.count = count;
                    return;
                }
                parent = &node;
                parentSerial = found->serial;
                siblings = &node.children;
                continue;
            }
            TagNode node;
            node.name = piece.toString();
            node.fullPath = parent ? parent->fullPath + QLatin1Char('/') + node.name : node.name;
            if (last) {
                node.id = option.id;
                node.option = option;
                node.count = count;
            } else {
                node.id = freshId();
            }
            // Serials start at 1, since 0 stands for the level of the roots.
            const quint32 serial = ++m_serials;
            const std::size_t index = siblings->size();
            siblings->push_back(std::move(node));
            TagNode &placed = siblings->back();
            // The key views the placed node's name, not `piece`, which looks into the caller's
            // string. `placed` itself stays put for the rest of this walk, as later pushes go into
            // deeper vectors.
            m_children.insert(TagChildKey{parentSerial, placed.name}, TagChildSlot{serial, index});
            parent = &placed;
            parentSerial = serial;
            siblings = &placed.children;
        }
    }

    std::vector<TagNode> finish()
    {
        m_children.clear(); // its keys point into the names sorting moves
        sortTree(m_roots);
        // A member is not moved from implicitly; without std::move the whole forest would be
        // copied.
        return std::move(m_roots);
    }

private:
    // A random (version 4) id from a generator seeded once per build: one
    // system read per build instead of one per path node.
    QUuid freshId()
    {
        // The low 16 bits of `high` become the id's third field, whose top hex digit is set to 4.
        // The top two bits of `low` become binary 10, so a first byte of 0xFF turns into 0xBF.
        const quint64 high = (m_random.generate64() & ~quint64(0xF000)) | quint64(0x4000);
        const quint64 low = (m_random.generate64() & ~(quint64(0xC0) << 56)) | (quint64(0x80) << 56);
        return QUuid(quint32(high >> 32), quint16(high >> 16), quint16(high), quint8(low >> 56), quint8(low >> 48),
                     quint8(low >> 40), quint8(low >> 32), quint8(low >> 24), quint8(low >> 16), quint8(low >> 8),
                     quint8(low));
    }

    // The order of localizedCompare, with the collator made once.
    void sortTree(std::vector<TagNode> &list)
    {
        if (list.size() > 1)
            std::stable_sort(list.begin(), list.end(), [this](const TagNode &a, const TagNode &b) {
                return m_collator.compare(a.name, b.name) < 0;
            });
        for (TagNode &node : list)
            sortTree(node.children);
    }

    std::vector<TagNode> m_roots;
    QHash<TagChildKey, TagChildSlot> m_children;
    quint32 m_serials = 0;
    QRandomGenerator64 m_random;
    QCollator m_collator{QLocale()};
};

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
        // A child's own option comes before anything beneath it, and its whole subtree before the
        // next sibling: with "a/b" red and "c" blue, the node above "a" and "c" shows red.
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
    TagTreeBuilder builder(options.size());
    for (const auto &[option, count] : options)
        builder.insert(option, count);
    return builder.finish();
}

// Prefix nodes get new ids per build, so the set fits only the forest it was taken from.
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
    // Built on first use and kept for the program's life, so the returned reference stays valid.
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
