// The document's quiz-card list and panel over a real catalogue in a
// temporary HOME, and the collection panels' header and empty state.

#include "QuizReviewFixture.h"

#include "ui/VeskStyle.h"
#include "quiz/views/CollectionPanelFrame.h"
#include "quiz/views/QuizCardListView.h"
#include "quiz/views/QuizCardsPanelView.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

using namespace quiz_review_test;

namespace quiz_panels_test {

// Separators become "-", so comparing the whole list checks the grouping and order of the entries
// along with their names.
QStringList menuTexts(QMenu *menu)
{
    QStringList out;
    for (QAction *a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

// Returns the first entry with exactly this text, or null. The callers trigger the result at once,
// so the text they pass must match an entry of the menu.
QAction *menuAction(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// Adds stored cards in chosen states to the review fixture, plus a list view whose clock stands
// still. Tests insert cards first and then build the model and the view on top; cards inserted
// later need a load() on the model.
class QuizCardPanels : public QuizReviewFixture
{
protected:
    // A stored card of any state, due `dueInMinutes` from the fixture's now.
    QuizCardRecord addStateCard(const QString &front, const QString &state, qint64 dueInMinutes, qint64 lapses = 0,
                                qint64 scheduledDays = 0, QuizType type = QuizType::flashcard)
    {
        // Negative minutes put the due time in the past: -5 gives a card that has been due for
        // five minutes, and 0 one that is due at this very moment.
        QuizCardRecord r = cardRecord(itemId, now.addSecs(60 * dueInMinutes), front);
        r.state = state;
        r.lapses = lapses;
        r.scheduledDays = scheduledDays;
        // A card past the new state needs a history, so it gets plausible memory values, three
        // repetitions and a review one day ago. New cards keep what cardRecord() gave them.
        if (state != u"new") {
            r.stability = 2;
            r.difficulty = 5;
            r.reps = 3;
            r.lastReviewAt = CatalogDatabase::formatDate(now.addDays(-1));
        }
        // Type and content have to change together, since the content is stored as JSON in the
        // shape of its type. The front "C1" becomes "C1 {{c1::gap}}", which the list shows as "C1
        // ___".
        if (type == QuizType::cloze) {
            r.type = QStringLiteral("cloze");
            r.contentJson = QString::fromUtf8(QuizContent(ClozeContent{front + QStringLiteral(" {{c1::gap}}"), std::nullopt}).toJson());
        }
        return insert(r);
    }

    std::unique_ptr<QuizCardListView> list(QuizCardsViewModel *vm)
    {
        auto view = std::make_unique<QuizCardListView>(vm, nullptr, prefs.get());
        // The view reads the time from the fixture, not from the system. Due times are set from
        // the same moment, so "due exactly now" and "in 30 m" do not drift while the test runs.
        view->setClock([this] { return now; });
        view->resize(320, 500);
        return view;
    }
};

TEST_F(QuizCardPanels, SectionsFollowTheKindsPresentInTypeOrder)
{
    addStateCard(QStringLiteral("F1"), QStringLiteral("new"), -5);
    addStateCard(QStringLiteral("F2"), QStringLiteral("new"), -4);
    auto vm = model();
    auto view = list(vm.get());
    EXPECT_EQ(view->sections(), QList<QuizType>{QuizType::flashcard}) << "one kind, one section";
    EXPECT_EQ(view->listModel()->rowCount(), 3) << "a header and two rows";

    addStateCard(QStringLiteral("C1"), QStringLiteral("new"), -3, 0, 0, QuizType::cloze);
    // The new card went straight into the database, so the model learns of it only by loading
    // again. The view is the same one as before and must follow the model without being rebuilt.
    vm->load();
    EXPECT_EQ(view->sections(), (QList<QuizType>{QuizType::cloze, QuizType::flashcard})) << "cloze comes first";
    // Takes the first card of the first group, which is the cloze card after the reload, and finds
    // its row by id. That ties the order of the model's groups to the order of the view's
    // sections.
    EXPECT_EQ(view->presentation(view->rowOf(vm->groupedCards().front().second.front().id)).preview,
              QStringLiteral("C1 ___"));
}

TEST_F(QuizCardPanels, RowTextsByStateAndDueTime)
{
    const QuizCardRecord fresh = addStateCard(QStringLiteral("fresh"), QStringLiteral("new"), 0);
    // Due in 30 minutes with an interval of 0 days, the case where printing the interval would
    // give a useless "0d".
    const QuizCardRecord later = addStateCard(QStringLiteral("later"), QStringLiteral("learning"), 30, 0, 0);
    // An hour overdue with an interval of 4 days: the text must say "Due", not name the interval.
    const QuizCardRecord relearn = addStateCard(QStringLiteral("relearn"), QStringLiteral("relearning"), -60, 2, 4);
    // 60 * 24 * 12 minutes are 12 days, the same as the stored interval, so both agree on "in
    // 12d".
    const QuizCardRecord review = addStateCard(QStringLiteral("review"), QStringLiteral("review"), 60 * 24 * 12, 0, 12);
    const QuizCardRecord unseen = addStateCard(QStringLiteral("unseen"), QStringLiteral("new"), 60);
    auto vm = model();
    auto view = list(vm.get());
    // Finds the row through the card's id, so the checks do not depend on how the list sorts the
    // five cards.
    const auto shown = [&](const QuizCardRecord &r) { return view->presentation(view->rowOf(QUuid::fromString(r.id))); };

    EXPECT_EQ(shown(fresh).stateText, QStringLiteral("New"));
    EXPECT_EQ(shown(fresh).dueText, QStringLiteral("Due")) << "due exactly now is due";
    EXPECT_TRUE(shown(fresh).dueIsNow);
    EXPECT_EQ(shown(later).stateText, QStringLiteral("Learning"));
    EXPECT_EQ(shown(later).dueText, QStringLiteral("in 30 m")) << "the time left, not a day count of 0";
    EXPECT_EQ(shown(relearn).stateText, QStringLiteral("Relearning"));
    EXPECT_EQ(shown(relearn).stateColor, style::systemRed());
    EXPECT_EQ(shown(relearn).dueText, QStringLiteral("Due")) << "no interval when due";
    EXPECT_EQ(shown(review).dueText, QStringLiteral("in 12d"));
    EXPECT_EQ(shown(unseen).dueText, QString()) << "a new card not yet due shows nothing";
}

// A card's line in the list reads as the card draws: no Markdown or TeX.
TEST_F(QuizCardPanels, RowsShowTheirTitleAsItReadsDrawn)
{
    const QuizCardRecord babel = addStateCard(QStringLiteral("The Library of *Babel* and $E = mc^2$"), QStringLiteral("new"), 0);
    // An exponent without content cannot be read as math, so the title keeps its dollars and
    // caret, just as the card itself would show them.
    const QuizCardRecord broken = addStateCard(QStringLiteral("Broken $x^$ math"), QStringLiteral("new"), 1);
    auto vm = model();
    auto view = list(vm.get());
    EXPECT_EQ(view->presentation(view->rowOf(QUuid::fromString(babel.id))).preview, QStringLiteral("The Library of Babel and E = mc2"));
    EXPECT_EQ(view->presentation(view->rowOf(QUuid::fromString(broken.id))).preview, QStringLiteral("Broken $x^$ math"));
}

// One combination of stored threshold and lapse count, with the verdict expected for it. The name
// becomes part of the test's name, which is why it holds letters only.
struct LeechCase
{
    const char *name;
    std::optional<qint64> threshold; // stored setting; none: the default 6
    qint64 lapses;
    bool marked;
};

class LeechMark : public QuizCardPanels, public testing::WithParamInterface<LeechCase>
{
};

TEST_P(LeechMark, BoltAndRegenerateAtTheThreshold)
{
    const LeechCase &c = GetParam();
    // The setting is written only when the case names one, so the other cases run with nothing
    // stored and meet the default.
    if (c.threshold)
        setSetting(QuizSettings::leechThresholdKey, *c.threshold);
    const QuizCardRecord r = addStateCard(QStringLiteral("leech?"), QStringLiteral("review"), 60, c.lapses, 3);
    auto vm = model();
    auto view = list(vm.get());
    const int row = view->rowOf(QUuid::fromString(r.id));
    EXPECT_EQ(view->presentation(row).isLeech, c.marked);
    // The caller owns the menu, hence the unique_ptr. The check after it has to be fatal, because
    // menuTexts() reads through the pointer.
    std::unique_ptr<QMenu> menu(view->makeContextMenu(row));
    ASSERT_TRUE(menu);
    // The bolt and the extra entry follow the same verdict: "Regenerate" is offered only for a
    // marked card, and the other entries stay in place.
    EXPECT_EQ(menuTexts(menu.get()), c.marked ? (QStringList{"Suspend", "Regenerate", "-", "Delete"})
                                              : (QStringList{"Suspend", "-", "Delete"}));
}

// The mark begins at the threshold itself: 6 lapses against the default 6 are marked and 5 are
// not; with 3 stored, 3 are marked and 2 are not. In the last case a stored 0 taken literally
// would mark a card with 5 lapses, so its being unmarked shows that 0 falls back to 6.
INSTANTIATE_TEST_SUITE_P(Thresholds, LeechMark,
                         testing::Values(LeechCase{"AtDefault", std::nullopt, 6, true},
                                         LeechCase{"OneBelowDefault", std::nullopt, 5, false},
                                         LeechCase{"AtThree", 3, 3, true}, LeechCase{"BelowThree", 3, 2, false},
                                         LeechCase{"StoredZeroMeansSix", 0, 5, false}),
                         [](const testing::TestParamInfo<LeechCase> &info) { return info.param.name; });

TEST_F(QuizCardPanels, AThresholdChangeTakesEffectAtTheNextDraw)
{
    const QuizCardRecord r = addStateCard(QStringLiteral("three lapses"), QStringLiteral("review"), 60, 3, 3);
    auto vm = model();
    auto view = list(vm.get());
    // Three lapses are below the default of 6, so the card starts without a mark. Only the setting
    // changes afterwards; the model is not loaded again and the row stays the same.
    const int row = view->rowOf(QUuid::fromString(r.id));
    EXPECT_FALSE(view->presentation(row).isLeech);
    setSetting(QuizSettings::leechThresholdKey, 3);
    EXPECT_TRUE(view->presentation(row).isLeech) << "read at each draw, no new view";
}

TEST_F(QuizCardPanels, SuspendAndDeleteRemoveTheRow)
{
    const QuizCardRecord a = addStateCard(QStringLiteral("A"), QStringLiteral("new"), -2);
    const QuizCardRecord b = addStateCard(QStringLiteral("B"), QStringLiteral("new"), -1);
    auto vm = model();
    auto view = list(vm.get());
    std::unique_ptr<QMenu> menu(view->makeContextMenu(view->rowOf(QUuid::fromString(a.id))));
    menuAction(menu.get(), QStringLiteral("Suspend"))->trigger();
    // rowOf() answers -1 for a card that is not in the list. The row goes as soon as the action is
    // triggered, without a load() from the test.
    EXPECT_EQ(view->rowOf(QUuid::fromString(a.id)), -1);
    // Suspending hides the card but keeps its record with the flag set, whereas deleting below
    // leaves no record at all.
    EXPECT_TRUE(row(a.id)->isSuspended) << "stored";
    // Built anew because a menu belongs to the row it was made for, and the suspended card has
    // just left the list.
    menu.reset(view->makeContextMenu(view->rowOf(QUuid::fromString(b.id))));
    menuAction(menu.get(), QStringLiteral("Delete"))->trigger();
    EXPECT_EQ(view->rowOf(QUuid::fromString(b.id)), -1);
    EXPECT_FALSE(row(b.id)) << "deleted without asking";
    EXPECT_TRUE(view->sections().isEmpty());
    EXPECT_EQ(view->makeContextMenu(0), nullptr) << "nothing left to act on";
}

TEST_F(QuizCardPanels, LongPreviewsArePaintedInTwoLinesWithoutLayingOutTheWhole)
{
    // One space at position 100 splits the text into a word of 100 letters and one of 9899, both
    // too wide for a row of 320. The preview thus needs more than one line however it is broken.
    const QString longFront = QString(10000, u'x').replace(100, 1, u' ');
    addStateCard(longFront, QStringLiteral("new"), -1);
    auto vm = model();
    auto view = list(vm.get());
    view->show();
    // Only the width matters to the request: the delegate has to work out the height itself, so
    // the rectangle is given none.
    const QStyleOptionViewItem option = [&] {
        QStyleOptionViewItem o;
        o.rect = QRect(0, 0, 320, 0);
        return o;
    }();
    // Row 0 is the section header, so the first card is in row 1. Its size is taken before the
    // second card is saved, while this row number is certain.
    const QSize one = view->itemDelegate()->sizeHint(option, view->listModel()->index(1));
    vm->saveCard(FlashcardContent{QStringLiteral("short"), QStringLiteral("b")});
    const int shortRow = view->rowOf(vm->cards().last().id);
    const QSize small = view->itemDelegate()->sizeHint(option, view->listModel()->index(shortRow));
    // Both rows have the same padding and state line, which cancel out in the difference. What
    // remains is one line of text, so the 10000 letters take two lines and no more.
    EXPECT_EQ(one.height() - small.height(), QFontMetrics(style::systemFont(13)).lineSpacing())
        << "exactly one more line than a one-line preview";
    EXPECT_FALSE(view->grab().isNull());
}

// ---- the panel ----------------------------------------------------------------

TEST_F(QuizCardPanels, HeaderWithDueCardsShowsTheBadgeAndReview)
{
    // The due times run from 20 to 9 minutes ago, so all twelve cards are due and the badge must
    // count each of them.
    for (int i = 0; i < 12; ++i)
        addStateCard(QStringLiteral("due %1").arg(i), QStringLiteral("new"), -20 + i);
    auto vm = model();
    QuizCardsPanelView panel(vm.get(), {}, nullptr, prefs.get());
    panel.resize(320, 500);
    // A child widget reports itself visible only when its parents are shown, so without this the
    // checks on the badge and the button would fail whatever the panel had decided.
    panel.show();
    EXPECT_TRUE(panel.badge()->isVisible());
    EXPECT_EQ(panel.badge()->text(), QStringLiteral("12"));
    EXPECT_TRUE(panel.reviewButton()->isVisible());
    EXPECT_EQ(panel.reviewButton()->text(), QStringLiteral("Review"));
    EXPECT_EQ(panel.reviewButton()->toolTip(), QStringLiteral("Start review session"));
    EXPECT_TRUE(panel.showsList());
}

TEST_F(QuizCardPanels, HeaderWithCardsButNoneDueShowsOnlyTheTitleAndTheList)
{
    // Due in a full day, so the list has a card while the count of due cards is zero. The badge is
    // then hidden and does not show a "0".
    addStateCard(QStringLiteral("tomorrow"), QStringLiteral("review"), 60 * 24, 0, 1);
    auto vm = model();
    QuizCardsPanelView panel(vm.get(), {}, nullptr, prefs.get());
    panel.show();
    EXPECT_FALSE(panel.badge()->isVisible());
    EXPECT_FALSE(panel.reviewButton()->isVisible());
    EXPECT_TRUE(panel.showsList());
}

TEST_F(QuizCardPanels, WithoutCardsTheEmptyStateAndNoReview)
{
    auto vm = model();
    QuizCardsPanelView panel(vm.get(), {}, nullptr, prefs.get());
    panel.show();
    EXPECT_FALSE(panel.badge()->isVisible());
    EXPECT_FALSE(panel.reviewButton()->isVisible());
    EXPECT_FALSE(panel.showsList());
    // Collects the texts of all labels in the empty state, so the checks do not depend on how they
    // are nested. Each expected text must match a whole label.
    QStringList texts;
    for (QLabel *l : panel.emptyState()->findChildren<QLabel *>())
        texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("No Quiz Cards Yet")));
    EXPECT_TRUE(texts.contains(
        QStringLiteral("Ask the chat for quiz cards, or add the Quiz skill in Settings and type /quiz, then save the ones you want to review.")));
}

TEST_F(QuizCardPanels, ReviewCallsTheOwnerOrElseStartsTheModel)
{
    addStateCard(QStringLiteral("due"), QStringLiteral("new"), -1);
    auto vm = model();
    int calls = 0;
    // The callback decides who starts the review: when one is given the panel just calls it, and
    // with an empty one it starts the session on the model itself. This panel has to be tried
    // first, because both share one model and the second leaves it reviewing.
    QuizCardsPanelView owned(vm.get(), [&calls] { ++calls; }, nullptr, prefs.get());
    owned.reviewButton()->click();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(vm->isReviewing()) << "with an owner the panel leaves the model alone";

    QuizCardsPanelView alone(vm.get(), {}, nullptr, prefs.get());
    alone.reviewButton()->click();
    EXPECT_TRUE(vm->isReviewing());
    EXPECT_EQ(currentFront(*vm), QStringLiteral("due"));
}

TEST_F(QuizCardPanels, TheLastCardDeletedBringsBackTheEmptyState)
{
    const QuizCardRecord only = addStateCard(QStringLiteral("only"), QStringLiteral("new"), -1);
    auto vm = model();
    QuizCardsPanelView panel(vm.get(), {}, nullptr, prefs.get());
    panel.show();
    // Fatal on purpose: the rest would prove nothing if the panel had shown the empty state from
    // the beginning.
    ASSERT_TRUE(panel.showsList());
    std::unique_ptr<QMenu> menu(panel.listView()->makeContextMenu(panel.listView()->rowOf(QUuid::fromString(only.id))));
    // The deletion goes through the list's own menu, and nothing tells the panel about it from
    // here. The panel has to notice the change in the model and update its list, badge and button.
    menuAction(menu.get(), QStringLiteral("Delete"))->trigger();
    EXPECT_FALSE(panel.showsList());
    EXPECT_FALSE(panel.badge()->isVisible()) << "nothing due any more";
    EXPECT_FALSE(panel.reviewButton()->isVisible());
}

// ---- collection panel header and empty state ----------------------------------

TEST(CollectionPanelFrame, TheSubtitleStaysOnOneCutLine)
{
    const QString longText = QStringLiteral("12345 cards in ") + QString(40, u'W') + QStringLiteral(" and more words");
    QWidget host;
    CollectionPanelHeader *header = collectionPanelHeader(QStringLiteral("Quiz Cards"), longText, &host);
    header->resize(200, header->sizeHint().height());
    host.resize(200, 100);
    host.show();
    // Set again once the host is shown, so the label is cut for a width of 200 at the moment the
    // checks below read it.
    header->resize(200, header->height());
    EXPECT_EQ(header->title(), QStringLiteral("Quiz Cards"));
    EXPECT_EQ(header->subtitle(), longText) << "the whole text is kept";
    EXPECT_NE(header->subtitleLabel()->text(), longText);
    EXPECT_TRUE(header->subtitleLabel()->text().endsWith(QStringLiteral("…")));
    EXPECT_FALSE(header->subtitleLabel()->wordWrap());
    // The side margins of 12 on each side take 24 of the 200, which leaves 176 for the text. The
    // cut line, ellipsis included, has to fit in that.
    EXPECT_LE(QFontMetrics(header->subtitleLabel()->font()).horizontalAdvance(header->subtitleLabel()->text()), 200 - 24);
    EXPECT_EQ(header->layout()->contentsMargins(), QMargins(12, 8, 12, 8));

    CollectionPanelHeader *empty = collectionPanelHeader(QStringLiteral("Notes"), QString(), &host);
    EXPECT_EQ(empty->subtitle(), QString());
    // Keeping the height of the second line lets headers with and without a subtitle stand equally
    // tall.
    EXPECT_GT(empty->subtitleLabel()->minimumHeight(), 0) << "an empty second line still takes its line";
}

TEST(CollectionPanelFrame, TheEmptyStateMessageWrapsCentredInsideTheSidePadding)
{
    // Splitting by an empty separator gives the 30 letters with an empty string at either end, and
    // joining puts " word" into the 31 gaps. The result is 185 characters with plenty of spaces,
    // so it can wrap at many points.
    const QString message = QString(30, u'w').split(QString()).join(QStringLiteral(" word"));
    CollectionPanelEmptyState *empty =
        collectionPanelEmptyState(QStringLiteral("tray"), QStringLiteral("No Items"), message);
    // The empty state is made without a parent, so nothing else would delete it.
    std::unique_ptr<QWidget> owner(empty);
    empty->resize(240, 400);
    empty->show();
    EXPECT_EQ(empty->title(), QStringLiteral("No Items"));
    EXPECT_EQ(empty->message(), message);
    QLabel *label = empty->messageLabel();
    EXPECT_TRUE(label->wordWrap());
    EXPECT_TRUE(label->alignment() & Qt::AlignHCenter);
    // With 24 on each side, at most 192 of the 240 points are left for the text, which forces the
    // message onto several lines.
    EXPECT_EQ(label->contentsMargins().left(), 24);
    EXPECT_EQ(label->contentsMargins().right(), 24);
    EXPECT_GT(label->height(), 2 * QFontMetrics(label->font()).height()) << "several lines";
    EXPECT_LE(label->width(), 240);
    // Compares the size only; the weight of the title is not part of this check.
    EXPECT_EQ(empty->titleLabel()->font().pointSizeF(), style::systemFont(15, QFont::DemiBold).pointSizeF());
}

} // namespace quiz_panels_test
