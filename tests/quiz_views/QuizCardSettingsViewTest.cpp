/*
 * Drives the card quiz settings page through its own widgets and compares what they show with what
 * the Preferences store holds. The fixture gives each test its own store on a file under a
 * temporary home, and page() opens a view on it, so a test can plant values before the page exists
 * or change them while it is open. Checks run both ways: a control must write its key, and a
 * direct write to the store must reach the open page. One test also holds a review view on the
 * same store to see changes arrive there.
 */
#include "library/support/Preferences.h"
#include "quiz/QuizSettings.h"
#include "quiz/views/QuizCardReviewView.h"
#include "quiz/views/QuizCardSettingsView.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSlider>
#include <QTest>
#include <QToolButton>

using namespace vesk;

namespace quiz_settings_view_test {

class SettingsPage : public testing::Test
{
protected:
    void SetUp() override
    {
        prefs = std::make_unique<Preferences>(home.path() + QStringLiteral("/settings.conf"));
    }
    std::unique_ptr<QuizCardSettingsView> page()
    {
        auto view = std::make_unique<QuizCardSettingsView>(*prefs);
        view->resize(560, 520);
        view->show();
        return view;
    }
    // Asks hasStoredValue() first, so a key that was never written gives an invalid QVariant
    // instead of whatever value() would return for it.
    QVariant stored(const QString &key) const { return prefs->hasStoredValue(key) ? prefs->value(key) : QVariant(); }

    // Declared before prefs, so it is destroyed after it: the settings file's directory outlives
    // the object that uses it.
    test::TempHome home;
    std::unique_ptr<Preferences> prefs;
};

TEST_F(SettingsPage, WithNothingStoredShowsThePageDefaults)
{
    auto view = page();
    EXPECT_EQ(view->retentionSlider()->value(), 90);
    EXPECT_EQ(view->retentionLabel()->text(), QStringLiteral("90%"));
    // The expected text goes through QLocale because digit grouping differs by locale: 36500 reads
    // "36,500" in US English.
    EXPECT_EQ(view->maxIntervalField()->text(), QLocale().toString(qint64(36500)));
    EXPECT_EQ(view->dailyNewStepper()->label()->text(), QStringLiteral("20"));
    EXPECT_EQ(view->ratingButtonsPicker()->currentText(), QStringLiteral("2 (Forget / Remember)"));
    EXPECT_EQ(view->leechThresholdStepper()->label()->text(), QStringLiteral("6 lapses"));
    EXPECT_TRUE(view->autoSuspendToggle()->isChecked());
    for (const QString &key : {QuizSettings::targetRetentionKey, QuizSettings::maxIntervalKey,
                               QuizSettings::ratingButtonCountKey, QuizSettings::autoSuspendLeechKey})
        EXPECT_FALSE(prefs->hasStoredValue(key)) << "showing stores nothing";
}

TEST_F(SettingsPage, ValuesOfTheWrongTypeShowTheDefaults)
{
    // The bad values go in before page() builds the view, so this covers the first load, not an
    // update of an open page.
    prefs->setValue(QuizSettings::targetRetentionKey, QStringLiteral("lots"));
    prefs->setValue(QuizSettings::maxIntervalKey, QStringList{"a", "b"});
    prefs->setValue(QuizSettings::dailyNewLimitKey, QStringLiteral("many"));
    prefs->setValue(QuizSettings::ratingButtonCountKey, QStringLiteral("four"));
    prefs->setValue(QuizSettings::leechThresholdKey, QStringLiteral("six"));
    prefs->setValue(QuizSettings::autoSuspendLeechKey, QStringLiteral("maybe"));
    auto view = page();
    EXPECT_EQ(view->retentionLabel()->text(), QStringLiteral("90%"));
    EXPECT_EQ(view->maxIntervalField()->text(), QLocale().toString(qint64(36500)));
    EXPECT_EQ(view->dailyNewStepper()->value(), 20);
    EXPECT_EQ(view->ratingButtonsPicker()->currentIndex(), 0);
    EXPECT_EQ(view->leechThresholdStepper()->value(), 6);
    EXPECT_TRUE(view->autoSuspendToggle()->isChecked());
}

TEST_F(SettingsPage, TheSliderRunsFrom70To99InWholePercents)
{
    auto view = page();
    QSlider *slider = view->retentionSlider();
    // QSlider clamps to its range, so 10 lands on 70 and 100 on 99; the store and the label must
    // follow the clamped number, not the requested one.
    slider->setValue(10);
    EXPECT_EQ(slider->value(), 70);
    // The slider counts whole percents but the store holds a fraction: 70 becomes 0.70.
    EXPECT_DOUBLE_EQ(stored(QuizSettings::targetRetentionKey).toDouble(), 0.70);
    EXPECT_EQ(view->retentionLabel()->text(), QStringLiteral("70%"));
    slider->setValue(100);
    EXPECT_EQ(slider->value(), 99);
    EXPECT_DOUBLE_EQ(stored(QuizSettings::targetRetentionKey).toDouble(), 0.99);
    EXPECT_EQ(view->retentionLabel()->text(), QStringLiteral("99%"));
    // The label cuts toward zero, so a fraction that came back a hair under its whole percent
    // would show one too few. Walking the whole range rules that out for each position.
    for (int percent = 70; percent <= 99; ++percent) {
        slider->setValue(percent);
        EXPECT_EQ(view->retentionLabel()->text(), QString::number(percent) + QLatin1Char('%'));
    }
    // A value stored elsewhere is shown cut toward zero.
    prefs->setValue(QuizSettings::targetRetentionKey, 0.876);
    EXPECT_EQ(view->retentionLabel()->text(), QStringLiteral("87%"));
}

TEST_F(SettingsPage, TheSteppersStopAtTheirLimits)
{
    auto view = page();
    struct Case
    {
        QuizStepper *stepper;
        QString key;
        int low, high;
    };
    for (const Case &c : {Case{view->dailyNewStepper(), QuizSettings::dailyNewLimitKey, 1, 200},
                          Case{view->leechThresholdStepper(), QuizSettings::leechThresholdKey, 3, 20}}) {
        SCOPED_TRACE(c.key.toStdString());
        // 250 steps exceed the longest way to go: 180 up from 20 to 200, then 199 down to 1. The
        // surplus steps must change nothing.
        for (int i = 0; i < 250; ++i)
            c.stepper->stepUp();
        EXPECT_EQ(c.stepper->value(), c.high);
        EXPECT_EQ(stored(c.key).toLongLong(), c.high);
        EXPECT_FALSE(c.stepper->upButton()->isEnabled());
        for (int i = 0; i < 250; ++i)
            c.stepper->downButton()->click();
        EXPECT_EQ(c.stepper->value(), c.low);
        EXPECT_EQ(stored(c.key).toLongLong(), c.low);
        EXPECT_FALSE(c.stepper->downButton()->isEnabled());
    }
    // The loop above ended by stepping down, so the leech threshold rests at its low limit of 3.
    EXPECT_EQ(view->leechThresholdStepper()->label()->text(), QStringLiteral("3 lapses"));
}

TEST_F(SettingsPage, TypingAnIntervalStoresItEvenZeroWhichReadersTreatAs36500)
{
    auto view = page();
    QLineEdit *field = view->maxIntervalField();
    field->setFocus();
    // With the old text selected, the first key typed replaces it instead of adding to it.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("0"));
    // Checked before Return is pressed: the value is stored while typing, not on leaving the
    // field.
    EXPECT_EQ(stored(QuizSettings::maxIntervalKey).toLongLong(), 0);
    EXPECT_EQ(field->text(), QStringLiteral("0"));
    // The stored 0 stays as typed; QuizSettings::from() turns it into 36500 when reading.
    EXPECT_EQ(QuizSettings::from(*prefs).maxInterval, 36500);
    // Leaving the field shows the stored number; another page shows 0 too.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), QStringLiteral("0"));
    EXPECT_EQ(page()->maxIntervalField()->text(), QStringLiteral("0"));

    field->selectAll();
    // Typed as the locale writes it, perhaps with a group separator, yet stored as the plain
    // number 1200.
    QTest::keyClicks(field, QLocale().toString(qint64(1200)));
    EXPECT_EQ(stored(QuizSettings::maxIntervalKey).toLongLong(), 1200);
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("soon"));
    EXPECT_EQ(stored(QuizSettings::maxIntervalKey).toLongLong(), 1200) << "text that is no number stores nothing";
}

TEST_F(SettingsPage, ChoosingFourButtonsChangesAnOpenReviewAndTheToggleStores)
{
    auto view = page();
    QuizCardReviewView review(nullptr, {}, nullptr, prefs.get());
    EXPECT_EQ(review.ratingButtonCount(), 2);
    QComboBox *picker = view->ratingButtonsPicker();
    ASSERT_EQ(picker->count(), 2);
    EXPECT_EQ(picker->itemText(1), QStringLiteral("4 (Again / Hard / Good / Easy)"));
    // setCurrentIndex() does not emit activated(), which QComboBox keeps for a choice made by the
    // user, so the test emits it by hand.
    picker->setCurrentIndex(1);
    emit picker->activated(1);
    EXPECT_EQ(stored(QuizSettings::ratingButtonCountKey).toLongLong(), 4);
    EXPECT_EQ(review.ratingButtonCount(), 4);

    // The toggle starts checked because nothing is stored, so one click stores false.
    view->autoSuspendToggle()->click();
    EXPECT_FALSE(prefs->boolValue(QuizSettings::autoSuspendLeechKey, true));
    EXPECT_FALSE(review.autoSuspendLeech());
    // A change from elsewhere reaches the page.
    prefs->setValue(QuizSettings::ratingButtonCountKey, 2);
    EXPECT_EQ(picker->currentIndex(), 0);
}

TEST_F(SettingsPage, TheCaptionIsExact)
{
    auto view = page();
    auto *caption = view->findChild<QLabel *>(QStringLiteral("fsrsCaption"));
    // A fatal check, because the next line dereferences the pointer.
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->text(), QStringLiteral("FSRS (Free Spaced Repetition Scheduler) optimizes review intervals based "
                                              "on your performance. Higher retention means more frequent reviews."));
}

} // namespace quiz_settings_view_test
