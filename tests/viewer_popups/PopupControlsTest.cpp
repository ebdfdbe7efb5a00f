// The popup controls on the offscreen platform (the click rule, the busy
// state of labelled buttons, symbols) and the placement rules of the
// popups against a window.
#include "ui/VeskStyle.h"
#include "ui/controls/PopupControls.h"
#include "viewer/views/popups/FloatingPopup.h"

#include <QApplication>
#include <QEnterEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include "support/QtWaits.h"

namespace vesk {
namespace popup_controls_test {

// One custom control made with a click counter.
struct ControlCase
{
    const char *name;
    // Builds the control without a parent and hands it the click handler; the fixture then parents
    // it to its window, which owns it from there on.
    std::function<QWidget *(std::function<void()>)> make;
};

// GoogleTest prints parameters through this operator, so a failure shows the case's name instead
// of raw bytes.
std::ostream &operator<<(std::ostream &out, const ControlCase &c) { return out << c.name; }

class PopupClickRuleTest : public ::testing::TestWithParam<ControlCase>
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(300, 200);
        // The handler captures the fixture and raises its counter, so clicks counts exactly the
        // times the control fires.
        control = GetParam().make([this] { ++clicks; });
        // The parent is set before the window is shown, so the control becomes visible together
        // with it.
        control->setParent(window.get());
        control->move(100, 80);
        window->show();
    }
    std::unique_ptr<QWidget> window;
    QWidget *control = nullptr;
    int clicks = 0;
};

// Runs the same press and release pairs on three kinds of control, so they have to share one click
// rule: a click counts on release, and only if the release lies inside.
TEST_P(PopupClickRuleTest, FiresOnReleaseInsideOnly)
{
    const QPoint inside = control->rect().center();
    // In the control's own coordinates: 20 pixels past the right edge at half height, so only the
    // x coordinate leaves the control.
    const QPoint outside(control->width() + 20, control->height() / 2);
    QTest::mousePress(control, Qt::LeftButton, {}, inside);
    // The release still goes to the control although its position is outside, as Qt does for the
    // widget that took the press.
    QTest::mouseRelease(control, Qt::LeftButton, {}, outside);
    EXPECT_EQ(clicks, 0) << "a release outside cancels";

    // A second, complete click shows that the cancelled one left no state behind: the count goes
    // from 0 to exactly 1.
    QTest::mousePress(control, Qt::LeftButton, {}, inside);
    QTest::mouseRelease(control, Qt::LeftButton, {}, inside);
    EXPECT_EQ(clicks, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Controls, PopupClickRuleTest,
    ::testing::Values(
        ControlCase{"ColorDot",
                    [](std::function<void()> f) { return new ColorDotView(Qt::red, 20, std::move(f)); }},
        ControlCase{"IconButton",
                    [](std::function<void()> f) {
                        return new PopupIconButton(QStringLiteral("doc.on.doc"), QStringLiteral("Copy"), std::move(f));
                    }},
        ControlCase{"LabeledButton",
                    [](std::function<void()> f) {
                        return new PopupLabeledButton(QStringLiteral("doc.on.doc"), QStringLiteral("Copy"),
                                                      std::move(f));
                    }}),
    [](const ::testing::TestParamInfo<ControlCase> &info) { return std::string(info.param.name); });

// The fill and the pressed flag are checked on both sides of a cancelled press, since a button
// that only suppressed the click could stay highlighted.
TEST(PopupControlsTest, IconButtonPressedOutsideReturnsToPlainFill)
{
    QWidget window;
    window.resize(200, 100);
    int clicks = 0;
    auto *button = new PopupIconButton(QStringLiteral("doc.on.doc"), QStringLiteral("Copy"), [&] { ++clicks; }, &window);
    window.show();
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(16, 16));
    // While the button is held, its fill is the accent colour at 0.18 opacity.
    EXPECT_EQ(button->backgroundFill(), style::accent(0.18));
    EXPECT_TRUE(button->isPressed());
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(80, 16));
    EXPECT_FALSE(button->isPressed());
    // Only the alpha is compared, because a fully transparent fill looks the same whatever its
    // colour channels hold.
    EXPECT_EQ(button->backgroundFill().alpha(), 0) << "neither hovered nor pressed";
    EXPECT_EQ(clicks, 0);
}

// Loading blocks clicks and the press highlight but not hover, and the button works again once
// loading stops.
TEST(PopupControlsTest, LabeledButtonWhileLoading)
{
    QWidget window;
    int clicks = 0;
    auto *button = new PopupLabeledButton(QStringLiteral("translate"), QStringLiteral("Translate"), [&] { ++clicks; },
                                          &window);
    window.resize(200, 100);
    window.show();
    button->startLoading();
    // Starting twice is allowed and must not stack a second spinner, because the single
    // stopLoading below has to remove everything.
    button->startLoading();
    EXPECT_EQ(button->findChildren<PopupSpinner *>().size(), 1) << "two startLoading calls, one spinner";
    EXPECT_TRUE(button->isLoading());

    // The fill is recorded after loading began, so the comparison during the press does not depend
    // on how an idle button looks.
    const QColor plain = button->backgroundFill();
    QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_EQ(button->backgroundFill(), plain) << "no press highlight while loading";
    QTest::mouseRelease(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_EQ(clicks, 0) << "clicks are ignored while loading";

    // Hover still changes the colours.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)));
    // The enter event is built by hand and sent synchronously, so the hover state can be checked
    // on the next line without running the event loop.
    QApplication::sendEvent(button, &enter);
    EXPECT_TRUE(button->isHovered());
    EXPECT_GT(button->backgroundFill().alpha(), 0);

    button->stopLoading();
    // The spinner must already be gone from the button's children when stopLoading returns; no
    // events are processed in between.
    EXPECT_TRUE(button->findChildren<PopupSpinner *>().isEmpty());
    button->stopLoading(); // not loading: changes nothing
    EXPECT_FALSE(button->isLoading());
    // The same click that was ignored during loading now counts, which makes the total 1.
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_EQ(clicks, 1);
}

// An unknown symbol name never replaces a good icon: a new button starts with an empty symbol, an
// existing one keeps its last valid symbol.
TEST(PopupControlsTest, UnknownSymbolsLeaveTheIcon)
{
    PopupIconButton unknown(QStringLiteral("no.such.symbol"), QStringLiteral("X"), {});
    EXPECT_TRUE(unknown.symbol().isEmpty()) << "an unknown name at construction leaves the icon empty";

    PopupIconButton speak(QStringLiteral("speaker.wave.2"), QStringLiteral("Play Sound"), {});
    speak.setSymbol(QStringLiteral("stop.fill"));
    EXPECT_EQ(speak.symbol(), QStringLiteral("stop.fill"));
    speak.setSymbol(QStringLiteral("no.such.symbol"));
    EXPECT_EQ(speak.symbol(), QStringLiteral("stop.fill")) << "an unknown name leaves the symbol unchanged";
}

TEST(PopupControlsTest, InstantFadeOutCompletesBeforeReturning)
{
    setPopupAnimationsEnabled(false);
    QWidget widget;
    bool done = false;
    // With the fades off the completion handler runs inside the call, so code that follows can
    // rely on its effects.
    popupFadeOutAnimation(&widget, [&] { done = true; });
    EXPECT_TRUE(done);
    setPopupAnimationsEnabled(true);
}

// The counterpart with fades on: the handler must not run inside the call and needs the event loop
// to be reached.
TEST(PopupControlsTest, FadeOutWaitsForItsDuration)
{
    setPopupAnimationsEnabled(true);
    QWidget widget;
    widget.show();
    bool done = false;
    popupFadeOutAnimation(&widget, [&] { done = true; });
    EXPECT_FALSE(done) << "0.08 s later, not at once";
    // The 2000 ms is only an upper limit for slow machines; the macro returns as soon as the flag
    // is set.
    QTRY_VERIFY_WITH_TIMEOUT(done, 2000);
}

TEST(PopupControlsTest, ToastIsCentredAndIgnoresTheMouse)
{
    QWidget window;
    window.resize(600, 400);
    window.show();
    QWidget *toast = showPopupToast(&window, QStringLiteral("Copied to clipboard"));
    ASSERT_NE(toast, nullptr);
    // The toast is 180 by 36, centred on the window's middle (300, 200), so its top left corner is
    // 300 - 90 = 210 and 200 - 18 = 182.
    EXPECT_EQ(toast->geometry(), QRect(300 - 90, 200 - 18, 180, 36));
    EXPECT_TRUE(toast->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Without a window to lie over, no toast is made and null is returned.
    EXPECT_EQ(showPopupToast(nullptr, QStringLiteral("x")), nullptr);
}

// --- Placement -------------------------------------------------------------------

struct PlacementCase
{
    const char *name;
    bool text; // the text popup's rule, else the area popup's
    // The point the popup is placed against, in window coordinates: its x is the popup's wanted
    // centre, its y the edge to keep clear of.
    QPointF anchor;
    QPoint expected;
};

std::ostream &operator<<(std::ostream &out, const PlacementCase &c) { return out << c.name; }

class PopupPlacementTest : public ::testing::TestWithParam<PlacementCase>
{
};

// Each case fixes a 200 by 50 popup in an 800 by 600 window, so valid origins run from 0 to 600 in
// x and from 0 to 550 in y.
TEST_P(PopupPlacementTest, KeepsInsideTheWindow)
{
    const PlacementCase &c = GetParam();
    const QSize popup(200, 50);
    const QSize window(800, 600);
    // The area rule puts the popup 8 below the anchor: 300 + 8 = 308. At y 580 that gives 588,
    // which is pulled up to 550.
    const QPoint origin = c.text ? textPopupOrigin(c.anchor, popup, window) : areaPopupOrigin(c.anchor, popup, window);
    EXPECT_EQ(origin, c.expected);
}

// The text rule centres the popup and leaves a gap of 6 above the anchor: x is 400 - 100 = 300 and
// y is 300 - 6 - 50 = 244. At y 40 that would be -16, so it goes below, to 46. At the sides, 30 -
// 100 = -70 becomes 0 and 790 - 100 = 690 becomes 600. At y 640 the result 584 is limited to 550.
INSTANTIATE_TEST_SUITE_P(
    Rules, PopupPlacementTest,
    ::testing::Values(PlacementCase{"TextAbove", true, {400, 300}, {300, 244}},
                      PlacementCase{"TextBelowAtTheTop", true, {400, 40}, {300, 46}},
                      PlacementCase{"TextInAtTheLeft", true, {30, 300}, {0, 244}},
                      PlacementCase{"TextInAtTheRight", true, {790, 300}, {600, 244}},
                      PlacementCase{"TextInAtTheBottom", true, {400, 640}, {300, 550}},
                      PlacementCase{"AreaBelow", false, {400, 300}, {300, 308}},
                      PlacementCase{"AreaInAtTheBottom", false, {400, 580}, {300, 550}},
                      PlacementCase{"AreaInAtTheSides", false, {10, 100}, {0, 108}}),
    [](const ::testing::TestParamInfo<PlacementCase> &info) { return std::string(info.param.name); });

TEST(PopupPlacementRules, ColorRowHangsUnderThePopup)
{
    // The row is indented by 6 and hangs 2 under the popup: x is 100 + 6, y is 100 + 48 + 2.
    EXPECT_EQ(colorRowOrigin(QRect(100, 100, 300, 48), QSize(250, 48), QSize(800, 600)), QPoint(106, 150));
    // Here x would be 606 but the limit is 800 - 250 = 550. Below, the row would end at 590 + 48 =
    // 638, past 600, so it goes above: 540 - 48 - 2 = 490.
    EXPECT_EQ(colorRowOrigin(QRect(600, 540, 200, 48), QSize(250, 48), QSize(800, 600)), QPoint(550, 490))
        << "moved back in at the right, and above the popup when there is no room below";
    // Below would start at 582 and end past 600, above would start at -30, so y falls back to 600
    // - 48 = 552 and the row overlaps the popup.
    EXPECT_EQ(colorRowOrigin(QRect(100, 20, 200, 560), QSize(250, 48), QSize(800, 600)), QPoint(106, 552))
        << "no room above either: kept inside at the bottom";
}

// The order is part of the contract: the test compares the whole list of names, and then reads
// Green by its index 2.
TEST(PopupPlacementRules, EightColoursInOrder)
{
    QStringList names;
    for (const PopupColorChoice &c : popupColorChoices())
        names << c.name;
    EXPECT_EQ(names, (QStringList{"Yellow", "Red", "Green", "Blue", "Purple", "Magenta", "Orange", "Gray"}));
    EXPECT_EQ(popupColorChoices()[2].color, QColor::fromRgbF(0.37f, 0.7f, 0.21f));
}

} // namespace popup_controls_test
} // namespace vesk
