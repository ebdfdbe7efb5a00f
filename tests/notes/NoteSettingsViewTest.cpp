// The notes settings page over a preferences file of its own: what it
// shows, what it writes and when.

#include "notes/views/NoteSettingsView.h"
#include "library/support/Preferences.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include <memory>

namespace vesk::test {
namespace {

// Opens the notes settings page on a preferences file in a temporary home and checks traffic in
// both directions. Tests set preferences, build the page with page(), act on its widgets and read
// the preferences back, or change a preference while the page is open and read the widgets. This
// list of keys lets SetUp clear them and the first test prove that opening the page stored none of
// them.
const QStringList kNoteKeys{prefkeys::noteEditorMode,          prefkeys::noteEditorFontOverridden,
                            prefkeys::noteEditorFontFamily,    prefkeys::noteEditorFontSize,
                            prefkeys::noteEditorCodeFontFamily, prefkeys::noteEditorLineHeight,
                            prefkeys::noteEditorLineSpacing,   prefkeys::noteEditorLetterSpacing,
                            prefkeys::noteEditorAccentColor,   prefkeys::noteEditorRenderMath};

class NoteSettingsViewTest : public testing::Test
{
protected:
    void SetUp() override
    {
        prefs = std::make_unique<Preferences>(home.path() + QStringLiteral("/note-prefs.conf"));
        // The one-time font migration writes its flag; the note keys start unset.
        for (const QString &key : kNoteKeys)
            prefs->remove(key);
    }
    // Set any preference that the page should start with before calling this. The page must be
    // shown, because isVisible() is false for a child of a hidden window. It refers to *prefs, so
    // it must not outlive the fixture.
    std::unique_ptr<NoteSettingsView> page()
    {
        auto view = std::make_unique<NoteSettingsView>(*prefs);
        view->resize(520, 760);
        view->show();
        return view;
    }
    void typeHex(NoteSettingsView &view, const QString &text)
    {
        // Selecting the old text makes the first key replace it; Return then commits the entry, as
        // it would for a user.
        view.hexField()->selectAll();
        QTest::keyClicks(view.hexField(), text);
        QTest::keyClick(view.hexField(), Qt::Key_Return);
    }

    // Declared before prefs, so it is destroyed after it and the folder outlasts the object that
    // uses a file in it.
    TempHome home;
    std::unique_ptr<Preferences> prefs;
};

TEST_F(NoteSettingsViewTest, ShowsTheDefaultsAndWritesNothingWhenOpened)
{
    auto view = page();
    EXPECT_EQ(view->modePicker()->currentText(), QStringLiteral("Edit"));
    EXPECT_FALSE(view->customFontToggle()->isChecked());
    EXPECT_FALSE(view->showsCustomFontRows());
    EXPECT_FALSE(view->bodyFontPicker()->isVisible());
    EXPECT_TRUE(view->globalFontLabel()->isVisible());
    EXPECT_EQ(view->globalFontLabel()->text(), QStringLiteral("System, 14 pt"));
    EXPECT_EQ(view->codeFontPicker()->currentText(), QStringLiteral("Menlo"));
    // The picker is hidden here but already filled, ready for the toggle to reveal it.
    EXPECT_EQ(view->bodyFontPicker()->currentText(), QStringLiteral("System (Sans-serif)"));
    EXPECT_EQ(view->fontSizeLabel()->text(), QStringLiteral("16 px"));
    EXPECT_EQ(view->lineHeightLabel()->text(), QStringLiteral("1.30"));
    EXPECT_EQ(view->lineSpacingLabel()->text(), QStringLiteral("3.0 pt"));
    EXPECT_EQ(view->letterSpacingLabel()->text(), QStringLiteral("0.5"));
    EXPECT_EQ(view->hexField()->text(), QStringLiteral("#0CA69A"));
    // Zero is the first preset, whose text equals the default accent; -1 means that no preset is
    // ringed.
    EXPECT_EQ(view->ringedPreset(), 0);
    EXPECT_TRUE(view->renderMathToggle()->isChecked());
    EXPECT_EQ(NoteSettingsView::fontOptions().first().first, QStringLiteral("TsangerJinKai (used when installed)"));
    // A default that is shown and a value that is stored read the same, so hasStoredValue is what
    // reveals a write.
    for (const QString &key : kNoteKeys)
        EXPECT_FALSE(prefs->hasStoredValue(key)) << key.toStdString();
}

TEST_F(NoteSettingsViewTest, TheCustomFontToggleSwapsTheRowsAndTheGlobalRowFollowsLive)
{
    prefs->setValue(prefkeys::globalFontFamily, QStringLiteral("serif"));
    auto view = page();
    EXPECT_EQ(view->globalFontLabel()->text(), QStringLiteral("Serif, 14 pt"));
    // The label shows whole points, so 17.4 reads 17.
    prefs->setValue(prefkeys::globalFontSize, 17.4);
    EXPECT_EQ(view->globalFontLabel()->text(), QStringLiteral("Serif, 17 pt"));
    // A family the page does not know is shown as System, while the size stays at 17.
    prefs->setValue(prefkeys::globalFontFamily, QStringLiteral("fantasy"));
    EXPECT_EQ(view->globalFontLabel()->text(), QStringLiteral("System, 17 pt"));

    // The click must store the preference and swap the rows; the change made through the
    // preferences below must move the toggle and the rows back.
    view->customFontToggle()->click();
    EXPECT_TRUE(prefs->boolValue(prefkeys::noteEditorFontOverridden));
    EXPECT_TRUE(view->bodyFontPicker()->isVisible());
    EXPECT_FALSE(view->globalFontLabel()->isVisible());
    prefs->setValue(prefkeys::noteEditorFontOverridden, false); // from elsewhere
    EXPECT_FALSE(view->customFontToggle()->isChecked());
    EXPECT_FALSE(view->bodyFontPicker()->isVisible());
}

TEST_F(NoteSettingsViewTest, HexIsStoredAsTypedWithAHashAndRingsOnlyOnExactText)
{
    auto view = page();
    typeHex(*view, QStringLiteral("4a90d9"));
    EXPECT_EQ(prefs->stringValue(prefkeys::noteEditorAccentColor), QStringLiteral("#4a90d9"));
    EXPECT_EQ(view->ringedPreset(), -1); // the colour of "Blue", but not its text

    // The same colour in the preset's own spelling. Since the stored texts are compared letter by
    // letter, only this one brings the ring.
    view->choosePreset(1);
    EXPECT_EQ(prefs->stringValue(prefkeys::noteEditorAccentColor), QStringLiteral("#4A90D9"));
    EXPECT_EQ(view->ringedPreset(), 1);
}

// One text the hex field must refuse, with the name that ends its test's name.
struct BadHex
{
    const char *name;
    QString text;
};

// The base is already a testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class NoteSettingsBadHexTest : public NoteSettingsViewTest, public testing::WithParamInterface<BadHex>
{
};

TEST_P(NoteSettingsBadHexTest, StoresNothingAndKeepsTheText)
{
    auto view = page();
    typeHex(*view, GetParam().text);
    EXPECT_FALSE(prefs->hasStoredValue(prefkeys::noteEditorAccentColor));
    EXPECT_EQ(view->hexField()->text(), GetParam().text);
    // Preset 0 was ringed when the page opened. The refused text takes the ring away even though
    // no accent was stored.
    EXPECT_EQ(view->ringedPreset(), -1);
}

// The lengths lie on either side of six digits. The second text has no hash, and the field must
// not add one to a text it refuses.
INSTANTIATE_TEST_SUITE_P(Texts, NoteSettingsBadHexTest,
                         testing::Values(BadHex{"FiveDigits", QStringLiteral("#12345")},
                                         BadHex{"SevenDigits", QStringLiteral("1234567")}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(NoteSettingsViewTest, EightDigitsAreAColourAndSixNonDigitsReadAsBlack)
{
    auto view = page();
    typeHex(*view, QStringLiteral("FF4A90D9"));
    EXPECT_EQ(prefs->stringValue(prefkeys::noteEditorAccentColor), QStringLiteral("#FF4A90D9"));
    // The shared colour reader takes any six characters (as black here).
    typeHex(*view, QStringLiteral("#GGGGGG"));
    // The text already starts with a hash, so no second one is put before it.
    EXPECT_EQ(prefs->stringValue(prefkeys::noteEditorAccentColor), QStringLiteral("#GGGGGG"));
}

TEST_F(NoteSettingsViewTest, SlidersWriteWhileTheyMoveInTheirSteps)
{
    prefs->setValue(prefkeys::noteEditorFontOverridden, true);
    auto view = page();
    QSlider *size = view->fontSizeSlider();
    // Marks the slider as held, so the checks before it is let go fail if the page writes only on
    // release.
    size->setSliderDown(true); // being dragged
    // One step is one pixel: the default 16 plus 2 gives 18.
    size->setValue(size->value() + 2);
    EXPECT_DOUBLE_EQ(prefs->doubleValue(prefkeys::noteEditorFontSize), 18.0);
    EXPECT_EQ(view->fontSizeLabel()->text(), QStringLiteral("18 px"));
    size->setValue(size->maximum());
    EXPECT_DOUBLE_EQ(prefs->doubleValue(prefkeys::noteEditorFontSize), 24.0);
    size->setSliderDown(false);

    view->lineHeightSlider()->setValue(view->lineHeightSlider()->maximum());
    // Compared with a tolerance, since 1.8 has no exact binary form; 18, 24 and 0.5 do, and are
    // compared more strictly.
    EXPECT_NEAR(prefs->doubleValue(prefkeys::noteEditorLineHeight), 1.8, 1e-9);
    EXPECT_EQ(view->lineHeightLabel()->text(), QStringLiteral("1.80"));
    // Slider positions are integers, so the page scales them: position 1 here is 0.5 pt, and
    // position 10 of the letter spacing is 1.0.
    view->lineSpacingSlider()->setValue(1);
    EXPECT_DOUBLE_EQ(prefs->doubleValue(prefkeys::noteEditorLineSpacing), 0.5);
    view->letterSpacingSlider()->setValue(10);
    EXPECT_NEAR(prefs->doubleValue(prefkeys::noteEditorLetterSpacing), 1.0, 1e-9);
}

TEST_F(NoteSettingsViewTest, AnUnknownBodyFontSelectsNothingUntilChosen)
{
    prefs->setValue(prefkeys::noteEditorFontOverridden, true);
    prefs->setValue(prefkeys::noteEditorFontFamily, QStringLiteral("New York"));
    auto view = page();
    // No entry is selected for a family missing from the list, and the stored name is left alone
    // instead of being replaced by the first choice.
    EXPECT_EQ(view->bodyFontPicker()->currentIndex(), -1);
    EXPECT_EQ(prefs->stringValue(prefkeys::noteEditorFontFamily), QStringLiteral("New York"));
    // setCurrentIndex does not emit activated, the signal Qt keeps for a user's choice, so nothing
    // may be stored. Emitting it by hand below plays the user picking entry 6, Georgia.
    view->bodyFontPicker()->setCurrentIndex(6); // not a choice of the user's
    EXPECT_EQ(prefs->stringValue(prefkeys::noteEditorFontFamily), QStringLiteral("New York"));
    emit view->bodyFontPicker()->activated(6);
    EXPECT_EQ(prefs->stringValue(prefkeys::noteEditorFontFamily), QStringLiteral("Georgia"));
}

TEST_F(NoteSettingsViewTest, TheModePickerKeepsItsEntryWhenTheModeChangesElsewhere)
{
    auto view = page();
    // Unlike the font rows, the mode picker does not follow a change made while the page is open.
    prefs->setValue(prefkeys::noteEditorMode, QStringLiteral("preview"));
    EXPECT_EQ(view->modePicker()->currentText(), QStringLiteral("Edit"));
    emit view->modePicker()->activated(1);
    EXPECT_EQ(prefs->stringValue(prefkeys::noteEditorMode), QStringLiteral("preview"));
}

} // namespace
} // namespace vesk::test
