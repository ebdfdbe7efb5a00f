// Pure decisions of the shell: window geometry, tab selection, the URL
// scheme, document actions, the library-change notice, appearance and the
// updater's feed reading.
#include "app/DesktopColorScheme.h"
#include "app/LibraryServices.h"
#include "ui/DocumentAction.h"
#include "app/LibraryChangeNotice.h"
#include "app/TabSelection.h"
#include "app/URLSchemeRequest.h"
#include "app/UpdateController.h"
#include "app/WindowGeometry.h"
#include "platform/core/AppIdentifier.h"
#include "support/Golden.h"

#include <QDBusVariant>

#include <gtest/gtest.h>

namespace vesk {
namespace {

// --- Window geometry -----------------------------------------------------

struct FrameCase
{
    // The lambda at the end of each instantiation turns this into the test's suffix, so it has to
    // be unique within its table and, as GoogleTest requires, hold only letters, digits and
    // underscores. The same goes for the name field of the other case structs.
    const char *name;
    // Unset stands for having no screen at all. The table also passes a null rectangle, and both
    // have to end in the same fixed frame.
    std::optional<QRectF> area;
    QRectF expected;
};

class InitialFrame : public testing::TestWithParam<FrameCase> {};

TEST_P(InitialFrame, TakesItsShareOfTheAreaCentred)
{
    // The frame is computed in floating point, so each side is compared within 1e-9. An exact
    // comparison could fail on a product such as 1512 × 0.85.
    const QRectF frame = initialMainWindowFrame(GetParam().area);
    EXPECT_NEAR(frame.x(), GetParam().expected.x(), 1e-9);
    EXPECT_NEAR(frame.y(), GetParam().expected.y(), 1e-9);
    EXPECT_NEAR(frame.width(), GetParam().expected.width(), 1e-9);
    EXPECT_NEAR(frame.height(), GetParam().expected.height(), 1e-9);
}

// The frame takes 85 % of the width and 90 % of the height and splits the rest evenly. For 1512 x
// 944 that is 1285.2 x 849.6, with margins of (1512 − 1285.2) / 2 = 113.4 and (944 − 849.6) / 2 =
// 47.2. The two cases without a usable area expect what a 1440 x 900 area at the origin would
// give. For offsetScreen the margins 75 and 50 are added to the area's own origin, giving 1995 and
// 82; leaving the origin out would put the window on the wrong screen.
INSTANTIATE_TEST_SUITE_P(
    Shell, InitialFrame,
    testing::Values(FrameCase{"laptop", QRectF(0, 0, 1512, 944), QRectF(113.4, 47.2, 1285.2, 849.6)},
                    FrameCase{"noScreen", std::nullopt, QRectF(108, 45, 1224, 810)},
                    FrameCase{"emptyArea", QRectF(), QRectF(108, 45, 1224, 810)},
                    // A second screen to the right, below a top panel.
                    FrameCase{"offsetScreen", QRectF(1920, 32, 1000, 1000), QRectF(1995, 82, 850, 900)}),
    [](const auto &info) { return std::string(info.param.name); });

struct ClampCase
{
    const char *name;
    // The frame as it was stored, which may lie on a screen that is no longer there or be smaller
    // than the window's minimum.
    QRect saved;
    // The list may be empty. There is then nothing to clamp against and the saved frame comes back
    // untouched.
    QList<QRect> screens;
    QRect expected;
};

class ClampFrame : public testing::TestWithParam<ClampCase> {};

// These are integer rectangles, so the comparison is exact: a frame that already fits must come
// back without moving by a pixel.
TEST_P(ClampFrame, BringsTheSavedFrameBackOntoAScreen)
{
    EXPECT_EQ(clampFrameToScreens(GetParam().saved, GetParam().screens), GetParam().expected);
}

// Two screens side by side whose edges meet at x = 1920 and whose heights differ, so a frame can
// cross from one to the other and the choice between them shows in the result.
const QRect kLeft(0, 0, 1920, 1080);
const QRect kRight(1920, 0, 1280, 1024);

// A frame that sticks out is moved before it is shrunk. For screenGone the right edge must not
// pass 1920, so x becomes 1920 − 900 = 1020; for hangingOffTheBottom y becomes 1080 − 700 = 380.
// Only a frame larger than the screen loses size. In the straddling case 120 of the 800 columns
// lie on the left screen and 680 on the right, so the right one wins and x becomes 1920. A frame
// below 800 x 500 grows to that size and keeps its corner.
INSTANTIATE_TEST_SUITE_P(
    Shell, ClampFrame,
    testing::Values(
        ClampCase{"onScreenKept", QRect(100, 100, 1000, 700), {kLeft}, QRect(100, 100, 1000, 700)},
        ClampCase{"onSecondScreenKept", QRect(2000, 50, 900, 600), {kLeft, kRight}, QRect(2000, 50, 900, 600)},
        // The second monitor was unplugged: back onto the first one.
        ClampCase{"screenGone", QRect(2000, 50, 900, 600), {kLeft}, QRect(1020, 50, 900, 600)},
        ClampCase{"hangingOffTheBottom", QRect(100, 900, 1000, 700), {kLeft}, QRect(100, 380, 1000, 700)},
        ClampCase{"largerThanScreen", QRect(-50, -50, 3000, 2000), {kLeft}, QRect(0, 0, 1920, 1080)},
        ClampCase{"straddlingPicksMostOverlap", QRect(1800, 100, 800, 600), {kLeft, kRight},
                  QRect(1920, 100, 800, 600)},
        ClampCase{"belowMinimumGrows", QRect(10, 10, 200, 100), {kLeft}, QRect(10, 10, 800, 500)},
        ClampCase{"noScreens", QRect(5000, 5000, 900, 600), {}, QRect(5000, 5000, 900, 600)}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Tab selection -------------------------------------------------------

const QUuid kA = QUuid::createUuid(), kB = QUuid::createUuid(), kC = QUuid::createUuid(),
            kReview = QUuid::createUuid(), kGone = QUuid::createUuid();

// The order is the tab bar's, from left to right. No active id means that the library is in front,
// and step is +1 for the next tab or -1 for the previous one.
struct CycleCase
{
    const char *name;
    QList<QUuid> order;
    std::optional<QUuid> active;
    int step;
    std::optional<QUuid> expected;
};

class CycleTabs : public testing::TestWithParam<CycleCase> {};

// The ids are random in each run, so a case can only pass by returning the right id from the list
// or nothing.
TEST_P(CycleTabs, PicksTheNeighbourWrappingRound)
{
    EXPECT_EQ(cycledTabID(GetParam().order, GetParam().active, GetParam().step), GetParam().expected);
}

// Stepping on from index 2 of three tabs gives 3, which wraps to 0; stepping back from index 0
// gives -1, which has to wrap to 2, although -1 % 3 is -1 in C++. An active id that is not in the
// order, or no active id, selects nothing instead of falling back to the first tab. With a single
// tab the step lands on that tab again.
INSTANTIATE_TEST_SUITE_P(
    Shell, CycleTabs,
    testing::Values(CycleCase{"next", {kA, kB, kC}, kA, 1, kB},
                    CycleCase{"nextWraps", {kA, kB, kC}, kC, 1, kA},
                    CycleCase{"previousWraps", {kA, kB, kC}, kA, -1, kC},
                    CycleCase{"reviewTabWrapsToFirst", {kA, kB, kReview}, kReview, 1, kA},
                    CycleCase{"oneTabSelectsItself", {kA}, kA, 1, kA},
                    CycleCase{"libraryInFront", {kA, kB}, std::nullopt, 1, std::nullopt},
                    CycleCase{"unknownActive", {kA, kB}, kGone, 1, std::nullopt},
                    CycleCase{"empty", {}, kA, -1, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// The arguments are the tabs left after the close, the tab that was in front, and the tab that was
// closed. The first list therefore never holds the closed id, and the front one moves only when
// the last two arguments are equal.
TEST(TabSelection, ClosingTheFrontTabBringsTheLeftmostRemaining)
{
    EXPECT_EQ(frontAfterClose({kA, kC}, kB, kB), kA) << "the second of three closes: the first, not the third";
    EXPECT_EQ(frontAfterClose({kReview}, kA, kA), kReview);
    EXPECT_EQ(frontAfterClose({}, kA, kA), std::nullopt);
    EXPECT_EQ(frontAfterClose({kA, kC}, kC, kB), kC) << "closing a tab behind leaves the front alone";
    // With the library in front, closing a tab must not pull another tab forward, so no front tab
    // stays no front tab.
    EXPECT_EQ(frontAfterClose({kA}, std::nullopt, kB), std::nullopt);
}

// The tab to return to may have been closed while the review was open. Its id is looked up in the
// open tabs, and one that is not found leads to no tab at all, not to a neighbour.
TEST(TabSelection, AReviewReturnsOnlyToATabThatIsStillOpen)
{
    EXPECT_EQ(frontAfterReview(kA, {kA, kB}), kA);
    EXPECT_EQ(frontAfterReview(kGone, {kA, kB}), std::nullopt);
    EXPECT_EQ(frontAfterReview(std::nullopt, {kA}), std::nullopt);
}

// --- URL scheme ----------------------------------------------------------

using K = URLSchemeActionKind;
// Written in capitals while one link below carries it in lower case. QUuid compares by value, so
// both have to give the same collection.
const QString kCollection = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");

// The defaults describe a link that leads to no import: no path and no collection. The path and
// the collection flag are checked for every case, so a case that leaves them out asserts that the
// action carries neither.
struct LinkCase
{
    const char *name;
    const char *link;
    K kind;
    const char *target = "";  // the address to import
    const char *path = "";    // the path a confirmation names
    bool hasCollection = false;
};

class SchemeLinks : public testing::TestWithParam<LinkCase> {};

TEST_P(SchemeLinks, DecideWhatTheLinkMayDo)
{
    const LinkCase &c = GetParam();
    const URLSchemeAction action = decideURLSchemeAction(QString::fromUtf8(c.link));
    EXPECT_EQ(action.kind, c.kind);
    // Only cases that name a target compare it; for the others the action's target is left open.
    if (*c.target)
        EXPECT_EQ(action.target.toString(), QString::fromUtf8(c.target));
    EXPECT_EQ(action.localPath, QString::fromUtf8(c.path));
    EXPECT_EQ(action.collectionId.has_value(), c.hasCollection);
    // The flag was compared just before with a non-fatal check, so this branch is entered on what
    // the case expects, and the value is then compared by UUID.
    if (c.hasCollection)
        EXPECT_EQ(*action.collectionId, QUuid::fromString(kCollection));
    // Confirmation belongs to the two kinds that read from this computer and to no other. A new
    // kind that touches local files has to be added here as well.
    EXPECT_EQ(action.needsConfirmation(), c.kind == K::importFile || c.kind == K::importFolder);
}

// The url value is percent-decoded once and its scheme decides: http and https need a host, file
// needs an empty host or localhost, and any other scheme is refused. A folder is told from a file
// by its trailing slash alone, so /home/me/Papers counts as a file. A value without a scheme, or
// no value, only brings the window forward. The collection has to be a UUID without braces,
// although QUuid itself would read one with them; anything else is dropped while the rest of the
// link still counts.
INSTANTIATE_TEST_SUITE_P(
    Shell, SchemeLinks,
    testing::Values(
        LinkCase{"webPdfIntoCollection",
                 "vesklore://add?url=https%3A%2F%2Fexample.org%2Fpaper.pdf&collection="
                 "0F8FAD5B-D9CB-469F-A165-70867728950E",
                 K::importWeb, "https://example.org/paper.pdf", "", true},
        LinkCase{"plainHttp", "vesklore://add?url=http%3A%2F%2Fexample.org%2F", K::importWeb, "http://example.org/"},
        LinkCase{"schemeInCapitals", "VESKLORE://add?url=https%3A%2F%2Fexample.org", K::importWeb,
                 "https://example.org"},
        LinkCase{"firstUrlItemCounts", "vesklore://add?url=https%3A%2F%2Fa.org&url=javascript%3Aalert(1)",
                 K::importWeb, "https://a.org"},
        LinkCase{"fileNeedsConfirmation", "vesklore://add?url=file%3A%2F%2F%2Fhome%2Fme%2Fpaper.pdf",
                 K::importFile, "file:///home/me/paper.pdf", "/home/me/paper.pdf"},
        LinkCase{"folderNeedsConfirmation", "vesklore://add?url=file%3A%2F%2F%2Fhome%2Fme%2FPapers%2F",
                 K::importFolder, "file:///home/me/Papers/", "/home/me/Papers/"},
        LinkCase{"folderWithoutSlashIsAFile", "vesklore://add?url=file%3A%2F%2F%2Fhome%2Fme%2FPapers",
                 K::importFile, "file:///home/me/Papers", "/home/me/Papers"},
        LinkCase{"fileOnLocalhostIsThisMachinesPath",
                 "vesklore://add?url=file%3A%2F%2Flocalhost%2Fhome%2Fme%2Fpaper.pdf", K::importFile,
                 "file://localhost/home/me/paper.pdf", "/home/me/paper.pdf"},
        LinkCase{"javascriptRefused", "vesklore://add?url=javascript%3Aalert(document.cookie)", K::refused},
        LinkCase{"dataRefused", "vesklore://add?url=data%3Atext%2Fhtml%3Bbase64%2CPHNjcmlwdD4%3D", K::refused},
        LinkCase{"ftpRefused", "vesklore://add?url=ftp%3A%2F%2Fexample.org%2Fa.pdf", K::refused},
        LinkCase{"remoteFileRefused", "vesklore://add?url=file%3A%2F%2Fserver%2Fshare%2Fa.pdf", K::refused},
        LinkCase{"refusedKeepsNoCollection",
                 "vesklore://add?url=javascript%3Ax&collection=0F8FAD5B-D9CB-469F-A165-70867728950E", K::refused},
        LinkCase{"httpWithoutHostRefused", "vesklore://add?url=https%3A%2Fpath-only", K::refused},
        LinkCase{"addWithoutUrl", "vesklore://add", K::bringForward},
        LinkCase{"addWithEmptyUrl", "vesklore://add?url=", K::bringForward},
        LinkCase{"addWithUrlWithoutValue", "vesklore://add?url", K::bringForward},
        LinkCase{"relativeUrl", "vesklore://add?url=paper.pdf", K::bringForward},
        LinkCase{"collectionNotAUuidIgnored", "vesklore://add?url=https%3A%2F%2Fa.org&collection=inbox",
                 K::importWeb, "https://a.org"},
        LinkCase{"bracedUuidIsNotCanonical",
                 "vesklore://library?collection=%7B0F8FAD5B-D9CB-469F-A165-70867728950E%7D", K::showLibrary},
        LinkCase{"library", "vesklore://library", K::showLibrary},
        LinkCase{"libraryWithCollection", "vesklore://library?collection=0f8fad5b-d9cb-469f-a165-70867728950e",
                 K::showLibrary, "", "", true},
        LinkCase{"hostComparedExactly", "vesklore://Library", K::bringForward},
        LinkCase{"unknownHost", "vesklore://settings", K::bringForward},
        LinkCase{"noHost", "vesklore:add?url=https%3A%2F%2Fa.org", K::bringForward},
        LinkCase{"otherScheme", "https://example.org", K::notOurs},
        LinkCase{"plainPath", "/home/me/paper.pdf", K::notOurs}),
    [](const auto &info) { return std::string(info.param.name); });

// TEST derives from the plain testing::Test and not from the parameterised class of the same name
// above, so these cases run once and have no GetParam().
TEST(SchemeLinks, LoggedLinksLoseTheirQueryAndFragment)
{
    // The nested address carries a token inside the url value. Dropping the whole query removes it
    // without having to know which items are sensitive.
    const QString logged =
        loggableLink(QStringLiteral("vesklore://add?url=https%3A%2F%2Fa.org%2F%3Ftoken%3Dsecret#frag"));
    EXPECT_EQ(logged, QStringLiteral("vesklore://add?…"));
    EXPECT_FALSE(logged.contains(QStringLiteral("secret")));
    // User name and password go as well, while host and path stay so that the line still tells
    // which link it was. An address with none of these parts passes through unchanged.
    EXPECT_EQ(loggableLink(QStringLiteral("https://user:pw@example.org/a/b?q=1")),
              QStringLiteral("https://example.org/a/b?…"));
    EXPECT_EQ(loggableLink(QStringLiteral("javascript:alert(1)")), QStringLiteral("javascript:alert(1)"));
}

// The folder's name is the last part of its path, with or without a trailing slash. Only a count
// of exactly 1 takes the singular, so 0 reads "0 items".
TEST(SchemeLinks, ImportNoticesCountItemsAndNameTheFolder)
{
    EXPECT_EQ(folderImportNotice(3, QStringLiteral("/home/me/Papers/")), QStringLiteral("Imported 3 items from \"Papers\""));
    EXPECT_EQ(folderImportNotice(1, QStringLiteral("/home/me/Papers/")), QStringLiteral("Imported 1 item from \"Papers\""));
    EXPECT_EQ(folderImportNotice(0, QStringLiteral("/tmp/x")), QStringLiteral("Imported 0 items from \"x\""));
    EXPECT_EQ(itemImportNotice(QStringLiteral("On Growth")), QStringLiteral("Added \"On Growth\""));
}

struct FileNoticeCase
{
    const char *name;
    // Three parts in this order: the item, whether the library already held it, and the reason for
    // a refusal. An item means success, new or held; without one the import failed, and the reason
    // may still be unset.
    LocalFileImport answer;
    const char *expected;
};

class FileImportNotices : public ::testing::TestWithParam<FileNoticeCase>
{};

// Each case passes the same path. Its file name appears only in the failure texts, because a
// successful import is named by the item's title.
TEST_P(FileImportNotices, SayWhatBecameOfTheFile)
{
    EXPECT_EQ(fileImportNotice(GetParam().answer, QStringLiteral("/home/me/inbox/saved-page.pdf")),
              QString::fromUtf8(GetParam().expected));
}

// The prefix makes the full names begin with SchemeLinks/, so a test filter of SchemeLinks* picks
// up these cases together with the plain SchemeLinks tests.
INSTANTIATE_TEST_SUITE_P(
    SchemeLinks, FileImportNotices,
    ::testing::Values(
        FileNoticeCase{"added", {ImportedItem{"ID-1", "On Growth"}, false, std::nullopt}, "Added \"On Growth\""},
        FileNoticeCase{"alreadyHeld",
                       {ImportedItem{"ID-1", "On Growth"}, true, std::nullopt},
                       "\"On Growth\" is already in the library"},
        FileNoticeCase{"refusedWithItsReason",
                       {std::nullopt, false, QStringLiteral("The file is not a valid PDF document.")},
                       "Could not add \"saved-page.pdf\": The file is not a valid PDF document."},
        FileNoticeCase{"failedWithoutAReason", {std::nullopt, false, std::nullopt}, "Could not add \"saved-page.pdf\""}),
    [](const auto &info) { return std::string(info.param.name); });

// Seven files are skipped, of which five are written out and the rest counted: 7 − 5 = 2 more.
TEST(SchemeLinks, AFolderNoticeNamesTheSkippedFilesAndWhyFirstFiveThenTheRest)
{
    FolderImportSummary summary;
    summary.imported = 2;
    // Names and reasons are parallel lists joined by index below, so an entry added to one needs
    // its partner in the other.
    const QStringList names{"a.pdf", ".hidden.pdf", "b.txt", "loop", "c.pdf", "d.pdf", "e.pdf"};
    const QStringList reasons{"The file is not a valid PDF document.", "hidden", "not a supported type",
                              "a link back into the folder", "unreadable", "unreadable", "unreadable"};
    for (qsizetype i = 0; i < names.size(); ++i)
        summary.skipped << FolderImportSkip{QStringLiteral("/home/me/Papers/") + names.at(i), reasons.at(i)};
    EXPECT_EQ(folderImportNotice(summary, QStringLiteral("/home/me/Papers")),
              QStringLiteral("Imported 2 items from \"Papers\"; skipped 7: a.pdf (The file is not a valid PDF document.), "
                             ".hidden.pdf (hidden), b.txt (not a supported type), loop (a link back into the folder), "
                             "c.pdf (unreadable) and 2 more"));
    // With a single entry left the text must end after it, with no "and … more". The count of
    // imported items does not depend on the skipped list.
    summary.skipped.resize(1);
    EXPECT_EQ(folderImportNotice(summary, QStringLiteral("/home/me/Papers")),
              QStringLiteral("Imported 2 items from \"Papers\"; skipped 1: a.pdf (The file is not a valid PDF document.)"));
}

// --- Document actions ----------------------------------------------------

TEST(DocumentActions, RawValuesRoundTripExactly)
{
    const QList<DocumentAction> cases = allCases<DocumentAction>();
    QStringList raw;
    for (DocumentAction action : cases)
        raw << toRawValue(action);
    // The golden file pins the raw values and their order. Adding, renaming or moving an action
    // therefore needs the golden file changed with it.
    test::expectGolden(QStringLiteral("app/golden/document-actions.txt"), test::lines(raw));
    ASSERT_FALSE(cases.isEmpty());
    EXPECT_EQ(cases.first(), DocumentAction::toggleSidebar);
    // The round trip would also expose two actions that share one raw value, since the text could
    // lead back to only one of them.
    for (DocumentAction action : cases)
        EXPECT_EQ(fromRawValue<DocumentAction>(toRawValue(action)), action) << toRawValue(action).toStdString();
    EXPECT_EQ(fromRawValue<DocumentAction>(QStringLiteral("togglePresentationMode")),
              DocumentAction::togglePresentationMode);
    // Text that matches no raw value exactly gives nothing, and so does a null string; neither
    // falls back to some default action.
    EXPECT_EQ(fromRawValue<DocumentAction>(QStringLiteral("zoomin")), std::nullopt);
    EXPECT_EQ(fromRawValue<DocumentAction>(QString()), std::nullopt);
    // The notification names are pinned as text, so that sender and receiver cannot drift apart
    // unnoticed.
    EXPECT_EQ(notification::documentAction, QStringLiteral("VeskloreDocumentAction"));
    EXPECT_EQ(notification::searchIndexRebuildRequested, QStringLiteral("VeskloreSearchIndexRebuildRequested"));
    EXPECT_EQ(notification::settingsNavigateToTab, QStringLiteral("VeskloreSettingsNavigateToTab"));
}

// --- Library-change notice -----------------------------------------------

struct NoticeCase
{
    const char *name;
    // The notice's payload as it arrives, which may hold values of any type under the expected
    // keys.
    QVariantMap userInfo;
    std::optional<LibraryChange> expected;
};

class LibraryNotices : public testing::TestWithParam<NoticeCase> {};

TEST_P(LibraryNotices, ActOnlyOnTheToolsNotice)
{
    EXPECT_EQ(interpretLibraryChange(GetParam().userInfo), GetParam().expected);
}

// The source decides first and must be the text vesk-cli in exactly that spelling; otherwise the
// notice is ignored. The message and operation are optional and fall back one by one. Their type
// is checked, not whether they convert: QVariant could turn 42 into "42" and a list of one string
// into that string, but both cases expect the defaults.
INSTANTIATE_TEST_SUITE_P(
    Shell, LibraryNotices,
    testing::Values(
        NoticeCase{"full",
                   {{"source", "vesk-cli"}, {"message", "Added 2 items"}, {"operation", "import"}},
                   LibraryChange{"Added 2 items", "import"}},
        NoticeCase{"defaults", {{"source", "vesk-cli"}}, LibraryChange{"Library updated from vesk", "unknown"}},
        NoticeCase{"nonTextEntriesFallBack",
                   {{"source", "vesk-cli"}, {"message", 42}, {"operation", QStringList{"x"}}},
                   LibraryChange{"Library updated from vesk", "unknown"}},
        NoticeCase{"otherSource", {{"source", "someone"}, {"message", "x"}}, std::nullopt},
        NoticeCase{"sourceInOtherCase", {{"source", "VESK-CLI"}}, std::nullopt},
        NoticeCase{"sourceNotText", {{"source", 1}}, std::nullopt},
        NoticeCase{"empty", {}, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// Built from the identifier instead of a literal, so the test holds the name to its form and
// follows a change of the identifier.
TEST(LibraryNotices, NamedAfterTheAppIdentifier)
{
    EXPECT_EQ(librarychange::notificationName(), AppIdentifier + QStringLiteral(".library.didChange"));
}

// --- Appearance ----------------------------------------------------------

struct AppearanceCase
{
    const char *name;
    const char *mode;
    ColorSchemePreference desktop;
    bool dark;
};

class Appearance : public testing::TestWithParam<AppearanceCase> {};

TEST_P(Appearance, FollowsTheSettingThenTheDesktop)
{
    EXPECT_EQ(appearanceIsDark(QString::fromUtf8(GetParam().mode), GetParam().desktop), GetParam().dark);
}

using P = ColorSchemePreference;
// Only the exact texts "dark" and "light" override the desktop. Every other value, "Dark" with a
// capital included, behaves like "system". The otherCase entry pairs it with no preference and
// expects light, which it could not get if case were ignored. No preference counts as light.
INSTANTIATE_TEST_SUITE_P(Shell, Appearance,
                         testing::Values(AppearanceCase{"darkOverLightDesktop", "dark", P::preferLight, true},
                                         AppearanceCase{"lightOverDarkDesktop", "light", P::preferDark, false},
                                         AppearanceCase{"systemDark", "system", P::preferDark, true},
                                         AppearanceCase{"systemLight", "system", P::preferLight, false},
                                         AppearanceCase{"systemNoPreferenceIsLight", "system", P::noPreference, false},
                                         AppearanceCase{"emptyFollowsDesktop", "", P::preferDark, true},
                                         AppearanceCase{"otherCaseFollowsDesktop", "Dark", P::noPreference, false},
                                         AppearanceCase{"unknownFollowsDesktop", "sepia", P::preferDark, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// The portal's number is an unsigned integer: 1 prefers dark, 2 prefers light, and 0 or a number
// it does not know means no preference.
TEST(Appearance, PortalValuesUnwrapTheirVariants)
{
    EXPECT_EQ(colorSchemeFromPortalValue(QVariant::fromValue(1u)), P::preferDark);
    EXPECT_EQ(colorSchemeFromPortalValue(QVariant::fromValue(QDBusVariant(QVariant::fromValue(2u)))), P::preferLight);
    // The value may come wrapped in one D-Bus variant inside another, so unwrapping has to go on
    // until something else is reached. Peeling one layer here would leave a variant, which reads
    // as no preference.
    const QVariant twice = QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(1u)))));
    EXPECT_EQ(colorSchemeFromPortalValue(twice), P::preferDark);
    EXPECT_EQ(colorSchemeFromPortalValue(QVariant::fromValue(0u)), P::noPreference);
    EXPECT_EQ(colorSchemeFromPortalValue(QVariant::fromValue(7u)), P::noPreference);
    // The text "1" could be converted to a number but is not accepted as one. An invalid QVariant
    // must also end in no preference.
    EXPECT_EQ(colorSchemeFromPortalValue(QVariant(QStringLiteral("1"))), P::noPreference);
    EXPECT_EQ(colorSchemeFromPortalValue(QVariant()), P::noPreference);
}

// --- Updates ---------------------------------------------------------------

TEST(Updates, VersionsCompareNumerically)
{
    // Only the sign of the result counts. Each part is compared as a number, so 10 beats 9 where a
    // text comparison would put "1.10" before "1.9". Parts that one version lacks count as zero,
    // which makes 1.0 equal to 1.
    EXPECT_GT(UpdateController::compareVersions(QStringLiteral("1.10"), QStringLiteral("1.9")), 0);
    EXPECT_EQ(UpdateController::compareVersions(QStringLiteral("1.0"), QStringLiteral("1")), 0);
    EXPECT_LT(UpdateController::compareVersions(QStringLiteral("0.1.0"), QStringLiteral("0.2")), 0);
}

TEST(Updates, FeedDocumentsAreReadNotRun)
{
    // The first argument is the feed's bytes and the second the running version. The address is
    // optional when there is nothing to fetch: the next feed has none and still counts as up to
    // date. Bytes that are not JSON give a failed result rather than "up to date".
    const auto newer = UpdateController::resultForFeed(R"({"version":"0.2.0","url":"https://x/y"})", "0.1.0");
    EXPECT_EQ(newer.kind, UpdateCheckResult::Kind::updateAvailable);
    EXPECT_EQ(newer.latestVersion, QStringLiteral("0.2.0"));
    EXPECT_EQ(UpdateController::resultForFeed(R"({"version":"0.1.0"})", "0.1.0").kind,
              UpdateCheckResult::Kind::upToDate);
    EXPECT_EQ(UpdateController::resultForFeed("<html>", "0.1.0").kind, UpdateCheckResult::Kind::failed);
}

} // namespace
} // namespace vesk
