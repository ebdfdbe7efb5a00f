/*
 * Drives the shared interface widgets with key presses, clicks, drops and off-screen painting, and
 * checks what their owner would observe. Callbacks handed to a widget write to counters or lists
 * beside it, so a test can tell one call from two and from none. Tests that send input to a shown
 * window mostly wait until it is exposed, while layout and painting checks work without showing
 * anything. The right panel tests depend on the shared Preferences, which their fixture empties
 * before and after each test so that nothing leaks into the next.
 */
#include <gtest/gtest.h>

#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/AppState.h"
#include "library/support/Preferences.h"
#include "ui/VeskStyle.h"
#include "ui/controls/ColorPickerButton.h"
#include "ui/controls/CoverCard.h"
#include "ui/controls/DropZoneView.h"
#include "ui/controls/FlowLayout.h"
#include "ui/controls/ProgressOverlay.h"
#include "ui/controls/ProgressSheet.h"
#include "ui/controls/ProviderIconView.h"
#include "app/views/RightPanelContentView.h"
#include "ui/controls/TextEditField.h"

namespace vesk {
namespace {

// ---- the sheet a job runs in ----------------------------------------------------

struct CountingJob final : ProgressSheetJob
{
    // A count rather than a flag, so that a second start shows up as 2.
    int starts = 0;
    // Flipped while the sheet is open; mayDismiss() reads it on every call, so the next attempt to
    // close gets the new answer.
    bool finished = false;
    void startJob() override { ++starts; }
    [[nodiscard]] bool mayDismiss() const override { return finished; }
};

// Checks two guards: the job starts once however often the sheet is shown, and closing is refused
// until the job allows it.
TEST(ProgressSheetTest, StartsOnceAndGoesOnlyWhenTheJobSays)
{
    // The job and the counter come before the sheet because locals are destroyed in reverse order;
    // both have to outlive the sheet that uses them.
    CountingJob job;
    int dismissed = 0;
    ProgressSheet sheet(job, QStringLiteral("Import"), [&dismissed] { ++dismissed; });
    EXPECT_TRUE(sheet.isModal());
    EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Import"));
    // Two shows and one direct start() are three chances to start the job, and together they must
    // count as one.
    sheet.show();
    sheet.hide();
    sheet.show();
    sheet.start();
    EXPECT_EQ(job.starts, 1) << "showing again or starting again runs no second job";
    EXPECT_TRUE(sheet.hasStarted());

    // Running: Escape and the window's close do nothing.
    QTest::keyClick(&sheet, Qt::Key_Escape);
    // close() returns false when the widget refuses its close event, so the refusal can be read
    // directly.
    EXPECT_FALSE(sheet.close());
    EXPECT_EQ(dismissed, 0);
    EXPECT_TRUE(sheet.isVisible());

    // The same Escape that was ignored above now gets through, because the sheet asks the job
    // again.
    job.finished = true;
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_EQ(dismissed, 1);
    // The sheet has already gone through its dismiss action; neither this call nor the close after
    // it may run the action a second time.
    sheet.dismiss();
    (void)sheet.close();
    EXPECT_EQ(dismissed, 1) << "the dismiss action runs once";
}

// With an empty function as the action, the sheet ends as an ordinary dialog and reports Accepted,
// even when the way out was reject().
TEST(ProgressSheetTest, WithoutADismissActionTheDialogAccepts)
{
    CountingJob job;
    job.finished = true;
    ProgressSheet sheet(job, QStringLiteral("Restore"), {});
    // Must come before show(), which would otherwise start the job and make the count 1.
    sheet.setStartsOnShow(false);
    sheet.show();
    EXPECT_EQ(job.starts, 0);
    sheet.reject();
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_FALSE(sheet.isVisible());
}

// ---- progress overlay ---------------------------------------------------------

struct ProgressCase { const char *name; std::optional<double> progress; bool spinner; const char *percent; int bar; };

class ProgressOverlayTest : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressOverlayTest, ShowsSpinnerOrBarWithTruncatedPercent)
{
    QWidget host;
    host.resize(400, 300);
    ProgressOverlay overlay(&host);
    overlay.setMessage(QStringLiteral("Indexing"));
    // An empty optional means the amount is unknown and selects the spinner; 0.0 is a known amount
    // and selects the bar.
    overlay.setProgress(GetParam().progress);
    EXPECT_EQ(overlay.isSpinnerShown(), GetParam().spinner);
    EXPECT_EQ(overlay.isBarShown(), !GetParam().spinner);
    EXPECT_EQ(overlay.percentText(), QString::fromUtf8(GetParam().percent));
    // With the spinner showing, the bar value has no meaning, so the 0 in that row is not
    // compared.
    if (!GetParam().spinner)
        EXPECT_EQ(overlay.barValue(), GetParam().bar);
}

// The names become part of the test names, so they must be unique and free of spaces. In the row
// for 1 of 250 the share is 0.004, or 4 thousandths; the bar is lifted to its least shown value
// while the text stays at "0%".
INSTANTIATE_TEST_SUITE_P(Values, ProgressOverlayTest, ::testing::Values(
    ProgressCase{"unknown", std::nullopt, true, "", 0},
    // Work begun shows in the bar from the start.
    ProgressCase{"zero", 0.0, false, "0%", ProgressOverlay::kLeastShownPerMille},
    ProgressCase{"firstOfMany", 1.0 / 250, false, "0%", ProgressOverlay::kLeastShownPerMille},
    ProgressCase{"full", 1.0, false, "100%", 1000},
    ProgressCase{"almost", 0.999, false, "99%", 999},
    ProgressCase{"part", 0.425, false, "42%", 425}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ProgressOverlayCancel, EscapeCallsCancelOnlyWhenGiven)
{
    QWidget host;
    host.resize(400, 300);
    // Created with new because the host, as its parent, deletes it.
    auto *overlay = new ProgressOverlay(&host);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_EQ(overlay->geometry(), host.rect()) << "dims the whole area";
    EXPECT_FALSE(overlay->isCancelShown());
    // No cancel action is set yet, so this press has to pass without anything to call.
    QTest::keyClick(&host, Qt::Key_Escape);

    int cancels = 0;
    overlay->setOnCancel([&cancels] { ++cancels; });
    EXPECT_TRUE(overlay->isCancelShown());
    // The key goes to the host and not to the overlay, so the overlay has to notice Escape pressed
    // in the widget it covers.
    QTest::keyClick(&host, Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
    overlay->cancelButton()->click();
    EXPECT_EQ(cancels, 2);

    host.resize(600, 500);
    EXPECT_EQ(overlay->geometry(), host.rect()) << "follows the area it covers";
    const QRect card = overlay->card()->geometry();
    // Half of 600 is 300, but the integer centre of a QRect from 0 to 599 is 299, hence the
    // tolerance of 1.
    EXPECT_NEAR(card.center().x(), 300, 1);
}

// ---- flow layout widget -------------------------------------------------------

TEST(FlowLayoutWidget, PlacesThreeChildrenAndWraps)
{
    QWidget host;
    auto *flow = new FlowLayout(&host, 8);
    QList<QWidget *> kids;
    for (int i = 0; i < 3; ++i) {
        auto *w = new QWidget;
        // Fixed sizes let every expected position be worked out by hand.
        w->setFixedSize(50, 20);
        flow->addWidget(w);
        kids.append(w);
    }
    // The second child starts at 50 + 8 = 58 and ends at 108, within 120. The third would end at
    // 116 + 50 = 166, so it wraps to y = 20 + 8 = 28.
    flow->setGeometry(QRect(0, 0, 120, 100));
    EXPECT_EQ(kids[0]->geometry(), QRect(0, 0, 50, 20));
    EXPECT_EQ(kids[1]->geometry(), QRect(58, 0, 50, 20));
    EXPECT_EQ(kids[2]->geometry(), QRect(0, 28, 50, 20));
    // Two rows of 20 with one gap of 8 make 48; the size hint below has three rows and two gaps,
    // 60 + 16 = 76.
    EXPECT_EQ(flow->heightForWidth(120), 48);
    EXPECT_EQ(flow->sizeHint(), QSize(50, 76)) << "no width: one child per row";
}

// ---- colour picker ------------------------------------------------------------

class ColorPicker : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(500, 400);
        button = new ColorPickerButton(QStringLiteral("Color"), QColor(255, 0, 0), &window);
        button->move(20, 20);
        button->resize(button->sizeHint());
        window.show();
        // A fatal failure in SetUp() skips the test body, so no click is sent to a window that
        // never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QWidget window;
    // Owned by the window as its child; the fixture must not delete it.
    ColorPickerButton *button = nullptr;
};

TEST_F(ColorPicker, PresetChoiceMarksTheSwatchAndKeepsThePopoverOpen)
{
    QSignalSpy changed(button, &ColorPickerButton::colorChanged);
    button->click();
    ASSERT_TRUE(button->isPopoverShown());
    ColorPickerPopover *popover = button->popover();
    EXPECT_EQ(popover->parentWidget(), &window) << "an overlay inside the window";
    EXPECT_EQ(popover->presetColors(), style::presetColors());
    // A position in the preset list. The check below ties it to white, so a reordered list fails
    // there and not in the later, less obvious checks.
    const int white = 12;
    EXPECT_EQ(popover->presetColors()[white], QColor(255, 255, 255));
    // The click is sent to the popover itself, so swatchRect() has to answer in the popover's own
    // coordinates.
    QTest::mouseClick(popover, Qt::LeftButton, {}, popover->swatchRect(white).center());
    EXPECT_EQ(button->color(), QColor(255, 255, 255));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(popover->markedSwatch(), white);
    EXPECT_TRUE(button->isPopoverShown()) << "choosing does not close";

    // One step of red away from white: a swatch is marked on an exact match, and -1 stands for no
    // mark.
    button->setColor(QColor(254, 255, 255)); // looks white, is not the preset
    EXPECT_EQ(popover->markedSwatch(), -1);
}

TEST_F(ColorPicker, ClickOutsideOrOnTheButtonCloses)
{
    button->click();
    ASSERT_TRUE(button->isPopoverShown());
    // Near the bottom right corner of the 500 by 400 window, far from the button at (20, 20).
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(480, 380));
    EXPECT_FALSE(button->isPopoverShown());
    button->click();
    ASSERT_TRUE(button->isPopoverShown());
    // The click lands outside the popover as well as on the button; it must end closed and not be
    // closed and opened again.
    button->click();
    EXPECT_FALSE(button->isPopoverShown());
}

// ---- drop zone -----------------------------------------------------------------

class DropZone : public ::testing::Test
{
protected:
    // The file is closed when f goes out of scope, so its byte is on disk by the time the caller
    // has the URL.
    QUrl file(const char *name)
    {
        QFile f(dir.filePath(QString::fromUtf8(name)));
        f.open(QIODevice::WriteOnly);
        f.write("x");
        return QUrl::fromLocalFile(f.fileName());
    }
    QTemporaryDir dir;
    // One entry per callback call, so the size counts calls and an entry shows which files came
    // together. It is declared before the zone whose callback fills it.
    QList<QList<QUrl>> calls;
    DropZoneView zone{{QStringLiteral("image/*")}, QStringLiteral("Drop images here"),
                      QStringLiteral("photo.on.rectangle"), [this](const QList<QUrl> &urls) { calls.append(urls); }};
};

// The text file between the two images is left out, and the images keep the order in which they
// were dropped.
TEST_F(DropZone, OnlyAcceptedFilesArePassedInOneCall)
{
    const QUrl png = file("a.png"), txt = file("notes.txt"), jpg = file("b.jpg");
    QMimeData mime;
    mime.setUrls({png, txt, jpg});
    zone.handleDrop(&mime);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.first(), (QList<QUrl>{png, jpg}));
}

// Covers a drop without URLs and one whose URLs all fail: a local file of the wrong type, and a
// web address that is not accepted although it ends in .png.
TEST_F(DropZone, NothingUsableCallsNothing)
{
    QMimeData text;
    text.setText(QStringLiteral("just words"));
    zone.handleDrop(&text);
    QMimeData wrong;
    wrong.setUrls({file("c.txt"), QUrl(QStringLiteral("https://example.org/a.png"))});
    zone.handleDrop(&wrong);
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(DropZone, FirstSupportedTypeDecides)
{
    DropZoneView pdfFirst({QStringLiteral("application/pdf"), QStringLiteral("image/*")}, QStringLiteral("Drop"),
                          QStringLiteral("tray.and.arrow.down"), {});
    EXPECT_EQ(pdfFirst.matchingType(file("d.pdf")), "application/pdf");
    EXPECT_EQ(pdfFirst.matchingType(file("e.png")), "image/*");
    EXPECT_TRUE(pdfFirst.matchingType(file("f.txt")).isEmpty());
}

TEST_F(DropZone, BrowseFiltersAFamilyByEveryPatternOfIt)
{
    const QStringList images = DropZoneView::nameFilters({QStringLiteral("image/*")});
    ASSERT_EQ(images.size(), 1);
    // Each pattern must be followed by a space or the closing bracket, so a longer pattern that
    // merely begins the same way does not count.
    for (const char *pattern : {"*.png", "*.jpg", "*.jpeg", "*.tiff", "*.gif"})
        EXPECT_TRUE(images.first().contains(QString::fromUtf8(pattern) + u' ') ||
                    images.first().contains(QString::fromUtf8(pattern) + u')'))
            << pattern << " in " << qPrintable(images.first());
    EXPECT_FALSE(images.first().contains(QStringLiteral("*.pdf")));
    const QStringList both = DropZoneView::nameFilters({QStringLiteral("application/pdf"), QStringLiteral("image/*")});
    // One filter for each of the two types plus a combined one in front; a single type, as above,
    // gets no combined filter.
    ASSERT_EQ(both.size(), 3);
    EXPECT_TRUE(both.first().startsWith(QStringLiteral("All supported files (")));
    EXPECT_TRUE(both.first().contains(QStringLiteral("*.pdf")) && both.first().contains(QStringLiteral("*.png")));
}

TEST_F(DropZone, ChooserCancelCallsNothingConfirmCallsOnce)
{
    // Replacing the chooser keeps a real file dialog from opening and blocking the test; an empty
    // list is what a cancelled dialog gives.
    zone.fileChooser = [] { return QList<QUrl>{}; };
    zone.chooseFiles();
    EXPECT_TRUE(calls.isEmpty());
    const QList<QUrl> two{file("g.png"), file("h.png")};
    zone.fileChooser = [two] { return two; };
    zone.chooseFiles();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.first(), two);
}

// ---- text edit field ---------------------------------------------------------

TEST(TextEditFieldTest, TypingBindsReturnCommitsEscapeCancels)
{
    QWidget window;
    QString bound = QStringLiteral("ab");
    int commits = 0, cancels = 0;
    auto *field = new TextEditField(bound, 13, &window);
    field->onTextChanged = [&bound](const QString &t) { bound = t; };
    field->onCommit = [&commits] { ++commits; };
    field->onCancel = [&cancels] { ++cancels; };
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Puts the cursor after "ab", so the typed letter is appended and the result is "abc".
    field->setCursorPosition(2);
    QTest::keyClick(field, Qt::Key_C);
    EXPECT_EQ(bound, "abc");
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(field->text(), "abc") << "neither key inserts anything";
    QTest::keyClick(field, Qt::Key_Left);
    EXPECT_EQ(field->cursorPosition(), 2) << "arrow keys keep their behaviour";

    // The cursor stands at 2 and not at the end, so writing the text again would show if it moved
    // the cursor.
    field->setBoundText(QStringLiteral("abc"));
    EXPECT_EQ(field->cursorPosition(), 2) << "an equal value leaves the field alone";
    field->setBoundText(QStringLiteral("new"));
    EXPECT_EQ(field->text(), "new");
}

// ---- provider icon ------------------------------------------------------------

TEST(ProviderIcon, MissingLogoFallsBackToTheSymbolInTheFullSquare)
{
    ProviderIconView view(QStringLiteral("provider-nobody"), QStringLiteral("cpu"), 24);
    EXPECT_FALSE(view.hasLogo());
    EXPECT_EQ(view.size(), QSize(24, 24));
    // grab() renders the widget into a pixmap without a visible window.
    const QImage image = view.grab().toImage();
    int drawn = 0;
    // Takes the top left pixel as background and counts every pixel that differs from it; the test
    // needs to know that something was painted, not its shape.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            drawn += image.pixelColor(x, y) != image.pixelColor(0, 0);
    EXPECT_GT(drawn, 10) << "the fallback symbol is painted";
}

// ---- right panel switch -------------------------------------------------------

class RightPanel : public ::testing::Test
{
protected:
    void SetUp() override { plugins({}, {}); }
    void TearDown() override { plugins({}, {}); }
    // The two lists work together: a switchable panel is hidden when its plugin is in both. Being
    // in the disabled list alone does not hide it.
    void plugins(const QStringList &toggled, const QStringList &disabled)
    {
        Preferences::shared().setValue(QStringLiteral("explicitlyToggledPlugins"), toggled);
        Preferences::shared().setValue(QStringLiteral("disabledPlugins"), disabled);
    }
    // Declared before the view, which keeps a pointer to it, and therefore destroyed after it.
    DocumentViewModel model{ContentType::pdf};
    RightPanelContentView view{&model};
};

// With all three plugins toggled and disabled, metadata and aiChat still show, while quizCards and
// notes give an empty result although the mode is set.
TEST_F(RightPanel, NoneShowsNothingAndAlwaysPanelsIgnoreSwitches)
{
    EXPECT_FALSE(view.shownPanel());
    plugins({"notes", "translation", "flashcards"}, {"notes", "translation", "flashcards"});
    model.state()->setRightPanelMode(RightPanelMode::metadata);
    EXPECT_EQ(view.shownPanel(), RightPanelMode::metadata);
    model.state()->setRightPanelMode(RightPanelMode::aiChat);
    EXPECT_EQ(view.shownPanel(), RightPanelMode::aiChat);
    model.state()->setRightPanelMode(RightPanelMode::quizCards);
    EXPECT_FALSE(view.shownPanel());
    model.state()->setRightPanelMode(RightPanelMode::notes);
    EXPECT_FALSE(view.shownPanel());
}

TEST_F(RightPanel, DisabledButNeverToggledCountsAsOn)
{
    plugins({}, {"flashcards"});
    model.state()->setRightPanelMode(RightPanelMode::quizCards);
    EXPECT_EQ(view.shownPanel(), RightPanelMode::quizCards);
}

} // namespace
} // namespace vesk

// ---- cover card ---------------------------------------------------------------

namespace vesk {
namespace {

TEST(CoverCardTest, ShadowOnlyWhenAsked)
{
    const auto render = [](bool shadow) {
        QImage canvas(100, 100, QImage::Format_ARGB32);
        canvas.fill(Qt::white);
        QImage cover(40, 40, QImage::Format_ARGB32);
        cover.fill(Qt::blue);
        QPainter p(&canvas);
        // The card spans 30 to 70 both ways on a canvas of 100, which leaves a white margin of 30
        // for a shadow to fall on.
        paintCoverCard(p, QRectF(30, 30, 40, 40), cover, shadow);
        return canvas;
    };
    const QImage flat = render(false);
    const QImage lifted = render(true);
    const QPoint below(50, 73); // just under the card, where the shadow falls
    EXPECT_EQ(flat.pixelColor(below), QColor(Qt::white)) << "no visible shadow without it";
    // White has lightness 255, so any darkening at all counts as a shadow; its exact strength is
    // left open.
    EXPECT_LT(lifted.pixelColor(below).lightness(), 255);
    EXPECT_EQ(flat.pixelColor(50, 50), QColor(Qt::blue)) << "the cover fills the card";
    EXPECT_NE(flat.pixelColor(30, 30), QColor(Qt::blue)) << "corners are rounded off";
}

} // namespace
} // namespace vesk
