#pragma once

// The chat panel's drawer of past conversations: one row per entry of the
// chat's session list, in its order — the title ("New Chat" when empty),
// the time of the last message relative to now and, from one message on,
// the count in a capsule. The current conversation's row has the accent
// selection fill (also while hovered), a hovered one the hover fill and
// the "More actions" button. A click opens the conversation (which closes
// the drawer); the button and the context menu offer "Show in File
// Manager", "Copy File Path" and "Delete Conversation" (at once, without
// asking). With no conversations it shows the empty state. Each time the
// drawer comes on screen it asks the chat to refresh the list.
//
// Rows are painted by a delegate over a list model, so 10,000 of them
// cost what a plain list of strings does. Main thread only.

#include "chat/ConversationService.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QFont>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QListView;
class QMenu;
class QStackedLayout;

namespace vesk {

class ChatViewModel;

class ChatHistoryListModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        RelativeTimeRole,
        BadgeRole, // invalid when none
        CurrentRole,
    };
    using Clock = std::function<QDateTime()>;

    explicit ChatHistoryListModel(QObject *parent = nullptr);

    // The list shown, owned by the caller and read in place (no copy of
    // 10,000 rows); call reset() after it changes. Null: no rows.
    void setSource(const std::vector<ConversationMeta> *conversations);
    void reset();
    void setCurrentId(const QUuid &id);
    void setClock(Clock clock) { m_clock = std::move(clock); }
    [[nodiscard]] const ConversationMeta *conversation(int row) const;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;

private:
    const std::vector<ConversationMeta> *m_conversations = nullptr;
    QUuid m_current;
    Clock m_clock;
};

class ChatHistoryRowDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit ChatHistoryRowDelegate(QObject *parent = nullptr);

    void setHoveredRow(int row) { m_hoveredRow = row; }
    [[nodiscard]] int hoveredRow() const { return m_hoveredRow; }
    // The row's rounded area and, on the hovered row, the actions button.
    [[nodiscard]] static QRect rowRect(const QRect &itemRect);
    [[nodiscard]] static QRect actionsRect(const QRect &itemRect);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    int m_hoveredRow = -1;
    int m_rowHeight;
    // Read once: the style's fonts go through the settings.
    QFont m_titleFont;
    QFont m_metaFont;
    QFont m_badgeFont;
};

class ChatHistoryDrawer final : public QWidget
{
    Q_OBJECT
public:
    explicit ChatHistoryDrawer(ChatViewModel *chat, QWidget *parent = nullptr);

    [[nodiscard]] QListView *listView() const { return m_list; }
    [[nodiscard]] ChatHistoryListModel *listModel() const { return m_model; }
    [[nodiscard]] QWidget *emptyState() const { return m_empty; }
    [[nodiscard]] bool showsEmptyState() const;
    [[nodiscard]] std::optional<QUuid> hoveredSessionId() const { return m_hovered; }
    void setHoveredRow(int row);

    // The row menu (button and context menu alike); the caller owns it.
    [[nodiscard]] QMenu *makeRowMenu(const QUuid &conversationId, QWidget *parent);
    // The transcript file's path (whether or not it exists).
    [[nodiscard]] static QString transcriptPath(const QUuid &conversationId);
    // What "Show in File Manager" reveals: the file, or its "chats" folder
    // while the transcript has not been written.
    [[nodiscard]] static QString revealPath(const QUuid &conversationId);

    // Opens the row's menu at the actions button (tests call it too).
    void showActionsMenu(int row);

    void setClock(ChatHistoryListModel::Clock clock) { m_model->setClock(std::move(clock)); }

signals:
    // A row menu was shown (tests close it).
    void rowMenuShown(QMenu *menu);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sync();
    void updateCurrent();

    QPointer<ChatViewModel> m_chat;
    QStackedLayout *m_stack;
    QListView *m_list;
    ChatHistoryListModel *m_model;
    ChatHistoryRowDelegate *m_delegate;
    QWidget *m_empty;
    std::optional<QUuid> m_hovered;
};

} // namespace vesk
