#include "documents/views/MarkdownOutlineSidebarView.h"

#include "ui/AppStateLink.h"
#include "ui/DocumentAction.h"
#include "ui/SymbolMap.h"
#include "ui/VeskStyle.h"
#include "ui/controls/SegmentSelection.h"
#include "ui/controls/Symbols.h"
#include "documents/MarkdownPreviewRenderer.h"
#include "library/model/TextComparison.h"
#include "library/store/LibraryStore.h"
#include "viewer/DocumentViewModel.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>

namespace vesk {

QString toRawValue(MarkdownSidebarTab tab)
{
    return tab == MarkdownSidebarTab::collection ? QStringLiteral("collection") : QStringLiteral("outline");
}

template<> std::optional<MarkdownSidebarTab> fromRawValue<MarkdownSidebarTab>(const QString &raw)
{
    if (raw == QLatin1String("outline"))
        return MarkdownSidebarTab::outline;
    if (raw == QLatin1String("collection"))
        return MarkdownSidebarTab::collection;
    return std::nullopt;
}

template<> QList<MarkdownSidebarTab> allCases<MarkdownSidebarTab>()
{
    return {MarkdownSidebarTab::outline, MarkdownSidebarTab::collection};
}

namespace {

QColor faded(const QWidget *w, QPalette::ColorRole role, qreal alpha)
{
    QColor c = w->palette().color(role);
    c.setAlphaF(float(alpha));
    return c;
}

QLabel *textLabel(const QString &text, qreal size, QFont::Weight weight, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = style::systemFont(size, weight);
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

// A flat, full-width row that acts as a button.
class RowButton final : public QPushButton
{
public:
    explicit RowButton(QWidget *parent) : QPushButton(parent)
    {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; background: transparent; }"
                                     "QPushButton:hover { background: rgba(127,127,127,0.10); border-radius: 5px; }"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
};

} // namespace

QList<PDFCollection> MarkdownOutlineSidebarView::itemCollections(const std::optional<LibraryItem> &item)
{
    QList<PDFCollection> out;
    if (!item)
        return out;
    for (const PDFCollection &collection : item->collections)
        if (!collection.isSmart)
            out << collection;
    return out;
}

QList<MarkdownCollectionGroup> MarkdownOutlineSidebarView::collectionGroups(const std::optional<LibraryItem> &item,
                                                                             const QList<LibraryItem> &allItems)
{
    QList<MarkdownCollectionGroup> groups;
    for (const PDFCollection &collection : itemCollections(item)) {
        MarkdownCollectionGroup group{collection, {}};
        for (const LibraryItem &other : allItems) {
            if (other.id == item->id)
                continue;
            if (std::any_of(other.collections.cbegin(), other.collections.cend(),
                            [&](const PDFCollection &c) { return c.id == collection.id; }))
                group.items << other;
        }
        std::stable_sort(group.items.begin(), group.items.end(), [](const LibraryItem &a, const LibraryItem &b) {
            return localizedCompare(a.title, b.title) < 0;
        });
        groups << group;
    }
    return groups;
}

QList<PDFCollection> MarkdownOutlineSidebarView::itemCollections() const
{
    return m_model ? itemCollections(m_model->libraryItem()) : QList<PDFCollection>();
}

QList<MarkdownCollectionGroup> MarkdownOutlineSidebarView::collectionGroups() const
{
    if (!m_model || !m_model->libraryStore())
        return {};
    return collectionGroups(m_model->libraryItem(), m_model->libraryStore()->items());
}

MarkdownOutlineSidebarView::MarkdownOutlineSidebarView(DocumentViewModel *model, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("markdownOutlineSidebar"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *barHolder = new QWidget(this);
    auto *holder = new QHBoxLayout(barHolder);
    holder->setContentsMargins(10, 6, 10, 6);
    auto *bar = new QFrame(barHolder);
    bar->setObjectName(QStringLiteral("sidebarTabBar"));
    bar->setStyleSheet(QStringLiteral("#sidebarTabBar { border-radius: 8px; background: rgba(127,127,127,0.10); }"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(3, 4, 3, 4);
    row->setSpacing(2);
    // Not in the row's layout: it sits under the active button and slides.
    m_selection = new SegmentSelection(bar);
    m_selection->setObjectName(QStringLiteral("sidebarTabSelection"));
    const QList<MarkdownSidebarTab> tabs = allCases<MarkdownSidebarTab>();
    for (int i = 0; i < 2; ++i) {
        const MarkdownSidebarTab tab = tabs[i];
        auto *button = new QToolButton(bar);
        button->setObjectName(QStringLiteral("sidebarTab_") + toRawValue(tab));
        button->setToolTip(tab == MarkdownSidebarTab::outline ? QStringLiteral("Outline") : QStringLiteral("Collection"));
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setFixedHeight(22);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
        connect(button, &QToolButton::clicked, this, [this, tab] { setActiveTab(tab); });
        row->addWidget(button);
        m_tabButtons[i] = button;
    }
    m_selection->select(activeButton(), false);
    // The new pane fades in with the slide; the effect goes once it is done.
    connect(m_selection->animation(), &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (m_paneFade)
            m_paneFade->setOpacity(value.toReal());
    });
    connect(m_selection->animation(), &QVariantAnimation::finished, this, [this] {
        if (m_paneFade && m_pane && m_pane->graphicsEffect() == m_paneFade)
            m_pane->setGraphicsEffect(nullptr); // deletes it
        m_paneFade.clear();
    });
    holder->addWidget(bar);
    column->addWidget(barHolder);

    if (model) {
        m_textPause = new QTimer(this);
        m_textPause->setSingleShot(true);
        m_textPause->setInterval(kOutlineDelayMs);
        connect(m_textPause, &QTimer::timeout, this, &MarkdownOutlineSidebarView::rebuild);
        connect(model, &DocumentViewModel::changed, this, &MarkdownOutlineSidebarView::modelChanged);
        if (LibraryStore *store = model->libraryStore())
            connect(store, &LibraryStore::changed, this, &MarkdownOutlineSidebarView::rebuild);
    }
    rebuild();
}

QWidget *MarkdownOutlineSidebarView::selectionIndicator() const { return m_selection; }

QVariantAnimation *MarkdownOutlineSidebarView::tabAnimation() const { return m_selection->animation(); }

void MarkdownOutlineSidebarView::setTabAnimationDuration(int milliseconds) { m_selection->setDuration(milliseconds); }

QToolButton *MarkdownOutlineSidebarView::activeButton() const
{
    return m_tabButtons[m_activeTab == MarkdownSidebarTab::outline ? 0 : 1];
}

void MarkdownOutlineSidebarView::setActiveTab(MarkdownSidebarTab tab)
{
    const bool switched = tab != m_activeTab;
    m_activeTab = tab;
    m_builtFor.clear();
    rebuild();
    if (!switched)
        return;
    m_selection->select(activeButton(), isVisible());
    if (m_selection->animation()->state() != QAbstractAnimation::Running)
        return;
    m_paneFade = new QGraphicsOpacityEffect(m_pane);
    m_paneFade->setOpacity(0.0);
    m_pane->setGraphicsEffect(m_paneFade);
}

void MarkdownOutlineSidebarView::styleTabButtons()
{
    for (int i = 0; i < 2; ++i) {
        const bool active = allCases<MarkdownSidebarTab>()[i] == m_activeTab;
        QToolButton *button = m_tabButtons[i];
        button->setChecked(active);
        const QString symbol = i == 0 ? sfSymbol(u"list.bullet") : sfSymbol(u"folder");
        button->setIcon(symbols::icon(symbol, active ? palette().color(QPalette::WindowText)
                                                     : faded(this, QPalette::WindowText, 0.55),
                                      13));
    }
}

void MarkdownOutlineSidebarView::modelChanged()
{
    if (m_activeTab != MarkdownSidebarTab::outline) {
        rebuild();
        return;
    }
    // Most changes are keystrokes: wait for the pause.
    if (m_model && m_model->markdownContent() != m_parsedText)
        m_textPause->start();
}

void MarkdownOutlineSidebarView::flushPendingText()
{
    if (m_textPause && m_textPause->isActive()) {
        m_textPause->stop();
        rebuild();
    }
}

void MarkdownOutlineSidebarView::rebuild()
{
    if (m_textPause)
        m_textPause->stop();
    // The outline follows the headings, not every keystroke: the rows are
    // made again only when a heading's level or title changes.
    QString key;
    if (m_activeTab == MarkdownSidebarTab::outline) {
        m_parsedText = m_model ? m_model->markdownContent() : QString();
        m_headings = parseMarkdownHeadings(m_parsedText);
        key = QStringLiteral("o");
        for (const MarkdownHeading &heading : std::as_const(m_headings))
            key += QString::number(heading.level) + u'\x1f' + heading.title + u'\x1e';
    }
    if (!key.isEmpty() && key == m_builtFor && m_pane)
        return;
    styleTabButtons();
    const bool sameTab = !m_builtFor.isEmpty() && m_builtFor.front() == u'o' && !key.isEmpty();
    int scrolled = 0;
    if (auto *scroll = qobject_cast<QScrollArea *>(m_pane); scroll && sameTab)
        scrolled = scroll->verticalScrollBar()->value();
    m_builtFor = key;
    delete m_pane;
    m_pane = m_activeTab == MarkdownSidebarTab::outline ? makeOutlinePane() : makeCollectionPane();
    layout()->addWidget(m_pane);
    static_cast<QVBoxLayout *>(layout())->setStretchFactor(m_pane, 1);
    if (auto *scroll = qobject_cast<QScrollArea *>(m_pane); scroll && scrolled > 0) {
        // The rows are laid out first, so the old position exists again.
        layout()->activate();
        if (QWidget *list = scroll->widget())
            list->resize(scroll->viewport()->width(), list->sizeHint().height());
        scroll->verticalScrollBar()->setRange(0, std::max(0, scroll->widget()->height() - scroll->viewport()->height()));
        scroll->verticalScrollBar()->setValue(scrolled);
    }
}

MarkdownOutlineNotices &MarkdownOutlineNotices::shared()
{
    static MarkdownOutlineNotices notices;
    return notices;
}

QWidget *MarkdownOutlineSidebarView::makeEmptyState(const QString &symbol, const QString &title, const QString &hint)
{
    auto *pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("emptyState"));
    auto *column = new QVBoxLayout(pane);
    column->setAlignment(Qt::AlignCenter);
    column->setSpacing(8);
    auto *icon = new QLabel(pane);
    icon->setPixmap(symbols::pixmap(symbol, faded(this, QPalette::WindowText, 0.15), 24, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    auto *titleLabel = textLabel(title, 13, QFont::Normal, faded(this, QPalette::WindowText, 0.55), pane);
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setObjectName(QStringLiteral("emptyTitle"));
    auto *hintLabel = textLabel(hint, 11, QFont::Normal, faded(this, QPalette::WindowText, 0.25), pane);
    hintLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    column->addWidget(titleLabel);
    column->addWidget(hintLabel);
    return pane;
}

QWidget *MarkdownOutlineSidebarView::makeOutlinePane()
{
    const QList<MarkdownHeading> &headings = m_headings;
    const bool anyTitled = std::any_of(headings.cbegin(), headings.cend(),
                                       [](const MarkdownHeading &h) { return !h.title.isEmpty(); });
    if (!anyTitled)
        return makeEmptyState(sfSymbol(u"list.bullet.rectangle"), QStringLiteral("No Headings"),
                              QStringLiteral("Add headings with # syntax\nto build an outline."));
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("outlineList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto *list = new QWidget(scroll);
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(4, 6, 4, 6);
    column->setSpacing(2);
    for (int i = 0; i < headings.size(); ++i) {
        const MarkdownHeading &heading = headings[i];
        // Still counted, so the rows keep the preview's numbering.
        if (heading.title.isEmpty())
            continue;
        auto *button = new RowButton(list);
        button->setObjectName(QStringLiteral("headingRow"));
        auto *row = new QHBoxLayout(button);
        row->setContentsMargins(10 + (std::clamp(heading.level, 1, 6) - 1) * 14, 4, 10, 4);
        row->setSpacing(0);
        const bool major = heading.level <= 2;
        auto *title = textLabel(heading.title, major ? 13 : 12, heading.level == 1 ? QFont::DemiBold : QFont::Normal,
                                major ? palette().color(QPalette::WindowText) : faded(this, QPalette::WindowText, 0.55),
                                button);
        title->setWordWrap(true);
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        title->setMaximumHeight(title->fontMetrics().lineSpacing() * 2 + 2);
        row->addWidget(title, 1);
        button->setMinimumHeight(title->fontMetrics().lineSpacing() + 8);
        connect(button, &QPushButton::clicked, this, [this, i] {
            flushPendingText();
            if (i < m_headings.size())
                MarkdownOutlineNotices::shared().postHeading(m_model.data(), i, m_headings[i].line);
        });
        column->addWidget(button);
    }
    column->addStretch(1);
    scroll->setWidget(list);
    return scroll;
}

QWidget *MarkdownOutlineSidebarView::makeCollectionPane()
{
    if (itemCollections().isEmpty())
        return makeEmptyState(sfSymbol(u"folder"), QStringLiteral("No Collection"),
                              QStringLiteral("Add this item to a collection\nto see related files here."));
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("collectionList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *list = new QWidget(scroll);
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    for (const MarkdownCollectionGroup &group : collectionGroups()) {
        auto *header = new QWidget(list);
        auto *hrow = new QHBoxLayout(header);
        hrow->setContentsMargins(12, 6, 12, 6);
        hrow->setSpacing(6);
        auto *icon = new QLabel(header);
        icon->setPixmap(symbols::pixmap(sfSymbol(u"folder.fill"), faded(this, QPalette::WindowText, 0.55), 11,
                                        devicePixelRatioF()));
        hrow->addWidget(icon);
        hrow->addWidget(textLabel(group.collection.name, 12, QFont::DemiBold, faded(this, QPalette::WindowText, 0.55), header));
        hrow->addStretch(1);
        auto *count = textLabel(QLocale().toString(group.items.size()), 11, QFont::Normal,
                                faded(this, QPalette::WindowText, 0.3), header);
        count->setObjectName(QStringLiteral("groupCount"));
        hrow->addWidget(count);
        column->addWidget(header);
        if (group.items.isEmpty()) {
            auto *none = textLabel(QStringLiteral("No other items"), 12, QFont::Normal,
                                   faded(this, QPalette::WindowText, 0.3), list);
            none->setContentsMargins(12, 4, 12, 4);
            column->addWidget(none);
        }
        for (const LibraryItem &item : group.items) {
            auto *button = new RowButton(list);
            button->setObjectName(QStringLiteral("relatedItemRow"));
            auto *row = new QHBoxLayout(button);
            row->setContentsMargins(12, 4, 12, 4);
            row->setSpacing(7);
            auto *itemIcon = new QLabel(button);
            itemIcon->setFixedWidth(16);
            itemIcon->setPixmap(symbols::pixmap(item.iconName(), faded(this, QPalette::WindowText, 0.55), 12,
                                                devicePixelRatioF()));
            itemIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(itemIcon);
            auto *title = textLabel(item.title, 13, QFont::Normal, palette().color(QPalette::WindowText), button);
            title->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(title, 1);
            button->setMinimumHeight(title->fontMetrics().lineSpacing() + 8);
            QPointer<DocumentViewModel> model = m_model;
            connect(button, &QPushButton::clicked, this, [model, item] {
                if (model)
                    if (AppStateLink *app = model->appState())
                        app->openLibraryItem(item);
            });
            column->addWidget(button);
        }
        auto *divider = new QFrame(list);
        divider->setFrameShape(QFrame::HLine);
        divider->setStyleSheet(QStringLiteral("color: rgba(127,127,127,0.25);"));
        column->addSpacing(4);
        column->addWidget(divider);
        column->addSpacing(4);
    }
    column->addStretch(1);
    scroll->setWidget(list);
    return scroll;
}

} // namespace vesk
