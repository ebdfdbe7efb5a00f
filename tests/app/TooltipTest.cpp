/*
 * Follows a tooltip through its life: an enter event starts a timer, the timer puts a panel into
 * the window, and a leave, a removal or another tooltip ends it. Events are sent to the buttons
 * directly, and the tests then run the event loop until the expected change comes. A panel that is
 * fading out still exists for a while but no longer counts as shown.
 */
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>

#include "ui/VeskStyle.h"
#include "ui/controls/TooltipTrigger.h"
#include "ui/controls/VeskToolButton.h"

namespace vesk {
namespace {

class Tooltip : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(400, 240);
        button = new VeskToolButton(QStringLiteral("xmark"), QStringLiteral("New Chat"), &window);
        button->move(100, 50);
        other = new VeskToolButton(QStringLiteral("gearshape"), QStringLiteral("A much longer tooltip text"), &window);
        other->move(200, 50);
        // A short delay keeps the tests quick but still leaves a pending phase to look at.
        for (auto *b : {button, other})
            b->tooltipTrigger()->setShowDelay(20);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Sends the event without moving the real pointer. No leave follows by itself, so the widget
    // stays hovered until a test calls leave().
    static void enter(QWidget *w)
    {
        QEnterEvent e(QPointF(5, 5), w->mapTo(w->window(), QPointF(5, 5)), w->mapToGlobal(QPointF(5, 5)));
        QCoreApplication::sendEvent(w, &e);
    }
    static void leave(QWidget *w)
    {
        QEvent e(QEvent::Leave);
        QCoreApplication::sendEvent(w, &e);
    }
    // Waiting here runs the event loop, without which the delay timer could not fire.
    static bool shows(TooltipTrigger *t)
    {
        return QTest::qWaitFor([t] { return t->panel() != nullptr; }, 2000);
    }
    // Counts panels that are direct children of the window and not fading out. A panel without the
    // property reads as false and is counted.
    int visiblePanels() const
    {
        int n = 0;
        for (QWidget *w : window.findChildren<QWidget *>(QStringLiteral("vesk_tooltip"), Qt::FindDirectChildrenOnly))
            if (!w->property("vesk_retiring").toBool())
                ++n;
        return n;
    }

    QWidget window;
    // The window owns both buttons as their parent, so a test that takes one out has to delete it
    // itself.
    VeskToolButton *button = nullptr;
    VeskToolButton *other = nullptr;
};

TEST_F(Tooltip, ShowsCentredFourPointsBelowAfterTheRest)
{
    enter(other);
    EXPECT_TRUE(other->tooltipTrigger()->isPending());
    EXPECT_EQ(other->tooltipTrigger()->panel(), nullptr) << "nothing before the delay";
    ASSERT_TRUE(shows(other->tooltipTrigger()));
    QWidget *panel = other->tooltipTrigger()->panel();
    EXPECT_EQ(panel->parentWidget(), &window) << "an overlay inside the window";
    EXPECT_GT(panel->width(), other->width()) << "wider text than the 28-point button";
    // bottom() is one less than the true edge, hence the + 1 before the gap of 4. A button 28 high
    // at y 50 has bottom() 77, so the panel starts at 82.
    EXPECT_EQ(panel->y(), other->geometry().bottom() + 1 + 4);
    // Centres are whole numbers, so widths of different parity can be off by one.
    EXPECT_NEAR(panel->geometry().center().x(), other->geometry().center().x(), 1);
}

TEST_F(Tooltip, LeavingWhilePendingShowsNothing)
{
    enter(button);
    // The event loop does not run between the two events, so the timer cannot fire in between.
    leave(button);
    EXPECT_FALSE(button->tooltipTrigger()->isPending()) << "the timer is stopped, so no panel can come";
    EXPECT_EQ(visiblePanels(), 0);
}

TEST_F(Tooltip, EmptyTextNeverShows)
{
    button->setTooltipText(QString());
    enter(button);
    // Waits until the delay is over, so a missing panel is due to the empty text and not to
    // checking too early.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !button->tooltipTrigger()->isPending(); }, 2000));
    EXPECT_EQ(button->tooltipTrigger()->panel(), nullptr);
    EXPECT_EQ(visiblePanels(), 0);
}

TEST_F(Tooltip, ViewOutsideAnyWindowShowsNothing)
{
    VeskToolButton loose(QStringLiteral("xmark"), QStringLiteral("Loose"));
    loose.tooltipTrigger()->showTooltip();
    EXPECT_EQ(loose.tooltipTrigger()->panel(), nullptr);
}

TEST_F(Tooltip, RemovalFadesTheShownPanelAndStopsThePendingTimer)
{
    enter(button);
    ASSERT_TRUE(shows(button->tooltipTrigger()));
    // QPointer turns null when the panel is deleted; a plain pointer would dangle after the fade.
    QPointer<QWidget> panel = button->tooltipTrigger()->panel();
    enter(other); // pending on the other button
    button->setParent(nullptr); // leaves the view tree
    // The trigger lets go of its panel at once, while the panel itself lives on in the window
    // until the fade ends.
    EXPECT_EQ(button->tooltipTrigger()->panel(), nullptr);
    ASSERT_FALSE(panel.isNull());
    EXPECT_TRUE(panel->property("vesk_retiring").toBool()) << "fading out";
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel.isNull(); }, 2000)) << "released after the fade";
    // The button has no parent any more, so nothing else would free it.
    delete button;
    button = nullptr;
    other->hide();
    EXPECT_FALSE(other->tooltipTrigger()->isPending());
}

// A second tooltip replaces the first instead of leaving it orphaned.
TEST_F(Tooltip, SecondTooltipRetiresTheFirst)
{
    enter(button);
    ASSERT_TRUE(shows(button->tooltipTrigger()));
    QPointer<QWidget> first = button->tooltipTrigger()->panel();
    // An enter on another view without an exit in between.
    enter(other);
    ASSERT_TRUE(shows(other->tooltipTrigger()));
    EXPECT_EQ(TooltipTrigger::currentPanel(), other->tooltipTrigger()->panel());
    // The first button never got a leave, so only the arrival of the second tooltip can have
    // removed its panel.
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 2000));
    EXPECT_EQ(visiblePanels(), 1);

    // The same view asked twice keeps one panel too.
    other->tooltipTrigger()->showTooltip();
    EXPECT_EQ(visiblePanels(), 1);
}

TEST_F(Tooltip, SelectionWinsOverHoverAndPressNeedsNoTooltip)
{
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    enter(button);
    EXPECT_EQ(button->backgroundFill(), style::hoverFill());
    button->setSelected(true);
    // The button is still hovered at this point, so the selected fill has to take precedence over
    // the hover fill.
    EXPECT_EQ(button->backgroundFill(), style::selectedFill());
    EXPECT_EQ(button->foregroundColor(), style::accent());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(button->accessibleName(), "New Chat");
}

} // namespace
} // namespace vesk
