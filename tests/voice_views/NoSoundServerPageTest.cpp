// The Audio page with no sound server: the pickers offer the system default
// alone, and a test returns to rest.
#include "voice/views/AudioSettingsView.h"

#include "library/support/Preferences.h"

#include <QComboBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include "support/QtWaits.h"

namespace vesk::audio_page_no_server_test {

// Both checks rest on the same page object, which is shown once and then driven through its own
// methods, with no click on a button.
TEST(AudioPageWithoutServerTest, OffersTheDefaultAloneAndTestsRest)
{
    // An unset variable gives an empty array, so a plain run skips as well.
    if (!qgetenv("PULSE_SERVER").contains("vesk-no-server"))
        GTEST_SKIP() << "runs with PULSE_SERVER pointing nowhere (its ctest group sets it)";
    QTemporaryDir dir;
    Preferences prefs(dir.path() + QStringLiteral("/prefs.conf"));
    AudioSettingsView page(&prefs, {});
    page.show();
    ASSERT_EQ(page.outputPicker()->count(), 1);
    EXPECT_EQ(page.outputPicker()->itemText(0), QStringLiteral("Same as System"));
    ASSERT_EQ(page.inputPicker()->count(), 1);
    EXPECT_EQ(page.inputPicker()->itemText(0), QStringLiteral("Same as System"));
    EXPECT_DOUBLE_EQ(page.outputVolume(), 0.75);

    // The macros run the event loop for up to 3000 ms and leave the test on a timeout, so the
    // speaker test starts only once the microphone test is idle.
    page.startMicTest();
    QTRY_COMPARE_WITH_TIMEOUT(page.micTestPhase(), AudioSettingsView::MicTestPhase::idle, 3000);
    page.startSpeakerTest();
    QTRY_VERIFY_WITH_TIMEOUT(!page.isSpeakerTesting(), 3000);
    EXPECT_EQ(page.speakerTestLevel(), 0.0f);
}

} // namespace vesk::audio_page_no_server_test
