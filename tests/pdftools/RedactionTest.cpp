// Redaction over PDFs the tests write: regions and their marks, the apply
// in place with its progress, failures that put the document back, and
// what a save keeps.
#include "pdftools/SecurityViewModel.h"

#include "platform/core/WorkerPool.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFPage.h"
#include "platform/pdf/TestPDFBuilder.h"

#include <QCoro/QCoroTask>

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include "support/QtWaits.h"

namespace vesk {
namespace redaction_test {

namespace t = pdf::test;

class Host final : public DocumentToolHost
{
public:
    std::shared_ptr<pdf::PDFDocument> pdf;
    int edits = 0;
    // Messages are collected in order, so a test can check both that a failure was reported once
    // and how its text begins.
    QStringList errors;
    [[nodiscard]] std::shared_ptr<pdf::PDFDocument> toolPDFDocument() const override { return pdf; }
    [[nodiscard]] int pageCount() const override { return pdf ? pdf->pageCount() : 0; }
    [[nodiscard]] QString title() const override { return QStringLiteral("Untitled"); }
    void markDocumentEdited() override { ++edits; }
    void showToolError(const QString &message) override { errors << message; }
};

// Shared set-up: a real PDF is written to disk, opened through the host and handed to a model.
// Tests call `open()` themselves, because several of them need their own pages in it.
class RedactionTest : public ::testing::Test
{
protected:
    // Three pages: "Secret line" above "Public line" on each.
    void open(t::TestPDF spec = {})
    {
        // A spec without pages gets the default three. Tests that redact pages 0 and 2 then have
        // page 1 between them as an untouched control.
        if (spec.pages.empty())
            for (int i = 0; i < 3; ++i)
                spec.pages.push_back(t::textPage({QStringLiteral("Secret line"), QStringLiteral("Public line")}));
        m_file = m_dir.filePath(QStringLiteral("doc.pdf"));
        t::writePDF(m_file, spec);
        m_host.pdf = pdf::PDFDocument::open(m_file);
        m_model = std::make_unique<SecurityViewModel>(&m_host);
        // The unique_ptr owns the model. With a QObject parent as well, the model would have two
        // owners and could be deleted twice.
        m_model->setParent(nullptr);
        QCoreApplication::processEvents(); // the start-up read of the marks
    }

    // The bounds of the first match of `word` on a page.
    QRectF boundsOf(const QString &word, int page)
    {
        // The search covers the whole document, so the loop picks the first match that starts on
        // the wanted page. With "Secret line" on three pages, asking for page 2 passes over the
        // matches of pages 0 and 1.
        const pdf::PDFFindResult found = m_host.pdf->findString(word);
        // The box loses 2 points at the top and 2 at the bottom, so a match 14 high gives a box 10
        // high at full width. A box reaching into the next line could take "Public line" away with
        // it.
        for (const pdf::PDFSelection &s : found.matches)
            if (!s.pages().empty() && s.pages().front() == page)
                return s.bounds(page).adjusted(0, 2, 0, -2);
        // No match gives a null rectangle. Its width is zero, which the model refuses, so a test
        // that asks for a missing word stops at its ASSERT on the add.
        return {};
    }

    // The id is already there in the default-constructed region. Tests keep their copy and use
    // that id to remove the region or to recognise it later.
    RedactionRegion region(int page, QRectF bounds)
    {
        RedactionRegion r;
        r.pageIndex = page;
        r.bounds = bounds;
        return r;
    }

    // The page is fetched anew on each call, so the text is that of the document as it is now,
    // also after an apply or a page move.
    QString pageText(int page) { return m_host.pdf->page(page)->string(); }

    QTemporaryDir m_dir;
    QString m_file;
    Host m_host;
    // Declared last and so destroyed first: the model holds a pointer to `m_host`, which has to
    // outlive it.
    std::unique_ptr<SecurityViewModel> m_model;
};

TEST_F(RedactionTest, AppliedRegionsRemoveTheTextUnderThemAndKeepTheRest)
{
    open();
    ASSERT_TRUE(m_model->addRedactionRegion(region(0, boundsOf(QStringLiteral("Secret"), 0))));
    ASSERT_TRUE(m_model->addRedactionRegion(region(2, boundsOf(QStringLiteral("Secret"), 2))));
    QCoro::waitFor(m_model->applyRedactions());

    EXPECT_TRUE(m_host.errors.isEmpty()) << m_host.errors.join(u'\n').toStdString();
    EXPECT_FALSE(pageText(0).contains(QStringLiteral("Secret")));
    EXPECT_TRUE(pageText(0).contains(QStringLiteral("Public line")));
    EXPECT_TRUE(pageText(1).contains(QStringLiteral("Secret line"))) << "a page without regions is unchanged";
    EXPECT_FALSE(pageText(2).contains(QStringLiteral("Secret")));
    // A search of the whole document backs up the page checks: of three matches, the one on page 1
    // is left.
    const pdf::PDFFindResult found = m_host.pdf->findString(QStringLiteral("Secret"));
    ASSERT_EQ(found.matches.size(), 1u);
    EXPECT_EQ(found.matches.front().pages().front(), 1);
    EXPECT_TRUE(m_model->redactionRegions().isEmpty());
    EXPECT_FALSE(m_model->isApplyingRedactions());
    // The progress stays at 1.0 once the apply has ended; it does not fall back to zero.
    EXPECT_EQ(m_model->redactionProgress(), 1.0);
    // At least one, as the test leaves open how many edits the adds and the apply report between
    // them.
    EXPECT_GE(m_host.edits, 1);
    for (int page : {0, 2})
        for (const pdf::PDFAnnotation &a : m_host.pdf->page(page)->annotations())
            EXPECT_FALSE(RedactionRegion::isMark(a)) << "the marks go with their regions";
}

// `pages` holds one entry per region, so a repeated page means two boxes on it. `expected` lists
// the progress values in the order of their signals.
struct ProgressCase
{
    const char *name;
    std::vector<int> pages;
    std::vector<double> expected;
};

class RedactionProgress : public RedactionTest, public ::testing::WithParamInterface<ProgressCase>
{
};

TEST_P(RedactionProgress, IsPostedOncePerBoxThenEndsAtOne)
{
    open();
    // Both boxes on page 0 have the same bounds. They still count as two regions, which the
    // expected thirds depend on.
    for (int page : GetParam().pages)
        ASSERT_TRUE(m_model->addRedactionRegion(region(page, QRectF(300, 300 + page, 20, 20))));
    // The value is read inside the slot, at the moment of the signal. The sizes must match
    // exactly, so an extra signal, such as a 0.0 at the start, would fail the test.
    std::vector<double> seen;
    QObject::connect(m_model.get(), &SecurityViewModel::redactionProgressChanged, m_model.get(),
                     [&] { seen.push_back(m_model->redactionProgress()); });
    QCoro::waitFor(m_model->applyRedactions());
    // An ASSERT, because the loop below indexes `expected` by the positions in `seen`.
    ASSERT_EQ(seen.size(), GetParam().expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_NEAR(seen[i], GetParam().expected[i], 1e-9) << "step " << i;
    EXPECT_TRUE(m_model->redactionRegions().isEmpty());
}

// Three regions give steps of 1/3. In the second case the document has three pages and page 7 does
// not exist, yet its region counts: four regions, steps of 1/4, and the end is still 1.0.
INSTANTIATE_TEST_SUITE_P(
    Redaction, RedactionProgress,
    testing::Values(ProgressCase{"pagesZeroZeroTwo", {0, 0, 2}, {1.0 / 3, 2.0 / 3, 1.0}},
                    ProgressCase{"oneRegionPastTheEnd", {0, 0, 2, 7}, {0.25, 0.5, 0.75, 1.0}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(RedactionTest, AnnotationsMeetingABoxGoAndTheOthersStay)
{
    t::TestPDF spec;
    t::TestPage page = t::textPage({QStringLiteral("Secret line"), QStringLiteral("Public line")});
    t::TestAnnotation inside;
    inside.subtype = QStringLiteral("Text");
    inside.rect = QRectF(300, 300, 20, 20);
    inside.contents = QStringLiteral("covered note");
    // The copy keeps the subtype and changes place and text, so position alone decides which of
    // the two notes goes.
    t::TestAnnotation outside = inside;
    outside.rect = QRectF(500, 100, 20, 20);
    outside.contents = QStringLiteral("kept note");
    page.annotations = {inside, outside};
    spec.pages = {page};
    open(spec);
    // The box spans 290 to 330 both ways and covers the note at 300 to 320. The other note starts
    // at x 500 and does not meet it.
    ASSERT_TRUE(m_model->addRedactionRegion(region(0, QRectF(290, 290, 40, 40))));
    QCoro::waitFor(m_model->applyRedactions());
    QStringList left;
    // An annotation without contents still adds an empty entry, so a redaction mark left behind
    // would show up in the comparison too.
    for (const pdf::PDFAnnotation &a : m_host.pdf->page(0)->annotations())
        left << a.contents.value_or(QString());
    EXPECT_EQ(left, QStringList{QStringLiteral("kept note")});
}

TEST_F(RedactionTest, AFailureHalfWayPutsTheDocumentAndTheRegionsBack)
{
    open();
    ASSERT_TRUE(m_model->addRedactionRegion(region(0, boundsOf(QStringLiteral("Secret"), 0))));
    ASSERT_TRUE(m_model->addRedactionRegion(region(2, boundsOf(QStringLiteral("Secret"), 2))));
    // A copy taken before the apply. The comparison after the failure covers the order of the
    // regions as well as their values.
    const QList<RedactionRegion> before = m_model->redactionRegions();
    // The hook is told the page index and makes the redaction fail where it returns true. Failing
    // on page 2 means page 0 has already changed, so there is something to put back.
    pdf::setPDFRedactionFaultHook([](int page) { return page == 2; }); // page 0 is redacted first
    QCoro::waitFor(m_model->applyRedactions());
    // The hook is set for the whole process, not for one document. It is cleared before the repeat
    // below and before other tests run.
    pdf::setPDFRedactionFaultHook({});

    ASSERT_EQ(m_host.errors.size(), 1);
    EXPECT_TRUE(m_host.errors.front().startsWith(QStringLiteral("Redaction failed: ")));
    EXPECT_EQ(m_model->redactionRegions(), before);
    EXPECT_FALSE(m_model->isApplyingRedactions());
    EXPECT_TRUE(pageText(0).contains(QStringLiteral("Secret line"))) << "page 0 is put back";
    // Marks are annotations in the document, apart from the model's list of regions, so they are
    // counted separately: one on page 0 and one on page 2.
    int marks = 0;
    for (int page : {0, 2})
        for (const pdf::PDFAnnotation &a : m_host.pdf->page(page)->annotations())
            marks += RedactionRegion::isMark(a) ? 1 : 0;
    EXPECT_EQ(marks, 2) << "the marks are back too";

    QCoro::waitFor(m_model->applyRedactions()); // a failed apply can be repeated
    EXPECT_FALSE(pageText(0).contains(QStringLiteral("Secret")));
    EXPECT_TRUE(m_model->redactionRegions().isEmpty());
}

TEST_F(RedactionTest, AFailureOnAnEncryptedDocumentKeepsItsEncryption)
{
    open();
    const QString encrypted = m_dir.filePath(QStringLiteral("locked.pdf"));
    pdf::PDFWriteOptions protect;
    protect.encryption = pdf::PDFEncryption::aes256;
    protect.userPassword = QStringLiteral("open sesame");
    m_host.pdf->write(encrypted, protect);
    // The host changes to the locked copy under a model built on the plain file. The unlock has to
    // come before `boundsOf`, which needs readable text.
    m_host.pdf = pdf::PDFDocument::open(encrypted);
    ASSERT_TRUE(m_host.pdf->unlock(QStringLiteral("open sesame")));
    ASSERT_TRUE(m_model->addRedactionRegion(region(0, boundsOf(QStringLiteral("Secret"), 0))));
    ASSERT_TRUE(m_model->addRedactionRegion(region(2, boundsOf(QStringLiteral("Secret"), 2))));
    const QList<RedactionRegion> before = m_model->redactionRegions();
    // As in the plain case, page 0 is redacted before page 2 fails, so the document really has to
    // be restored, this time with its encryption.
    pdf::setPDFRedactionFaultHook([](int page) { return page == 2; });
    QCoro::waitFor(m_model->applyRedactions());
    pdf::setPDFRedactionFaultHook({});

    ASSERT_EQ(m_host.errors.size(), 1);
    EXPECT_TRUE(m_host.errors.front().startsWith(QStringLiteral("Redaction failed: ")));
    EXPECT_EQ(m_model->redactionRegions(), before);
    EXPECT_TRUE(pageText(0).contains(QStringLiteral("Secret line")));
    EXPECT_TRUE(m_host.pdf->isEncrypted());
    const QString saved = m_dir.filePath(QStringLiteral("saved.pdf"));
    // Written without options, so the encryption of the saved file can come only from the document
    // itself. If putting it back had lost the encryption, this file would open without a password.
    m_host.pdf->write(saved);
    const auto reopened = pdf::PDFDocument::open(saved);
    EXPECT_TRUE(reopened->isLocked()) << "the save after the failure still asks for the password";
    ASSERT_TRUE(reopened->unlock(QStringLiteral("open sesame")));
    EXPECT_TRUE(reopened->page(0)->string().contains(QStringLiteral("Secret line")));
}

TEST_F(RedactionTest, MarksReadWhileAnApplyRunsDoNotBringAppliedRegionsBack)
{
    open();
    ASSERT_TRUE(m_model->addRedactionRegion(region(0, boundsOf(QStringLiteral("Secret"), 0))));
    // The task starts running at the call and is awaited later, which leaves a gap to start a read
    // of the marks that competes with it.
    QCoro::Task<void> applying = m_model->applyRedactions();
    (void)m_model->loadRegionsFromMarks(); // starts while the apply runs
    QCoro::waitFor(std::move(applying));
    // The read's task was dropped, so there is nothing to await. The test waits for the pool to go
    // idle and then runs the event loop, where late results reach the model. Without this, the
    // check could pass before the read had delivered the old regions.
    QTRY_VERIFY_WITH_TIMEOUT(vesk::workerPool()->activeThreadCount() == 0, 5000);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_model->redactionRegions().isEmpty());
}

struct BadBounds
{
    const char *name;
    QRectF bounds;
};

class RefusedRegions : public RedactionTest, public ::testing::WithParamInterface<BadBounds>
{
};

// A refusal has to leave both places alone: the model's list and the annotations of the page.
TEST_P(RefusedRegions, AreNotAddedAndMarkNothing)
{
    open();
    EXPECT_FALSE(m_model->addRedactionRegion(region(0, GetParam().bounds)));
    EXPECT_TRUE(m_model->redactionRegions().isEmpty());
    EXPECT_TRUE(m_host.pdf->page(0)->annotations().empty());
}

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
// Each case spoils one number of a rectangle that is otherwise good, and page 0 exists, so the
// bounds alone are the reason for the refusal.
INSTANTIATE_TEST_SUITE_P(Redaction, RefusedRegions,
                         testing::Values(BadBounds{"nan", QRectF(nan, 10, 10, 10)},
                                         BadBounds{"infinite", QRectF(10, 10, inf, 10)},
                                         BadBounds{"negative", QRectF(10, 10, -5, 10)},
                                         BadBounds{"zero", QRectF(10, 10, 0, 10)}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(RedactionTest, MarksCarryTheRegionsAcrossASaveAndRemovingOneDropsIt)
{
    open();
    RedactionRegion kept = region(1, QRectF(100, 100, 50, 20));
    kept.overlayColor = QColor(200, 30, 30);
    // Cyrillic text, so the mark has to carry more than Latin characters through the file.
    kept.overlayText = QStringLiteral("Конфиденциально");
    RedactionRegion removed = region(0, QRectF(100, 200, 50, 20));
    ASSERT_TRUE(m_model->addRedactionRegion(kept));
    ASSERT_TRUE(m_model->addRedactionRegion(removed));
    // Removal goes by id. The mark has to go along with the region, or the second model would read
    // two regions back from the file.
    m_model->removeRedactionRegion(removed.id);
    m_host.pdf->write(m_file);

    // A second host and model share nothing with the first but the file, so whatever they know
    // about the region came from its mark.
    Host again;
    again.pdf = pdf::PDFDocument::open(m_file);
    SecurityViewModel reread(&again);
    QCoro::waitFor(reread.loadRegionsFromMarks());
    ASSERT_EQ(reread.redactionRegions().size(), 1);
    const RedactionRegion &back = reread.redactionRegions().front();
    EXPECT_EQ(back.id, kept.id);
    EXPECT_EQ(back.pageIndex, 1);
    EXPECT_EQ(back.overlayColor, kept.overlayColor);
    EXPECT_EQ(back.overlayText, kept.overlayText);
    // The bounds pass through numbers written in the file, so they are compared with a small
    // tolerance, unlike the id, colour and text.
    EXPECT_NEAR(back.bounds.x(), 100, 0.01);
    EXPECT_NEAR(back.bounds.width(), 50, 0.01);
}

// A tab holds the first read until its first page is painted; the read
// then comes once, and a model not held reads at once.
TEST_F(RedactionTest, TheFirstReadOfTheMarksWaitsForTheHoldToEnd)
{
    open();
    ASSERT_TRUE(m_model->addRedactionRegion(region(1, QRectF(100, 100, 50, 20))));
    m_host.pdf->write(m_file);

    Host again;
    again.pdf = pdf::PDFDocument::open(m_file);
    SecurityViewModel held(&again);
    // Set straight after construction, before the event loop gets a turn in which the first read
    // could start.
    held.holdFirstRead(true);
    SecurityViewModel free(&again);
    QSignalSpy heldRead(&held, &SecurityViewModel::redactionRegionsChanged);
    // The model without a hold is the control: once it has its region, a read of this document has
    // had time to finish. Draining the pool and the events then shows that the held model is empty
    // because of the hold, not because it is slow.
    QTRY_COMPARE(free.redactionRegions().size(), 1);
    workerPool()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_TRUE(held.redactionRegions().isEmpty());
    held.holdFirstRead(false);
    QTRY_COMPARE(held.redactionRegions().size(), 1);
    EXPECT_EQ(held.redactionRegions().front().pageIndex, 1);
    // A second hold and release must not read again, so the signal count stays at one.
    held.holdFirstRead(true);
    held.holdFirstRead(false);
    workerPool()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(heldRead.count(), 1);
}

TEST_F(RedactionTest, ARegionPastTheLastPageIsKeptWithoutAMarkAndSkipped)
{
    open();
    // Index 9 is past the three pages. The region is accepted all the same; the apply passes over
    // it without an error and clears it from the list.
    ASSERT_TRUE(m_model->addRedactionRegion(region(9, QRectF(10, 10, 10, 10))));
    EXPECT_EQ(m_model->redactionRegions().size(), 1);
    QCoro::waitFor(m_model->applyRedactions());
    EXPECT_TRUE(m_host.errors.isEmpty());
    EXPECT_TRUE(m_model->redactionRegions().isEmpty());
    EXPECT_TRUE(pageText(0).contains(QStringLiteral("Secret line")));
}

TEST_F(RedactionTest, AMarkDeletedElsewhereDropsItsRegionFromTheApply)
{
    open();
    const RedactionRegion r = region(0, boundsOf(QStringLiteral("Secret"), 0));
    ASSERT_TRUE(m_model->addRedactionRegion(r));
    for (const pdf::PDFAnnotation &a : m_host.pdf->page(0)->annotations())
        m_host.pdf->page(0)->removeAnnotation(a); // as the annotation list would
    // The model still lists the region here. The apply goes by the marks, finds this one gone and
    // leaves the page text alone. This differs from a region past the last page, which had no mark
    // from the start.
    QCoro::waitFor(m_model->applyRedactions());
    EXPECT_TRUE(pageText(0).contains(QStringLiteral("Secret line")));
}

// Marks move with their pages; an apply after a page edit must black out
// the marked page, not the one now at the region's old index.
TEST_F(RedactionTest, RegionsFollowTheirPagesAfterAPageIsRemovedAndMoved)
{
    t::TestPDF spec;
    // Each page has its own word, so the text tells which page ended up where.
    for (const char *word : {"Alpha", "Beta", "Gamma"})
        spec.pages.push_back(t::textPage({QString::fromLatin1(word) + QStringLiteral(" line")}));
    open(spec);
    const RedactionRegion gamma = region(2, boundsOf(QStringLiteral("Gamma"), 2));
    const RedactionRegion beta = region(1, boundsOf(QStringLiteral("Beta"), 1));
    const RedactionRegion pastTheEnd = region(9, QRectF(10, 10, 10, 10));
    // Added out of page order, so the checks below also show that the remaining regions keep the
    // order in which they were added.
    for (const RedactionRegion &r : {gamma, beta, pastTheEnd})
        ASSERT_TRUE(m_model->addRedactionRegion(r));

    // Gamma goes from index 2 to 1 when Beta is removed, and to 0 with the move.
    m_host.pdf->removePage(1); // Alpha, Gamma
    m_host.pdf->movePage(1, 0); // Gamma, Alpha
    QCoro::waitFor(m_model->followPageEdits());

    const QList<RedactionRegion> &regions = m_model->redactionRegions();
    ASSERT_EQ(regions.size(), 2) << "the region of the removed page went with it";
    EXPECT_EQ(regions[0].id, gamma.id);
    EXPECT_EQ(regions[0].pageIndex, 0);
    EXPECT_EQ(regions[1].id, pastTheEnd.id);
    EXPECT_EQ(regions[1].pageIndex, 9) << "a region without a mark stays as it was";

    QCoro::waitFor(m_model->applyRedactions());
    EXPECT_TRUE(m_host.errors.isEmpty()) << m_host.errors.join(u'\n').toStdString();
    EXPECT_FALSE(pageText(0).contains(QStringLiteral("Gamma")));
    EXPECT_TRUE(pageText(1).contains(QStringLiteral("Alpha line")));
}

// Apply before the regions followed a page edit: each region is applied on
// the page that holds its mark, also one whose index is now past the end.
TEST_F(RedactionTest, AnApplyBeforeTheRegionsFollowGoesByTheirMarks)
{
    t::TestPDF spec;
    for (const char *word : {"Alpha", "Beta", "Gamma"})
        spec.pages.push_back(t::textPage({QString::fromLatin1(word) + QStringLiteral(" line")}));
    open(spec);
    ASSERT_TRUE(m_model->addRedactionRegion(region(0, boundsOf(QStringLiteral("Alpha"), 0))));
    ASSERT_TRUE(m_model->addRedactionRegion(region(2, boundsOf(QStringLiteral("Gamma"), 2))));

    // The stored indexes are now both wrong: Alpha's says 0 but its page is at 1, and Gamma's says
    // 2 in a document of two pages.
    m_host.pdf->removePage(1); // Alpha, Gamma: Gamma's region still says page 2
    m_host.pdf->movePage(1, 0); // Gamma, Alpha
    QSignalSpy applied(m_model.get(), &SecurityViewModel::redactionsApplied);
    QCoro::waitFor(m_model->applyRedactions());

    EXPECT_TRUE(m_host.errors.isEmpty()) << m_host.errors.join(u'\n').toStdString();
    // "Alpha line" and "Gamma line" each lose their word, so both pages come down to "line". Going
    // by the old indexes would leave Gamma in place.
    EXPECT_EQ(pageText(0).trimmed(), QStringLiteral("line"));
    EXPECT_EQ(pageText(1).trimmed(), QStringLiteral("line"));
    ASSERT_EQ(applied.count(), 1);
    // The signal carries the pages as they are numbered now, {0, 1}, not the {0, 2} the regions
    // were added with.
    EXPECT_EQ(applied.front().front().value<QList<int>>(), (QList<int>{0, 1}));
}

TEST_F(RedactionTest, NoRevisionOfTheSavedFileHoldsTheRemovedText)
{
    t::TestPDF spec;
    spec.pages = {t::textPage({QStringLiteral("Secret line"), QStringLiteral("Public line")})};
    open(spec);
    ASSERT_TRUE(m_model->addRedactionRegion(region(0, boundsOf(QStringLiteral("Secret"), 0))));
    QCoro::waitFor(m_model->applyRedactions());
    m_host.pdf->write(m_file);
    const QString mutool = QStandardPaths::findExecutable(QStringLiteral("mutool"));
    // The tool is optional on a machine; without it the test is skipped rather than failed.
    if (mutool.isEmpty())
        GTEST_SKIP() << "mutool is not installed";
    const QString plain = m_dir.filePath(QStringLiteral("plain.pdf"));
    QProcess clean;
    // Decompressed, every object of every revision is readable text.
    clean.start(mutool, {QStringLiteral("clean"), QStringLiteral("-d"), m_file, plain});
    ASSERT_TRUE(clean.waitForFinished(30000));
    QFile saved(m_file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray raw = saved.readAll();
    // An incremental save appends its own end marker and leaves the older bytes in place. A single
    // marker means no earlier revision is in the file.
    EXPECT_EQ(raw.count("%%EOF"), 1) << "a full save: one revision";
    QFile decompressed(plain);
    ASSERT_TRUE(decompressed.open(QIODevice::ReadOnly));
    const QByteArray text = decompressed.readAll();
    EXPECT_FALSE(text.contains("Secret"));
    // Finding "Public" shows that page text can be searched in this output. Without it, the
    // missing "Secret" could just mean that the text was still encoded.
    EXPECT_TRUE(text.contains("Public"));
}

// Two ways to have nothing to do: a document without regions, then a region without a document.
// Neither turns the applying state on, not even briefly, and the progress does not move from 0.0.
TEST_F(RedactionTest, NothingHappensWithoutRegionsOrADocument)
{
    open();
    QSignalSpy applying(m_model.get(), &SecurityViewModel::isApplyingRedactionsChanged);
    QCoro::waitFor(m_model->applyRedactions());
    m_host.pdf.reset();
    m_model->setRedactionRegions({region(0, QRectF(1, 1, 5, 5))});
    QCoro::waitFor(m_model->applyRedactions());
    EXPECT_EQ(applying.count(), 0);
    EXPECT_EQ(m_model->redactionProgress(), 0.0);
}

} // namespace redaction_test
} // namespace vesk
