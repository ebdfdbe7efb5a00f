// Every rule of the accessibility check over PDFs the tests write, and the
// view model's runs: publication on the main thread, and a check overtaken
// by a newer one leaving the list to the newer.
#include "pdftools/AccessibilityCheck.h"
#include "pdftools/AccessibilityViewModel.h"
#include "pdftools/ConvertViewModel.h"

#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/TestPDFBuilder.h"

#include <QCoro/QCoroTask>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace vesk {
namespace accessibility_check_test {

using pdf::PDFDocument;
namespace t = pdf::test;
using S = AccessibilityIssue::Severity;

// A document that passes: title, language, outline, text on each page.
t::TestPDF passing(int pages = 2)
{
    // Most cases start from this and change one property, so an issue that comes back can be
    // traced to that change.
    t::TestPDF spec;
    spec.title = QStringLiteral("A Title");
    spec.language = QStringLiteral("en-GB");
    for (int i = 0; i < pages; ++i)
        spec.pages.push_back(t::textPage({QStringLiteral("Readable text")}));
    // A single entry is enough to silence both the bookmark warning and the large-document error,
    // as the 51-page case relies on.
    spec.outline.push_back({QStringLiteral("Start"), 0});
    return spec;
}

// The part of an issue that the tests compare. The suggestion's wording is left out; found() only
// requires that there is one.
struct Found
{
    S severity;
    QString message;
    // Counts from zero while the messages count from one, so index 2 goes with "page 3". It is
    // empty for issues that concern the whole document.
    std::optional<int> pageIndex;

    bool operator==(const Found &) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Found.
// Without it a failed comparison would print raw bytes.
void PrintTo(const Found &f, std::ostream *os)
{
    *os << toRawValue(f.severity).toStdString() << " \"" << f.message.toStdString() << "\" page "
        << (f.pageIndex ? std::to_string(*f.pageIndex) : std::string("-"));
}

// Keeps the order of the issues, since the tests compare whole vectors and thereby check the
// sequence as well as the content.
std::vector<Found> found(const std::vector<AccessibilityIssue> &issues)
{
    std::vector<Found> out;
    for (const AccessibilityIssue &i : issues) {
        // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
        // function that returns one. The && keeps an unset suggestion from being dereferenced.
        EXPECT_TRUE(i.suggestion && !i.suggestion->isEmpty()) << "every issue carries a suggestion";
        out.push_back({i.severity, i.message, i.pageIndex});
    }
    return out;
}

class AccessibilityCheckTest : public ::testing::Test
{
protected:
    // Takes the whole route through a file on disk. The counter gives doc0.pdf, doc1.pdf and so
    // on, so a test can call this repeatedly without writing over a file it used before.
    std::vector<Found> check(const t::TestPDF &spec)
    {
        const QString file = m_dir.filePath(QStringLiteral("doc%1.pdf").arg(m_count++));
        t::writePDF(file, spec);
        // The result of open() is dereferenced at once, so the spec must produce a PDF that opens.
        // The temporary pointer lives until the full expression ends, which keeps the document
        // alive during the check.
        return found(checkAccessibility(*PDFDocument::open(file)));
    }
    // For bytes a test has altered after building them, which a TestPDF cannot describe.
    std::vector<Found> checkBytes(const QByteArray &bytes)
    {
        return found(checkAccessibility(*PDFDocument::fromData(bytes)));
    }

    // GoogleTest builds a new fixture for each test, so every test has its own directory and
    // starts counting at 0. The directory is deleted along with the fixture.
    QTemporaryDir m_dir;
    int m_count = 0;
};

const Found kNoTitle{S::error, QStringLiteral("Document does not have a title set"), std::nullopt};
const Found kNoLanguage{S::warning, QStringLiteral("Document language is not specified"), std::nullopt};
const Found kNoOutline{S::warning, QStringLiteral("Document has no bookmarks/outline"), std::nullopt};

TEST_F(AccessibilityCheckTest, APassingDocumentHasNoIssues) { EXPECT_EQ(check(passing()), std::vector<Found>{}); }

TEST_F(AccessibilityCheckTest, DocumentRulesComeFirstInTheirOrder)
{
    t::TestPDF spec = passing(1);
    // reset() leaves the optional unset, which is a different input from the set but null string
    // tried in TitlesCountByTheirText.
    spec.title.reset();
    spec.language.reset();
    spec.outline.clear();
    EXPECT_EQ(check(spec), (std::vector<Found>{kNoTitle, kNoLanguage, kNoOutline}));

    t::TestPDF empty;
    EXPECT_EQ(check(empty).size(), 3u) << "no pages: at most the three document issues";
}

TEST_F(AccessibilityCheckTest, TitlesCountByTheirText)
{
    t::TestPDF space = passing();
    // Titles are not trimmed, unlike page text, where a page holding nothing but spaces counts as
    // having no text.
    space.title = QStringLiteral(" ");
    EXPECT_EQ(check(space), std::vector<Found>{}) << "one space is a title";

    t::TestPDF blank = passing();
    blank.title = QString();
    EXPECT_EQ(check(blank), std::vector<Found>{kNoTitle});

    // A number where the title's text should be: the same file with the
    // string swapped for an integer of the same length.
    t::TestPDF numbered = passing();
    numbered.title = QStringLiteral("XYZZY");
    QByteArray bytes = t::buildPDF(numbered);
    // Makes sure the marker stands in the file exactly once, so the replacement changes the title
    // and nothing else.
    ASSERT_EQ(bytes.count("(XYZZY)"), 1);
    // Both strings are 7 bytes long, "42" being padded with five spaces. A different length would
    // shift the objects behind it away from the byte offsets in the cross-reference table.
    bytes.replace("(XYZZY)", "42     ");
    EXPECT_EQ(checkBytes(bytes), std::vector<Found>{kNoTitle});
}

TEST_F(AccessibilityCheckTest, OutlineAndLargeDocuments)
{
    // Together with the next document this pins the limit: 50 pages still give the outline warning
    // alone, and 51 are the first to add the error.
    t::TestPDF fifty = passing(50);
    fifty.outline.clear();
    EXPECT_EQ(check(fifty), std::vector<Found>{kNoOutline});

    t::TestPDF fiftyOne = passing(51);
    fiftyOne.outline.clear();
    const std::vector<Found> issues = check(fiftyOne);
    ASSERT_EQ(issues.size(), 2u);
    EXPECT_EQ(issues.front(), kNoOutline);
    EXPECT_EQ(issues.back(),
              (Found{S::error, QStringLiteral("Large document (51 pages) with no table of contents"), std::nullopt}));

    EXPECT_EQ(check(passing(51)), std::vector<Found>{}) << "an outline answers both";
}

TEST_F(AccessibilityCheckTest, PagesWithoutTextAreNamedByNumber)
{
    t::TestPDF spec = passing(3);
    // Page 2 stays readable between the two failing pages, so the expected numbers 1 and 3 must
    // come from the page's position and not from a count of failures.
    spec.pages[0] = t::TestPage{};
    spec.pages[2] = t::textPage({QStringLiteral("   "), QStringLiteral(" ")});
    EXPECT_EQ(check(spec),
              (std::vector<Found>{{S::error, QStringLiteral("Page 1 has no text content (may be a scanned image)"), 0},
                                  {S::error, QStringLiteral("Page 3 has no text content (may be a scanned image)"), 2}}));
}

TEST_F(AccessibilityCheckTest, FormFieldsNeedANameAndATooltip)
{
    t::TestPDF spec = passing(3);
    const QRectF r(100, 100, 100, 20);
    t::TestAnnotation bare{.subtype = QStringLiteral("Widget"), .rect = r};
    t::TestAnnotation named = bare;
    named.title = QStringLiteral("email");
    t::TestAnnotation complete = named;
    complete.alternateName = QStringLiteral("Your e-mail address");
    t::TestAnnotation emptyName = bare;
    // Unset and empty names both count as no name, but the tooltip warning tells them apart:
    // 'unnamed' for the unset one, '' for the empty one.
    emptyName.title = QString();
    // The tooltip kept once on the parent field, for all its widgets.
    t::TestAnnotation inherited = bare;
    inherited.title = QStringLiteral("zip");
    inherited.parentName = QStringLiteral("address");
    inherited.parentAlternateName = QStringLiteral("Postcode");
    spec.pages[2].annotations = {bare, named, complete, emptyName, inherited};
    // The issues follow the order of the widgets: bare gives two, named gives one, complete none,
    // emptyName two, and inherited none. For one widget the name error precedes the tooltip
    // warning.
    EXPECT_EQ(check(spec),
              (std::vector<Found>{
                  {S::error, QStringLiteral("Form field on page 3 has no name/label"), 2},
                  {S::warning, QStringLiteral("Form field 'unnamed' on page 3 has no tooltip"), 2},
                  {S::warning, QStringLiteral("Form field 'email' on page 3 has no tooltip"), 2},
                  {S::error, QStringLiteral("Form field on page 3 has no name/label"), 2},
                  {S::warning, QStringLiteral("Form field '' on page 3 has no tooltip"), 2},
              }));
}

TEST_F(AccessibilityCheckTest, LinksNeedAnAddressOrADestination)
{
    t::TestPDF spec = passing(2);
    const QRectF r(50, 50, 80, 12);
    // The second link leads to page index 0, which must count as a destination although the value
    // is zero. The last two lead nowhere and give one warning each.
    spec.pages[1].links = {
        {.rect = r, .uri = QStringLiteral("https://example.org")},
        {.rect = r, .targetPage = 0},
        {.rect = r},
        {.rect = r, .uri = QString()},
    };
    const Found nowhere{S::warning, QStringLiteral("Link on page 2 has no URL or destination"), 1};
    EXPECT_EQ(check(spec), (std::vector<Found>{nowhere, nowhere})) << "an empty URI leads nowhere either";
}

TEST_F(AccessibilityCheckTest, LightTextAnnotationsByBrightnessAlone)
{
    t::TestPDF spec = passing(1);
    // The contents are the same in each annotation, so the default appearance is the one thing
    // that can make the results differ.
    auto freeText = [](std::optional<QString> da) {
        t::TestAnnotation a{.subtype = QStringLiteral("FreeText"), .rect = QRectF(40, 40, 200, 30)};
        a.contents = QStringLiteral("note");
        a.defaultAppearance = da;
        return a;
    };
    // Brightness is the largest colour component, so red scores 1 where a weighted luminance would
    // be far lower, and 0.2 0.3 0.4 scores 0.4. The comparison is strict: 0.85 passes and 0.86 is
    // flagged. White, red and 0.86 make the three warnings.
    spec.pages[0].annotations = {
        freeText(QStringLiteral("/Helv 12 Tf 1 g")),          // white
        freeText(QStringLiteral("/Helv 12 Tf 1 0 0 rg")),     // pure red: brightness 1
        freeText(QStringLiteral("/Helv 12 Tf 0.85 g")),       // exactly the limit
        freeText(QStringLiteral("/Helv 12 Tf 0.2 0.3 0.4 rg")),
        freeText(std::nullopt),                               // no /DA
        freeText(QStringLiteral("/Helv 12 Tf 0.86 g")),
    };
    const Found light{S::warning, QStringLiteral("Text annotation on page 1 may have low contrast"), 0};
    EXPECT_EQ(check(spec), (std::vector<Found>{light, light, light}));
}

TEST_F(AccessibilityCheckTest, StampsNeedAlternativeTextAndOtherTypesAreNotExamined)
{
    t::TestPDF spec = passing(1);
    const QRectF r(10, 10, 50, 50);
    t::TestAnnotation described{.subtype = QStringLiteral("Stamp"), .rect = r};
    described.contents = QStringLiteral("Company logo");
    t::TestAnnotation silent{.subtype = QStringLiteral("Stamp"), .rect = r};
    // Empty contents are as bad as none, so this stamp and the silent one give the two expected
    // errors.
    t::TestAnnotation empty = silent;
    empty.contents = QString();
    t::TestAnnotation highlight{.subtype = QStringLiteral("Highlight"), .rect = r};
    // PDF names are case-sensitive, so "stamp" is some other subtype and is passed over like the
    // highlight.
    t::TestAnnotation lowerCase{.subtype = QStringLiteral("stamp"), .rect = r};
    spec.pages[0].annotations = {described, silent, empty, highlight, lowerCase};
    const Found stamp{S::error, QStringLiteral("Image/stamp on page 1 has no alternative text"), 0};
    EXPECT_EQ(check(spec), (std::vector<Found>{stamp, stamp}));
}

TEST_F(AccessibilityCheckTest, APageListsStampsThenWidgetsThenLinksThenTextAnnotations)
{
    t::TestPDF spec = passing(1);
    const QRectF r(10, 10, 50, 50);
    spec.pages[0].links = {{.rect = r}};
    // Written in nearly the reverse of the expected order, so the grouping by type has to come
    // from the check. Widget "f" is complete and must add nothing between the stamp and "g".
    spec.pages[0].annotations = {
        {.subtype = QStringLiteral("FreeText"), .rect = r, .defaultAppearance = QStringLiteral("1 g")},
        {.subtype = QStringLiteral("Widget"), .rect = r, .title = QStringLiteral("f"),
         .alternateName = QStringLiteral("tip")},
        {.subtype = QStringLiteral("Widget"), .rect = r, .title = QStringLiteral("g")},
        {.subtype = QStringLiteral("Stamp"), .rect = r},
    };
    std::vector<QString> messages;
    for (const Found &f : check(spec))
        messages.push_back(f.message);
    EXPECT_EQ(messages, (std::vector<QString>{QStringLiteral("Image/stamp on page 1 has no alternative text"),
                                              QStringLiteral("Form field 'g' on page 1 has no tooltip"),
                                              QStringLiteral("Link on page 1 has no URL or destination"),
                                              QStringLiteral("Text annotation on page 1 may have low contrast")}));
}

TEST_F(AccessibilityCheckTest, TenThousandAnnotationsOnOnePage)
{
    t::TestPDF spec = passing(1);
    // Lays the links out in 500 columns and 20 rows, the last at (499, 19), so no two rectangles
    // are equal. None has an address or destination, so each must be reported, with no cap on the
    // list.
    for (int i = 0; i < 10000; ++i)
        spec.pages[0].links.push_back({.rect = QRectF(i % 500, i / 500, 1, 1)});
    const std::vector<Found> issues = check(spec);
    EXPECT_EQ(issues.size(), 10000u);
}

TEST(AccessibilityTypes, RawValuesAndOrder)
{
    // The order of allCases is part of what is tested, along with the spelling of the raw values.
    // Lookup is case-sensitive and gives nullopt for an unknown value.
    EXPECT_EQ(allCases<S>(), (QList<S>{S::error, S::warning, S::info}));
    EXPECT_EQ(fromRawValue<S>(QStringLiteral("warning")), S::warning);
    EXPECT_EQ(fromRawValue<S>(QStringLiteral("Warning")), std::nullopt);
    const QList<PDFTagType> tags = allCases<PDFTagType>();
    QStringList raw;
    for (PDFTagType tag : tags) {
        raw << toRawValue(tag);
        // Each tag must survive the trip to its raw value and back, which would fail if two tags
        // shared a spelling.
        EXPECT_EQ(fromRawValue<PDFTagType>(toRawValue(tag)), tag);
    }
    EXPECT_EQ(raw, (QStringList{"Document", "Part", "Sect", "H1", "H2", "H3", "H4", "H5", "H6", "P", "L", "LI", "Table",
                                "TR", "TH", "TD", "Figure", "Formula", "Form", "Span", "Link", "Note", "Reference",
                                "BlockQuote", "Caption", "Artifact"}));
    EXPECT_EQ(fromRawValue<PDFTagType>(QStringLiteral("h1")), std::nullopt);
    using F = ConvertViewModel::ExportImageFormat;
    EXPECT_EQ(allCases<F>(), (QList<F>{F::png, F::jpeg, F::tiff}));
    EXPECT_EQ(fromRawValue<F>(QStringLiteral("jpeg")), F::jpeg);
    EXPECT_EQ(fromRawValue<F>(QStringLiteral("JPEG")), std::nullopt);
}

// --- The view model -------------------------------------------------------------------------

class TestHost final : public DocumentToolHost
{
public:
    // Tests replace or clear this between checks to change what the model finds at its next run.
    std::shared_ptr<PDFDocument> pdf;
    [[nodiscard]] std::shared_ptr<PDFDocument> toolPDFDocument() const override { return pdf; }
    [[nodiscard]] int pageCount() const override { return pdf ? pdf->pageCount() : 0; }
    [[nodiscard]] QString title() const override { return QStringLiteral("Untitled"); }
};

// Derives from the check's fixture to reuse its directory, counter and found(). The file prefix
// differs, but the counter is shared.
class AccessibilityModelTest : public AccessibilityCheckTest
{
protected:
    std::shared_ptr<PDFDocument> open(const t::TestPDF &spec)
    {
        const QString file = m_dir.filePath(QStringLiteral("m%1.pdf").arg(m_count++));
        t::writePDF(file, spec);
        return PDFDocument::open(file);
    }
};

TEST_F(AccessibilityModelTest, ACheckEmptiesTheListWhileRunningAndPublishesOnTheMainThread)
{
    TestHost host;
    t::TestPDF spec = passing(1);
    spec.title.reset();
    host.pdf = open(spec);
    // Declared after the host so that it is destroyed first. The host is its parent, and a parent
    // destroyed earlier would try to delete this stack object.
    AccessibilityViewModel model(&host);
    EXPECT_EQ(model.parentModel(), &host);
    EXPECT_EQ(model.pdfDocument(), host.pdf);

    std::vector<std::pair<bool, size_t>> seen; // isChecking, issue count at each change
    QObject::connect(&model, &AccessibilityViewModel::changed, &model, [&] {
        EXPECT_EQ(QThread::currentThread(), model.thread());
        seen.emplace_back(model.isChecking(), model.issues().size());
    });
    // Runs an event loop until the task ends, which lets the result get back to the main thread.
    QCoro::waitFor(model.runCheck());
    EXPECT_EQ(found(model.issues()), std::vector<Found>{kNoTitle});
    EXPECT_FALSE(model.isChecking());
    // The three changes are the start with an emptied list, the list arriving while the check
    // still counts as running, and the end. A listener that sees isChecking turn false therefore
    // already has the new issues.
    EXPECT_EQ(seen, (std::vector<std::pair<bool, size_t>>{{true, 0}, {true, 1}, {false, 1}}));
    EXPECT_TRUE(model.tagTree().empty());
    EXPECT_FALSE(model.selectedNode());
}

TEST_F(AccessibilityModelTest, WithoutAPDFTheCheckLeavesEverythingAsItWas)
{
    TestHost host;
    t::TestPDF spec = passing(1);
    spec.language.reset();
    host.pdf = open(spec);
    AccessibilityViewModel model(&host);
    QCoro::waitFor(model.runCheck());
    ASSERT_EQ(model.issues().size(), 1u);
    host.pdf.reset();
    // Attached after the first run, so it counts only what the run without a document emits.
    QSignalSpy changed(&model, &AccessibilityViewModel::changed);
    QCoro::waitFor(model.runCheck());
    EXPECT_EQ(model.issues().size(), 1u);
    EXPECT_EQ(changed.count(), 0);

    auto gone = std::make_unique<TestHost>();
    AccessibilityViewModel orphan(gone.get());
    // Must come before the host goes: a QObject deletes its children, and this one lives on the
    // stack.
    orphan.setParent(nullptr);
    gone.reset();
    EXPECT_EQ(orphan.parentModel(), nullptr);
    QCoro::waitFor(orphan.runCheck());
    EXPECT_TRUE(orphan.issues().empty());
}

// Mended: an earlier check that ends last used to publish its stale list
// and clear isChecking under the newer check.
TEST_F(AccessibilityModelTest, AnOvertakenCheckNeitherPublishesNorClearsIsChecking)
{
    TestHost host;
    t::TestPDF slow = passing(300);
    slow.outline.clear(); // 300 pages: the outline warning and the large-document error
    host.pdf = open(slow);
    AccessibilityViewModel model(&host);
    // The task starts when it is called and is not awaited yet, so the second check can begin
    // while this one is unfinished.
    QCoro::Task<void> first = model.runCheck();

    t::TestPDF quick = passing(1);
    quick.language.reset();
    // The two documents give different issues, so the list shows which check published: two issues
    // from the slow one, the language warning alone from this one.
    host.pdf = open(quick);
    QCoro::Task<void> second = model.runCheck();
    QCoro::waitFor(second);
    EXPECT_EQ(found(model.issues()), std::vector<Found>{kNoLanguage});
    EXPECT_FALSE(model.isChecking());

    QSignalSpy changed(&model, &AccessibilityViewModel::changed);
    // Waiting here lets the older check reach its end while the spy is watching, and before the
    // model and host it works with are destroyed.
    QCoro::waitFor(first);
    EXPECT_EQ(changed.count(), 0) << "the older check ends unseen";
    EXPECT_EQ(found(model.issues()), std::vector<Found>{kNoLanguage});
}

} // namespace accessibility_check_test
} // namespace vesk
