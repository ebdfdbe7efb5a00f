// The General pane over a real settings file: the fresh state, the font
// size range and bad stored values, the preview design, the custom
// location that is not kept, the two switches and the microphone row over
// an injected probe and a fake sound-settings program.
#include "SettingsTestSupport.h"

#include "settings/AppVersionText.h"
#include "settings/views/GeneralSettingsView.h"
#include "settings/views/SettingsWindow.h"
#include "voice/SystemPermissionStatus.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include "support/QtWaits.h"

namespace vesk::general_settings_test {

using namespace settings_test;
using namespace std::chrono_literals;
using G = GeneralSettingsView;

class GeneralSettingsViewTest : public ::testing::Test
{
protected:
    // The probe reads the flag through the member each time it is called, so a test changes the
    // answer by storing a new value. The flag is declared before the status and therefore exists
    // when the status is built and outlives it.
    GeneralSettingsViewTest() : status([this] { return microphone->load(); }, 5ms) {}

    // Every call builds a new pane over the same status and the shared preferences. Tests call it
    // again to see what a pane reads when it is built.
    std::unique_ptr<G> makePane()
    {
        auto pane = std::make_unique<G>(status);
        pane->show();
        pane->appear();
        return pane;
    }
    // A missing widget is recorded as a failure under its name and null is returned. ASSERT cannot
    // be used here because the function returns a value.
    template <class W>
    static W *child(const QWidget &pane, const QString &name)
    {
        W *widget = pane.findChild<W *>(name);
        EXPECT_NE(widget, nullptr) << qPrintable(name);
        return widget;
    }
    static QString text(const QWidget &pane, const QString &name) { return child<QLabel>(pane, name)->text(); }
    // Returns all checked segments in a fixed order, so that no selection and two selections at
    // once both show up in a comparison.
    static QStringList checkedModes(const QWidget &pane)
    {
        QStringList modes;
        for (const char *mode : {"system", "light", "dark"})
            if (child<QAbstractButton>(pane, G::kModeButtonName + QLatin1String(mode))->isChecked())
                modes << QLatin1String(mode);
        return modes;
    }

    // Atomic because the probe runs on a worker while the test changes the value on the main
    // thread.
    std::shared_ptr<std::atomic<bool>> microphone = std::make_shared<std::atomic<bool>>(false);
    SystemPermissionStatus status;
};

TEST_F(GeneralSettingsViewTest, AFreshInstallationShowsTheDefaultsAndWritesNothing)
{
    const QByteArray before = settingsBytes();
    auto pane = makePane();
    EXPECT_EQ(checkedModes(*pane), QStringList{"system"});
    EXPECT_EQ(child<QComboBox>(*pane, G::kFamilyPickerName)->currentText(), QStringLiteral("System"));
    QSlider *slider = child<QSlider>(*pane, G::kSizeSliderName);
    EXPECT_EQ(slider->value(), 14);
    // With the range 12 to 18, the default 14 sits at (14 - 12) / (18 - 12) = 1/3 of the track.
    // This catches a changed end of the range even if the value stays 14.
    EXPECT_DOUBLE_EQ(double(slider->value() - slider->minimum()) / (slider->maximum() - slider->minimum()), 1.0 / 3);
    EXPECT_EQ(text(*pane, G::kSizeLabelName), QStringLiteral("14 pt"));
    QLabel *preview = child<QLabel>(*pane, G::kPreviewName);
    EXPECT_EQ(preview->text(), G::kPreviewText);
    EXPECT_EQ(preview->font().pixelSize(), 14);
    EXPECT_NE(preview->font().styleHint(), QFont::Serif);
    EXPECT_TRUE(child<QCheckBox>(*pane, G::kAutoSaveName)->isChecked());
    EXPECT_TRUE(child<QCheckBox>(*pane, G::kStatusBarName)->isChecked());
    EXPECT_EQ(pane->dataDirectory(), QDir::homePath() + QStringLiteral("/Vesklore"));
    EXPECT_EQ(text(*pane, G::kVersionName), applicationVersionText());
    // The pane is destroyed before the files are compared, so a write made while closing would be
    // noticed too.
    pane.reset();
    EXPECT_EQ(settingsBytes(), before);
}

TEST_F(GeneralSettingsViewTest, TheSliderStoresWholeSizesFrom12To18)
{
    auto pane = makePane();
    QSlider *slider = child<QSlider>(*pane, G::kSizeSliderName);
    slider->setValue(12);
    EXPECT_EQ(Preferences::shared().value(prefkeys::globalFontSize).toDouble(), 12.0);
    EXPECT_EQ(text(*pane, G::kSizeLabelName), QStringLiteral("12 pt"));
    // QSlider limits a value to its range, so 25 becomes 18 before the pane hears of it, and 18 is
    // what gets stored.
    slider->setValue(25);
    EXPECT_EQ(Preferences::shared().value(prefkeys::globalFontSize).toDouble(), 18.0);
    EXPECT_EQ(text(*pane, G::kSizeLabelName), QStringLiteral("18 pt"));
    EXPECT_EQ(child<QLabel>(*pane, G::kPreviewName)->font().pixelSize(), 18);
}

// Stored sizes outside the range or of the wrong type: the label shows the
// stored (or fallback) whole number, the slider sits at its end, and
// nothing is written until the slider moves.
struct SizeCase
{
    const char *name;
    // A QVariant, so that a case can store a word where a number belongs.
    QVariant stored;
    QString label;
    // The stored size cut to a whole number and then held within 12 to 18: 20 gives 18 and -1
    // gives 12, while the label keeps 20 and -1.
    int slider;
};

class StoredFontSizeTest : public GeneralSettingsViewTest, public ::testing::WithParamInterface<SizeCase>
{
};

TEST_P(StoredFontSizeTest, ShowsTheStoredSizeWithoutWritingIt)
{
    Preferences::shared().setValue(prefkeys::globalFontSize, GetParam().stored);
    // Taken after the odd value is stored, so a difference at the end can only come from the pane.
    const QByteArray before = settingsBytes();
    auto pane = makePane();
    EXPECT_EQ(text(*pane, G::kSizeLabelName), GetParam().label);
    EXPECT_EQ(child<QSlider>(*pane, G::kSizeSliderName)->value(), GetParam().slider);
    pane.reset();
    EXPECT_EQ(settingsBytes(), before);
}

// 15.9 reads "15 pt", which shows that the fraction is cut off and not rounded to 16. The word has
// no number in it and falls back to the default 14 for both label and slider.
INSTANTIATE_TEST_SUITE_P(Sizes, StoredFontSizeTest,
                         ::testing::Values(SizeCase{"tooLarge", 20.0, QStringLiteral("20 pt"), 18},
                                           SizeCase{"fraction", 15.9, QStringLiteral("15 pt"), 15},
                                           SizeCase{"word", QStringLiteral("abc"), QStringLiteral("14 pt"), 14},
                                           SizeCase{"negative", -1.0, QStringLiteral("-1 pt"), 12}),
                         [](const ::testing::TestParamInfo<SizeCase> &info) { return std::string(info.param.name); });

TEST_F(GeneralSettingsViewTest, AnUnknownModeSelectsNoSegmentUntilOneIsChosen)
{
    Preferences::shared().setValue(prefkeys::appearanceMode, QStringLiteral("purple"));
    auto pane = makePane();
    EXPECT_TRUE(checkedModes(*pane).isEmpty());
    EXPECT_EQ(Preferences::shared().stringValue(prefkeys::appearanceMode), QStringLiteral("purple"));
    child<QAbstractButton>(*pane, G::kModeButtonName + QStringLiteral("dark"))->click();
    EXPECT_EQ(Preferences::shared().stringValue(prefkeys::appearanceMode), QStringLiteral("dark"));
    EXPECT_EQ(checkedModes(*pane), QStringList{"dark"});
    // The value is changed behind the pane's back. The check follows without running the event
    // loop, so the pane has to update within the change signal itself.
    Preferences::shared().setValue(prefkeys::appearanceMode, QStringLiteral("light")); // from elsewhere
    EXPECT_EQ(checkedModes(*pane), QStringList{"light"});
}

// Only "serif" gives the serif design.
TEST_F(GeneralSettingsViewTest, OnlySerifSetsThePreviewInTheSerifDesign)
{
    // "sans-serif" contains the word "serif" and must still not match. "fantasy" has to stay last:
    // it remains stored after the loop, and the pane built below relies on it being an unknown
    // family.
    for (const char *family : {"serif", "sans-serif", "system", "fantasy"}) {
        Preferences::shared().setValue(prefkeys::globalFontFamily, QString::fromLatin1(family));
        auto pane = makePane();
        const bool serif = child<QLabel>(*pane, G::kPreviewName)->font().styleHint() == QFont::Serif;
        EXPECT_EQ(serif, qstrcmp(family, "serif") == 0) << family;
    }
    auto pane = makePane();
    QComboBox *picker = child<QComboBox>(*pane, G::kFamilyPickerName);
    EXPECT_EQ(picker->currentIndex(), -1) << "an unknown family selects no option";
}

TEST_F(GeneralSettingsViewTest, ACustomLocationIsShownButNeverKept)
{
    QTemporaryDir chosen;
    G::setFolderChooser([&](QWidget *) { return std::optional<QString>(chosen.path()); });
    const QByteArray before = settingsBytes();
    SettingsWindow window;
    // No tab was selected yet, so this also requires the window to open on the General pane.
    auto *pane = qobject_cast<G *>(window.view()->currentPane());
    ASSERT_NE(pane, nullptr);
    child<QPushButton>(*pane, G::kCustomLocationName)->click();
    EXPECT_EQ(pane->dataDirectory(), chosen.path());
    EXPECT_EQ(text(*pane, G::kLocationName), chosen.path());

    // An empty optional is the chooser's answer for a cancelled panel, in contrast to a path.
    G::setFolderChooser([](QWidget *) { return std::optional<QString>(); }); // cancelled
    child<QPushButton>(*pane, G::kCustomLocationName)->click();
    EXPECT_EQ(pane->dataDirectory(), chosen.path()) << "a cancelled panel changes nothing";

    // Leaving the tab and coming back must give the default folder again. The pane is looked up
    // anew afterwards, and the earlier pointer is not used past this point.
    window.selectTab(QStringLiteral("extensions"));
    window.selectTab(QStringLiteral("general"));
    auto *again = qobject_cast<G *>(window.view()->currentPane());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->dataDirectory(), QDir::homePath() + QStringLiteral("/Vesklore"));
    G::setFolderChooser({});
    window.selectTab(QStringLiteral("general"));
    EXPECT_EQ(settingsBytes(), before) << "choosing stores nothing";
}

TEST_F(GeneralSettingsViewTest, SwitchesWriteOnEachChangeOnly)
{
    auto pane = makePane();
    // The spy starts after the pane is built, so the list of keys below holds what the clicks
    // caused.
    QSignalSpy changes(&Preferences::shared(), &Preferences::changed);
    QCheckBox *autoSave = child<QCheckBox>(*pane, G::kAutoSaveName);
    autoSave->click();
    // The second argument is the opposite of the expected answer here and in the next two reads.
    // If nothing had been stored, the fallback would fail the check.
    EXPECT_FALSE(Preferences::shared().boolValue(prefkeys::autoSave, true));
    autoSave->click();
    EXPECT_TRUE(Preferences::shared().boolValue(prefkeys::autoSave, false));
    child<QCheckBox>(*pane, G::kStatusBarName)->click();
    EXPECT_FALSE(Preferences::shared().boolValue(prefkeys::showStatusBar, true));
    QStringList keys;
    for (const QList<QVariant> &change : changes)
        keys << change.at(0).toString();
    // Three clicks give three signals with the key as first argument. A second write for one
    // click, or a write to another key, would change this list.
    EXPECT_EQ(keys, (QStringList{"autoSave", "autoSave", "showStatusBar"}));

    auto rebuilt = makePane();
    EXPECT_FALSE(child<QCheckBox>(*rebuilt, G::kStatusBarName)->isChecked()) << "read when built";
}

// The microphone row: no input device shows "Grant Access", which starts
// the desktop's sound settings and the poll; a device turns the row green.
TEST_F(GeneralSettingsViewTest, GrantAccessOpensTheSoundSettingsAndPollsUntilAMicrophoneAppears)
{
    QTemporaryDir bin;
    const QByteArray path = qgetenv("PATH");
    // With only the temporary folder in PATH, the one sound-settings program that can be found by
    // name is the script written below.
    qputenv("PATH", QFile::encodeName(bin.path()));
    {
        QFile script(bin.filePath(QStringLiteral("pavucontrol")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n: > \"${0%/*}/started\"\n");
        // The file must be closed before it is run: Linux refuses to execute a file that is still
        // open for writing.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    auto pane = makePane();
    QPushButton *grant = child<QPushButton>(*pane, G::kGrantButtonName);
    EXPECT_TRUE(grant->isVisible());
    EXPECT_FALSE(child<QLabel>(*pane, G::kGrantedLineName)->isVisible());
    grant->click();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(bin.filePath(QStringLiteral("started"))), 5000);
    EXPECT_TRUE(status.isPolling());
    *microphone = true;
    // The test asks for no refresh after changing the flag, so it is left to the running poll to
    // notice the microphone.
    QTRY_VERIFY_WITH_TIMEOUT(child<QLabel>(*pane, G::kGrantedIconName)->isVisible(), 5000);
    EXPECT_FALSE(grant->isVisible());
    EXPECT_TRUE(child<QLabel>(*pane, G::kGrantedLineName)->isVisible());
    EXPECT_FALSE(status.isPolling());
    // The environment belongs to the whole process, so later tests need the old PATH back.
    qputenv("PATH", path);
}

TEST_F(GeneralSettingsViewTest, TheRowFollowsActivationAndLeavingStopsThePoll)
{
    auto pane = makePane();
    // The sound server is asked on a worker; the row follows its answer.
    *microphone = true;
    // Emitting the application's own signal stands in for the user coming back to the window,
    // without needing a real change of focus.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(QTest::qWaitFor([&] { return child<QLabel>(*pane, G::kGrantedIconName)->isVisible(); }, 5000));
    *microphone = false;
    status.refresh();
    EXPECT_TRUE(QTest::qWaitFor([&] { return child<QPushButton>(*pane, G::kGrantButtonName)->isVisible(); }, 5000));
    // The poll is started on the status directly, without the button. Leaving the pane has to stop
    // it all the same.
    status.startPolling();
    pane->disappear();
    EXPECT_FALSE(status.isPolling());
}

} // namespace vesk::general_settings_test
