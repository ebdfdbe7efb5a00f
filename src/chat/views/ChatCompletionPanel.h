#pragma once

// The completion popup over the chat composer: a rounded overlay of the
// composer's window listing completion items in titled sections, with the
// first match highlighted. The composer opens it on "/", feeds it the
// query typed after the trigger, moves the highlight with the arrow keys
// and asks it for the chosen item; the mouse highlights a row by hovering
// and chooses it by clicking. It never takes keyboard focus, so typing
// stays in the composer.
//
// Lifetime: one panel serves one trigger. It is made shown (fading in),
// re-filtered on each query change, and dismiss() fades it out and deletes
// it; the composer makes a new panel for the next trigger. It dismisses
// itself when the application or its window turns inactive and then
// emits dismissed(), by which the composer ends its completion.
//
// Geometry is in the window's coordinates (y grows down): `anchorPoint` is
// where the panel's lower left corner wants to be; the panel grows upwards
// from it, stays 8 inside the window and keeps 16 free below the window's
// top when measuring the room above; with too little room it moves down
// over the anchor. Heights come from counts (rows 28, headers 22, 20 of
// insets), never from measuring.
//
// Rows and headers are made once per panel and kept, keyed by item id and
// section title, so re-filtering re-arranges existing widgets.
//
// Main thread only.

#include "chat/ChatCompletionItem.h"

#include <QHash>
#include <QColor>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <array>
#include <functional>

class QScrollArea;

namespace vesk {

class ChatCompletionRowView;
class ChatCompletionSectionHeaderView;
class ChatCompletionEmptyView;
class CompletionDocumentView;

class ChatCompletionPanel final : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal kMinimumWidth = 300;
    static constexpr qreal kMaximumWidth = 680;
    static constexpr qreal kRowHeight = 28;
    static constexpr qreal kHeaderHeight = 22;
    static constexpr qreal kEmptyRowHeight = 46;
    static constexpr qreal kEmptyHeight = 66;
    static constexpr qreal kMaximumHeight = 640;
    static constexpr qreal kVerticalInset = 10;
    static constexpr qreal kHorizontalInset = 14;
    static constexpr qreal kWindowMargin = 8;
    static constexpr qreal kTopRoom = 16;
    static constexpr int kFadeInMs = 100;
    static constexpr int kFadeOutMs = 80;

    using OnSelect = std::function<void(const ChatCompletionItem &)>;

    // Shows the panel at once over `window` (its parent) and fades it in;
    // the first item is highlighted. `window` must not be null.
    ChatCompletionPanel(QList<ChatCompletionItem> items, OnSelect onSelect, QPointF anchorPoint, qreal panelWidth,
                        QWidget *window);
    ~ChatCompletionPanel() override;

    // A new query (the text between the trigger and the caret): the items
    // containing it, lowercased, in their order; all of them when empty.
    // The first match is highlighted, nothing when none matches.
    void updateFilter(const QString &query);

    [[nodiscard]] const QList<ChatCompletionItem> &allItems() const { return m_allItems; }
    [[nodiscard]] const QList<ChatCompletionItem> &filtered() const { return m_filtered; }
    // Index into filtered(); -1 when nothing is highlighted.
    [[nodiscard]] int selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(int index) { m_selectedIndex = index; }
    // Repaints the highlight after setSelectedIndex and scrolls it into view.
    void refreshSelection();

    // Fades out, then hides and deletes the panel; emits dismissed() once.
    void dismiss();
    [[nodiscard]] bool isDismissed() const { return m_dismissed; }

    // The row under the pointer becomes the highlight; a click chooses.
    void handleHover(const ChatCompletionItem &item);
    void handleClick(const ChatCompletionItem &item);

    // What is on display, in order (for the composer's tests and scenes).
    [[nodiscard]] QList<QWidget *> rowViews() const;
    [[nodiscard]] QStringList sectionTitlesShown() const;
    [[nodiscard]] bool showsEmptyRow() const;
    [[nodiscard]] QScrollArea *scrollArea() const { return m_scrollArea; }
    [[nodiscard]] QPointF anchorPoint() const { return m_anchorPoint; }

    // --- Pure rules ---------------------------------------------------------
    struct Section
    {
        QString title;
        qsizetype first = 0; // index into the items
        qsizetype count = 0;
        friend bool operator==(const Section &, const Section &) = default;
    };
    [[nodiscard]] static QList<ChatCompletionItem> filterItems(const QList<ChatCompletionItem> &items,
                                                               const QString &query);
    // Runs of consecutive items with one section title, in order; a title
    // comes again when kinds alternate.
    [[nodiscard]] static QList<Section> sections(const QList<ChatCompletionItem> &items);
    [[nodiscard]] static qreal clampedWidth(qreal requested);
    // items x 28 + sections x 22 + 20; 66 without items.
    [[nodiscard]] static qreal contentHeight(qsizetype items, qsizetype sections);
    // The panel's frame in `window`'s coordinates.
    [[nodiscard]] static QRectF placement(QPointF anchor, qreal width, const QRectF &window, qsizetype items,
                                          qsizetype sections);
    // Skills: the accent blended with the tertiary text colour; library
    // items: orange; notes: green.
    [[nodiscard]] static QColor tintColor(const ChatCompletionItem &item);

signals:
    void dismissed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    using SearchTexts = std::array<QString, 4>;
    [[nodiscard]] static SearchTexts searchTexts(const ChatCompletionItem &item);
    [[nodiscard]] static bool matches(const SearchTexts &texts, const QString &lowered);

    void rebuildRows();
    void layoutDocument();
    void layoutPanel();
    void fadeIn();

    QList<ChatCompletionItem> m_allItems;
    QList<SearchTexts> m_searchTexts;
    QList<ChatCompletionItem> m_filtered;
    QList<Section> m_sections;
    int m_selectedIndex = 0;
    QList<ChatCompletionRowView *> m_rowViews;
    QList<ChatCompletionSectionHeaderView *> m_headerViews; // on display, in order
    QList<QWidget *> m_shown;
    QScrollArea *m_scrollArea = nullptr;
    CompletionDocumentView *m_documentView = nullptr;
    OnSelect m_onSelect;
    QHash<QString, ChatCompletionRowView *> m_cachedRows;
    QHash<QString, ChatCompletionSectionHeaderView *> m_cachedHeaders;
    ChatCompletionEmptyView *m_emptyView = nullptr;
    QPointF m_anchorPoint;
    qreal m_panelWidth = kMinimumWidth;
    QPointer<QWidget> m_window;
    QMetaObject::Connection m_resignObserver; // while shown
    QPixmap m_background; // the rounded shape at the current size
    QColor m_backgroundFill;
    QColor m_backgroundEdge;
    bool m_dismissed = false;
};

} // namespace vesk
