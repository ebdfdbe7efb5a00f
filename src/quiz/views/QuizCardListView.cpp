/*
 * Shows quiz cards as one flat scrolling list, with a header row ahead of each type's cards. A
 * reload takes the grouped cards from the view model and flattens them into entries; an entry
 * without a card is a header, and the delegate, the flags and the lookups all branch on that. The
 * delegate reads entries straight from the model, measures rows from the wrapped preview and
 * paints them from a presentation built on the spot out of the card, the leech threshold and the
 * clock. A change of threshold or clock therefore needs only a repaint, while changed cards need a
 * reload. Menu actions go back to the view model, whose cardsChanged signal refills the list.
 */
#include "quiz/views/QuizCardListView.h"
#include "quiz/views/QuizMarkdownLabel.h"

#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"
#include "library/support/Preferences.h"
#include "quiz/QuizCardsViewModel.h"
#include "quiz/QuizSettings.h"
#include "quiz/views/QuizReviewControls.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextLayout>

namespace vesk {

namespace {

constexpr int kListSidePadding = 12;
constexpr int kListRowPadding = 2 + 4; // the row's own 2, plus the list's row inset
// Header painting places its icon and title by offsets of up to 20 from the row's bottom edge, so
// a lower header would push them into the row above.
constexpr int kListHeaderHeight = 26;
// More than two lines of the narrowest panel ever hold; a 10,000-character
// preview is not laid out whole for every draw.
constexpr qsizetype kListPreviewLimit = 800;

// The fallback after the switch gives a value outside the enum the same colour as a new card.
QColor listStateColor(QuizCardState state)
{
    switch (state) {
    case QuizCardState::newCard: return quizBlue();
    case QuizCardState::learning: return quizOrange();
    case QuizCardState::review: return style::systemGreen();
    case QuizCardState::relearning: return style::systemRed();
    }
    return quizBlue();
}

QString listStateText(QuizCardState state)
{
    switch (state) {
    case QuizCardState::newCard: return QStringLiteral("New");
    case QuizCardState::learning: return QStringLiteral("Learning");
    case QuizCardState::review: return QStringLiteral("Review");
    case QuizCardState::relearning: return QStringLiteral("Relearning");
    }
    return QString();
}

QFont listPreviewFont() { return style::systemFont(13); }
QFont listBadgeFont(QFont::Weight weight = QFont::Medium) { return style::systemFont(10, weight); }

// At most two lines of `text` in `width`; the second cut with an ellipsis
// when more follows. Line breaks in the text are kept.
QStringList listPreviewLines(const QString &text, const QFont &font, int width)
{
    QString shown = text.left(kListPreviewLimit);
    // QTextLayout breaks at a line separator but not at a plain newline. The swap is one character
    // for one, so the length comparison further down still tells whether the limit cut the text.
    shown.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(shown, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    const int room = qMax(1, width);
    for (int i = 0; i < 2; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(room);
        lines << shown.mid(line.textStart(), line.textLength());
    }
    // A third line is asked for only to learn whether text remains after the second; it is never
    // shown.
    const QTextLine more = layout.createLine();
    layout.endLayout();
    const bool cut = more.isValid() || text.size() > shown.size();
    for (QString &l : lines)
        l.remove(QChar::LineSeparator);
    if (cut && !lines.isEmpty()) {
        const QFontMetrics metrics(font);
        // The ellipsis is appended first, so a last line with room to spare still shows that more
        // follows. If the result is too wide, elidedText shortens it to the available width and
        // ends it with an ellipsis of its own.
        lines.last() = metrics.elidedText(lines.last() + QStringLiteral("…"), Qt::ElideRight, room);
    }
    // Callers can count on at least one line, so a card row always keeps the height of one preview
    // line.
    if (lines.isEmpty())
        lines << QString();
    return lines;
}

class QuizCardListRowDelegate final : public QStyledItemDelegate
{
public:
    // The list is both parent and data source, so the delegate does not outlive the pointer it
    // keeps.
    explicit QuizCardListRowDelegate(QuizCardListView *list) : QStyledItemDelegate(list), m_list(list) {}

    // Must agree with paint: both wrap the same preview text with the same font and width,
    // otherwise the painted lines would not fit the measured height.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QuizCardListEntry &e = m_list->listModel()->entry(index.row());
        if (!e.card)
            return {option.rect.width(), kListHeaderHeight};
        const int width = textWidth(option);
        const int lines = int(listPreviewLines(quizMarkdownLine(e.card->previewText()), listPreviewFont(), width).size());
        // With a line spacing of 16 and a badge height of 12, a two-line preview gives 12 + 32 + 2
        // + 12 = 58. The 2 is the gap that paint leaves above the badge line.
        const int height = kListRowPadding * 2 + lines * QFontMetrics(listPreviewFont()).lineSpacing() + 2
                           + QFontMetrics(listBadgeFont()).height();
        return {option.rect.width(), height};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QuizCardListEntry &e = m_list->listModel()->entry(index.row());
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        if (!e.card) {
            const QColor color = style::secondaryText();
            const QRectF icon(r.left() + kListSidePadding, r.bottom() - 18, 12, 12);
            symbols::paint(*p, icon, quizTypeSymbol(e.type), color, 11);
            p->setFont(style::systemFont(11, QFont::DemiBold));
            p->setPen(color);
            p->drawText(QRect(int(icon.right()) + 5, r.bottom() - 20, r.width(), 16), Qt::AlignLeft | Qt::AlignVCenter,
                        quizTypeDisplayName(e.type).toUpper());
            p->restore();
            return;
        }
        if (option.state & QStyle::State_MouseOver) {
            p->setPen(Qt::NoPen);
            p->setBrush(style::hoverFill());
            p->drawRoundedRect(QRectF(r.adjusted(6, 1, -6, -1)), 5, 5);
        }
        // Built anew on each paint, so the due text and leech mark follow the current clock and
        // threshold without a model reset.
        const QuizCardRowPresentation shown = m_list->presentation(index.row());
        const int left = r.left() + kListSidePadding;
        int y = r.top() + kListRowPadding;
        p->setFont(listPreviewFont());
        p->setPen(style::primaryText());
        const QFontMetrics pm(listPreviewFont());
        for (const QString &line : listPreviewLines(shown.preview, listPreviewFont(), textWidth(option))) {
            // drawText with a point takes the baseline, hence the ascent added to the line's top.
            p->drawText(QPoint(left, y + pm.ascent()), line);
            y += pm.lineSpacing();
        }
        y += 2;
        int x = left;
        const QFontMetrics bm(listBadgeFont());
        p->setFont(listBadgeFont());
        p->setPen(shown.stateColor);
        p->drawText(QPoint(x, y + bm.ascent()), shown.stateText);
        // x runs along the badge line; each part moves it past itself plus a gap of 6, so a row
        // without the leech mark leaves no hole before the due text.
        x += bm.horizontalAdvance(shown.stateText) + 6;
        if (shown.isLeech) {
            symbols::paint(*p, QRectF(x, y, 10, bm.height()), QStringLiteral("bolt.fill"), quizOrange(), 10);
            x += 10 + 6;
        }
        if (!shown.dueText.isEmpty()) {
            const QFont font = shown.dueIsNow ? listBadgeFont() : listBadgeFont(QFont::Normal);
            p->setFont(font);
            p->setPen(shown.dueIsNow ? quizOrange() : style::tertiaryText());
            p->drawText(QPoint(x, y + QFontMetrics(font).ascent()), shown.dueText);
        }
        p->restore();
    }

private:
    static int textWidth(const QStyleOptionViewItem &option) { return option.rect.width() - 2 * kListSidePadding; }
    QuizCardListView *m_list;
};

} // namespace

QString quizTypeDisplayName(QuizType type)
{
    return quizTypeTitle(type);
}

QString quizTypeSymbol(QuizType type)
{
    return quizTypeSymbolName(type);
}

QuizCardRowPresentation presentQuizCardRow(const QuizCard &card, qint64 leechThreshold, const QDateTime &now)
{
    QuizCardRowPresentation shown;
    shown.preview = quizMarkdownLine(card.previewText());
    shown.stateText = listStateText(card.state);
    shown.stateColor = listStateColor(card.state);
    // Inclusive: with a threshold of 8, the eighth lapse already marks the card. makeContextMenu
    // uses the same test to offer Regenerate, so the two must stay in step.
    shown.isLeech = card.lapses >= leechThreshold;
    // A card due exactly now counts as due. A new card with a later due time gets no due text at
    // all, and paint then skips that part.
    if (card.dueAt <= now) {
        shown.dueText = QStringLiteral("Due");
        shown.dueIsNow = true;
    } else if (card.state != QuizCardState::newCard) {
        shown.dueText = QStringLiteral("in ") + quizWaitText(now.secsTo(card.dueAt));
    }
    return shown;
}

QString quizWaitText(qint64 seconds)
{
    // Rounded up: a card due in 30 s is not due "in 0 m".
    const qint64 minutes = std::max<qint64>(1, (seconds + 59) / 60);
    if (minutes < 60)
        return QStringLiteral("%1 m").arg(minutes);
    // Each unit is rounded up from the one before, so 90 minutes show as "2 h". At 1410 minutes
    // the hours come to (1410 + 59) / 60 = 24, which is no longer under 24 and shows as "1d".
    const qint64 hours = (minutes + 59) / 60;
    if (hours < 24)
        return QStringLiteral("%1 h").arg(hours);
    return QStringLiteral("%1d").arg((hours + 23) / 24);
}

QuizCardListModel::QuizCardListModel(QObject *parent) : QAbstractListModel(parent) {}

// Group and card order are kept as given, and a group with no cards still gets its header. The
// reset invalidates existing indexes, so row numbers must not be kept across a call.
void QuizCardListModel::setGroups(const QList<QPair<QuizType, QList<QuizCard>>> &groups)
{
    beginResetModel();
    m_entries.clear();
    for (const auto &[type, cards] : groups) {
        m_entries.append({type, std::nullopt});
        for (const QuizCard &card : cards)
            m_entries.append({type, card});
    }
    endResetModel();
}

int QuizCardListModel::rowCount(const QModelIndex &parent) const
{
    // A list has no children, so a valid parent has to report zero rows.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant QuizCardListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const QuizCardListEntry &e = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return e.card ? quizMarkdownLine(e.card->previewText()) : quizTypeDisplayName(e.type);
    case Qt::AccessibleTextRole: return e.card ? quizMarkdownLine(e.card->previewText()) : quizTypeDisplayName(e.type);
    default: return {};
    }
}

Qt::ItemFlags QuizCardListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= m_entries.size() || !m_entries.at(index.row()).card)
        return Qt::NoItemFlags;
    // Enabled but not selectable; headers get no flags at all.
    return Qt::ItemIsEnabled;
}

QuizCardListView::QuizCardListView(QuizCardsViewModel *quizCardsVM, QWidget *parent, Preferences *preferences)
    : QListView(parent), m_viewModel(quizCardsVM),
      m_preferences(preferences ? preferences : &Preferences::shared()), m_model(new QuizCardListModel(this))
{
    setModel(m_model);
    setItemDelegate(new QuizCardListRowDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Preview wrapping depends on the width, so a resize has to lay the rows out again.
    setResizeMode(QListView::Adjust);
    // Rows are measured in batches as they come into view.
    setLayoutMode(QListView::Batched);
    setBatchSize(100);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    if (m_viewModel)
        connect(m_viewModel, &QuizCardsViewModel::cardsChanged, this, &QuizCardListView::reload);
    // A repaint is enough here, because the threshold changes only the leech mark on the badge
    // line and never a row's height.
    connect(m_preferences, &Preferences::changed, this, [this](const QString &key) {
        if (key == QuizSettings::leechThresholdKey)
            viewport()->update();
    });
    // The first fill; the signal connected above only covers later changes.
    reload();
}

void QuizCardListView::reload()
{
    // Without a view model the list is emptied rather than left as it was.
    m_model->setGroups(m_viewModel ? m_viewModel->groupedCards() : QList<QPair<QuizType, QList<QuizCard>>>{});
}

QList<QuizType> QuizCardListView::sections() const
{
    QList<QuizType> out;
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (!m_model->entry(row).card)
            out << m_model->entry(row).type;
    return out;
}

// Gives the first row holding the card, or -1 when it is not listed. The number holds only until
// the next reload.
int QuizCardListView::rowOf(const QUuid &cardId) const
{
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (m_model->entry(row).card && m_model->entry(row).card->id == cardId)
            return row;
    return -1;
}

// Read from the preferences on every call, so a changed setting reaches the next paint or menu
// without being cached here.
qint64 QuizCardListView::leechThreshold() const
{
    return m_preferences ? QuizSettings::from(*m_preferences).leechThreshold : QuizSettings::defaultLeechThreshold;
}

// A header or a row out of range yields a default presentation, so callers need not check first.
QuizCardRowPresentation QuizCardListView::presentation(int row) const
{
    if (row < 0 || row >= m_model->rowCount() || !m_model->entry(row).card)
        return {};
    return presentQuizCardRow(*m_model->entry(row).card, leechThreshold(), now());
}

void QuizCardListView::setClock(QuizClock clock)
{
    // An empty clock puts the system clock back, so there is always one to call.
    m_clock = clock ? std::move(clock) : systemQuizClock();
    viewport()->update();
}

// Returns null for a header or a row out of range. The caller decides how the menu is shown and
// when it is deleted.
QMenu *QuizCardListView::makeContextMenu(int row, QWidget *parent)
{
    if (row < 0 || row >= m_model->rowCount() || !m_model->entry(row).card)
        return nullptr;
    // Copied because a reload clears the model's entries, and the actions need the card after
    // that.
    const QuizCard card = *m_model->entry(row).card;
    auto *menu = new QMenu(parent);
    // Turns null if the view model is destroyed while the menu is open; each action checks it
    // before use.
    QPointer<QuizCardsViewModel> model = m_viewModel;
    // Each action runs after the menu has closed: a reload of the list
    // must not pull the row out from under an open menu.
    menu->addAction(QStringLiteral("Suspend"), this, [model, card] {
        if (model)
            model->suspendCard(card);
    });
    if (card.lapses >= leechThreshold()) {
        menu->addAction(symbols::icon(QStringLiteral("arrow.trianglehead.2.counterclockwise"), style::primaryText()),
                        QStringLiteral("Regenerate"), this, [model, card] {
                            if (model)
                                model->requestRegeneration(card);
                        });
    }
    menu->addSeparator();
    QAction *remove = menu->addAction(QStringLiteral("Delete"), this, [model, card] {
        if (model)
            model->deleteCard(card.id);
    });
    remove->setProperty("destructive", true); // the destructive role
    return menu;
}

void QuizCardListView::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    QMenu *menu = index.isValid() ? makeContextMenu(index.row(), this) : nullptr;
    if (!menu)
        return;
    // popup returns at once, so the menu cannot be deleted here and has to delete itself on
    // closing. Otherwise each right click would leave one more menu behind as a child of the list.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace vesk
