/*
 * Filters completion items, stacks their rows and headers by hand in a scrolling document, and
 * places the resulting panel inside its window. The constructor and updateFilter() share one path:
 * m_filtered is set, rebuildRows() turns it into sections and widgets, refreshSelection() marks
 * the highlighted row, and layoutPanel() derives the frame from item and section counts.
 * m_rowViews follows the order of m_filtered, so m_selectedIndex serves both. Rows report hover
 * and click to the panel, which moves the highlight or calls the selection callback. dismiss()
 * runs once and leads to deferred deletion, after a fade when popup animations are on.
 */
#include "chat/views/ChatCompletionPanel.h"

#include "ui/SymbolMap.h"
#include "ui/VeskStyle.h"
#include "ui/controls/PopupControls.h"
#include "ui/controls/ResignObserver.h"
#include "ui/controls/Symbols.h"
#include "chat/views/ChatTokenObject.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>

#include <algorithm>

namespace vesk {

namespace chat_completion_panel {

// Starts from the application font, so only the size and weight differ from it; the size is in
// pixels, not points.
QFont panelFont(int pixels, QFont::Weight weight)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

constexpr qreal kRowTileX = 6;
constexpr qreal kRowTileSize = 20;
constexpr int kRowImageSize = 16;
// 6 + 20 + 6 = 32: labels start here whether or not the row has a symbol, so they line up down the
// list.
constexpr qreal kRowLabelX = kRowTileX + kRowTileSize + 6;
constexpr qreal kRowDescriptionGap = 8;
constexpr qreal kRowTrailingGap = 8;

} // namespace chat_completion_panel

using namespace chat_completion_panel;

// --- Row, header, empty row, document -----------------------------------------

class ChatCompletionRowView final : public QWidget
{
public:
    // The row keeps its own copy of the item and works out the label and symbol once, because rows
    // are cached and outlive many filter changes. Its fixed height must stay kRowHeight, since
    // contentHeight() counts rows instead of measuring them.
    ChatCompletionRowView(const ChatCompletionItem &item, ChatCompletionPanel *panel, QWidget *parent)
        : QWidget(parent)
        , m_item(item)
        , m_panel(panel)
    {
        setFocusPolicy(Qt::NoFocus);
        setFixedHeight(int(ChatCompletionPanel::kRowHeight));
        // The tooltip carries the whole description; paintEvent() draws only its first line,
        // shortened to fit.
        setToolTip(item.description);
        setAccessibleName(item.label);
        m_label = item.displayLabel();
        const SymbolMap &map = SymbolMap::shared();
        // Decided once here, so painting asks for a pixmap only when the icon name is in the
        // symbol map.
        m_hasSymbol = !item.icon.isEmpty() && map.contains(item.icon);
    }

    [[nodiscard]] const ChatCompletionItem &item() const { return m_item; }
    void setSelected(bool selected)
    {
        // refreshSelection() calls this on the whole list of rows; returning early limits repaints
        // to the rows whose state changes.
        if (selected == m_selected)
            return;
        m_selected = selected;
        update();
    }
    [[nodiscard]] bool isSelected() const { return m_selected; }

protected:
    void enterEvent(QEnterEvent *) override
    {
        if (m_panel)
            m_panel->handleHover(m_item);
    }
    // Accepting the press makes this row receive the matching release, on which the choice is
    // made. An ignored press would travel on to the parent.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A press dragged out of the row and released outside chooses nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_panel)
            m_panel->handleClick(m_item);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_selected) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 6, 6);
            painter.fillPath(path, style::primary(0.065));
        }
        // In a row 28 high the tile spans y 4 to 24 and is centred at (16, 14), so the 16-point
        // image lands at (8, 6).
        const QRectF tile(kRowTileX, (height() - kRowTileSize) / 2, kRowTileSize, kRowTileSize);
        if (m_hasSymbol) {
            const QPixmap image = symbols::pixmap(m_item.icon, ChatCompletionPanel::tintColor(m_item), kRowImageSize,
                                                  devicePixelRatioF());
            const QRectF target(tile.center().x() - kRowImageSize / 2.0, tile.center().y() - kRowImageSize / 2.0,
                                kRowImageSize, kRowImageSize);
            // The source rectangle is in the pixmap's own pixels, which may outnumber the 16 x 16
            // target on a high-density screen.
            painter.drawPixmap(target, image, QRectF(image.rect()));
        }

        // The label keeps its width before the description gives up any.
        const qreal available = std::max<qreal>(0, width() - kRowLabelX - kRowTrailingGap);
        const QFont labelFont = panelFont(14, QFont::Normal);
        const QFontMetricsF labelMetrics(labelFont);
        // In a row 272 wide, 272 - 32 - 8 = 232 is available. A label 100 wide puts the
        // description at 140 with 124 left for it; a label that takes all 232 leaves -8, and the
        // description is skipped.
        const qreal labelWidth = std::min(labelMetrics.horizontalAdvance(m_label), available);
        painter.setFont(labelFont);
        painter.setPen(style::primaryText());
        painter.drawText(QRectF(kRowLabelX, 0, labelWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         labelMetrics.elidedText(m_label, Qt::ElideRight, labelWidth));

        const qreal descriptionX = kRowLabelX + labelWidth + kRowDescriptionGap;
        const qreal descriptionWidth = width() - kRowTrailingGap - descriptionX;
        if (descriptionWidth > 0 && !m_item.description.isEmpty()) {
            const QFont descriptionFont = panelFont(12, QFont::Normal);
            const QFontMetricsF metrics(descriptionFont);
            painter.setFont(descriptionFont);
            painter.setPen(style::secondaryLabel());
            // One line: a description with line breaks shows its first.
            const QString line = m_item.description.section(u'\n', 0, 0);
            painter.drawText(QRectF(descriptionX, 0, descriptionWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
                             metrics.elidedText(line, Qt::ElideRight, descriptionWidth));
        }
    }

private:
    ChatCompletionItem m_item;
    // Becomes null when the panel is destroyed, hence the checks in the mouse handlers.
    QPointer<ChatCompletionPanel> m_panel;
    QString m_label;
    bool m_hasSymbol = false;
    bool m_selected = false;
};

// A section title painted as plain text. Its height must stay kHeaderHeight, the figure
// contentHeight() adds for a section.
class ChatCompletionSectionHeaderView final : public QWidget
{
public:
    ChatCompletionSectionHeaderView(const QString &title, QWidget *parent)
        : QWidget(parent)
        , m_title(title)
    {
        setFocusPolicy(Qt::NoFocus);
        setFixedHeight(int(ChatCompletionPanel::kHeaderHeight));
    }
    [[nodiscard]] const QString &title() const { return m_title; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(panelFont(11, QFont::Medium));
        painter.setPen(style::tertiaryText());
        painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, m_title);
    }

private:
    QString m_title;
};

// Stands in for the list when nothing matches. Its 46 plus the two vertical insets of 10 make up
// kEmptyHeight, 66.
class ChatCompletionEmptyView final : public QWidget
{
public:
    explicit ChatCompletionEmptyView(QWidget *parent)
        : QWidget(parent)
    {
        setFocusPolicy(Qt::NoFocus);
        setFixedHeight(int(ChatCompletionPanel::kEmptyRowHeight));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(panelFont(14, QFont::Medium));
        painter.setPen(style::secondaryLabel());
        painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("No matches"));
    }
};

// The scroll area's content; rows are placed from the top by hand.
class CompletionDocumentView final : public QWidget
{
public:
    explicit CompletionDocumentView(QWidget *parent)
        : QWidget(parent)
    {
        setFocusPolicy(Qt::NoFocus);
        setAutoFillBackground(false);
    }
};

// --- Panel ---------------------------------------------------------------------

ChatCompletionPanel::ChatCompletionPanel(QList<ChatCompletionItem> items, OnSelect onSelect, QPointF anchorPoint,
                                         qreal panelWidth, QWidget *window)
    : QWidget(window)
    , m_allItems(std::move(items))
    , m_filtered(m_allItems)
    , m_onSelect(std::move(onSelect))
    , m_anchorPoint(anchorPoint)
    , m_panelWidth(clampedWidth(panelWidth))
    , m_window(window)
{
    // The items parameter has been moved from by now, so the code below reads m_allItems.
    // m_filtered is copied from m_allItems in the initializer list, which relies on m_allItems
    // being declared first.
    setObjectName(QStringLiteral("ChatCompletionPanel"));
    setFocusPolicy(Qt::NoFocus);
    // Clicks that no child accepts, such as those on a header, stop at the panel instead of
    // reaching the window beneath.
    setAttribute(Qt::WA_NoMousePropagation);

    // Entry i belongs to m_allItems.at(i). Neither list changes after construction, and
    // updateFilter() depends on that pairing.
    m_searchTexts.reserve(m_allItems.size());
    for (const ChatCompletionItem &item : std::as_const(m_allItems))
        m_searchTexts.append(searchTexts(item));

    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setFocusPolicy(Qt::NoFocus);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // layoutDocument() sets the content's size itself; a resizable widget would be stretched by
    // the scroll area instead.
    m_scrollArea->setWidgetResizable(false);
    m_scrollArea->setAutoFillBackground(false);
    m_scrollArea->viewport()->setAutoFillBackground(false);
    m_scrollArea->viewport()->setFocusPolicy(Qt::NoFocus);
    m_documentView = new CompletionDocumentView(nullptr);
    // The scroll area takes ownership of the document view, which in turn is the parent of the
    // rows, headers and empty row.
    m_scrollArea->setWidget(m_documentView);
    // setWidget() turns the background on; the panel paints its own.
    m_documentView->setAutoFillBackground(false);

    m_selectedIndex = m_filtered.isEmpty() ? -1 : 0;
    // Rows must exist before the highlight is applied, because refreshSelection() works through
    // m_rowViews.
    rebuildRows();
    refreshSelection();
    layoutPanel();

    observeResignActive(this, [this] { dismiss(); }, m_resignObserver);
    // Through this filter the panel learns that the window was resized or deactivated; see
    // eventFilter().
    if (window)
        window->installEventFilter(this);

    show();
    raise();
    fadeIn();
}

// The panel can also be destroyed without dismiss(), for instance along with its parent window, so
// the observer and the filter are removed here too. m_window reads null if the window went first.
ChatCompletionPanel::~ChatCompletionPanel()
{
    removeResignObserver(m_resignObserver);
    if (m_window)
        m_window->removeEventFilter(this);
}

// Lowercases what a query may match: the trigger with the display label, the display label alone,
// the label and the description. With trigger "/" and display label "Fix" the first two are "/fix"
// and "fix"; without a trigger the first is just the label.
ChatCompletionPanel::SearchTexts ChatCompletionPanel::searchTexts(const ChatCompletionItem &item)
{
    const QString display = item.displayLabel();
    return {(item.trigger.isEmpty() ? item.label : item.trigger + display).toLower(), display.toLower(),
            item.label.toLower(), item.description.toLower()};
}

// A plain substring test on any one of the texts. It ignores case only because both sides were
// lowercased beforehand, so callers must pass a lowercased query.
bool ChatCompletionPanel::matches(const SearchTexts &texts, const QString &lowered)
{
    return std::any_of(texts.begin(), texts.end(), [&](const QString &text) { return text.contains(lowered); });
}

// Gives the same result as updateFilter() but builds the search texts anew on each call, since it
// has no panel to cache them in. Keep the two in step when the matching rule changes.
QList<ChatCompletionItem> ChatCompletionPanel::filterItems(const QList<ChatCompletionItem> &items,
                                                           const QString &query)
{
    if (query.isEmpty())
        return items;
    const QString lowered = query.toLower();
    QList<ChatCompletionItem> kept;
    for (const ChatCompletionItem &item : items) {
        if (matches(searchTexts(item), lowered))
            kept.append(item);
    }
    return kept;
}

// Extends the last run while the title repeats, otherwise opens a new one. Titles A, A, B, A give
// (A, 0, 2), (B, 2, 1), (A, 3, 1), so the runs cover the items without gaps and in order.
QList<ChatCompletionPanel::Section> ChatCompletionPanel::sections(const QList<ChatCompletionItem> &items)
{
    QList<Section> result;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString title = items.at(i).sectionTitle();
        if (!result.isEmpty() && result.last().title == title)
            ++result.last().count;
        else
            result.append(Section{title, i, 1});
    }
    return result;
}

qreal ChatCompletionPanel::clampedWidth(qreal requested)
{
    return std::clamp(requested, kMinimumWidth, kMaximumWidth);
}

// Five items in two sections give 140 + 44 + 20 = 204. These constants must match the fixed
// heights of the row and header widgets, or the document would end too early or too late.
qreal ChatCompletionPanel::contentHeight(qsizetype items, qsizetype sectionCount)
{
    if (items <= 0)
        return kEmptyHeight;
    return qreal(items) * kRowHeight + qreal(sectionCount) * kHeaderHeight + 2 * kVerticalInset;
}

// With the window's top at 0, its bottom at 800 and the anchor at y 700, five items in two
// sections have 684 of room, keep their 204 and span y 496 to 700. With the anchor at y 60 the
// room is only 44, so the height falls back to 66 and the panel spans y 8 to 74, over the anchor.
QRectF ChatCompletionPanel::placement(QPointF anchor, qreal width, const QRectF &window, qsizetype items,
                                      qsizetype sectionCount)
{
    const qreal room = std::max<qreal>(0, anchor.y() - window.top() - kTopRoom);
    qreal height = kEmptyHeight;
    if (items > 0)
        height = std::max<qreal>(
            0, std::min({contentHeight(items, sectionCount), kMaximumHeight, std::max(room, kEmptyHeight)}));
    // The right-hand limit is applied last and so wins: in a window 500 wide starting at 0, a
    // panel 300 wide anchored at x 250 moves to 192. In a window too narrow for both margins the
    // left one gives way.
    const qreal x = std::min(window.right() - width - kWindowMargin, std::max(anchor.x(), window.left() + kWindowMargin));
    const qreal bottom =
        std::max(window.top() + height + kWindowMargin, std::min(anchor.y(), window.bottom() - kWindowMargin));
    return {x, bottom - height, width, height};
}

QColor ChatCompletionPanel::tintColor(const ChatCompletionItem &item)
{
    switch (item.kindTag()) {
    case ChatCompletionItem::KindTag::installedSkill:
        return ChatTokenObject::tint();
    case ChatCompletionItem::KindTag::libraryReference:
        return QColor(0xFF, 0x95, 0x00);
    case ChatCompletionItem::KindTag::noteReference:
        return style::systemGreen();
    }
    // Reached only if kindTag() yields a value outside the three cases; such an item gets the
    // skill tint.
    return ChatTokenObject::tint();
}

// Filtering starts from m_allItems each time, not from the last result, so deleting a character
// brings items back. The highlight returns to the first match whatever was selected before.
void ChatCompletionPanel::updateFilter(const QString &query)
{
    if (query.isEmpty()) {
        m_filtered = m_allItems;
    } else {
        const QString lowered = query.toLower();
        m_filtered.clear();
        for (qsizetype i = 0; i < m_allItems.size(); ++i) {
            if (matches(m_searchTexts.at(i), lowered))
                m_filtered.append(m_allItems.at(i));
        }
    }
    m_selectedIndex = m_filtered.isEmpty() ? -1 : 0;
    rebuildRows();
    refreshSelection();
    layoutPanel();
}

// Makes the widget list match m_filtered: cached widgets are reused, absent ones created, and
// those no longer needed hidden but kept for a later query. Sections are computed first because
// they decide where headers go.
void ChatCompletionPanel::rebuildRows()
{
    m_sections = sections(m_filtered);
    m_rowViews.clear();
    m_headerViews.clear();
    QList<QWidget *> next;
    if (m_filtered.isEmpty()) {
        if (!m_emptyView)
            m_emptyView = new ChatCompletionEmptyView(m_documentView);
        next.append(m_emptyView);
    } else {
        // A title again (alternating kinds) or an id twice gets a widget of
        // its own rather than sharing one.
        QHash<QString, int> seenTitles;
        QHash<QString, int> seen;
        for (const Section &section : std::as_const(m_sections)) {
            // Counts earlier runs with this title. For runs A, B, A the keys are "A", "B" and "A"
            // with the suffix 1, so the second A run has its own header.
            const int run = seenTitles[section.title]++;
            const QString headerKey = run == 0 ? section.title : section.title + u'\x1f' + QString::number(run);
            // operator[] inserts a null pointer for a new key, and the reference lets the
            // assignment below fill that cache slot directly.
            ChatCompletionSectionHeaderView *&header = m_cachedHeaders[headerKey];
            if (!header)
                header = new ChatCompletionSectionHeaderView(section.title, m_documentView);
            m_headerViews.append(header);
            next.append(header);
            for (qsizetype i = section.first; i < section.first + section.count; ++i) {
                const ChatCompletionItem &item = m_filtered.at(i);
                // The trigger is part of the key, so equal ids under different triggers stay
                // apart; the count separates repeats of the same pair.
                const int occurrence = seen[item.trigger + u'\x1e' + item.id]++;
                const QString key = item.trigger + u'\x1e' + item.id + u'\x1f' + QString::number(occurrence);
                ChatCompletionRowView *&row = m_cachedRows[key];
                if (!row)
                    row = new ChatCompletionRowView(item, this, m_documentView);
                m_rowViews.append(row);
                next.append(row);
            }
        }
    }
    const QSet<QWidget *> keep(next.cbegin(), next.cend());
    for (QWidget *widget : std::as_const(m_shown)) {
        if (!keep.contains(widget))
            widget->hide();
    }
    m_shown = next;
    // Positions are set before the widgets are shown, so a new or returning row does not appear at
    // an old place first.
    layoutDocument();
    // Qt keeps a child hidden if it was added after its parent became visible, so new rows need an
    // explicit show().
    for (QWidget *widget : std::as_const(m_shown))
        widget->show();
}

// Stacks m_shown downwards from the top inset using the widgets' fixed heights. The last one ends
// kVerticalInset above the bottom of the document, whose height comes from the same counts.
void ChatCompletionPanel::layoutDocument()
{
    if (!m_documentView)
        return;
    // No frame and no scroll bars: the content is as wide as the panel
    // (the viewport learns its size only once the panel is shown).
    const int width = int(m_panelWidth);
    m_documentView->resize(width, int(contentHeight(m_filtered.size(), m_sections.size())));
    // A panel 300 wide leaves 300 - 28 = 272 for a row.
    const qreal rowWidth = std::max<qreal>(0, width - 2 * kHorizontalInset);
    qreal y = kVerticalInset;
    for (QWidget *widget : std::as_const(m_shown)) {
        const int height = widget->height();
        widget->setGeometry(int(kHorizontalInset), int(y), int(rowWidth), height);
        y += height;
    }
}

void ChatCompletionPanel::layoutPanel()
{
    if (!m_window)
        return;
    const QRectF frame =
        placement(m_anchorPoint, m_panelWidth, QRectF(m_window->rect()), m_filtered.size(), m_sections.size());
    setGeometry(frame.toRect());
    // Qt sends resizeEvent() only when the size changes, and holds it back while the panel is
    // hidden. These direct calls cover the other cases, such as two long lists that both reach
    // kMaximumHeight.
    m_scrollArea->setGeometry(rect());
    layoutDocument();
}

// setSelectedIndex() stores any number unchecked. An index outside the rows, -1 included,
// therefore clears the highlight and skips the scrolling.
void ChatCompletionPanel::refreshSelection()
{
    for (qsizetype i = 0; i < m_rowViews.size(); ++i)
        m_rowViews.at(i)->setSelected(i == m_selectedIndex);
    if (m_selectedIndex >= 0 && m_selectedIndex < m_rowViews.size())
        m_scrollArea->ensureWidgetVisible(m_rowViews.at(m_selectedIndex), 0, 0);
}

void ChatCompletionPanel::handleHover(const ChatCompletionItem &item)
{
    // The row hands over its item, not a position, because its place in m_filtered changes with
    // the query. An item that is no longer listed is ignored.
    const qsizetype index = m_filtered.indexOf(item);
    if (index < 0)
        return;
    m_selectedIndex = int(index);
    refreshSelection();
}

void ChatCompletionPanel::handleClick(const ChatCompletionItem &item)
{
    // A dismissed panel may still be on screen while it fades, and must not choose anything then.
    if (m_dismissed || !m_onSelect)
        return;
    // The composer dismisses this panel from inside the callback.
    const OnSelect onSelect = m_onSelect;
    // The local copy keeps the callable alive while it runs, whatever the callback does to the
    // panel, and no member is touched afterwards.
    onSelect(item);
}

QList<QWidget *> ChatCompletionPanel::rowViews() const
{
    return {m_rowViews.cbegin(), m_rowViews.cend()};
}

QStringList ChatCompletionPanel::sectionTitlesShown() const
{
    QStringList titles;
    for (const ChatCompletionSectionHeaderView *header : m_headerViews)
        titles.append(header->title());
    return titles;
}

bool ChatCompletionPanel::showsEmptyRow() const
{
    // The empty row stays allocated once made, so its presence in m_shown is what tells whether it
    // is on display.
    return m_emptyView && m_shown.contains(m_emptyView);
}

void ChatCompletionPanel::fadeIn()
{
    if (!popupAnimationsEnabled())
        return;
    auto *effect = new QGraphicsOpacityEffect(this);
    // Starts fully transparent, so the panel does not flash at full strength before the first
    // animation step.
    effect->setOpacity(0);
    setGraphicsEffect(effect);
    auto *animation = new QPropertyAnimation(effect, "opacity", this);
    animation->setDuration(kFadeInMs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    // Drawing through the effect costs every repaint; drop it once opaque.
    connect(animation, &QPropertyAnimation::finished, this, [this] {
        // setGraphicsEffect(nullptr) deletes the effect. After dismiss() that same effect may be
        // carrying the fade-out, so it has to stay.
        if (!m_dismissed)
            setGraphicsEffect(nullptr);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ChatCompletionPanel::dismiss()
{
    if (m_dismissed)
        return;
    // Set before the signal goes out, so a slot that calls dismiss() again returns at once and
    // dismissed() is emitted a single time.
    m_dismissed = true;
    removeResignObserver(m_resignObserver);
    // While fading out the panel lets mouse events through to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    emit dismissed();
    if (!popupAnimationsEnabled()) {
        hide();
        // Deletion waits for the event loop because dismiss() can run inside a row's mouse
        // handler, by way of the selection callback; deleting at once would destroy that row while
        // its code is still running.
        deleteLater();
        return;
    }
    // Present if the fade-in is unfinished; otherwise it was dropped at the end of the fade-in,
    // and a new one starts at full opacity.
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(1);
        setGraphicsEffect(effect);
    }
    auto *animation = new QPropertyAnimation(effect, "opacity", this);
    animation->setDuration(kFadeOutMs);
    // Continues from the current opacity: a panel dismissed at 0.4 fades from 0.4 to 0 without
    // jumping to full strength.
    animation->setStartValue(effect->opacity());
    animation->setEndValue(0.0);
    connect(animation, &QPropertyAnimation::finished, this, [this] {
        hide();
        deleteLater();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Only observes: the window still receives its events, as the base implementation does not consume
// them. A dismissed panel is no longer moved on resize, so it fades where it stands.
bool ChatCompletionPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        if (event->type() == QEvent::WindowDeactivate)
            dismiss();
        else if (event->type() == QEvent::Resize && !m_dismissed)
            layoutPanel();
    }
    return QWidget::eventFilter(watched, event);
}

void ChatCompletionPanel::paintEvent(QPaintEvent *)
{
    // Stroking the antialiased outline costs milliseconds at this size, and
    // every keystroke repaints the panel: the shape is drawn once per size
    // and colours, then copied.
    const qreal ratio = devicePixelRatioF();
    const QColor fill = style::windowBackground();
    const QColor edge = style::primary(0.12);
    // The cache is compared in device pixels: a 300 x 204 panel at ratio 2 needs a 600 x 408
    // pixmap. Comparing the ratio and both colours also redraws it after a move to another screen
    // or a theme change.
    if (m_background.size() != size() * ratio || m_background.devicePixelRatio() != ratio ||
        m_backgroundFill != fill || m_backgroundEdge != edge) {
        m_background = QPixmap(size() * ratio);
        m_background.setDevicePixelRatio(ratio);
        // A new pixmap has undefined contents; clearing it keeps the area outside the rounded
        // corners see-through.
        m_background.fill(Qt::transparent);
        m_backgroundFill = fill;
        m_backgroundEdge = edge;
        QPainter shape(&m_background);
        shape.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The 0.5-wide outline is centred on the path, so moving the path in by 0.25 keeps the
        // whole stroke inside the pixmap.
        path.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 12, 12);
        shape.fillPath(path, fill);
        shape.setPen(QPen(edge, 0.5));
        shape.drawPath(path);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_background);
}

// Keeps the scroll area and rows fitted to the panel when its size changes by a route other than
// layoutPanel().
void ChatCompletionPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_scrollArea)
        m_scrollArea->setGeometry(rect());
    layoutDocument();
}

} // namespace vesk
