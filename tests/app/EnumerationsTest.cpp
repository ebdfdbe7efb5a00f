/*
 * Checks the enumeration helpers the views share and the tab rules of AppState. A template sends
 * the listed cases of an enumeration through toRawValue and back through fromRawValue, and a
 * parameterized suite gives visiblePanelModes lists of toggled and disabled raw values. The last
 * tests drive an AppState or single tabs step by step and check which tab is in front. Raw values
 * are matched exactly, and a text that matches no case gives an empty optional instead of a
 * default.
 */
#include <gtest/gtest.h>

#include "app/AppState.h"
#include "ui/ViewEnumerations.h"

namespace vesk {
namespace {

// The cases come from allCases, so an enumerator absent from that list goes untested here. The
// ASSERT guards the dereference below it and leaves this function only: the caller still goes on
// to its next enumeration.
template<typename E> void expectRoundTrip()
{
    for (E value : allCases<E>()) {
        const auto back = fromRawValue<E>(toRawValue(value));
        ASSERT_TRUE(back) << toRawValue(value).toStdString();
        EXPECT_EQ(*back, value);
    }
}

TEST(ViewEnumerations, EveryCaseRoundTripsThroughItsRawValue)
{
    expectRoundTrip<RightPanelMode>();
    expectRoundTrip<SidebarMode>();
    expectRoundTrip<EditorMode>();
    expectRoundTrip<AnnotationTool>();
    expectRoundTrip<LibraryDetailTab>();
    expectRoundTrip<MetadataInspectorTab>();
    expectRoundTrip<LibrarySidebarMode>();
    expectRoundTrip<FontFamily>();
    expectRoundTrip<AppearanceMode>();
}

TEST(ViewEnumerations, QuizCardsRawValuesDifferByEnumeration)
{
    // The raw value does not follow from the enumerator's name: quizCards is "flashcards" in two
    // of these enumerations and "quizCards" in the third. Code that moves a raw value from one
    // enumeration to another has to translate it.
    EXPECT_EQ(fromRawValue<RightPanelMode>("flashcards"), RightPanelMode::quizCards);
    EXPECT_EQ(fromRawValue<AppExtension>("flashcards"), AppExtension::quizCards);
    EXPECT_FALSE(fromRawValue<RightPanelMode>("quizCards"));
    EXPECT_FALSE(fromRawValue<AppExtension>("quizCards"));
    EXPECT_EQ(fromRawValue<LibraryDetailTab>("quizCards"), LibraryDetailTab::quizCards);
    EXPECT_FALSE(fromRawValue<LibraryDetailTab>("flashcards"));
}

TEST(ViewEnumerations, RawValuesAreCaseSensitive)
{
    EXPECT_FALSE(fromRawValue<SidebarMode>("Thumbnails"));
    EXPECT_FALSE(fromRawValue<FontFamily>("Serif"));
    EXPECT_EQ(fromRawValue<FontFamily>("sans-serif"), FontFamily::sansSerif);
    EXPECT_FALSE(fromRawValue<AppearanceMode>(""));
}

TEST(ViewEnumerations, CasesListInDeclarationOrder)
{
    // List equality looks at order as well as content, so moving a case within allCases fails
    // here.
    EXPECT_EQ(allCases<SidebarMode>(), (QList<SidebarMode>{SidebarMode::thumbnails, SidebarMode::outline,
                                                           SidebarMode::annotations, SidebarMode::search}));
    QStringList titles;
    for (auto m : allCases<RightPanelMode>())
        titles << title(m);
    EXPECT_EQ(titles, (QStringList{"AI Chat", "Notes", "Metadata", "Translation", "Quiz Cards"}));
    EXPECT_EQ(icon(LibraryDetailTab::chat), "bubble.left.and.text.bubble.right");
    EXPECT_EQ(icon(SidebarMode::search), "magnifyingglass");
}

// Both string lists hold raw values, which is why quiz cards appear as "flashcards". The name
// becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct PluginCase
{
    const char *name;
    QStringList toggled;
    QStringList disabled;
    QList<RightPanelMode> visible;
};

class VisiblePanelsTest : public ::testing::TestWithParam<PluginCase> {};

TEST_P(VisiblePanelsTest, OffOnlyWhenToggledAndDisabled)
{
    EXPECT_EQ(visiblePanelModes(GetParam().toggled, GetParam().disabled), GetParam().visible);
}

using M = RightPanelMode;
// A panel is left out when its raw value stands in both lists. With "translation" in both, four of
// the five panels remain; with "notes" only toggled, or only disabled, all five do.
INSTANTIATE_TEST_SUITE_P(Switches, VisiblePanelsTest, ::testing::Values(
    PluginCase{"none", {}, {}, {M::aiChat, M::notes, M::metadata, M::translation, M::quizCards}},
    PluginCase{"disabledButNeverToggled", {}, {"notes", "flashcards"},
               {M::aiChat, M::notes, M::metadata, M::translation, M::quizCards}},
    PluginCase{"toggledButEnabled", {"notes"}, {}, {M::aiChat, M::notes, M::metadata, M::translation, M::quizCards}},
    PluginCase{"translationOff", {"translation"}, {"translation"}, {M::aiChat, M::notes, M::metadata, M::quizCards}},
    PluginCase{"allOff", {"notes", "translation", "flashcards"}, {"notes", "translation", "flashcards"},
               {M::aiChat, M::metadata}}),
    [](const auto &info) { return std::string(info.param.name); });

// The selection rules the views rely on.
TEST(AppStateTabs, SelectingAndClosingKeepsAValidFront)
{
    AppState state;
    auto *a = new DocumentTab(TabContentKind::pdf, "A");
    auto *b = new DocumentTab(TabContentKind::html, "B");
    auto *c = new DocumentTab(TabContentKind::markdown, "C");
    state.addTab(a);
    state.addTab(b);
    state.addTab(c);
    EXPECT_EQ(state.activeTabID(), c->id());
    state.selectTab(QUuid::createUuid());
    EXPECT_EQ(state.activeTabID(), c->id()) << "an unknown id is ignored";
    // b is brought to the front first, so that closing it has to choose a successor. Of the
    // remaining a and c the leftmost, a, wins; after a only c is left, and after c the library
    // shows.
    state.selectTab(b->id());
    state.closeTab(b->id());
    EXPECT_EQ(state.activeTabID(), a->id()) << "the leftmost tab left comes to the front";
    state.closeTab(a->id());
    EXPECT_EQ(state.activeTabID(), c->id());
    state.closeTab(c->id());
    EXPECT_TRUE(state.isLibraryActive());
}

TEST(AppStateQuiz, EndingAReviewWhoseReturnTabClosedShowsTheLibrary)
{
    AppState state;
    auto *a = new DocumentTab(TabContentKind::pdf, "A");
    state.addTab(a);
    state.startQuizReview();
    ASSERT_TRUE(state.quizReviewSession());
    // The review has a tab id of its own that belongs to no DocumentTab. While it is in front
    // activeTabID() is set but activeTab() is null, so callers have to check the pointer and not
    // just the id.
    EXPECT_EQ(state.activeTabID(), state.quizReviewSession()->tabID);
    EXPECT_EQ(state.activeTab(), nullptr);
    state.closeTab(a->id());
    state.endQuizReview();
    EXPECT_FALSE(state.quizReviewSession());
    EXPECT_TRUE(state.isLibraryActive());
}

TEST(AppStateTabs, UnsavedDotOnlyForEditedPdf)
{
    DocumentTab pdf(TabContentKind::pdf, "p");
    DocumentTab web(TabContentKind::html, "w");
    pdf.setDocumentEdited(true);
    web.setDocumentEdited(true);
    // Both tabs carry the edited flag, so the content kind alone makes the difference.
    EXPECT_TRUE(pdf.showsUnsavedDot());
    EXPECT_FALSE(web.showsUnsavedDot());
}

} // namespace
} // namespace vesk
