// The font picker: its filter, its stepper and its checkmark.
#include "ui/controls/FontPickerPopover.h"

#include <QFontDatabase>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace vesk {
namespace font_picker_test {

// The names are not in alphabetical order, so a picker that sorted them would fail the order
// checks. The click test takes Courier by its index, 3.
const QStringList kFamilies{"Helvetica", "Times", "Helvetica Neue", "Courier", "DejaVu Sans"};

// Counts every item the list widget holds, hidden ones too, so a family that is filtered out must
// be gone from the list and not just hidden.
QStringList listed(const FontPickerPopover &picker)
{
    QStringList out;
    for (int i = 0; i < picker.familyList()->count(); ++i)
        out << picker.familyList()->item(i)->text();
    return out;
}

TEST(FontPicker, FiltersByContainmentInAnyCaseKeepingTheOrder)
{
    EXPECT_EQ(FontPickerPopover::filterFamilies(kFamilies, QString()), kFamilies);
    // Matching is by plain substring. "u sa" is found across the space in "DejaVu Sans", the
    // leading space of " times" counts as a character to match, and ".*" is not read as a pattern.
    EXPECT_EQ(FontPickerPopover::filterFamilies(kFamilies, QStringLiteral("HELV")),
              (QStringList{"Helvetica", "Helvetica Neue"}));
    EXPECT_EQ(FontPickerPopover::filterFamilies(kFamilies, QStringLiteral("u sa")), QStringList{"DejaVu Sans"});
    EXPECT_TRUE(FontPickerPopover::filterFamilies(kFamilies, QStringLiteral(" times")).isEmpty()) << "not trimmed";
    EXPECT_TRUE(FontPickerPopover::filterFamilies(kFamilies, QStringLiteral(".*")).isEmpty());

    QWidget parent;
    FontPickerPopover picker(&parent, kFamilies);
    EXPECT_EQ(listed(picker), kFamilies);
    QTest::keyClicks(picker.searchField(), QStringLiteral("helv"));
    EXPECT_EQ(listed(picker), (QStringList{"Helvetica", "Helvetica Neue"}));
}

TEST(FontPicker, TheStepperStaysWithinFourAndTwoHundred)
{
    QWidget parent;
    FontPickerPopover picker(&parent, kFamilies);
    picker.setFontSize(199);
    // The spy starts after the size is set to 199, so it sees the clicks alone. The first click
    // goes to 200 and signals; the second is stopped at the limit and signals nothing, hence a
    // count of 1.
    QSignalSpy changed(&picker, &FontPickerPopover::fontSizeChanged);
    picker.stepUpButton()->click();
    picker.stepUpButton()->click();
    EXPECT_EQ(picker.fontSize(), 200);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(picker.sizeField()->text(), QStringLiteral("200"));
    picker.setFontSize(4);
    picker.stepDownButton()->click();
    EXPECT_EQ(picker.fontSize(), 4);
    picker.stepUpButton()->click();
    EXPECT_EQ(picker.fontSize(), 5);
}

TEST(FontPicker, ATypedSizeIsTakenUnlimitedAndNonsenseIgnored)
{
    QWidget parent;
    FontPickerPopover picker(&parent, kFamilies);
    picker.setFontSize(12);
    // Setting the text from code does not make a QLineEdit emit editingFinished, so the test emits
    // it. That signal is what makes the picker read the field.
    picker.sizeField()->setText(QStringLiteral("300"));
    emit picker.sizeField()->editingFinished();
    EXPECT_EQ(picker.fontSize(), 300);
    // One step up from 300 lands on the upper limit of 200, not on 301.
    picker.stepUp();
    EXPECT_EQ(picker.fontSize(), 200) << "the stepper brings it back in range";
    // Text that is no number leaves the size at 200, and the field goes back to showing it.
    picker.sizeField()->setText(QStringLiteral("big"));
    emit picker.sizeField()->editingFinished();
    EXPECT_EQ(picker.fontSize(), 200);
    EXPECT_EQ(picker.sizeField()->text(), QStringLiteral("200"));
}

TEST(FontPicker, ClickingAFamilyMovesTheCheckmarkAtOnce)
{
    QWidget parent;
    // The click below needs a row with a real position, so the parent gets a size and is shown
    // before visualItemRect is asked.
    parent.resize(400, 500);
    FontPickerPopover picker(&parent, kFamilies);
    picker.setFontName(QStringLiteral("Times"));
    EXPECT_EQ(picker.checkedFamily(), QStringLiteral("Times"));
    picker.popup(QPoint(10, 10));
    parent.show();
    QSignalSpy chosen(&picker, &FontPickerPopover::fontNameChanged);
    QListWidgetItem *courier = picker.familyList()->item(3);
    const QRect rect = picker.familyList()->visualItemRect(courier);
    // Item rectangles are in the coordinates of the viewport, so the click goes there and not to
    // the list widget itself.
    QTest::mouseClick(picker.familyList()->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(picker.fontName(), QStringLiteral("Courier"));
    EXPECT_EQ(picker.checkedFamily(), QStringLiteral("Courier"));
    EXPECT_EQ(chosen.count(), 1);
    // A name that is not in the list leaves no row checked; the mark does not stay on Courier.
    picker.setFontName(QStringLiteral("Not Installed"));
    EXPECT_TRUE(picker.checkedFamily().isEmpty());
}

TEST(FontPicker, TheInstalledFamiliesAreListedByDefault)
{
    QWidget parent;
    FontPickerPopover picker(&parent);
    EXPECT_EQ(picker.filteredFamilies(), QFontDatabase::families());
}

} // namespace font_picker_test
} // namespace vesk
