/*
 * Shows a deck of quiz cards one at a time, with paging, saving and a full-screen sheet. Dots,
 * arrows and drags end in goTo(), which changes the index, has the card area build the new card,
 * and then calls refresh() to bring the controls in line. The dots, arrows and card area keep a
 * pointer to the deck and read its index and accent when they paint, so they hold no copy that
 * could go stale. The sheet wraps a second deck view with a page of its own; the two share one set
 * of save marks, whose signal refreshes both.
 */
#include "quiz/views/InlineDeckView.h"

#include "ui/SymbolMap.h"
#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"
#include "quiz/views/InlineQuizView.h"
#include "quiz/views/QuizTile.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// Shared by the header, the navigation row and the card area, so that their left and right edges
// line up.
constexpr int sideInset = 14;
constexpr int cardPadding = 18;

// The current card's sheet: the text background with a faint edge.
class DeckCardFrame final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintQuizPanel(p, QRectF(rect()), 12, textBackground(this), style::primary(0.07));
    }
};

} // namespace

// --- marks

void QuizDeckSaveMarks::insert(int index)
{
    // An index that is already marked emits nothing, so the deck views refresh only for a real
    // change.
    if (m_saved.contains(index))
        return;
    m_saved.insert(index);
    emit changed();
}

// --- deck

InlineDeckView::InlineDeckView(QuizDeck deck, QuizCardSaveCallback onSaveCard, bool embeddedInSheet, QWidget *parent,
                               std::shared_ptr<QuizDeckSaveMarks> marks)
    : QWidget(parent), m_deck(std::move(deck)), m_onSave(std::move(onSaveCard)), m_embedded(embeddedInSheet),
      m_marks(marks ? std::move(marks) : std::make_shared<QuizDeckSaveMarks>())
{
    // Without marks from the caller the view has made its own set by now; the sheet's deck is
    // handed its opener's set instead. The deck and the callback were moved into members, so the
    // code below reads only the members.
    setObjectName(QStringLiteral("inlineDeckView"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new QWidget(this);
    auto *header = new QHBoxLayout(m_header);
    header->setContentsMargins(sideInset, 12, sideInset, 8);
    header->setSpacing(8);
    m_title = quizLabel(m_deck.title, 12, QFont::DemiBold, style::secondaryText(), m_header, false);
    m_title->setObjectName(QStringLiteral("deckTitle"));
    // With an ignored width hint a long title cannot widen the deck; it gets the room the other
    // header items leave.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(m_title, 1);
    header->addStretch(0); // holds the dots to the right when there is no title
    // Adding the dots to the header's layout makes the header their parent, which is why they keep
    // the deck in a pointer of their own instead of asking parentWidget(). The arrows do the same.
    m_dots = new DeckPageDots(this);
    connect(m_dots, &DeckPageDots::dotClicked, this, &InlineDeckView::goTo);
    header->addWidget(m_dots);
    auto *expand = new QToolButton(m_header);
    expand->setObjectName(QStringLiteral("deckExpand"));
    expand->setAutoRaise(true);
    expand->setToolTip(tr("Expand"));
    expand->setIcon(symbols::icon(namedSymbol(u"arrow.up.left.and.arrow.down.right"), style::tertiaryText(), 11));
    expand->setFixedSize(22, 22);
    expand->setCursor(Qt::PointingHandCursor);
    connect(expand, &QToolButton::clicked, this, &InlineDeckView::openFullScreen);
    header->addWidget(expand);
    m_expand = expand;
    column->addWidget(m_header);

    m_area = new DeckCardArea(this);
    column->addWidget(m_area);

    m_nav = new QWidget(this);
    m_nav->setObjectName(QStringLiteral("deckNavigation"));
    auto *nav = new QHBoxLayout(m_nav);
    nav->setContentsMargins(sideInset, 10, sideInset, 10);
    nav->setSpacing(12);
    m_previous = new DeckNavButton(namedSymbol(u"chevron.left"), this);
    connect(m_previous, &DeckNavButton::clicked, this, &InlineDeckView::previous);
    nav->addWidget(m_previous);
    m_counter = quizLabel(QString(), 11, QFont::DemiBold, style::secondaryText(), m_nav, false);
    m_counter->setObjectName(QStringLiteral("deckCounter"));
    m_counter->setFont(deckCounterFont());
    nav->addWidget(m_counter);
    m_next = new DeckNavButton(namedSymbol(u"chevron.right"), this);
    connect(m_next, &DeckNavButton::clicked, this, &InlineDeckView::next);
    nav->addWidget(m_next);
    nav->addStretch(1);
    m_save = new QuizLabelButton(m_nav);
    m_save->setObjectName(QStringLiteral("deckSave"));
    m_save->setToolTip(tr("Save this card to your review deck"));
    m_save->setTextFont(quizFont(11, QFont::DemiBold));
    connect(m_save, &QuizLabelButton::clicked, this, &InlineDeckView::saveCurrentCard);
    nav->addWidget(m_save);
    m_saveAll = new QuizLabelButton(m_nav);
    m_saveAll->setObjectName(QStringLiteral("deckSaveAll"));
    connect(m_saveAll, &QuizLabelButton::clicked, this, &InlineDeckView::saveAllCards);
    nav->addWidget(m_saveAll);
    column->addWidget(m_nav);

    // Saves made through the other view of this deck show here too.
    connect(m_marks.get(), &QuizDeckSaveMarks::changed, this, &InlineDeckView::refresh);

    // Colour and target both start at the first card's accent, so the refresh() below finds no
    // difference and starts no colour animation.
    m_stripColor = m_stripTarget = deckAccent();
    m_area->showCard(m_deck.cards.isEmpty() ? nullptr : &m_deck.cards.at(0), 1, false);
    // Has to come last, since it touches each of the widgets made above. Until then the counter
    // has no text and the badge does not exist.
    refresh();
}

InlineDeckView::~InlineDeckView()
{
    // The sheet belongs to this deck; it goes with it.
    delete m_sheet.data();
}

// The result is 0 for an empty deck as well, so it is no proof that a card exists: code that goes
// on to read a card checks for an empty deck first. Otherwise the index is held to the last card;
// with 3 cards a stored index of 5 reads as 2.
int InlineDeckView::displayIndex() const
{
    if (m_deck.cards.isEmpty())
        return 0;
    return std::min(m_currentIndex, int(m_deck.cards.size()) - 1);
}

// Marks go by position and not by content, so two equal cards are saved separately. The views that
// share the marks must therefore hold the same cards in the same order.
bool InlineDeckView::isCurrentSaved() const { return m_marks->contains(displayIndex()); }

QColor InlineDeckView::deckAccent() const
{
    if (m_deck.cards.isEmpty())
        return flashcardAccent();
    return quizAccent(m_deck.cards.at(displayIndex()).type());
}

InlineQuizView *InlineDeckView::currentCardView() const { return m_area->cardView(); }

// Takes any index. In a deck of 5 showing index 4, next() asks for 5, which is clamped to 4 and
// equals the shown index, so nothing is rebuilt or emitted; paging does not wrap round.
void InlineDeckView::goTo(int index)
{
    if (m_deck.cards.isEmpty())
        return;
    const int target = std::clamp(index, 0, int(m_deck.cards.size()) - 1);
    if (target == displayIndex())
        return;
    // Worked out before m_currentIndex changes, because displayIndex() reads it; afterwards the
    // two would be equal and the direction would come out as -1 each time.
    m_navDirection = target > displayIndex() ? 1 : -1;
    m_currentIndex = target;
    m_area->showCard(&m_deck.cards.at(target), m_navDirection, true);
    refresh();
    // Emitted last, so a listener finds the new card and the refreshed controls in place.
    emit pageChanged(target);
}

// Written on each step of the colour animation. m_stripTarget holds the end colour meanwhile.
void InlineDeckView::setStripColor(const QColor &color)
{
    m_stripColor = color;
    update();
}

void InlineDeckView::next() { goTo(displayIndex() + 1); }
void InlineDeckView::previous() { goTo(displayIndex() - 1); }

// Only the horizontal part of the drag arrives here. Dragging left goes forward, and a drag of
// exactly dragPageDistance turns no page, as both comparisons are strict.
void InlineDeckView::endDrag(qreal translationX)
{
    if (translationX < -dragPageDistance)
        next();
    else if (translationX > dragPageDistance)
        previous();
}

void InlineDeckView::saveCurrentCard()
{
    // Tests the mark as well as the callback and the deck, so a card that is already marked is not
    // handed to the callback twice.
    if (!m_onSave || m_deck.cards.isEmpty() || isCurrentSaved())
        return;
    const int index = displayIndex();
    if (!m_onSave(m_deck.cards.at(index)))
        return; // silent: a later click tries again
    m_savePop = true;
    animateSpring(m_save, "symbolScale", 1.3, clozeRevealSpring);
    // Marked only after the callback returned true. The insert emits changed, which refreshes this
    // view and the one in an open sheet, so both show the card as saved.
    m_marks->insert(index);
    quizAfterDelay(this, savePopMs, [this] {
        m_savePop = false;
        // Back to its size at once: a near-instant spring replaces the pop's
        // spring (which may still be running), then the size is set.
        animateSpring(m_save, "symbolScale", 1.0, SpringParameters{0.01, 1});
        m_save->setSymbolScale(1.0);
        refresh();
    });
    refresh();
}

void InlineDeckView::saveAllCards()
{
    if (!m_onSave || m_deck.cards.isEmpty())
        return;
    bool failed = false;
    // A failure does not stop the loop. With cards 0 to 3, card 1 already marked and card 2
    // failing, cards 0 and 3 still get marked and the button reports the failure; the next press
    // then offers only card 2 to the callback.
    for (int i = 0; i < m_deck.cards.size(); ++i) {
        if (m_marks->contains(i))
            continue;
        if (m_onSave(m_deck.cards.at(i)))
            m_marks->insert(i);
        else
            failed = true;
    }
    if (!failed)
        return;
    m_saveAllFailed = true;
    // A second failing press sets it again; the first reset still runs.
    quizAfterDelay(this, saveAllFailedMs, [this] {
        m_saveAllFailed = false;
        refresh();
    });
    refresh();
}

void InlineDeckView::openFullScreen()
{
    // One sheet at a time: m_sheet counts as empty again once the closed sheet has been deleted.
    if (m_sheet)
        return;
    // The sheet gets a copy of the deck but the same marks object. It opens on the deck's first
    // card, whatever page is shown here, and paging in it does not move this view. Its parent is
    // the window and not this widget, hence the explicit delete in the destructor.
    m_sheet = new FullScreenDeckView(m_deck, m_onSave, m_marks, window());
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    // finished comes for the Done button and for Escape alike, so this one handler covers both
    // ways out.
    connect(m_sheet, &QDialog::finished, this, [this] {
        m_isFullScreen = false;
        refresh();
    });
    m_isFullScreen = true;
    // open() returns at once while the sheet stays up, so the flag is set before it and cleared by
    // the handler above.
    m_sheet->open();
    refresh();
}

void InlineDeckView::refreshBadge()
{
    const bool hasCard = !m_deck.cards.isEmpty();
    const auto type = hasCard ? std::optional(m_deck.cards.at(displayIndex()).type()) : std::nullopt;
    // A badge is made for one type, so a change of type means replacing it. Moving between two
    // cards of one type keeps the widget; an empty deck drops it and makes no new one.
    if (m_badge && (!type || m_badge->type() != *type)) {
        delete m_badge;
        m_badge = nullptr;
    }
    if (type && !m_badge) {
        m_badge = new QuizTypeBadge(*type, m_header);
        static_cast<QHBoxLayout *>(m_header->layout())->insertWidget(0, m_badge);
    }
}

// Sets each control from the current state and not from what changed, so it can be called at any
// time and repeatedly. Paging, saving, the delayed resets and the opening and closing of the sheet
// all end here.
void InlineDeckView::refresh()
{
    const int count = int(m_deck.cards.size());
    const bool several = count >= 2;
    refreshBadge();
    m_title->setVisible(!m_deck.title.isEmpty());
    m_dots->setVisible(several);
    // The dots take their colours from the deck when painting, and Qt cannot know that those
    // changed, so the repaint is asked for. The same goes for the two arrows below.
    m_dots->update();
    m_expand->setVisible(!m_embedded);

    // A single card with a save callback still gets the row, with Save alone in it: the arrows,
    // the counter and Save all need at least two cards. A single card without a callback gets no
    // row.
    const bool navShown = several || m_onSave;
    m_nav->setVisible(navShown);
    // The row has a top margin of 10, so 4 + 10 leaves the same 14 under the card as when the row
    // is hidden.
    m_area->setBottomPadding(navShown ? 4 : 14);
    m_previous->setVisible(several);
    m_next->setVisible(several);
    m_counter->setVisible(several);
    // With 3 cards, previous is off at index 0 and next is off at index 2. In an empty deck both
    // are off, as 0 is neither above 0 nor below -1.
    m_previous->setEnabled(displayIndex() > 0);
    m_next->setEnabled(displayIndex() < count - 1);
    m_previous->update();
    m_next->update();
    m_counter->setText(tr("%1 / %2").arg(displayIndex() + 1).arg(count));

    const bool saved = isCurrentSaved();
    m_save->setVisible(bool(m_onSave));
    m_save->setEnabled(!saved);
    m_save->setSymbol(saved ? namedSymbol(u"bookmark.fill") : namedSymbol(u"bookmark"));
    m_save->setText(saved ? tr("Saved") : tr("Save"));
    m_save->setColor(saved ? deckAccent() : style::secondaryText());
    m_save->setCursor(saved ? Qt::ArrowCursor : Qt::PointingHandCursor);
    m_saveAll->setVisible(m_onSave && several);
    m_saveAll->setText(m_saveAllFailed ? tr("Save Failed") : tr("Save all"));
    m_saveAll->setColor(m_saveAllFailed ? style::systemRed() : style::tertiaryText());
    // Compared with the target and not with m_stripColor, which differs from the accent throughout
    // the animation; otherwise a refresh in the middle of it would start it again.
    if (deckAccent() != m_stripTarget) {
        m_stripTarget = deckAccent();
        animateEased(this, "stripColor", m_stripTarget, 300);
    }
    update();
}

void InlineDeckView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(box, 16, 16);
    p.fillPath(shape, controlBackground(this, 0.7));
    // The accent strip: the top 3 points of the rounded shape.
    p.save();
    // The clip cuts the same rounded shape down to a band, so the strip follows the top corners
    // instead of sticking out of them.
    p.setClipRect(QRectF(box.left(), box.top(), box.width(), 3));
    p.fillPath(shape, m_stripColor);
    p.restore();
    // The edge is drawn last and with a transparent fill, so that it lies over the strip without
    // hiding it.
    paintQuizPanel(p, box, 16, Qt::transparent, style::primary(0.06));
}

// --- dots

DeckPageDots::DeckPageDots(InlineDeckView *deck) : QWidget(deck), m_deck(deck)
{
    setObjectName(QStringLiteral("deckDots"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

// Dots are 6 wide, the current one 14, with gaps of 4. With index 1 current, the first three dots
// cover 0 to 6, 10 to 24 and 28 to 34.
QRectF DeckPageDots::dotRect(int index) const
{
    qreal x = 0;
    for (int i = 0; i < index; ++i)
        x += (i == m_deck->displayIndex() ? 14 : 6) + 4;
    const qreal w = index == m_deck->displayIndex() ? 14 : 6;
    return {x, (height() - 6) / 2.0, w, 6};
}

QColor DeckPageDots::dotColor(int index) const
{
    // Tested before the marks, so the current dot looks the same whether or not its card is saved.
    if (index == m_deck->displayIndex())
        return m_deck->deckAccent();
    if (m_deck->savedIndices().contains(index))
        return withOpacity(m_deck->deckAccent(), 0.55);
    return style::primary(0.15);
}

QSize DeckPageDots::sizeHint() const
{
    const int n = int(m_deck->deck().cards.size());
    // Exactly one dot is wide, so the width depends on the number of cards and not on the page: 3
    // cards need 14 + 2 * 10 = 34, where the last dot of dotRect() ends.
    return {n <= 0 ? 0 : 14 + (n - 1) * 10, 10};
}

void DeckPageDots::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < m_deck->deck().cards.size(); ++i) {
        p.setBrush(dotColor(i));
        p.drawRoundedRect(dotRect(i), 3, 3);
    }
}

void DeckPageDots::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        for (int i = 0; i < m_deck->deck().cards.size(); ++i) {
            // Each dot takes half of the gap on either side. With index 1 current, the first dot
            // reaches from -2 up to 8 and the second from 8 up to 26; the right end is excluded,
            // so x = 8 hits only the second.
            const QRectF r = dotRect(i);
            // The dot's whole column takes the click.
            if (event->position().x() >= r.left() - 2 && event->position().x() < r.right() + 2) {
                emit dotClicked(i);
                // The loop must end here: the signal has changed the current index and with it the
                // rectangles, so going on could match another dot.
                break;
            }
        }
    }
    QWidget::mouseReleaseEvent(event);
}

// --- previous / next

DeckNavButton::DeckNavButton(QString symbol, InlineDeckView *deck)
    : QWidget(deck), m_symbol(std::move(symbol)), m_deck(deck)
{
    setObjectName(QStringLiteral("deckNavButton"));
    setFixedSize(26, 26);
    setCursor(Qt::PointingHandCursor);
}

void DeckNavButton::click()
{
    // Qt sends no mouse input to a disabled widget, but click() can also be called directly, and
    // this check holds the button back there too.
    if (isEnabled())
        emit clicked();
}

void DeckNavButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = m_deck->deckAccent();
    p.setPen(Qt::NoPen);
    p.setBrush(isEnabled() ? withOpacity(accent, 0.12) : style::primary(0.04));
    p.drawEllipse(QRectF(rect()));
    const QColor icon = isEnabled() ? accent : withOpacity(style::secondaryText(), 0.3);
    symbols::paint(p, QRectF(7, 7, 12, 12), m_symbol, icon, 11);
}

void DeckNavButton::mouseReleaseEvent(QMouseEvent *event)
{
    // The release must be over the button, so pressing and then sliding off cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        click();
    QWidget::mouseReleaseEvent(event);
}

// --- card area

DeckCardArea::DeckCardArea(InlineDeckView *deck) : QWidget(deck), m_deck(deck)
{
    setObjectName(QStringLiteral("deckCardArea"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Lets the layout ask heightForWidth(), which ties the card's height to the width it gets.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Drags that start on the card's own controls count too, so the area
    // watches the mouse before its children do.
    qApp->installEventFilter(this);
}

// Qt removes the application's event filter by itself when the area is destroyed.
DeckCardArea::~DeckCardArea() = default;

QRect DeckCardArea::cardRect() const
{
    // The floors of 0 keep the rectangle from turning negative while the area is narrower than its
    // insets or lower than its padding.
    return QRect(sideInset, 0, std::max(0, width() - 2 * sideInset), std::max(0, height() - m_bottomPadding));
}

int DeckCardArea::heightForWidth(int width) const
{
    // The card is 16 to 9 whatever its content, and longer content scrolls inside it. At width 560
    // the card is 532 wide, 532 * 9 / 16 = 299.25 rounds to 299, and the bottom padding is added
    // to that.
    return int(std::lround(std::max(0, width - 2 * sideInset) * 9.0 / 16.0)) + m_bottomPadding;
}

QSize DeckCardArea::sizeHint() const { return {560, heightForWidth(560)}; }
QSize DeckCardArea::minimumSizeHint() const { return {200, heightForWidth(200)}; }

void DeckCardArea::setBottomPadding(int padding)
{
    // refresh() passes the padding on each call; the early return spares the layout when it has
    // not changed.
    if (padding == m_bottomPadding)
        return;
    m_bottomPadding = padding;
    updateGeometry();
    placeCard();
}

bool DeckCardArea::hasPlaceholders() const { return m_deck->deck().cards.size() >= 2; }

qreal DeckCardArea::placeholderOpacity(int depth) const
{
    if (!hasPlaceholders())
        return 0;
    // A sheet behind the card stands for a card still to come. With 3 cards, index 0 shows two of
    // them, index 1 one, and index 2 none.
    return m_deck->displayIndex() + depth < m_deck->deck().cards.size() ? 0.6 : 0;
}

// Replaces the card widget altogether, so answers given on the old one are not kept. A null
// content leaves the area without a card.
void DeckCardArea::showCard(const QuizContent *content, int direction, bool animated)
{
    // A slide needs an old card on screen and running animations. The first card, a hidden area or
    // a time scale of 0 puts the new card straight in place.
    const bool slides = animated && springTimeScale() > 0 && m_frame && isVisible();
    // The picture has to be taken before the old frame is deleted on the next line. The scroll
    // area and card view are children of that frame and go with it, so their pointers are cleared
    // too.
    m_leaving = slides ? m_frame->grab() : QPixmap();
    delete m_frame;
    m_frame = nullptr;
    m_scroll = nullptr;
    m_card = nullptr;
    m_direction = direction;
    if (content) {
        m_frame = new DeckCardFrame(this);
        m_frame->setObjectName(QStringLiteral("deckCardFrame"));
        auto *inner = new QVBoxLayout(m_frame);
        inner->setContentsMargins(0, 0, 0, 0);
        m_scroll = new QScrollArea(m_frame);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidgetResizable(true);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The frame's own background shows through.
        m_scroll->setAutoFillBackground(false);
        m_scroll->viewport()->setAutoFillBackground(false);
        auto *holder = new QWidget;
        auto *padded = new QVBoxLayout(holder);
        padded->setContentsMargins(cardPadding, cardPadding, cardPadding, cardPadding);
        // A fresh card view, unanswered; only this card is a real view.
        m_card = new InlineQuizView(*content, {}, true, holder);
        padded->addWidget(m_card);
        // Keeps a short card at the top of the sheet.
        padded->addStretch(1);
        m_scroll->setWidget(holder);
        holder->setAutoFillBackground(false); // setWidget turned it on
        inner->addWidget(m_scroll);
        // A child added to a parent that is already visible stays hidden until it is shown.
        m_frame->show();
    }
    if (slides) {
        // The frame is put at its starting offset before the spring runs, so it is not seen at its
        // final place first.
        m_slide = 0;
        placeCard();
        animateSpring(this, "slide", 1.0, deckPageSpring);
    } else {
        m_slide = 1;
        placeCard();
    }
    update();
}

void DeckCardArea::setSlide(qreal slide)
{
    m_slide = slide;
    // Dropping the picture at 1 also means that a spring which overshoots and falls back below 1
    // does not bring the old card up again.
    if (m_slide >= 1)
        m_leaving = QPixmap();
    placeCard();
    update();
}

void DeckCardArea::placeCard()
{
    if (!m_frame)
        return;
    const QRect card = cardRect();
    // Forward comes in from the trailing side, back from the leading side.
    const int dx = int(std::lround((m_direction >= 0 ? 1 : -1) * (1 - m_slide) * card.width() * 0.35));
    // With a card 532 wide going forward, the offset is 186 at slide 0, 93 at 0.5 and 0 at 1. The
    // sheets behind are painted from cardRect() itself and stay where they are.
    m_frame->setGeometry(card.translated(dx, 0));
}

void DeckCardArea::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeCard();
}

// Paints only what lies behind the current card. That card is a child widget, so Qt draws it over
// both the sheets and the old card's picture.
void DeckCardArea::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(cardRect());
    for (const int depth : {1, 2}) {
        const qreal opacity = placeholderOpacity(depth);
        if (opacity <= 0)
            continue;
        // The sheet at depth 1 is 96% of the card's size with its centre 7 lower; at depth 2 it is
        // 92% and 14 lower.
        const qreal scale = 1 - 0.04 * depth;
        QRectF r(0, 0, card.width() * scale, card.height() * scale);
        r.moveCenter(card.center() + QPointF(0, 7 * depth));
        p.setOpacity(opacity);
        paintQuizPanel(p, r, 12, controlBackground(this), style::primary(0.05));
    }
    if (!m_leaving.isNull() && m_slide < 1) {
        // The old card fades out towards the side the new one did not come from.
        const qreal dx = -(m_direction >= 0 ? 1 : -1) * m_slide * card.width() * 0.35;
        p.setOpacity(std::clamp(1 - m_slide, 0.0, 1.0));
        // The source is given in the picture's own pixels and the target in widget units, so a
        // picture grabbed on a high-density screen still comes out at card size.
        p.drawPixmap(card.translated(dx, 0), m_leaving, QRectF(m_leaving.rect()));
    }
}

// Sees the mouse events of the whole application, so it first drops those that are not for this
// area or a widget inside it. Presses and moves are noted and passed on, so the card's controls
// still get them; only the release that ends a drag is swallowed.
bool DeckCardArea::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || (widget != this && !isAncestorOf(widget)))
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (type == QEvent::MouseButtonPress) {
        // A press that a child ignores comes through again for its parents. Only the first one is
        // recorded, until the release clears it.
        if (mouse->button() == Qt::LeftButton && !m_pressAt) {
            // Global coordinates, because the events arrive relative to different child widgets.
            m_pressAt = mouse->globalPosition();
            m_dragging = false;
        }
        return false;
    }
    if (!m_pressAt)
        return false;
    const QPointF moved = mouse->globalPosition() - *m_pressAt;
    if (type == QEvent::MouseMove) {
        if (std::hypot(moved.x(), moved.y()) >= InlineDeckView::dragStartDistance)
            m_dragging = true;
        return false;
    }
    if (mouse->button() != Qt::LeftButton)
        return false;
    // The distance is checked here too, in case no move event came between press and release.
    const bool dragged = m_dragging || std::hypot(moved.x(), moved.y()) >= InlineDeckView::dragStartDistance;
    // Cleared before endDrag(), which may replace the card, so the next press starts from a fresh
    // state.
    m_pressAt.reset();
    m_dragging = false;
    if (!dragged)
        return false;
    // A drag is no click on the control under it.
    m_deck->endDrag(moved.x());
    return true;
}

// --- sheet

FullScreenDeckView::FullScreenDeckView(QuizDeck deck, QuizCardSaveCallback onSaveCard,
                                       std::shared_ptr<QuizDeckSaveMarks> marks, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fullScreenDeckView"));
    setModal(true);
    // The title is read here and for the label below while deck still holds it; the parameter is
    // moved into the deck view further down.
    setWindowTitle(deck.title.isEmpty() ? tr("Flashcards") : deck.title);
    setMinimumSize(820, 640);
    resize(1120, 860);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 12);
    header->setSpacing(6);
    auto *icon = new QLabel(this);
    icon->setPixmap(symbols::pixmap(namedSymbol(u"rectangle.stack.fill"), style::accent(), 16, devicePixelRatioF()));
    header->addWidget(icon);
    m_title = new QLabel(deck.title.isEmpty() ? tr("Flashcards") : deck.title, this);
    m_title->setObjectName(QStringLiteral("sheetTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(quizFont(13, QFont::DemiBold));
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(m_title, 1);
    m_done = new QPushButton(tr("Done"), this);
    m_done->setObjectName(QStringLiteral("sheetDone"));
    // Push buttons in a dialog are auto-default, so without this the Enter key could press Done
    // and close the sheet.
    m_done->setAutoDefault(false);
    connect(m_done, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(m_done);
    column->addLayout(header);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The deck's height follows its width, so a scroll bar that came and went would change the
    // width and lay the deck out again.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *holder = new QWidget;
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(32, 32, 32, 32);
    row->addStretch(1);
    auto *deckColumn = new QVBoxLayout;
    // Passing true for embeddedInSheet hides the Expand button, so a sheet cannot open another
    // one.
    m_deck = new InlineDeckView(std::move(deck), std::move(onSaveCard), true, holder, std::move(marks));
    m_deck->setMaximumWidth(960);
    // Comes to 700. At the dialog's smallest width of 820 the two margins of 32 leave 756, which
    // holds the deck with 56 to spare for the scroll bar.
    m_deck->setMinimumWidth(std::min(960, 700));
    deckColumn->addWidget(m_deck);
    deckColumn->addStretch(1);
    // At 100 to 1 against the stretches beside it, the column takes nearly all the width; once the
    // deck reaches its maximum of 960, the stretches help to centre it.
    row->addLayout(deckColumn, 100);
    row->addStretch(1);
    scroll->setWidget(holder);
    column->addWidget(scroll, 1);
}

} // namespace vesk
