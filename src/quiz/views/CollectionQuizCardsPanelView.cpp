/*
 * Draws the quiz card panel of a library collection: a header, a two-pill tab bar and one content
 * widget that is rebuilt whenever the data or the tab changes. The panel reads the cards from the
 * store when it is shown or the selection changes, pairs them with item titles and keeps the rows
 * itself. The deck, the list model and the row delegate work on pointers into that list, so the
 * pointers must be dropped before the list changes. Due counts are worked out from the clock at
 * drawing time, and Study Now passes the due ids to a review owned by the app state.
 */
#include "quiz/views/CollectionQuizCardsPanelView.h"

#include "ui/AppStateLink.h"
#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/store/LibraryStore.h"
#include "library/support/LogCategory.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/DatabaseQueue.h"
#include "quiz/QuizCardService.h"
#include "quiz/QuizCardsViewModel.h"
#include "quiz/views/CollectionPanelFrame.h"
#include "quiz/views/QuizCardListView.h"
#include "quiz/views/QuizMarkdownLabel.h"
#include "quiz/views/QuizReviewControls.h"
#include "viewer/DocumentViewModel.h"

#include <QAbstractButton>
#include <QSet>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace vesk {

namespace {

// Shared by the panel's own empty states and the one the deck view shows.
const QString kCollectionQuizEmptySymbol = QStringLiteral("rectangle.on.rectangle.angled");

// The first type that matches supplies the text. A cast on a pointer gives null on a mismatch
// instead of throwing, so other exceptions fall through to what().
QString describeCardReadError(const std::exception &error)
{
    if (const auto *e = dynamic_cast<const db::DatabaseError *>(&error))
        return e->description();
    if (const auto *e = dynamic_cast<const VeskError *>(&error))
        return e->userMessage();
    return QString::fromUtf8(error.what());
}

// The colour is taken by value, so the caller's own colour keeps its alpha.
QColor deckTranslucent(QColor c, qreal a)
{
    c.setAlphaF(a);
    return c;
}

// One pill of the tab bar.
class DeckTabPill final : public QAbstractButton
{
public:
    // Clicking a checkable button flips its state, even when it was already checked. The panel's
    // setTab sets the states of the whole bar afterwards, so the active pill stays checked.
    DeckTabPill(const QString &title, const QString &symbol, QWidget *parent) : QAbstractButton(parent), m_symbol(symbol)
    {
        setText(title);
        setCheckable(true);
        setFont(style::systemFont(12));
        setFixedHeight(24);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }
    QSize sizeHint() const override { return {80, 24}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The bottom is inset by one more than the top to leave room for the shadow, which is the
        // same shape moved down by 1. At height 24 the pill spans 0.5 to 22.5 and the shadow ends
        // at 23.5.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.5);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, int(255 * 0.12)));
            // The shadow is drawn first; the pill then covers it except for a thin edge at the
            // bottom.
            p.drawRoundedRect(r.translated(0, 1), 6, 6);
            p.setBrush(palette().color(QPalette::Base));
            p.drawRoundedRect(r, 6, 6);
        }
        const QColor color = isChecked() ? style::primaryText() : style::secondaryText();
        const QFontMetrics fm(font());
        // Symbol 12, gap 5, then the text, centred as one group. A text 31 wide gives 48, so the
        // symbol starts 24 left of the centre and the text 17 after the symbol.
        const int w = 12 + 5 + fm.horizontalAdvance(text());
        const qreal x = r.center().x() - w / 2.0;
        symbols::paint(p, QRectF(x, r.center().y() - 6, 12, 12), m_symbol, color, 12);
        p.setPen(color);
        p.setFont(font());
        p.drawText(QRectF(x + 17, r.top(), w, r.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    QString m_symbol;
};

// A rounded fill behind its children, inset from its edges.
class RoundedFill : public QWidget
{
public:
    // The inset affects the painting alone. A layout placed on this widget has to add the same
    // inset to its own margins, as the tab bar does.
    RoundedFill(const QColor &fill, const QMarginsF &inset, QWidget *parent)
        : QWidget(parent), m_fill(fill), m_inset(inset)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_fill);
        p.drawRoundedRect(QRectF(rect()).marginsRemoved(m_inset), 8, 8);
    }

private:
    QColor m_fill;
    QMarginsF m_inset;
};

// One statistics tile: symbol, count and label on a faint fill of its colour.
class DeckStatTile final : public RoundedFill
{
public:
    // The tile does no counting. It exposes its count label, and the deck view writes the number
    // into it.
    DeckStatTile(const QString &symbol, const QColor &color, const QString &label, QWidget *parent)
        : RoundedFill(deckTranslucent(color, 0.08), {}, parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 10, 0, 10);
        column->setSpacing(4);
        auto *image = new QLabel(this);
        image->setAlignment(Qt::AlignCenter);
        image->setPixmap(symbols::pixmap(symbol, color, 14, devicePixelRatioF()));
        column->addWidget(image);
        // A placeholder until refreshCounts writes the real number.
        count = panelTextLabel(QStringLiteral("0"), style::systemFont(20, QFont::Bold), color, this);
        count->setAlignment(Qt::AlignCenter);
        column->addWidget(count);
        QLabel *name = panelTextLabel(label, style::systemFont(11, QFont::Medium), style::secondaryText(), this);
        name->setAlignment(Qt::AlignCenter);
        column->addWidget(name);
    }
    QLabel *count;
};

// Study Now: a full-width accent button, 36 high.
class DeckStudyNowButton final : public QAbstractButton
{
public:
    // The button paints its own fill and holds its texts as child labels in a layout, with a
    // stretch at both ends to keep them centred.
    explicit DeckStudyNowButton(QWidget *parent) : QAbstractButton(parent)
    {
        setFixedHeight(36);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addStretch(1);
        auto *icon = new QLabel(this);
        icon->setPixmap(symbols::pixmap(QStringLiteral("play.fill"), Qt::white, 13, devicePixelRatioF()));
        row->addWidget(icon);
        row->addWidget(panelTextLabel(QStringLiteral("Study Now"), style::systemFont(14, QFont::DemiBold), Qt::white, this));
        // Left empty here; refreshCounts fills in the number due.
        due = panelTextLabel(QString(), style::systemFont(12), deckTranslucent(Qt::white, 0.8), this);
        row->addWidget(due);
        row->addStretch(1);
        // Lets presses on the icon or the texts go straight to the button. This has to come after
        // the labels are made, since it looks them up among the children.
        for (QLabel *l : findChildren<QLabel *>())
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QLabel *due;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(isDown() ? style::accent().darker(115) : style::accent());
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

// A Browse row: type label, due dot, preview, item title.
class CollectionCardRowDelegate final : public QStyledItemDelegate
{
public:
    // The clock is held by pointer and asked during painting, so it must outlive the use of this
    // delegate.
    CollectionCardRowDelegate(const QuizClock *clock, QObject *parent) : QStyledItemDelegate(parent), m_clock(clock) {}

    static QFont typeFont() { return style::systemFont(10, QFont::Medium); }
    static QFont previewFont() { return style::systemFont(13, QFont::DemiBold); }
    static QFont titleFont() { return style::systemFont(12); }

    // Must add up to what paint() uses, or rows overlap or leave gaps. With font heights 12, 16
    // and 15, two preview lines and a title: 8+12+4+5 is 29, plus 32 is 61, plus 5+15 is 81, plus
    // 8 below is 89.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto *row = index.data(CollectionQuizCardListModel::RowRole).value<const CollectionQuizCardRow *>();
        if (!row)
            return {};
        // 8 of side padding and 8 of inner padding on both sides. paint() reaches the same width
        // as r.width() - 16, so both break the preview at the same places.
        const int width = option.rect.width() - 32;
        int h = 8 + QFontMetrics(typeFont()).height() + 4 + 5;
        h += previewLines(*row, width).size() * QFontMetrics(previewFont()).lineSpacing();
        // A row whose card has no listed item is shorter: the gap and the title line are both left
        // out.
        if (row->itemTitle)
            h += 5 + QFontMetrics(titleFont()).height();
        return {option.rect.width(), h + 8};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // A pointer into the panel's row list, not a copy. It is null when the model has no rows
        // to give, and then nothing is drawn.
        const auto *row = index.data(CollectionQuizCardListModel::RowRole).value<const CollectionQuizCardRow *>();
        if (!row)
            return;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect.adjusted(8, 0, -8, 0); // the list's side padding
        if (option.state & QStyle::State_MouseOver) {
            p->setPen(Qt::NoPen);
            p->setBrush(style::hoverFill());
            p->drawRoundedRect(QRectF(r), 6, 6);
        }
        const int left = r.left() + 8;
        int y = r.top() + 8;
        // Type label on a quaternary rounded fill.
        const QFontMetrics tm(typeFont());
        const QString type = quizTypeDisplayName(row->card.type);
        // 5 of padding left and right of the text, 2 above and below; sizeHint counts the same 4
        // of height.
        const QRectF typeRect(left, y, tm.horizontalAdvance(type) + 10, tm.height() + 4);
        p->setPen(Qt::NoPen);
        p->setBrush(style::primary(0.1));
        p->drawRoundedRect(typeRect, 3, 3);
        p->setFont(typeFont());
        p->setPen(style::primaryText());
        p->drawText(typeRect, Qt::AlignCenter, type);
        // Asked at each paint, so a card that falls due while the list is open gets its dot at the
        // next repaint.
        if (isCollectionCardDue(row->card, (*m_clock)())) {
            p->setPen(Qt::NoPen);
            p->setBrush(quizOrange());
            p->drawEllipse(QRectF(typeRect.right() + 5, typeRect.center().y() - 3, 6, 6));
        }
        y = int(typeRect.bottom()) + 5;
        const QFontMetrics pm(previewFont());
        p->setFont(previewFont());
        p->setPen(style::primaryText());
        for (const QString &line : previewLines(*row, r.width() - 16)) {
            // Text drawn at a point sits on its baseline, hence the ascent added to the top of the
            // line.
            p->drawText(QPoint(left, y + pm.ascent()), line);
            y += pm.lineSpacing();
        }
        if (row->itemTitle) {
            y += 5;
            const QFontMetrics im(titleFont());
            p->setFont(titleFont());
            p->setPen(style::secondaryText());
            p->drawText(QPoint(left, y + im.ascent()), im.elidedText(*row->itemTitle, Qt::ElideRight, r.width() - 16));
        }
        p->restore();
    }

private:
    // Breaks the preview for both measuring and painting, so the two agree on the number of lines.
    // The result holds one or two lines.
    static QStringList previewLines(const CollectionQuizCardRow &row, int width)
    {
        // Two lines at most; a long preview is cut before it is measured.
        QString t = quizMarkdownLine(row.card.previewText().left(800));
        // A line break in the card's text would upset the measuring, which treats the preview as
        // one run of words.
        t.replace(u'\n', u' ');
        const QFontMetrics fm(previewFont());
        // Keeps the room positive when the view is still very narrow or has no width yet.
        const int room = qMax(1, width);
        QStringList lines;
        QString rest = t;
        for (int i = 0; i < 2 && !rest.isEmpty(); ++i) {
            // The second line takes whatever is left and is elided if too long. A first line that
            // fits whole ends the loop at once.
            if (i == 1 || fm.horizontalAdvance(rest) <= room) {
                lines << fm.elidedText(rest, Qt::ElideRight, room);
                break;
            }
            // The longest word-bounded prefix that fits the first line.
            int cut = int(rest.size());
            // Shrinks in big steps, then grows by single characters, which takes fewer
            // measurements than stepping down from the end. For 100 equal characters and room for
            // 40, the cut goes 100, 75, 56, 42, 31 and then climbs back to 40. It stops at 1, so
            // the first line takes at least one character.
            while (cut > 1 && fm.horizontalAdvance(rest.left(cut)) > room)
                cut = cut * 3 / 4;
            while (cut < rest.size() && fm.horizontalAdvance(rest.left(cut + 1)) <= room)
                ++cut;
            // Looks one character past the cut, so a word that ends exactly there is kept. With
            // "alpha beta" and room for five characters, the space at 5 is found and the line is
            // "alpha".
            const int space = int(rest.left(cut + 1).lastIndexOf(u' '));
            // Without a space to break at, a long word is split at the cut.
            if (space > 0 && cut < rest.size())
                cut = space;
            lines << rest.left(cut);
            // Trimming drops the space at the break, so the second line starts flush left.
            rest = rest.mid(cut).trimmed();
        }
        // An empty preview still takes one blank line, so the row keeps the height of a one-line
        // preview.
        if (lines.isEmpty())
            lines << QString();
        return lines;
    }

    const QuizClock *m_clock;
};

} // namespace

// The texts must match those collectionQuizTabFromRawValue accepts, or a tab turned into text
// could not be read back.
QString toRawValue(CollectionQuizTab tab)
{
    return tab == CollectionQuizTab::deck ? QStringLiteral("deck") : QStringLiteral("browse");
}

// Matches exactly, including case. Any other text gives no value and leaves the choice of a
// default to the caller.
std::optional<CollectionQuizTab> collectionQuizTabFromRawValue(const QString &raw)
{
    if (raw == u"deck")
        return CollectionQuizTab::deck;
    if (raw == u"browse")
        return CollectionQuizTab::browse;
    return std::nullopt;
}

// Built from the card's id, not its item's, so several cards of one item stay distinct.
QString CollectionQuizCardRow::identity() const { return CatalogDatabase::uuidText(card.id); }

namespace {

// These texts serve both as the ids of the database read and as the keys for finding titles, so
// both must use this one form.
QStringList itemIdTexts(const QList<LibraryItem> &items)
{
    QStringList ids;
    ids.reserve(items.size());
    for (const LibraryItem &item : items)
        ids << CatalogDatabase::uuidText(item.id);
    return ids;
}

// `ids`: the items' id texts, in the items' order.
QList<CollectionQuizCardRow> pairRows(const QList<QuizCard> &cards, const QList<LibraryItem> &items,
                                      const QStringList &ids)
{
    // A hash from item id to title, so that pairing needs one lookup per card instead of a search
    // through the items.
    QHash<QString, QString> titles;
    titles.reserve(items.size());
    // `ids` is indexed in step with `items` and must be at least as long.
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!titles.contains(ids.at(i))) // the first listed wins
            titles.insert(ids.at(i), items.at(i).title);
    }
    QList<CollectionQuizCardRow> rows;
    rows.reserve(cards.size());
    for (const QuizCard &card : cards) {
        const auto it = titles.constFind(card.itemId);
        // A card whose item is not listed stays in the result without a title. The rows keep the
        // order of the cards.
        rows.append({card, it == titles.constEnd() ? std::nullopt : std::optional<QString>(*it)});
    }
    return rows;
}

} // namespace

QList<CollectionQuizCardRow> collectionQuizCardRows(const QList<QuizCard> &cards, const QList<LibraryItem> &items)
{
    // The same pairing for callers that have no id texts at hand; loadCards has them already and
    // calls pairRows directly.
    return pairRows(cards, items, itemIdTexts(items));
}

bool isCollectionCardDue(const QuizCard &card, const QDateTime &now)
{
    // A card due exactly now counts as due. A suspended card does not, however old its due time.
    return !card.isSuspended && card.dueAt <= now;
}

QString collectionQuizSubtitle(qsizetype rows, const QString &title)
{
    return QString::number(rows) + QStringLiteral(" cards in ") + title;
}

CollectionQuizCounts countCollectionQuizCards(const QList<CollectionQuizCardRow> &rows, const QDateTime &now,
                                              qint64 newAllowance)
{
    // The three counts overlap: New and Learning go by state alone, Due by time. With 30 new cards
    // due, 5 others due and an allowance of 20, New shows 30 and Due shows 25. A negative
    // allowance counts as zero.
    CollectionQuizCounts counts;
    qint64 newDue = 0;
    for (const CollectionQuizCardRow &row : rows) {
        if (row.card.state == QuizCardState::newCard)
            ++counts.newCount;
        if (row.card.state == QuizCardState::learning || row.card.state == QuizCardState::relearning)
            ++counts.learningCount;
        if (isCollectionCardDue(row.card, now)) {
            // Due new cards are counted apart because the allowance limits them and not the rest.
            if (row.card.state == QuizCardState::newCard)
                ++newDue;
            else
                ++counts.dueCount;
        }
    }
    // As the review takes them: new cards only up to the day's allowance.
    counts.dueCount += std::min(newDue, std::max<qint64>(0, newAllowance));
    return counts;
}

// The day's limit less the new cards already reviewed today, not below zero: a limit of 20 with 7
// reviewed leaves 13, with 25 reviewed it leaves 0. At 23:30 UTC in a zone two hours ahead, the
// local day is already the next one and began at 22:00 UTC.
qint64 quizNewCardAllowance(const QuizCardService &service, const QuizSettings &settings, const QDateTime &now)
{
    // The day is the reader's: from local midnight.
    const QDateTime midnight = QDateTime(now.toLocalTime().date(), QTime(0, 0)).toUTC();
    return std::max<qint64>(0, settings.dailyNewLimit - service.newCardsReviewedSince(midnight));
}

// ---- deck ---------------------------------------------------------------------

CollectionQuizDeckView::CollectionQuizDeckView(AppStateLink *appState, const QList<CollectionQuizCardRow> *cardRows,
                                               QuizClock clock, QObject *context, QWidget *parent)
    : QWidget(parent), m_appState(appState), m_rows(cardRows ? cardRows : &m_noRows),
      m_clock(clock ? std::move(clock) : systemQuizClock()), m_context(context ? context : this)
{
    // m_rows points at the caller's list or at the view's own empty one, so the code below can use
    // it without a null check.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The allowance is read here once and kept for later counts; a newly built deck reads it
    // again. With no rows there is nothing to count, so the query is skipped.
    if (LibraryStore *store = m_appState ? m_appState->libraryItemStore() : nullptr; store && !m_rows->isEmpty()) {
        QuizCardService::Options options;
        options.clock = m_clock;
        try {
            m_newAllowance = quizNewCardAllowance(QuizCardService(store->database(), options), QuizSettings::current(), m_clock());
        } catch (const std::exception &e) {
            // The deck is still built after a failed read, with the allowance at its initial
            // value.
            logError(LogCategory::store, QStringLiteral("Failed to read today's new quiz cards: ") + describeCardReadError(e));
        }
    }
    // Returning here leaves the label list empty, which is what makes refreshCounts and paintEvent
    // skip their work for an empty deck.
    if (m_rows->isEmpty()) {
        m_empty = collectionPanelEmptyState(kCollectionQuizEmptySymbol, QStringLiteral("No Quiz Cards"),
                                            QStringLiteral("No items in this collection have quiz cards."), this);
        outer->addWidget(m_empty);
        return;
    }
    auto *column = new QVBoxLayout;
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(16);
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(8);
    // The order matters: refreshCounts writes New, Learning and Due to labels 0, 1 and 2.
    const struct
    {
        const char *label, *symbol;
        QColor color;
    } specs[] = {{"New", "plus.circle", quizBlue()},
                 {"Learning", "arrow.triangle.2.circlepath", quizOrange()},
                 {"Due", "clock", style::systemGreen()}};
    for (const auto &spec : specs) {
        auto *tile = new DeckStatTile(QString::fromLatin1(spec.symbol), spec.color, QString::fromLatin1(spec.label), this);
        m_countLabels << tile->count;
        tiles->addWidget(tile, 1);
    }
    column->addLayout(tiles);
    auto *study = new DeckStudyNowButton(this);
    m_studyNow = study;
    m_studyNowDue = study->due;
    connect(study, &QAbstractButton::clicked, this, &CollectionQuizDeckView::studyNow);
    column->addWidget(study);
    column->addStretch(1);
    outer->addLayout(column);
    // Must come last, as it writes to the tiles, the button and the button's due label.
    refreshCounts();
}

// Counted afresh from the rows and the clock, so it may be ahead of the number last drawn.
qint64 CollectionQuizDeckView::newCount() const { return countCollectionQuizCards(*m_rows, m_clock(), m_newAllowance).newCount; }
qint64 CollectionQuizDeckView::learningCount() const
{
    return countCollectionQuizCards(*m_rows, m_clock(), m_newAllowance).learningCount;
}
qint64 CollectionQuizDeckView::dueCount() const { return countCollectionQuizCards(*m_rows, m_clock(), m_newAllowance).dueCount; }

// The owner calls this before it clears the list. Pointing at the empty list avoids a dangling
// pointer, and clearing the labels turns a refresh that is already queued into a no-op. The tiles
// keep their last numbers until the view is replaced.
void CollectionQuizDeckView::releaseRows()
{
    m_rows = &m_noRows;
    m_countLabels.clear();
}

QString CollectionQuizDeckView::studyNowDueText() const
{
    return QStringLiteral("(%1 due)").arg(dueCount());
}

void CollectionQuizDeckView::refreshCounts()
{
    // True for an empty deck and after releaseRows; the button pointers are not touched then.
    if (m_countLabels.size() != 3)
        return;
    // Kept so that paintEvent can tell whether the drawn numbers are out of date.
    m_shown = countCollectionQuizCards(*m_rows, m_clock(), m_newAllowance);
    m_countLabels[0]->setText(QString::number(m_shown.newCount));
    m_countLabels[1]->setText(QString::number(m_shown.learningCount));
    m_countLabels[2]->setText(QString::number(m_shown.dueCount));
    m_studyNowDue->setText(QStringLiteral("(%1 due)").arg(m_shown.dueCount));
    // With nothing due the button disappears; it returns when a later refresh finds a due card.
    m_studyNow->setVisible(m_shown.dueCount >= 1);
}

void CollectionQuizDeckView::paintEvent(QPaintEvent *event)
{
    // After a refresh m_shown equals the new counts, so the repaint it causes does not queue
    // another one.
    QWidget::paintEvent(event);
    // The counts follow the clock at each draw; a change re-lays the tiles
    // on the next turn (not from inside the paint).
    if (!m_countLabels.isEmpty() && countCollectionQuizCards(*m_rows, m_clock(), m_newAllowance) != m_shown)
        QTimer::singleShot(0, this, &CollectionQuizDeckView::refreshCounts);
}

void CollectionQuizDeckView::studyNow()
{
    // The review takes the cards the button counted, whatever their items.
    const QDateTime now = m_clock();
    // Collects ids, not cards, because the cards are read again below. The day's allowance is not
    // applied to this list.
    QList<QUuid> due;
    for (const CollectionQuizCardRow &row : *m_rows)
        if (isCollectionCardDue(row.card, now))
            due.append(row.card.id);
    if (due.isEmpty() || !m_appState)
        return;
    LibraryStore *store = m_appState->libraryItemStore();
    if (!store)
        return;
    QuizCardService::Options options;
    options.clock = m_clock;
    const QuizCardService service(store->database(), options);
    // The loader captures the service and the ids by value, so it does not depend on this view,
    // its rows or this function's locals. It reads the cards anew, in the order of the ids. The
    // app state is the parent, so the review can outlast the deck, which is replaced on each
    // refresh.
    auto *cards = new QuizCardsViewModel(service, [service, due](db::Database &db) {
        QList<QuizCard> found;
        for (const QUuid &id : due) {
            // Inside the loop, so one missing card skips that card alone. Errors of other types
            // leave the loader.
            try {
                found.append(service.fetchCard(db, id));
            } catch (const QuizCardServiceError &) {
                // deleted since the count: left out
            }
        }
        return found;
    }, m_appState.data());
    // One collection review at a time: the one before goes once it is over.
    cards->setObjectName(QStringLiteral("collectionQuizReview"));
    // The new model already bears the name and is found too, hence the test against it. One still
    // in review is left alone and is picked up by a later start, once it is over.
    for (QuizCardsViewModel *old : m_appState->findChildren<QuizCardsViewModel *>(QStringLiteral("collectionQuizReview"),
                                                                                  Qt::FindDirectChildrenOnly))
        if (old != cards && !old->isReviewing())
            old->deleteLater();
    // Possible when the cards were deleted after the count; no review is started then.
    if (cards->dueCards().isEmpty()) {
        cards->deleteLater();
        return;
    }
    m_appState->startQuizReview(cards);
}

// ---- browse model -------------------------------------------------------------

CollectionQuizCardListModel::CollectionQuizCardListModel(QObject *parent) : QAbstractListModel(parent) {}

// The reset makes attached views drop what they know of the old rows. Pass null before changing
// the list behind the pointer, then set it again.
void CollectionQuizCardListModel::setRows(const QList<CollectionQuizCardRow> *rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

int CollectionQuizCardListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() || !m_rows ? 0 : int(m_rows->size());
}

QVariant CollectionQuizCardListModel::data(const QModelIndex &index, int role) const
{
    if (!m_rows || !index.isValid() || index.row() >= m_rows->size())
        return {};
    const CollectionQuizCardRow &row = m_rows->at(index.row());
    switch (role) {
    // Hands out the address of the row, valid until the list changes. The delegate uses it at once
    // and does not keep it.
    case RowRole: return QVariant::fromValue(&row);
    case Qt::DisplayRole:
    // Cut before the markdown is processed, so a very long card stays cheap to describe.
    case Qt::AccessibleTextRole: return quizMarkdownLine(row.card.previewText().left(200));
    default: return {};
    }
}

// ---- panel --------------------------------------------------------------------

CollectionQuizCardsPanelView::CollectionQuizCardsPanelView(AppStateLink *appState, const QString &title,
                                                           QWidget *parent)
    : QWidget(parent), m_appState(appState), m_title(title), m_listModel(new CollectionQuizCardListModel(this))
{
    // Builds the frame without reading cards; these are loaded at the first show. Until then the
    // header says 0 cards.
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_header = collectionPanelHeader(QStringLiteral("Quiz Cards"), collectionQuizSubtitle(0, m_title), this);
    m_column->addWidget(m_header);

    auto *bar = new RoundedFill(style::primary(0.05), QMarginsF(12, 4, 12, 4), this);
    auto *pills = new QHBoxLayout(bar);
    // The fill's inset plus the gap between fill and pills. A pill 24 high gives a bar of 40 and a
    // fill of 32, which leaves 4 above and below the pill.
    pills->setContentsMargins(12 + 3, 4 + 4, 12 + 3, 4 + 4);
    pills->setSpacing(2);
    for (const CollectionQuizTab tab : allCollectionQuizTabs) {
        const bool deck = tab == CollectionQuizTab::deck;
        auto *pill = new DeckTabPill(deck ? QStringLiteral("Deck") : QStringLiteral("Browse"),
                                 deck ? QStringLiteral("rectangle.stack") : QStringLiteral("list.bullet"), bar);
        pill->setChecked(tab == m_tab);
        connect(pill, &QAbstractButton::clicked, this, [this, tab] { setTab(tab); });
        pills->addWidget(pill, 1);
        // Kept in the order of allCollectionQuizTabs, since setTab matches buttons to tabs by
        // index.
        m_tabButtons << pill;
    }
    m_column->addWidget(bar);

    if (LibraryStore *s = store()) {
        connect(s, &LibraryStore::changed, this, [this](LibraryStore::Field field) {
            // A new collection or tag selection reads the cards again. Search and filter changes
            // keep the loaded rows and at most switch the "No Items" state.
            switch (field) {
            case LibraryStore::Field::selectedCollectionId:
            case LibraryStore::Field::selectedTagOptionId:
                loadCards();
                break;
            case LibraryStore::Field::searchText:
            case LibraryStore::Field::selectedTypes:
            case LibraryStore::Field::selectedTagOptionIds:
            case LibraryStore::Field::selectedStatusOptionIds:
            case LibraryStore::Field::fullTextSearchResults:
            case LibraryStore::Field::revision:
                // The listing may have emptied or filled: "No Items" follows
                // it, on the next turn (the change may come from inside one of
                // the content's own actions).
                QTimer::singleShot(0, this, [this] {
                    // Looked up again because this runs a turn later, when the store may have
                    // changed.
                    LibraryStore *s = store();
                    // Rebuilds when the listing goes from empty to filled or back, and not on
                    // every change: a rebuild makes a new list, which would lose its scroll
                    // position.
                    if ((!s || s->filteredItemList().isEmpty()) != m_showsNoItems)
                        refreshContent();
                });
                break;
            default:
                break;
            }
        });
    }
    refreshContent();
}

// Null without an app state or without a store; the callers check for it.
LibraryStore *CollectionQuizCardsPanelView::store() const
{
    return m_appState ? m_appState->libraryItemStore() : nullptr;
}

void CollectionQuizCardsPanelView::setTab(CollectionQuizTab tab)
{
    // Runs even when the tab stays the same, because the click has just unchecked the active pill.
    // Returning earlier would leave the bar with no pill checked.
    for (qsizetype i = 0; i < m_tabButtons.size(); ++i)
        m_tabButtons[i]->setChecked(allCollectionQuizTabs[size_t(i)] == tab);
    if (m_tab == tab)
        return;
    m_tab = tab;
    refreshContent();
}

void CollectionQuizCardsPanelView::setTitle(const QString &title)
{
    // Changes the wording alone; the cards are not read again.
    m_title = title;
    m_header->setSubtitle(collectionQuizSubtitle(m_cardRows.size(), m_title));
}

void CollectionQuizCardsPanelView::setClock(QuizClock clock)
{
    // An empty clock means the system's. The content is rebuilt because the deck keeps its own
    // copy of the clock.
    m_clock = clock ? std::move(clock) : systemQuizClock();
    refreshContent();
}

// False without a store, without a selected collection and for a system collection. loadCards then
// goes by the listed items alone.
bool CollectionQuizCardsPanelView::isUserCollectionSelected() const
{
    LibraryStore *s = store();
    if (!s)
        return false;
    const std::optional<PDFCollection> collection = s->selectedCollection();
    return collection && !collection->isSystem;
}

void CollectionQuizCardsPanelView::loadCards()
{
    ++m_loads;
    // The old rows go first: the deck and the list only point at them, and
    // the read then reuses their memory.
    m_listModel->setRows(nullptr);
    if (auto *deck = deckView())
        deck->releaseRows();
    m_cardRows.clear();
    LibraryStore *s = store();
    QList<QuizCard> cards;
    QList<LibraryItem> items;
    QStringList itemIds;
    // Without a store the lists stay empty, and the code below still resets the subtitle and the
    // content.
    if (s) {
        items = s->filteredItems();
        itemIds = itemIdTexts(items); // the read's ids and the title pairing's keys
        const std::optional<QUuid> collectionId = s->selectedCollectionId();
        // Being true implies that collectionId has a value, which the read relies on when it
        // dereferences it.
        const bool userCollection = collectionId && isUserCollectionSelected();
        // A user collection is read even when it lists no items, as cards may still be recorded
        // under it. Otherwise, no items means there is nothing to read.
        if (userCollection || !itemIds.isEmpty()) {
            const QuizCardService service(s->database());
            try {
                cards = s->database().dbQueue().read([&](db::Database &db) {
                    // Both fetches run inside one read, on the same connection. Without items the
                    // first is skipped.
                    QList<QuizCard> found = itemIds.isEmpty() ? QList<QuizCard>() : service.fetchCardsForItems(db, itemIds);
                    if (!userCollection)
                        return found;
                    // A card keeps the collection its paper was in when it
                    // was made: the papers in the collection now count too.
                    QSet<QUuid> seen;
                    // Iterating over a const view keeps the shared list from being copied.
                    for (const QuizCard &card : std::as_const(found))
                        seen.insert(card.id);
                    const QList<QuizCard> kept = service.fetchCollectionCards(db, CatalogDatabase::uuidText(*collectionId));
                    // A card found both ways is listed once: item cards A and B with kept cards B
                    // and C give A, B, C. Appending breaks the time order, so cards due at 1 and 5
                    // followed by one due at 3 are sorted to 1, 3, 5. On equal times the item
                    // cards stay in front.
                    for (const QuizCard &card : kept)
                        if (!seen.contains(card.id))
                            found.append(card);
                    // Both reads come by due time; so does the whole.
                    std::stable_sort(found.begin(), found.end(),
                                     [](const QuizCard &x, const QuizCard &y) { return x.dueAt < y.dueAt; });
                    return found;
                });
            } catch (const std::exception &e) {
                // Shown as no cards, but never silently: a broken catalogue
                // would hide behind "No Quiz Cards".
                logError(LogCategory::store, QStringLiteral("Failed to load collection quiz cards: ") + describeCardReadError(e));
                cards.clear();
            }
        }
    }
    m_cardRows = pairRows(cards, items, itemIds);
    m_header->setSubtitle(collectionQuizSubtitle(m_cardRows.size(), m_title));
    // Needed even when no card changed: the model and the deck were detached from the rows above,
    // and this builds content that points at them again.
    refreshContent();
}

void CollectionQuizCardsPanelView::selectCardItem(const CollectionQuizCardRow &row)
{
    // Text that is not a valid id gives a null id, and the click then does nothing.
    const QUuid id = QUuid::fromString(row.card.itemId);
    if (id.isNull() || !m_appState)
        return;
    m_appState->setSelectedLibraryItemIDs({id});
}

void CollectionQuizCardsPanelView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, such as a restored window, and keeps the
    // loaded rows. A show from within the program reads again and picks up cards changed while the
    // panel was hidden.
    if (!event->spontaneous())
        loadCards();
}

// The one place that makes the content widget. It uses the rows already loaded and does not read
// cards itself.
void CollectionQuizCardsPanelView::refreshContent()
{
    LibraryStore *s = store();
    const bool noItems = !s || s->filteredItemList().isEmpty();
    // Remembered so the store's change handler can tell whether the listing has since emptied or
    // filled.
    m_showsNoItems = noItems;
    if (m_content) {
        // Later: the refresh may run inside a signal of the old content.
        m_content->hide();
        m_column->removeWidget(m_content);
        m_content->deleteLater();
        m_content = nullptr;
    }
    // The old list lives until the event loop deletes it and is still attached to this model, so
    // the model is emptied before the new content is chosen.
    m_listModel->setRows(nullptr);
    // Checked first: with nothing listed, "No Items" is shown on both tabs, even if cards were
    // loaded.
    if (noItems) {
        m_content = collectionPanelEmptyState(kCollectionQuizEmptySymbol, QStringLiteral("No Items"),
                                              QStringLiteral("This collection has no items."), this);
    } else if (m_tab == CollectionQuizTab::browse) {
        if (m_cardRows.isEmpty()) {
            m_content = collectionPanelEmptyState(kCollectionQuizEmptySymbol, QStringLiteral("No Quiz Cards"),
                                                  QStringLiteral("No items in this collection have quiz cards."), this);
        } else {
            auto *list = new QListView(this);
            list->setFrameShape(QFrame::NoFrame);
            // No row stays marked; the clicked signal used below is sent all the same.
            list->setSelectionMode(QAbstractItemView::NoSelection);
            list->setFocusPolicy(Qt::NoFocus);
            list->setMouseTracking(true);
            list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
            list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            list->setResizeMode(QListView::Adjust);
            list->setLayoutMode(QListView::Batched); // rows measured as they come into view
            list->setBatchSize(100);
            list->setSpacing(0);
            list->viewport()->setAutoFillBackground(false);
            list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
            list->viewport()->setCursor(Qt::PointingHandCursor);
            // A view does not own its delegate, so the list is made its parent and deletes it.
            list->setItemDelegate(new CollectionCardRowDelegate(&m_clock, list));
            // From here the model points into m_cardRows; loadCards detaches it again before it
            // clears the list.
            m_listModel->setRows(&m_cardRows);
            list->setModel(m_listModel);
            connect(list, &QListView::clicked, this, [this](const QModelIndex &index) {
                if (index.isValid() && index.row() < m_cardRows.size())
                    selectCardItem(m_cardRows.at(index.row()));
            });
            m_content = list;
        }
    } else {
        // The deck handles an empty row list itself, with its own empty state.
        m_content = new CollectionQuizDeckView(m_appState, &m_cardRows, m_clock, this, this);
    }
    // The stretch gives the content the height left over by the header and the tab bar.
    m_column->addWidget(m_content, 1);
    // A child made after its parent is already on screen stays hidden until it is shown.
    m_content->show();
}

// The empty state may be the content itself or sit inside the deck. Null when the list or a deck
// with cards is up.
CollectionPanelEmptyState *CollectionQuizCardsPanelView::emptyState() const
{
    if (auto *e = qobject_cast<CollectionPanelEmptyState *>(m_content))
        return e;
    if (auto *deck = qobject_cast<CollectionQuizDeckView *>(m_content))
        return deck->emptyState();
    return nullptr;
}

// Null while other content is shown, since the cast checks the type.
QListView *CollectionQuizCardsPanelView::browseList() const { return qobject_cast<QListView *>(m_content); }

CollectionQuizDeckView *CollectionQuizCardsPanelView::deckView() const
{
    // Null on the Browse tab and in the "No Items" state; loadCards uses this to tell whether a
    // deck must release its rows.
    return qobject_cast<CollectionQuizDeckView *>(m_content);
}

} // namespace vesk
