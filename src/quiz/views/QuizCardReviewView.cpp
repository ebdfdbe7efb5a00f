/*
 * Runs a review session over the view model's due cards, with a review page and a completion page
 * in one stack. Nearly all state reaches the screen through refresh(), which rereads the model,
 * the settings snapshot and two local values: whether the answer is revealed and which choice was
 * picked. Actions change the local values or call the model; refresh() then runs directly or
 * through the model's signals. Both pages must be built before the first refresh(), which writes
 * to their widgets unchecked. Model calls and the dismiss callback can destroy this widget, so
 * several actions keep guarded pointers or local copies across them.
 */
#include "quiz/views/QuizCardReviewView.h"

#include "ui/HexColor.h"
#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"
#include "library/support/Preferences.h"
#include "quiz/QuizCardService.h"
#include "quiz/QuizScheduler.h"
#include "quiz/views/QuizCardFaceView.h"
#include "quiz/views/QuizCardListView.h"
#include "quiz/views/QuizReviewControls.h"
#include "quiz/views/QuizSpring.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace vesk {

namespace {

constexpr int maxColumnWidth = 560;

// Lightness runs from 0 to 255, so 128 splits it in half. The colour comes from the widget's
// palette, not from a system setting.
bool pageIsDark(const QPalette &palette) { return palette.color(QPalette::Window).lightness() < 128; }

QLabel *textLabel(const QString &text, qreal size, QFont::Weight weight, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Plain text stops QLabel from detecting markup in the string.
    label->setTextFormat(Qt::PlainText);
    QFont font = style::systemFont(size, weight);
    // Set again in points, so `size` means points whatever unit the style helper chose.
    font.setPointSizeF(size);
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    label->setForegroundRole(QPalette::WindowText);
    return label;
}

// The rounded card behind the face, with its outline and a soft shadow.
class ReviewCardFrame final : public QWidget
{
public:
    // The transparent margin kept around the card for its shadow. Layouts that place the frame
    // subtract it from their own spacing, so a change here moves the frame but not the visible
    // gaps.
    static constexpr int shadowRoom = 16;
    explicit ReviewCardFrame(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("reviewCard"));
        // Gives 560 - 64 + 32 = 528 for the frame, of which 528 - 32 = 496 is the visible card:
        // the column less 32 on each side.
        setMaximumWidth(maxColumnWidth - 64 + 2 * shadowRoom);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = pageIsDark(palette());
        // The card sits 4 higher than centred, with 12 free above and 20 below. The shadow drops
        // by 4, so its widest ring reaches 12 - 4 = 8 above and 12 + 4 = 16 below and is not
        // clipped.
        const QRectF card = QRectF(rect()).adjusted(shadowRoom, shadowRoom - 4, -shadowRoom, -shadowRoom - 4);
        // The shadow: black at 0.06 (light) or 0.3 (dark), 12 wide, 4 down,
        // laid as rings of falling strength.
        const qreal strength = dark ? 0.3 : 0.06;
        p.setPen(Qt::NoPen);
        constexpr int rings = 12;
        // Each ring is a full rounded rectangle, so the smaller ones lie on top of the larger and
        // the darkness adds up towards the card. The outermost has t = 1 and alpha 0; the
        // innermost has t = 1/12, which in the dark gives 0.3 * 0.84 * 0.35, about 0.088. The
        // radius grows with the ring to keep the corners concentric.
        for (int i = rings; i >= 1; --i) {
            const qreal t = qreal(i) / rings;
            QColor c(0, 0, 0);
            c.setAlphaF(strength * (1 - t) * (1 - t) * 0.35);
            p.setBrush(c);
            p.drawRoundedRect(card.translated(0, 4).adjusted(-i, -i, i, i), 16 + i, 16 + i);
        }
        // Painted after the rings, because their fill also covers the card's own area.
        p.setBrush(dark ? QColor(0x1C, 0x1C, 0x1C) : QColor(Qt::white));
        QColor outline = dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
        outline.setAlphaF(dark ? 0.08 : 0.06);
        p.setPen(QPen(outline, 1));
        // The half pixel inset puts the middle of the 1 wide pen inside the edge, so the outline
        // is not spread over the pixels outside it.
        p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }
};

// The orange panel of the leech notice.
class LeechPanelFrame final : public QWidget
{
public:
    explicit LeechPanelFrame(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("leechPanel"));
        setMaximumWidth(maxColumnWidth);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = quizOrange(), border = quizOrange();
        fill.setAlphaF(0.06);
        border.setAlphaF(0.2);
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

// The green check badge of the completion screen.
class CompletionBadge final : public QWidget
{
public:
    explicit CompletionBadge(QWidget *parent) : QWidget(parent) { setFixedSize(80, 80); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = quizGreen();
        fill.setAlphaF(0.1);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(rect());
        symbols::paint(p, rect(), QStringLiteral("checkmark"), quizGreen(), 32);
    }
};

// A row that centres one child at most `maxWidth` wide, with side padding.
QWidget *centredRow(QWidget *child, int padding, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(padding, 0, padding, 0);
    layout->setSpacing(0);
    layout->addStretch(0);
    child->setParent(row);
    // The child has the only stretch, so it takes the whole width until it reaches its maximum;
    // what is left is then shared by the two spacers. With padding 32 and a 560 child, a 700 wide
    // row leaves 636, so each side gets 38 more.
    layout->addWidget(child, 1);
    layout->addStretch(0);
    return row;
}

} // namespace

QuizCardReviewView::QuizCardReviewView(QuizCardsViewModel *quizCardsVM, std::function<void()> onDismiss,
                                       QWidget *parent, Preferences *preferences)
    : QWidget(parent), m_vm(quizCardsVM), m_onDismiss(std::move(onDismiss)),
      m_preferences(preferences ? preferences : &Preferences::shared())
{
    setObjectName(QStringLiteral("quizCardReview"));
    // Keys are handled by this widget itself, which is why the page stack and the scroll area
    // refuse the focus.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_StyledBackground, false);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    m_pages = new QStackedWidget(this);
    m_pages->setFocusPolicy(Qt::NoFocus);
    root->addWidget(m_pages);
    buildReviewPage();
    buildCompletionPage();
    readSettings();

    connect(m_preferences, &Preferences::changed, this, [this](const QString &key) {
        // These two settings show on screen. The snapshot must be read before refresh(), which
        // compares its button count with that of the row already built.
        if (key == QuizSettings::ratingButtonCountKey || key == QuizSettings::autoSuspendLeechKey) {
            readSettings();
            refresh();
        }
    });
    if (m_vm) {
        // A new position starts with the question side, so the local state is cleared before the
        // redraw. The signals connected below only redraw: a leech notice or an edited card must
        // not hide an answer that is already shown.
        connect(m_vm, &QuizCardsViewModel::currentReviewIndexChanged, this, [this] {
            resetFaceState();
            refresh();
        });
        for (auto signal : {&QuizCardsViewModel::dueCardsChanged, &QuizCardsViewModel::isReviewingChanged,
                            &QuizCardsViewModel::leechDetectedCardChanged, &QuizCardsViewModel::cardsChanged})
            connect(m_vm, signal, this, &QuizCardReviewView::refresh);
        // A model that goes (its document tab closed) ends the review tab.
        connect(m_vm, &QObject::destroyed, this, [this] {
            refresh();
            // Deferred to the event loop because the model is still being destroyed here and the
            // callback may take this widget down too. With `this` as the context, the call is
            // dropped if the widget goes first.
            QTimer::singleShot(0, this, [this] {
                if (m_onDismiss)
                    m_onDismiss();
            });
        });
    }
    refresh();
}

QuizCardReviewView::~QuizCardReviewView() = default;

void QuizCardReviewView::buildReviewPage()
{
    m_reviewPage = new QWidget(m_pages);
    auto *column = new QVBoxLayout(m_reviewPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: the counter at the right, then the progress bar.
    auto *counterRow = new QHBoxLayout;
    counterRow->setContentsMargins(24, 14, 24, 8);
    m_source = new QuizTintButton(QString(), style::accent(), 0.1, m_reviewPage);
    m_source->setObjectName(QStringLiteral("reviewSourcePage"));
    m_source->setToolTip(tr("Show this page of the document"));
    // Stays hidden until refresh() finds both a source page on the card and an opener to call.
    m_source->hide();
    connect(m_source, &QAbstractButton::clicked, this, &QuizCardReviewView::openSource);
    counterRow->addWidget(m_source);
    counterRow->addStretch(1);
    m_counter = textLabel(QString(), 12, QFont::Medium, style::secondaryText(), m_reviewPage);
    m_counter->setObjectName(QStringLiteral("reviewCounter"));
    counterRow->addWidget(m_counter);
    column->addLayout(counterRow);
    auto *progressRow = new QHBoxLayout;
    progressRow->setContentsMargins(24, 0, 24, 0);
    m_progress = new QuizProgressBar(m_reviewPage);
    progressRow->addWidget(m_progress);
    column->addLayout(progressRow);
    // Comes to 12, which together with the 12 transparent pixels above the card makes a visible
    // gap of 24.
    column->addSpacing(24 - ReviewCardFrame::shadowRoom + 4);

    // The card in a scroll view, so header and bar stay put.
    m_scroll = new QScrollArea(m_reviewPage);
    m_scroll->setObjectName(QStringLiteral("reviewScroll"));
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *scrolled = new QWidget;
    scrolled->setAutoFillBackground(false);
    auto *scrolledColumn = new QVBoxLayout(scrolled);
    // 16 here plus the frame's 16 of shadow room puts the visible card 32 from the edge.
    scrolledColumn->setContentsMargins(32 - ReviewCardFrame::shadowRoom, 0, 32 - ReviewCardFrame::shadowRoom, 0);
    scrolledColumn->setSpacing(0);
    m_card = new ReviewCardFrame(scrolled);
    auto *cardInner = new QVBoxLayout(m_card);
    const int m = ReviewCardFrame::shadowRoom;
    // Follows the card rectangle of the frame's paintEvent, including its shift of 4, so the face
    // has 28 of padding on all sides: 40 at the top is 12 + 28, 48 at the bottom is 20 + 28.
    // Change both together.
    cardInner->setContentsMargins(m + 28, m - 4 + 28, m + 28, m + 4 + 28);
    m_face = new QuizCardFaceView(m_card);
    cardInner->addWidget(m_face);
    connect(m_face, &QuizCardFaceView::choicePicked, this, &QuizCardReviewView::pickChoice);
    auto *cardRow = new QHBoxLayout;
    cardRow->addStretch(0);
    cardRow->addWidget(m_card, 1);
    cardRow->addStretch(0);
    scrolledColumn->addLayout(cardRow);
    scrolledColumn->addStretch(1);
    m_scroll->setWidget(scrolled);
    scrolled->setAutoFillBackground(false); // setWidget turned it on: the page shows through
    column->addWidget(m_scroll, 1);

    // The leech notice, in the bar's place while a leech is flagged.
    m_leechPanel = new LeechPanelFrame(m_reviewPage);
    auto *leech = new QVBoxLayout(m_leechPanel);
    leech->setContentsMargins(14, 14, 14, 14);
    leech->setSpacing(10);
    auto *info = new QHBoxLayout;
    info->setSpacing(8);
    auto *bolt = new QLabel(m_leechPanel);
    bolt->setPixmap(symbols::pixmap(QStringLiteral("bolt.fill"), quizOrange(), 16, devicePixelRatioF()));
    info->addWidget(bolt, 0, Qt::AlignVCenter);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(2);
    m_leechTitle = textLabel(QString(), 13, QFont::DemiBold, style::primaryText(), m_leechPanel);
    m_leechTitle->setObjectName(QStringLiteral("leechTitle"));
    m_leechAuto = textLabel(QStringLiteral("Card has been auto-suspended"), 11, QFont::Normal, style::secondaryText(),
                            m_leechPanel);
    m_leechAuto->setObjectName(QStringLiteral("leechAutoSuspended"));
    lines->addWidget(m_leechTitle);
    lines->addWidget(m_leechAuto);
    info->addLayout(lines);
    info->addStretch(1);
    leech->addLayout(info);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    struct LeechButton
    {
        // Also the key that leechButton() searches by and the end of the object name, as in
        // "leechSuspend". Changing a title breaks the lookup in refresh() that disables Suspend.
        QString title;
        QColor tint;
        qreal opacity;
        void (QuizCardReviewView::*action)();
    };
    const LeechButton leechButtons[] = {
        {QStringLiteral("Suspend"), quizOrange(), 0.1, &QuizCardReviewView::suspendLeech},
        {QStringLiteral("Regenerate"), quizBlue(), 0.1, &QuizCardReviewView::regenerateLeech},
        {QStringLiteral("Delete"), style::systemRed(), 0.1, &QuizCardReviewView::deleteLeech},
        {QStringLiteral("Continue"), style::primaryText(), 0.05, &QuizCardReviewView::continueAfterLeech},
    };
    for (const LeechButton &spec : leechButtons) {
        auto *button = new QuizTintButton(spec.title, spec.tint, spec.opacity, m_leechPanel);
        button->setObjectName(QStringLiteral("leech") + spec.title);
        connect(button, &QAbstractButton::clicked, this, spec.action);
        buttons->addWidget(button, 1);
        m_leechButtons.append(button);
    }
    leech->addLayout(buttons);
    m_leechRow = centredRow(m_leechPanel, 32, m_reviewPage);
    // Replaces the margins set by centredRow(). The vertical space belongs to the row, so it
    // disappears when refresh() hides the row; the spacing added after it stays in both states.
    m_leechRow->layout()->setContentsMargins(32, 12, 32, 0);
    column->addWidget(m_leechRow);
    column->addSpacing(16);

    // The bottom bar: Show Answer, then the rating row.
    m_bottomBar = new QWidget(m_reviewPage);
    m_bottomBar->setObjectName(QStringLiteral("reviewBottomBar"));
    m_bottomBar->setMaximumWidth(maxColumnWidth);
    auto *bar = new QVBoxLayout(m_bottomBar);
    bar->setContentsMargins(0, 0, 0, 0);
    m_showAnswer = new QuizShowAnswerButton(m_bottomBar);
    connect(m_showAnswer, &QAbstractButton::clicked, this, &QuizCardReviewView::reveal);
    bar->addWidget(m_showAnswer);
    m_ratingRow = new QWidget(m_bottomBar);
    m_ratingRow->setObjectName(QStringLiteral("ratingRow"));
    // Left empty here; refresh() has the buttons built once there is a card, from the count in the
    // settings.
    new QHBoxLayout(m_ratingRow);
    m_ratingRow->layout()->setContentsMargins(0, 0, 0, 0);
    bar->addWidget(m_ratingRow);
    m_bottomRow = centredRow(m_bottomBar, 32, m_reviewPage);
    m_bottomRow->layout()->setContentsMargins(32, 0, 32, 28);
    column->addWidget(m_bottomRow);

    m_pages->addWidget(m_reviewPage);
}

void QuizCardReviewView::buildCompletionPage()
{
    m_completion = new QWidget(m_pages);
    m_completion->setObjectName(QStringLiteral("reviewCompletion"));
    auto *column = new QVBoxLayout(m_completion);
    column->setSpacing(20);
    column->addStretch(1);
    column->addWidget(new CompletionBadge(m_completion), 0, Qt::AlignHCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    QLabel *title = textLabel(QStringLiteral("Review Complete"), 22, QFont::Bold, style::primaryText(), m_completion);
    title->setObjectName(QStringLiteral("completionTitle"));
    texts->addWidget(title, 0, Qt::AlignHCenter);
    m_completionMessage = textLabel(QString(), 14, QFont::Normal, style::secondaryText(), m_completion);
    m_completionMessage->setObjectName(QStringLiteral("completionMessage"));
    texts->addWidget(m_completionMessage, 0, Qt::AlignHCenter);
    column->addLayout(texts);
    m_done = new QuizCapsuleButton(QStringLiteral("Done"), m_completion);
    m_done->setObjectName(QStringLiteral("doneButton"));
    connect(m_done, &QAbstractButton::clicked, this, &QuizCardReviewView::finish);
    auto *doneRow = new QVBoxLayout;
    doneRow->setContentsMargins(0, 4, 0, 0);
    doneRow->addWidget(m_done, 0, Qt::AlignHCenter);
    column->addLayout(doneRow);
    column->addStretch(1);
    m_pages->addWidget(m_completion);
}

// Takes a snapshot that stays in use until the next call. Nothing on screen changes until
// refresh() runs.
void QuizCardReviewView::readSettings() { m_settings = QuizSettings::from(*m_preferences); }

bool QuizCardReviewView::isDarkAppearance() const { return pageIsDark(palette()); }

bool QuizCardReviewView::showsCompletion() const { return m_pages->currentWidget() == m_completion; }

// Compares the visible text and gives null when no button has it, so callers check the result.
QuizTintButton *QuizCardReviewView::leechButton(const QString &title) const
{
    for (QuizTintButton *button : m_leechButtons)
        if (button->text() == title)
            return button;
    return nullptr;
}

void QuizCardReviewView::resetFaceState()
{
    // Changes only the stored values; the caller has to follow with refresh() to bring the face
    // and the bottom bar in line.
    m_revealed = false;
    m_selected.reset();
}

void QuizCardReviewView::refresh()
{
    // No model and no current card are treated alike: both end on the completion page, and nothing
    // below runs without a card.
    const std::optional<QuizCard> card = m_vm ? m_vm->currentCard() : std::nullopt;
    if (!card) {
        // Counts the ratings made in this view, not the cards that were due, so a session left
        // early reports a smaller number.
        m_completionMessage->setText(QStringLiteral("You've reviewed all %1 cards.").arg(m_ratedCount));
        m_pages->setCurrentWidget(m_completion);
        // Forgetting the id makes the next card load its content into the face again, even if it
        // is the same card.
        m_faceCardId.reset();
        return;
    }
    m_pages->setCurrentWidget(m_reviewPage);

    const std::optional<QuizCard::SourcePage> source = card->sourcePage();
    m_source->setVisible(source && m_openSource);
    if (source)
        m_source->setText(tr("Page %1").arg(source->page));

    const qint64 index = m_vm->currentReviewIndex();
    const qint64 total = m_vm->dueCards().size();
    m_counter->setText(QStringLiteral("%1 / %2").arg(index + 1).arg(total));
    // The bar shows finished cards while the counter shows the current one: at index 2 of 10 the
    // text is "3 / 10" and the bar goes to 0.2. The check avoids dividing by zero when the due
    // list is empty.
    m_progress->animateTo(total > 0 ? double(index) / double(total) : 0.0);

    // refresh() runs for many reasons, so the face is reloaded only for another card or for
    // changed content under the same id, as after an edit.
    if (m_faceCardId != card->id || !(m_face->content() == card->content)) {
        m_face->setContent(card->content);
        m_faceCardId = card->id;
    }
    m_face->setSelectedChoiceIndex(m_selected);
    m_face->setRevealed(m_revealed);

    const std::optional<QuizCard> &leech = m_vm->leechDetectedCard();
    // Tested before setVisible() below, so the fade starts only when the notice goes from hidden
    // to shown. Later refreshes with the same leech leave a running animation alone.
    if (leech && !m_leechRow->isVisibleTo(this)) {
        // The notice fades in where the bar was.
        auto *fade = qobject_cast<QGraphicsOpacityEffect *>(m_leechRow->graphicsEffect());
        if (!fade) {
            // The row owns its effect once it is set, so it is created on the first leech and
            // reused afterwards.
            fade = new QGraphicsOpacityEffect(m_leechRow);
            m_leechRow->setGraphicsEffect(fade);
        }
        fade->setOpacity(0);
        animateSpring(fade, "opacity", 1.0, quiz_springs::reveal);
    }
    // The notice and the bar exclude each other: while a leech is flagged, neither Show Answer nor
    // the ratings can be clicked.
    m_leechRow->setVisible(leech.has_value());
    m_bottomRow->setVisible(!leech.has_value());
    if (leech) {
        m_leechTitle->setText(QStringLiteral("This card is a leech (%1 lapses)").arg(leech->lapses));
        m_leechAuto->setVisible(m_settings.autoSuspendLeech);
        // A card that is already suspended has nothing left to suspend; the other three buttons
        // stay usable.
        if (QuizTintButton *suspend = leechButton(QStringLiteral("Suspend")))
            suspend->setEnabled(!leech->isSuspended);
    }
    m_showAnswer->setVisible(!m_revealed);
    // Must be read before setVisible() below, or the slide at the end could not tell a first
    // reveal from a repeated refresh. Asking relative to the bar ignores whether a leech notice
    // hides the bar itself.
    const bool rowWasShown = m_ratingRow->isVisibleTo(m_bottomBar);
    if (m_ratingRowCount != m_settings.ratingButtonCount || m_ratingButtons.isEmpty())
        rebuildRatingRow();
    m_ratingRow->setVisible(m_revealed);
    if (m_revealed) {
        // Each button tells when the card would come back.
        const QDateTime now = m_vm->cardService() ? m_vm->cardService()->options().clock() : QDateTime::currentDateTimeUtc();
        for (QuizRatingButton *button : std::as_const(m_ratingButtons)) {
            // A trial run for each rating, used for its due time only; nothing is recorded. A next
            // due time 600 seconds ahead is shown as a wait of ten minutes, and a rating without a
            // result gets an empty label.
            const auto next = QuizScheduler::schedule(*card, button->spec().rating, now, m_settings, QuizFuzzOptions{false, std::nullopt});
            button->setInterval(next ? quizWaitText(now.secsTo(next->dueAt)) : QString());
        }
    }
    if (m_revealed && !rowWasShown) {
        // The row slides in as the answer shows.
        for (QuizRatingButton *button : std::as_const(m_ratingButtons)) {
            button->setAppearance(0);
            animateSpring(button, "appearance", 1.0, quiz_springs::reveal);
        }
    }
}

void QuizCardReviewView::rebuildRatingRow()
{
    // Deletes the buttons at once, which also takes them out of the layout. This must therefore
    // not run inside a click on one of them; rating is fine as long as the button count in the
    // settings stays the same.
    qDeleteAll(m_ratingButtons);
    m_ratingButtons.clear();
    m_ratingRowCount = m_settings.ratingButtonCount;
    auto *row = static_cast<QHBoxLayout *>(m_ratingRow->layout());
    row->setSpacing(ratingRowSpacing(m_ratingRowCount));
    for (const RatingButtonSpec &spec : vesk::ratingButtons(m_ratingRowCount)) {
        auto *button = new QuizRatingButton(spec, m_ratingRow);
        // Copied because `spec` refers to an element of the loop's list, which is gone by the time
        // the button is clicked.
        const ReviewRating rating = spec.rating;
        connect(button, &QAbstractButton::clicked, this, [this, rating] { rate(rating); });
        row->addWidget(button, 1);
        // The row may already be on screen when the count changes, and a child added then is not
        // visible straight away.
        button->show();
        m_ratingButtons.append(button);
    }
}

bool QuizCardReviewView::ratingRowShown() const
{
    // The leech check keeps the rating keys dead while the notice is up, when the current card has
    // just been rated and must not be rated twice.
    return m_vm && m_vm->currentCard() && m_revealed && !m_vm->leechDetectedCard();
}

QuizRatingButton *QuizCardReviewView::ratingButtonForKey(const QString &key) const
{
    // Keys such as Shift or the arrows carry no text; they are turned away before the comparison.
    if (!ratingRowShown() || key.isEmpty())
        return nullptr;
    for (QuizRatingButton *button : m_ratingButtons)
        if (button->spec().key == key)
            return button;
    return nullptr;
}

// --- actions

void QuizCardReviewView::reveal()
{
    if (m_revealed)
        return;
    m_revealed = true;
    refresh();
}

void QuizCardReviewView::pickChoice(int index)
{
    // Only the first pick counts.
    if (m_selected)
        return;
    // Picking a choice also reveals the answer. Both values are set before the single refresh(),
    // so the face never gets a pick without the reveal.
    m_selected = index;
    m_revealed = true;
    refresh();
}

void QuizCardReviewView::rate(ReviewRating rating)
{
    if (!m_vm || !m_vm->currentCard())
        return;
    // The model reports no result, so success is read from what changed: the position moved, the
    // session ended, or a leech was flagged while the position stayed.
    const qint64 indexBefore = m_vm->currentReviewIndex();
    const bool reviewingBefore = m_vm->isReviewing();
    const bool leechBefore = m_vm->leechDetectedCard().has_value();
    // Recording emits signals whose handlers may delete this view or the model. Both are checked
    // before any member is touched again.
    QPointer<QuizCardReviewView> self(this);
    QPointer<QuizCardsViewModel> vm(m_vm);
    vm->recordReview(rating);
    if (!self || !vm)
        return;
    // A failed write leaves the model where it was: nothing was rated.
    if (vm->currentReviewIndex() != indexBefore || vm->isReviewing() != reviewingBefore
        || vm->leechDetectedCard().has_value() != leechBefore) {
        // Any refresh that the model's signals caused during the recording still used the old
        // count. Without the second one, the completion text after the fifth rating could say 4.
        ++m_ratedCount;
        refresh();
    }
}

void QuizCardReviewView::setSourceOpener(std::function<void(const QString &)> opener)
{
    m_openSource = std::move(opener);
    // The source button depends on the opener, so setting an empty one hides it again.
    refresh();
}

void QuizCardReviewView::openSource()
{
    const std::optional<QuizCard> card = m_vm ? m_vm->currentCard() : std::nullopt;
    const std::optional<QuizCard::SourcePage> source = card ? card->sourcePage() : std::nullopt;
    if (!source || !m_openSource)
        return;
    // Finishing may take this screen down: keep what is needed.
    const auto open = m_openSource;
    // Copied like the opener, because `open(link)` runs after finish() and may not read any
    // member.
    const QString link = source->link;
    finish();
    open(link);
}

void QuizCardReviewView::finish()
{
    QPointer<QuizCardReviewView> self(this);
    if (m_vm)
        m_vm->endReview();
    // Ending the review may take this screen down with it (over a tab).
    if (!self)
        return;
    if (m_onDismiss) {
        // A local copy, because the callback may destroy this view and with it the stored function
        // while it is still running.
        const auto dismiss = m_onDismiss;
        dismiss();
    }
}

void QuizCardReviewView::suspendLeech()
{
    if (!m_vm || !m_vm->leechDetectedCard())
        return;
    // A copy, because the original belongs to the model and may be replaced while the suspension
    // is carried out.
    const QuizCard card = *m_vm->leechDetectedCard();
    QPointer<QuizCardsViewModel> vm(m_vm);
    if (!card.isSuspended)
        vm->suspendCard(card);
    if (vm)
        vm->nextCard();
}

void QuizCardReviewView::regenerateLeech()
{
    if (!m_vm || !m_vm->leechDetectedCard())
        return;
    const QuizCard card = *m_vm->leechDetectedCard();
    // Only passes the request on. The leech flag and the position are not touched here, so the
    // notice stays until the model changes them.
    m_vm->requestRegeneration(card);
}

void QuizCardReviewView::deleteLeech()
{
    if (!m_vm || !m_vm->leechDetectedCard())
        return;
    const QuizCard card = *m_vm->leechDetectedCard();
    QPointer<QuizCardsViewModel> vm(m_vm);
    // The deleted card leaves the due list, so the same position names the
    // card that followed it.
    vm->deleteCard(card.id);
    if (!vm)
        return;
    // nextCard() is not called on this path, since it would skip the card that moved up, so the
    // flag is cleared by hand.
    vm->setLeechDetectedCard(std::nullopt);
    // Covers deleting the last card: at index 4 of 5, four cards remain and index 4 names none, so
    // the session ends.
    if (vm->currentReviewIndex() >= vm->dueCards().size())
        vm->endReview();
}

void QuizCardReviewView::continueAfterLeech()
{
    if (m_vm)
        m_vm->nextCard();
}

// --- keys, painting

bool QuizCardReviewView::event(QEvent *event)
{
    // Our keys win over the window's shortcuts while the screen has the focus.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The keypad flag is let through so that digits on the numeric keypad rate as well.
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            // Must agree with keyPressEvent(): a key claimed here but not handled there would be
            // lost to the window's shortcuts. Space is claimed only until the answer shows.
            const bool ours = key->key() == Qt::Key_Escape
                              || (key->key() == Qt::Key_Space && m_vm && m_vm->currentCard() && !m_revealed)
                              || ratingButtonForKey(key->text());
            if (ours) {
                // Accepting the override makes Qt deliver the key as an ordinary key press instead
                // of a shortcut. The action itself happens in keyPressEvent().
                event->accept();
                return true;
            }
        }
    }
    return QWidget::event(event);
}

void QuizCardReviewView::keyPressEvent(QKeyEvent *event)
{
    // Drops the keypad flag, so any modifier that remains means a combination that is left to the
    // parent.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods != Qt::NoModifier) {
        event->ignore();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // Accepted before finish(), which may destroy this view; nothing may be used after that
        // call.
        event->accept();
        finish();
        return;
    }
    if (event->key() == Qt::Key_Space) {
        if (m_vm && m_vm->currentCard() && !m_revealed) {
            event->accept();
            reveal();
        } else {
            event->ignore(); // not ours: the parent may use it
        }
        return;
    }
    if (QuizRatingButton *button = ratingButtonForKey(event->text())) {
        event->accept();
        // Goes through the button, so a key takes the same path to rate() as the mouse.
        button->click();
        return;
    }
    event->ignore();
}

void QuizCardReviewView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // In light mode a fixed pale grey sets off the white card; in dark mode the window colour is
    // already lighter or darker than the card by the palette.
    p.fillRect(rect(), isDarkAppearance() ? palette().color(QPalette::Window) : QColor(0xF6, 0xF6, 0xF6));
}

void QuizCardReviewView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Takes the focus each time the screen appears, so the keys work without a click first.
    setFocus(Qt::OtherFocusReason);
}

void QuizCardReviewView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The background is chosen while painting, so a switch between light and dark needs a repaint.
    if (event->type() == QEvent::PaletteChange)
        update();
}

} // namespace vesk
