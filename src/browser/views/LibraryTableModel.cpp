#include "browser/views/LibraryTableModel.h"

#include "browser/CollectionStatistics.h"

#include <QMimeData>

#include <algorithm>

namespace vesk {

// Internal ids: 0 for a top row, group index + 1 for a child of that group.

LibraryTableModel::LibraryTableModel(QObject *parent) : QAbstractItemModel(parent) {}

namespace {

bool sameAttachmentIds(const LibraryItem &a, const LibraryItem &b)
{
    return std::equal(a.attachments.cbegin(), a.attachments.cend(), b.attachments.cbegin(), b.attachments.cend(),
                      [](const Attachment &x, const Attachment &y) { return x.id == y.id; });
}

// Every field of the two equal. The store gives a changed item's
// neighbours fresh copies (it copies the run of items around it), whose
// lists and texts are shared with the copy shown, so this is cheap for them.
bool sameFields(const LibraryItem &a, const LibraryItem &b)
{
    static_assert(sizeof(LibraryItem) == 376, "a field added to LibraryItem must be compared here");
    return a.id == b.id && a.storageKey == b.storageKey && a.title == b.title && a.author == b.author
        && a.dateAdded == b.dateAdded && a.lastOpenedAt == b.lastOpenedAt && a.syncStatus == b.syncStatus
        && a.citeKey == b.citeKey && a.lastPosition == b.lastPosition && a.source == b.source
        && a.sourceKey == b.sourceKey && a.extra == b.extra && a.processingStatus == b.processingStatus
        && a.deletedAt == b.deletedAt && a.attachments == b.attachments && a.propertyValues == b.propertyValues
        && a.collections == b.collections && a.referenceMetadata == b.referenceMetadata;
}

} // namespace

std::optional<std::vector<int>> LibraryTableModel::rowsToCompare(const LibraryItemList &items) const
{
    // The same positions into tables cut alike: only rows whose item lies in
    // a run the two tables do not share can differ, so a walk of every row
    // (two look-ups each, most of an edit's cost at 100,000 items) is not
    // needed.
    const std::vector<int> *now = items.positions();
    const std::vector<int> *shown = m_items.positions();
    if (!items.table() || !m_items.table() || bool(now) != bool(shown) || (now && now != shown && *now != *shown))
        return std::nullopt;
    const auto stretches = items.table()->unsharedStretches(*m_items.table());
    if (!stretches)
        return std::nullopt;
    std::vector<int> rows;
    if (stretches->empty())
        return rows;
    if (!now) { // both the whole table in its order: rows are positions
        for (const auto &[start, end] : *stretches)
            for (qsizetype row = start; row < end; ++row)
                rows.push_back(int(row));
        return rows;
    }
    std::vector<bool> unshared(std::size_t(items.table()->size()), false);
    for (const auto &[start, end] : *stretches)
        std::fill(unshared.begin() + start, unshared.begin() + end, true);
    for (std::size_t row = 0; row < now->size(); ++row) {
        if (unshared[std::size_t((*now)[row])])
            rows.push_back(int(row));
    }
    return rows;
}

bool LibraryTableModel::updateInPlace(const LibraryItemList &items, const Options &options)
{
    if (items.size() != m_items.size() || options.recentlyRead != m_options.recentlyRead || m_items.isEmpty())
        return false;
    // Rows whose item is the very one shown, or an equal copy of it, are
    // unchanged; any other must keep its id and its attachments' ids, or
    // the rows are not the same. Telling Qt of a row it need not redraw
    // costs a search of the tree's shown rows for it and each child.
    // A changed row's children (its attachments) are told only when its
    // attachments changed: a title edit of a collapsed row would otherwise
    // cost a search of every shown row for each child.
    std::vector<int> changed;
    std::vector<bool> childrenChanged;
    const auto compare = [&](int row, const LibraryItem &item, const LibraryItem &old) {
        if (&item == &old)
            return true;
        if (item.id != old.id || !sameAttachmentIds(item, old))
            return false;
        if (!sameFields(item, old)) {
            changed.push_back(row);
            childrenChanged.push_back(!(item.attachments == old.attachments));
        }
        return true;
    };
    if (const std::optional<std::vector<int>> rows = rowsToCompare(items)) {
        for (int row : *rows) {
            if (!compare(row, items.at(row), m_items.at(row)))
                return false;
        }
    } else {
        auto before = m_items.begin();
        int row = 0;
        for (const LibraryItem &item : items) {
            if (!compare(row, item, *before))
                return false;
            ++before;
            ++row;
        }
    }
    const bool optionsChanged = options.hits != m_options.hits || options.duplicateGroups != m_options.duplicateGroups
                                || options.transcribingItemId != m_options.transcribingItemId;
    m_items = items;
    if (m_index)
        m_index->replaceItems(m_items);
    m_options = options;
    m_locale = QLocale();
    const int lastColumn = ColumnCount - 1;
    // Changed rows told in runs of neighbours, each with its children.
    for (std::size_t i = 0; i < changed.size();) {
        std::size_t j = i;
        while (j + 1 < changed.size() && changed[j + 1] == changed[j] + 1)
            ++j;
        emit dataChanged(index(changed[i], 0), index(changed[j], lastColumn));
        for (std::size_t k = i; k <= j; ++k) {
            if (!childrenChanged[k])
                continue;
            m_childOrder.remove(changed[k]); // file names may have changed
            const QModelIndex top = index(changed[k], 0);
            if (const int children = rowCount(top); children > 0)
                emit dataChanged(index(0, 0, top), index(children - 1, lastColumn, top));
        }
        i = j + 1;
    }
    if (optionsChanged)
        emit dataChanged(index(0, 0), index(int(m_items.size()) - 1, lastColumn),
                         {DuplicateGroupRole, HitRole, StatusMarkRole, Qt::ToolTipRole});
    return true;
}

void LibraryTableModel::setItems(LibraryItemList items, Options options)
{
    if (updateInPlace(items, options))
        return;
    beginResetModel();
    m_items = std::move(items);
    m_index.reset();
    m_childOrder.clear();
    m_options = std::move(options);
    m_locale = QLocale();
    endResetModel();
}

void LibraryTableModel::setTranscribingItemId(std::optional<QUuid> id)
{
    const std::optional<QUuid> old = m_options.transcribingItemId;
    if (old == id)
        return;
    m_options.transcribingItemId = id;
    for (const auto &changed : {old, id}) {
        if (!changed)
            continue;
        const QModelIndex at = indexOfRowId(*changed);
        if (at.isValid())
            emit dataChanged(at, at, {StatusMarkRole});
    }
}

const RowIndex &LibraryTableModel::rowIndex() const
{
    if (!m_index)
        m_index.emplace(m_items);
    return *m_index;
}

const QList<int> &LibraryTableModel::childOrder(int item) const
{
    auto it = m_childOrder.find(item);
    if (it == m_childOrder.end()) {
        const LibraryItem &owner = m_items.at(item);
        it = m_childOrder.insert(item, owner.attachments.size() >= 2 ? attachmentDisplayOrder(owner) : QList<int>{});
    }
    return *it;
}

QModelIndex LibraryTableModel::indexOfRowId(const QUuid &id, int column) const
{
    const int item = rowIndex().indexOfItem(id);
    if (item >= 0)
        return createIndex(item, column, quintptr(0));
    if (const auto position = rowIndex().attachmentPosition(id)) {
        const QList<int> &order = childOrder(position->first);
        const int child = int(order.indexOf(position->second));
        if (child >= 0)
            return createIndex(child, column, quintptr(position->first + 1));
    }
    return {};
}

std::optional<LibraryRow> LibraryTableModel::rowAt(const QModelIndex &index) const
{
    if (!index.isValid())
        return std::nullopt;
    if (index.internalId() == 0) {
        if (index.row() >= m_items.size())
            return std::nullopt;
        const LibraryItem &item = m_items.at(index.row());
        return LibraryRow{item.id, item.id, LibraryRow::Kind::item, index.row(), -1};
    }
    const int group = int(index.internalId() - 1);
    if (group >= m_items.size())
        return std::nullopt;
    const QList<int> &order = childOrder(group);
    if (index.row() >= order.size())
        return std::nullopt;
    const LibraryItem &item = m_items.at(group);
    const int attachment = order.at(index.row());
    return LibraryRow{item.attachments.at(attachment).id, item.id, LibraryRow::Kind::attachment, group, attachment};
}

QModelIndex LibraryTableModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column < 0 || column >= ColumnCount || row < 0)
        return {};
    if (!parent.isValid())
        return row < m_items.size() ? createIndex(row, column, quintptr(0)) : QModelIndex();
    if (parent.internalId() != 0 || parent.row() >= m_items.size())
        return {};
    if (row >= rowCount(parent))
        return {};
    return createIndex(row, column, quintptr(parent.row() + 1));
}

QModelIndex LibraryTableModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == 0)
        return {};
    return createIndex(int(child.internalId() - 1), 0, quintptr(0));
}

int LibraryTableModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_items.size());
    if (parent.internalId() != 0 || parent.column() != 0 || parent.row() >= m_items.size())
        return 0;
    // Two or more attachments make children; no need to order them to count.
    const qsizetype attachments = m_items.at(parent.row()).attachments.size();
    return attachments >= 2 ? int(attachments) : 0;
}

int LibraryTableModel::columnCount(const QModelIndex &) const { return ColumnCount; }

QVariant LibraryTableModel::data(const QModelIndex &index, int role) const
{
    const std::optional<LibraryRow> row = rowAt(index);
    if (!row)
        return {};
    const LibraryItem &item = m_items.at(row->itemIndex);
    const bool isItem = row->kind == LibraryRow::Kind::item;
    const Attachment *attachment = isItem ? nullptr : &item.attachments.at(row->attachmentIndex);
    switch (role) {
    case RowIdRole:
        return row->id;
    case KindRole:
        return int(row->kind);
    case SymbolRole:
        return isItem ? item.iconName() : attachment->iconName();
    case StatusMarkRole:
        if (!isItem)
            return 0;
        if (item.processingStatus == ProcessingStatus::transcribing || m_options.transcribingItemId == item.id)
            return 1;
        if (item.processingStatus == ProcessingStatus::failed)
            return 2;
        if (item.processingStatus == ProcessingStatus::transcribed)
            return 3;
        return 0;
    case DuplicateGroupRole:
        return isItem ? m_options.duplicateGroups.value(item.id, -1) : -1;
    case HitRole:
        return isItem ? m_options.hits.value(item.id) : QString();
    case Qt::AccessibleDescriptionRole:
        return isItem ? itemTypeLabel(item) : typeLabel(attachment->contentType);
    case Qt::ToolTipRole:
        if (index.column() == TitleColumn) {
            if (isItem && m_options.hits.contains(item.id))
                return item.title + u'\n' + m_options.hits.value(item.id);
            return isItem ? item.title : attachment->fileName;
        }
        return {};
    case Qt::DisplayRole:
        switch (index.column()) {
        case TitleColumn:
            return isItem ? item.title : attachment->fileName;
        case AuthorColumn:
            return isItem ? item.author : typeLabel(attachment->contentType);
        case DateColumn: {
            if (!isItem)
                return attachment->fileSize > 0 ? formatByteCount(attachment->fileSize) : QString();
            const QDateTime date = m_options.recentlyRead && item.lastOpenedAt ? *item.lastOpenedAt : item.dateAdded;
            return m_locale.toString(date.toLocalTime().date(), QLocale::ShortFormat);
        }
        default:
            return {};
        }
    default:
        return {};
    }
}

QVariant LibraryTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case TitleColumn: return QStringLiteral("Title");
    case AuthorColumn: return QStringLiteral("Author");
    case DateColumn: return m_options.recentlyRead ? QStringLiteral("Last Opened") : QStringLiteral("Date Added");
    default: return {};
    }
}

Qt::ItemFlags LibraryTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.internalId() == 0)
        f |= Qt::ItemIsDragEnabled; // attachment rows are not dragged
    return f;
}

QStringList LibraryTableModel::mimeTypes() const { return {QStringLiteral("text/plain")}; }

QMimeData *LibraryTableModel::mimeData(const QModelIndexList &indexes) const
{
    // Every dragged item, one id a line in table order (one line, no break,
    // for one item): a collection that takes the drop files them all.
    QList<int> itemIndexes;
    for (const QModelIndex &index : indexes) {
        const auto row = rowAt(index);
        if (row && row->kind == LibraryRow::Kind::item && !itemIndexes.contains(row->itemIndex))
            itemIndexes << row->itemIndex;
    }
    if (itemIndexes.isEmpty())
        return nullptr;
    std::sort(itemIndexes.begin(), itemIndexes.end());
    QStringList lines;
    for (int i : itemIndexes)
        lines << dragPayload(m_items.at(i));
    auto *mime = new QMimeData;
    mime->setText(lines.join(QLatin1Char('\n')));
    return mime;
}

} // namespace vesk
