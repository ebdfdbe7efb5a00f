/*
 * Shows past conversations as a painted list, with an empty page when there are none. The model
 * reads the chat's own vector through a raw pointer, so a change to the list must go through
 * sync(), which drops the hover, resets the model and picks the page. The delegate paints the rows
 * and also supplies the rectangles that the drawer's event filter uses for hit testing, so drawing
 * and clicking agree. The filter turns events on the list's viewport into hover, opening a
 * conversation or a row menu; loads and deletions go to the chat, whose signals bring the drawer
 * up to date.
 */
#include "chat/views/ChatHistoryDrawer.h"

#include "ui/SymbolMap.h"
#include "ui/VeskStyle.h"
#include "ui/controls/SharePicker.h"
#include "ui/controls/Symbols.h"
#include "chat/ChatHistoryRows.h"
#include "chat/ChatViewModel.h"
#include "library/catalog/CatalogDatabase.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedLayout>
#include <QToolTip>
#include <QVBoxLayout>

namespace vesk {

namespace {

constexpr int kRowPadH = 8;
constexpr int kRowPadV = 6;
// Inset of the row's rounded area from the list's edges; kRowGap is split in half above and below
// each row, in rowRect().
constexpr int kListPad = 6;
constexpr int kRowGap = 2;
constexpr int kActionsSize = 20;

QFont metaFont()
{
    return style::systemFont(11);
}

QFont badgeFont()
{
    return style::systemFont(10, QFont::Medium);
}

} // namespace

// --- Model ------------------------------------------------------------------------------

ChatHistoryListModel::ChatHistoryListModel(QObject *parent)
    : QAbstractListModel(parent), m_clock([] { return QDateTime::currentDateTime(); })
{
}

// The pointer is swapped inside the reset, so views drop their old indexes before they ask for
// rows of the new list. The vector must stay alive until it is replaced here.
void ChatHistoryListModel::setSource(const std::vector<ConversationMeta> *conversations)
{
    beginResetModel();
    m_conversations = conversations;
    endResetModel();
}

void ChatHistoryListModel::reset()
{
    beginResetModel();
    endResetModel();
}

// The change can touch two rows, the old current one and the new one; reporting the whole range
// saves searching for them. An empty list has no valid index(0), hence the row test.
void ChatHistoryListModel::setCurrentId(const QUuid &id)
{
    if (id == m_current)
        return;
    m_current = id;
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {CurrentRole});
}

// Null for a row out of range, including the -1 of an invalid index, so callers can pass
// indexAt(...).row() unchecked. The pointer leads into the source vector and is good only until
// that changes.
const ConversationMeta *ChatHistoryListModel::conversation(int row) const
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    return &(*m_conversations)[size_t(row)];
}

int ChatHistoryListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_conversations ? 0 : int(m_conversations->size());
}

QVariant ChatHistoryListModel::data(const QModelIndex &index, int role) const
{
    const ConversationMeta *meta = conversation(index.row());
    if (!meta)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return historyRowTitle(*meta);
    case IdRole:
        return meta->id;
    case RelativeTimeRole:
        // Computed at each read and not stored, so a repaint shows the current age; an empty clock
        // function falls back to the system time.
        return abbreviatedRelativeTime(meta->lastMessageAt, m_clock ? m_clock() : QDateTime::currentDateTime());
    case BadgeRole:
        if (const auto badge = historyCountBadge(meta->messageCount))
            return *badge;
        return {};
    case CurrentRole:
        return meta->id == m_current;
    default:
        return {};
    }
}

// --- Delegate -------------------------------------------------------------------------------

ChatHistoryRowDelegate::ChatHistoryRowDelegate(QObject *parent)
    : QStyledItemDelegate(parent), m_titleFont(style::bodyFont()), m_metaFont(metaFont()), m_badgeFont(badgeFont())
{
    const int title = QFontMetrics(m_titleFont).height();
    // The second line must hold the taller of time and badge; the badge's 2 extra pixels match
    // badgeHeight in paint(). With a 16 px title and a 14 px second line the row is 6 + 16 + 3 +
    // 14 + 6 = 45 px high.
    const int meta = std::max(QFontMetrics(m_metaFont).height(), QFontMetrics(m_badgeFont).height() + 2);
    m_rowHeight = kRowPadV + title + 3 + meta + kRowPadV;
}

// Takes half the gap off the top and bottom, so neighbours end up kRowGap apart. An item at (0, 0)
// of 300 x 47 px gives a row from x = 6 to 293 and y = 1 to 45.
QRect ChatHistoryRowDelegate::rowRect(const QRect &itemRect)
{
    return itemRect.adjusted(kListPad, kRowGap / 2, -kListPad, -kRowGap / 2);
}

QRect ChatHistoryRowDelegate::actionsRect(const QRect &itemRect)
{
    const QRect row = rowRect(itemRect);
    // QRect::right() is the last pixel inside the rectangle, hence the + 1. For a row from x = 6
    // to 293 the button starts at 293 - 8 - 20 + 1 = 266 and ends at 285, 8 px before the row's
    // edge.
    return {row.right() - kRowPadH - kActionsSize + 1, row.center().y() - kActionsSize / 2, kActionsSize,
            kActionsSize};
}

QSize ChatHistoryRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // The width is nominal, as the vertical list gives its items the viewport's width; the height
    // is the same for every row, which setUniformItemSizes() relies on.
    return {100, m_rowHeight + kRowGap};
}

void ChatHistoryRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = rowRect(option.rect);
    const bool hovered = index.row() == m_hoveredRow;
    switch (historyRowFill(index.data(ChatHistoryListModel::CurrentRole).toBool(), hovered)) {
    case HistoryRowFill::current:
        painter->setPen(Qt::NoPen);
        painter->setBrush(style::accentSelectionFill());
        painter->drawRoundedRect(row, 4, 4);
        break;
    case HistoryRowFill::hover:
        painter->setPen(Qt::NoPen);
        painter->setBrush(style::hoverFill());
        painter->drawRoundedRect(row, 4, 4);
        break;
    case HistoryRowFill::clear:
        break;
    }

    // Last pixel open to text. In an item 300 px wide it is 285, or 258 with the button shown (266
    // - 8), so the text width drops from 272 to 245 px on hover.
    int right = row.right() - kRowPadH;
    if (hovered) {
        const QRect actions = actionsRect(option.rect);
        const QPixmap dots = symbols::pixmap(namedSymbol(u"ellipsis"), style::secondaryText(), 12,
                                             painter->device()->devicePixelRatioF());
        painter->drawPixmap(QPointF(actions.center().x() - 5.5, actions.center().y() - 5.5), dots);
        right = actions.left() - 8;
    }
    const int left = row.left() + kRowPadH;
    const int width = std::max(0, right - left + 1);

    const QFont &titleFont = m_titleFont;
    const QFontMetrics titleMetrics(titleFont);
    painter->setFont(titleFont);
    painter->setPen(style::primaryText());
    const QRect titleRect(left, row.top() + kRowPadV, width, titleMetrics.height());
    painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, width));

    // The + 1 steps past the title's last pixel, and 3 is the gap counted in the constructor. The
    // height left equals the second line's there: with a 16 px title in a row from y = 1 to 45,
    // metaTop is 26 and the height 45 - 6 - 26 + 1 = 14.
    const int metaTop = titleRect.bottom() + 1 + 3;
    const int metaHeight = row.bottom() - kRowPadV - metaTop + 1;
    const QFontMetrics timeMetrics(m_metaFont);
    const QString time = index.data(ChatHistoryListModel::RelativeTimeRole).toString();
    // A little slack: the advance is rounded down, the drawn text is not.
    const int timeWidth = std::min(width, timeMetrics.horizontalAdvance(time) + 2);
    painter->setFont(m_metaFont);
    painter->setPen(style::tertiaryText());
    painter->drawText(QRect(left, metaTop, timeWidth, metaHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      timeMetrics.elidedText(time, Qt::ElideRight, timeWidth));

    const QVariant badge = index.data(ChatHistoryListModel::BadgeRole);
    if (badge.isValid()) {
        const QFontMetrics badgeMetrics(m_badgeFont);
        const QString text = badge.toString();
        const int textWidth = badgeMetrics.horizontalAdvance(text) + 1;
        const int badgeHeight = badgeMetrics.height() + 2;
        const QRect capsule(left + timeWidth + 6, metaTop + (metaHeight - badgeHeight) / 2, textWidth + 10,
                            badgeHeight);
        // A badge that would run past the text area is left out whole, not clipped; this can
        // happen when the hover button narrows the row.
        if (capsule.right() <= right) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(style::primary(0.06));
            painter->drawRoundedRect(capsule, badgeHeight / 2.0, badgeHeight / 2.0);
            painter->setFont(m_badgeFont);
            painter->setPen(style::secondaryText());
            painter->drawText(capsule, Qt::AlignCenter | Qt::TextSingleLine, text);
        }
    }
    painter->restore();
}

// --- Drawer -------------------------------------------------------------------------------------

ChatHistoryDrawer::ChatHistoryDrawer(ChatViewModel *chat, QWidget *parent)
    : QWidget(parent), m_chat(chat)
{
    setObjectName(QStringLiteral("historyDrawer"));
    m_stack = new QStackedLayout(this);

    auto *listHolder = new QWidget(this);
    auto *listLayout = new QVBoxLayout(listHolder);
    // rowRect() already leaves 1 px above and below each row, so 5 px here makes up the 6 px of
    // kListPad at the ends of the list.
    listLayout->setContentsMargins(0, kListPad - kRowGap / 2, 0, kListPad - kRowGap / 2);
    m_list = new QListView(listHolder);
    listLayout->addWidget(m_list);
    m_list->setObjectName(QStringLiteral("historyList"));
    m_list->setFrameShape(QFrame::NoFrame);
    // Lets the view measure one row and use its height for all, so layout doesn't ask the delegate
    // about each conversation.
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Without tracking, moves would be reported only while a button is held, and the hover depends
    // on them.
    m_list->setMouseTracking(true);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setContextMenuPolicy(Qt::DefaultContextMenu);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    // Item views receive mouse, tooltip and context menu events on the viewport, so a filter on
    // the list itself would miss them.
    m_list->viewport()->installEventFilter(this);
    m_model = new ChatHistoryListModel(this);
    m_delegate = new ChatHistoryRowDelegate(this);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_stack->addWidget(listHolder);

    m_empty = new QWidget(this);
    m_empty->setObjectName(QStringLiteral("historyEmptyState"));
    auto *empty = new QVBoxLayout(m_empty);
    empty->setSpacing(12);
    empty->addStretch(1);
    auto *symbol = new QLabel(m_empty);
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setPixmap(symbols::pixmap(namedSymbol(u"bubble.left.and.text.bubble.right"), style::tertiaryText(), 32,
                                      devicePixelRatioF()));
    const auto text = [&](const QString &content, const QFont &font, const QColor &color) {
        auto *label = new QLabel(content, m_empty);
        label->setFont(font);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, color);
        label->setPalette(p);
        return label;
    };
    empty->addWidget(symbol);
    empty->addWidget(text(tr("No conversations yet"), style::systemFont(14, QFont::Medium), style::secondaryText()));
    empty->addWidget(text(tr("Start a new chat to see it here."), style::systemFont(12), style::tertiaryText()));
    empty->addStretch(1);
    m_stack->addWidget(m_empty);

    if (chat) {
        m_model->setSource(&chat->sessionList());
        // The model's raw pointer leads into the chat, so it is cleared when the chat goes.
        connect(chat, &QObject::destroyed, this, [this] { m_model->setSource(nullptr); });
        connect(chat, &ChatViewModel::sessionListChanged, this, &ChatHistoryDrawer::sync);
        connect(chat, &ChatViewModel::sessionIdChanged, this, &ChatHistoryDrawer::updateCurrent);
    }
    sync();
}

bool ChatHistoryDrawer::showsEmptyState() const
{
    return m_stack->currentWidget() == m_empty;
}

// The hover goes first because its row number may mean another conversation in the new list; it
// returns with the next mouse move. The page is chosen last, from the new row count.
void ChatHistoryDrawer::sync()
{
    m_hovered.reset();
    m_delegate->setHoveredRow(-1);
    m_model->reset();
    updateCurrent();
    m_stack->setCurrentWidget(m_model->rowCount() > 0 ? m_list->parentWidget() : m_empty);
}

void ChatHistoryDrawer::updateCurrent()
{
    m_model->setCurrentId(m_chat ? m_chat->sessionId() : QUuid());
}

// A row without a conversation becomes -1, meaning no hover. The delegate's row and m_hovered
// change together, and just the rows left and entered are repainted.
void ChatHistoryDrawer::setHoveredRow(int row)
{
    const ConversationMeta *meta = m_model->conversation(row);
    const int newRow = meta ? row : -1;
    if (newRow == m_delegate->hoveredRow())
        return;
    const int old = m_delegate->hoveredRow();
    m_delegate->setHoveredRow(newRow);
    m_hovered = meta ? std::optional<QUuid>(meta->id) : std::nullopt;
    if (old >= 0)
        m_list->update(m_model->index(old));
    if (newRow >= 0)
        m_list->update(m_model->index(newRow));
}

void ChatHistoryDrawer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window, and don't refresh the list.
    if (!event->spontaneous() && m_chat)
        m_chat->refreshSessionList();
}

QString ChatHistoryDrawer::transcriptPath(const QUuid &conversationId)
{
    return CatalogDatabase::chatSessionPath(conversationId);
}

QString ChatHistoryDrawer::revealPath(const QUuid &conversationId)
{
    const QString path = transcriptPath(conversationId);
    return QFileInfo::exists(path) ? path : QFileInfo(path).absolutePath();
}

// The actions hold the id by value, so they still mean the same conversation if the list changes
// while the menu is open.
QMenu *ChatHistoryDrawer::makeRowMenu(const QUuid &conversationId, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    const QColor color = style::primaryText();
    QAction *reveal = menu->addAction(symbols::icon(namedSymbol(u"folder"), color), tr("Show in File Manager"));
    connect(reveal, &QAction::triggered, this, [conversationId] {
        (void)share::perform(share::Service::showInFileManager, {QUrl::fromLocalFile(revealPath(conversationId))});
    });
    QAction *copy = menu->addAction(symbols::icon(namedSymbol(u"doc.on.doc"), color), tr("Copy File Path"));
    connect(copy, &QAction::triggered, this, [conversationId] {
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(transcriptPath(conversationId));
    });
    menu->addSeparator();
    QAction *remove = menu->addAction(symbols::icon(namedSymbol(u"trash"), style::systemRed()), tr("Delete Conversation"));
    remove->setObjectName(QStringLiteral("deleteConversation"));
    connect(remove, &QAction::triggered, this, [this, conversationId] {
        if (m_chat)
            m_chat->deleteSession(conversationId);
    });
    return menu;
}

void ChatHistoryDrawer::showActionsMenu(int row)
{
    const ConversationMeta *meta = m_model->conversation(row);
    if (!meta)
        return;
    QMenu *menu = makeRowMenu(meta->id, this);
    // popup() returns at once with the menu open, so the menu must delete itself on closing; as
    // its parent, the drawer frees it if destroyed earlier.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QRect item = m_list->visualRect(m_model->index(row));
    menu->popup(m_list->viewport()->mapToGlobal(ChatHistoryRowDelegate::actionsRect(item).bottomLeft()));
    emit rowMenuShown(menu);
}

// Returning true keeps an event from the list's viewport; moves and leaves go on to it after the
// hover is updated.
bool ChatHistoryDrawer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_list->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        setHoveredRow(m_list->indexAt(mouse->position().toPoint()).row());
        break;
    }
    case QEvent::Leave:
        setHoveredRow(-1);
        break;
    case QEvent::ToolTip: {
        const auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = m_list->indexAt(help->pos());
        // The button is painted just on the hovered row, so the tip appears only there.
        if (index.isValid() && index.row() == m_delegate->hoveredRow()
            && ChatHistoryRowDelegate::actionsRect(m_list->visualRect(index)).contains(help->pos()))
            QToolTip::showText(help->globalPos(), tr("More actions"), m_list->viewport());
        else
            QToolTip::hideText();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        const QModelIndex index = m_list->indexAt(mouse->position().toPoint());
        const ConversationMeta *meta = m_model->conversation(index.row());
        if (!meta)
            break;
        const QRect item = m_list->visualRect(index);
        if (index.row() == m_delegate->hoveredRow()
            && ChatHistoryRowDelegate::actionsRect(item).contains(mouse->position().toPoint())) {
            showActionsMenu(index.row());
        } else if (m_chat) {
            // Copied because loading may change the list that meta points into.
            const QUuid id = meta->id;
            m_chat->loadSession(id);
        }
        return true;
    }
    case QEvent::ContextMenu: {
        const auto *context = static_cast<QContextMenuEvent *>(event);
        const ConversationMeta *meta = m_model->conversation(m_list->indexAt(context->pos()).row());
        if (!meta)
            break;
        QMenu *menu = makeRowMenu(meta->id, this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(context->globalPos());
        emit rowMenuShown(menu);
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vesk
