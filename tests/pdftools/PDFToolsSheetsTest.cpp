// The PDF tools' sheets on the offscreen platform over PDFs the tests
// write, with scripted save and open panels: the range selector, the image
// options, the export sheet, the sheet making a PDF from images and the
// accessibility checker.
#include "pdftools/views/AccessibilityCheckerView.h"
#include "pdftools/views/DigitalSignatureSheet.h"
#include "pdftools/views/ExportSheet.h"
#include "pdftools/views/ImageExportOptionsView.h"
#include "pdftools/views/ImportSheet.h"
#include "pdftools/views/PageRangeSelector.h"
#include "pdftools/views/SecuritySheet.h"
#include "pdftools/views/SegmentedPicker.h"

#include "ui/controls/DropZoneView.h"
#include "pdftools/AccessibilityViewModel.h"
#include "pdftools/SecurityViewModel.h"
#include "platform/core/Error.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFPage.h"
#include "platform/pdf/TestPDFBuilder.h"
#include "viewer/DocumentState.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/VeskloreDocument.h"
#include "viewer/ViewerViewModel.h"

#include <QCoro/QCoroTask>

#include <QAbstractButton>
#include <QListWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QProcess>
#include <QStandardPaths>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace vesk {
namespace pdftools_sheets_test {

namespace t = pdf::test;

// Shared ground for the sheet tests: a temporary folder, one open document and recorded panel
// traffic. Sheets are locals of the tests, so they are destroyed before the document whose tab
// model they were given.
class SheetsTest : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // A tab model over a PDF of `pages` text pages named `name`.
    DocumentViewModel *openTab(const QString &name, int pages, t::TestPDF spec = {})
    {
        // `pages` counts only when the spec brings no pages of its own, which is why tests with a
        // prepared spec pass 0.
        if (spec.pages.empty())
            for (int i = 0; i < pages; ++i)
                spec.pages.push_back(t::textPage({QStringLiteral("Page %1").arg(i + 1)}));
        t::writePDF(path(name), spec);
        // Destroys the document of an earlier call, and with it the tab model that call returned.
        // The returned pointer belongs to m_document and is valid until the next call or a reset.
        m_document = std::make_unique<VeskloreDocument>();
        m_document->readFromFile(path(name));
        return m_document->documentViewModel();
    }

    // Save panels answer with these paths in turn (none: cancelled) and
    // record their requests; opening a result is recorded.
    ToolDialogs scripted(std::vector<std::optional<QString>> answers)
    {
        // The closures below capture the fixture and consume this member, so a second call
        // replaces whatever answers were left over. Recorded requests and revealed paths are not
        // cleared.
        m_answers = std::move(answers);
        ToolDialogs d;
        d.save = [this](QWidget *, const SavePanelRequest &request) -> std::optional<QString> {
            m_requests.push_back(request);
            // A panel that asks more often than the script has answers counts as cancelled, so an
            // unexpected extra request cannot read past the end.
            if (m_answers.empty())
                return std::nullopt;
            std::optional<QString> next = m_answers.front();
            m_answers.erase(m_answers.begin());
            return next;
        };
        // Reads the member when the panel opens, not when the script is made, so a test may set
        // m_openAnswer before or after calling scripted().
        d.open = [this](QWidget *, const OpenPanelRequest &) { return m_openAnswer; };
        // Records the path and whether it is a folder instead of handing it to the desktop.
        d.reveal = [this](const QString &p, bool folder) { m_revealed.emplace_back(p, folder); };
        return d;
    }

    // Declared before the document, so it is destroyed after it and the files outlive the object
    // that read them.
    QTemporaryDir m_dir;
    std::unique_ptr<VeskloreDocument> m_document;
    std::vector<std::optional<QString>> m_answers;
    std::vector<SavePanelRequest> m_requests;
    QList<QUrl> m_openAnswer;
    std::vector<std::pair<QString, bool>> m_revealed;
};

// --- PageRangeSelector -------------------------------------------------------------------------

TEST_F(SheetsTest, TheSelectorShowsTheRangeItIsGiven)
{
    // Ranges hold zero-based, inclusive page indices while the fields show page numbers: 2 to 4 of
    // five pages reads 3 to 5.
    PageRangeSelector ranged(PageRange::range(2, 4), 5);
    EXPECT_EQ(ranged.modePicker()->currentIndex(), 1);
    EXPECT_EQ(ranged.modePicker()->segment(1)->text(), QStringLiteral("Page Range"));
    EXPECT_EQ(ranged.startField()->text(), QStringLiteral("3"));
    EXPECT_EQ(ranged.endField()->text(), QStringLiteral("5"));
    EXPECT_EQ(ranged.startField()->placeholderText(), QStringLiteral("Start"));
    EXPECT_EQ(ranged.startField()->width(), 60);

    // Index 4 would be page 5, which a four-page document lacks, so the end field is held at 4.
    PageRangeSelector short4(PageRange::range(2, 4), 4);
    EXPECT_EQ(short4.endField()->text(), QStringLiteral("4"));

    PageRangeSelector custom(PageRange::custom({0, 2, 4}), 10);
    EXPECT_EQ(custom.modePicker()->currentIndex(), 2);
    EXPECT_EQ(custom.customField()->text(), QStringLiteral("1, 3, 5"));
    EXPECT_EQ(custom.customField()->placeholderText(), QStringLiteral("e.g., 1, 3, 5-8, 12"));

    PageRangeSelector all(PageRange::all(), 12);
    // isVisible() is true only for a widget whose parents are shown as well, so the selector has
    // to be shown before its caption is checked.
    all.show();
    EXPECT_EQ(all.modePicker()->title(), QStringLiteral("Pages:"));
    EXPECT_EQ(all.allPagesCaption()->text(), QStringLiteral("All 12 pages"));
    EXPECT_TRUE(all.allPagesCaption()->isVisible());
    // The spy starts after construction and so counts just the signals of the mode change.
    QSignalSpy changed(&all, &PageRangeSelector::pageRangeChanged);
    all.modePicker()->choose(1);
    EXPECT_EQ(all.pageRange(), PageRange::range(0, 0)) << "page 1 alone, without typing";
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(SheetsTest, TheSelectorWritesEveryEditAtOnce)
{
    PageRangeSelector selector(PageRange::all(), 20);
    selector.show();
    selector.modePicker()->choose(2);
    EXPECT_EQ(selector.pageRange(), PageRange::all()) << "an empty custom text is every page";
    // Keys arrive one at a time and the range is rewritten along the way; the check sees the final
    // text. Its part 5-8 becomes the indices 4 to 7, and page 12 becomes 11.
    QTest::keyClicks(selector.customField(), QStringLiteral("1, 3, 5-8, 12"));
    EXPECT_EQ(selector.pageRange(), PageRange::custom({0, 2, 4, 5, 6, 7, 11}));
    selector.customField()->clear();
    // A semicolon is no separator, so the text cannot be read as pages and the range falls back to
    // the whole document.
    QTest::keyClicks(selector.customField(), QStringLiteral("1;2"));
    EXPECT_EQ(selector.pageRange(), PageRange::all());

    selector.modePicker()->choose(1);
    selector.startField()->setFocus();
    // Selecting first makes the typed digit replace the page number already in the field instead
    // of being added to it.
    selector.startField()->selectAll();
    QTest::keyClicks(selector.startField(), QStringLiteral("4"));
    selector.endField()->selectAll();
    // Beyond the 20 pages the end is clamped to page 20, index 19, while the typed start of 4
    // becomes index 3.
    QTest::keyClicks(selector.endField(), QStringLiteral("999"));
    EXPECT_EQ(selector.pageRange(), PageRange::range(3, 19));
    QTest::keyClicks(selector.endField(), QStringLiteral("x"));
    EXPECT_EQ(selector.pageRange(), PageRange::range(3, 19)) << "text that is no number keeps the last value";
    selector.modePicker()->choose(0);
    EXPECT_EQ(selector.pageRange(), PageRange::all());
}

// --- ImageExportOptionsView --------------------------------------------------------------------

TEST_F(SheetsTest, TheImageOptionsDescribeTheResolutionAndShowTheQualityForJPEG)
{
    // Default settings stand for 150 DPI and the first format, so segment 1 is chosen and the
    // quality controls start hidden.
    ImageExportOptionsView view(ImageExportSettings{}, ExportSheet::kDPIPresets);
    view.show();
    EXPECT_EQ(view.dpiPicker()->segments(),
              (QStringList{"72 DPI", "150 DPI", "225 DPI", "300 DPI", "600 DPI"}));
    EXPECT_EQ(view.dpiPicker()->currentIndex(), 1);
    EXPECT_EQ(view.descriptionLabel()->text(), QStringLiteral("Good quality for most uses"));
    EXPECT_EQ(view.formatPicker()->currentIndex(), 0);
    EXPECT_FALSE(view.qualityGroup()->isVisible());

    // Pairs of segment index and expected text. Segment 1 is left out because the default state
    // above has already shown its description.
    const std::pair<int, const char *> descriptions[] = {{0, "Screen quality - smallest files"},
                                                         {2, "High quality"},
                                                         {3, "Print quality"},
                                                         {4, "Very high quality - large files"}};
    for (const auto &[segment, text] : descriptions) {
        view.dpiPicker()->choose(segment);
        EXPECT_EQ(view.descriptionLabel()->text(), QString::fromUtf8(text));
    }
    // The loop ended on segment 4, so the view's settings must hold the resolution of the last
    // preset and not just its description.
    EXPECT_EQ(view.settings().dpi, 600);
    view.setSettings({.dpi = 100});
    EXPECT_EQ(view.descriptionLabel()->text(), QString()) << "no preset, no description";
    EXPECT_EQ(view.dpiPicker()->currentIndex(), -1);

    // Returns to the defaults before the spy is attached, so this reset adds nothing to the count
    // checked at the end.
    view.setSettings({});
    QSignalSpy changed(&view, &ImageExportOptionsView::settingsChanged);
    view.formatPicker()->choose(1);
    EXPECT_TRUE(view.qualityGroup()->isVisible());
    EXPECT_EQ(view.qualityHeading()->text(), QStringLiteral("JPEG Quality: 85%"));
    QSlider *slider = view.qualitySlider();
    // Slider steps stand for five percent each, starting at ten: step 0 is 10%, and the default of
    // 85% is step 15.
    for (int step = slider->minimum(); step <= slider->maximum(); ++step) {
        slider->setValue(step);
        EXPECT_EQ(view.qualityHeading()->text(), QStringLiteral("JPEG Quality: %1%").arg(10 + step * 5));
    }
    slider->setValue(slider->minimum());
    EXPECT_DOUBLE_EQ(view.settings().jpegQuality, 0.1);
    // Going to the first format and back must hide the controls without resetting the quality; the
    // heading afterwards still shows the 10% set before.
    view.formatPicker()->choose(0);
    EXPECT_FALSE(view.qualityGroup()->isVisible());
    view.formatPicker()->choose(1);
    EXPECT_EQ(view.qualityHeading()->text(), QStringLiteral("JPEG Quality: 10%")) << "the last quality stays";
    EXPECT_EQ(view.settings().format, PageImageFormat::jpeg);
    EXPECT_GT(changed.count(), 0);
}

// --- ExportSheet -----------------------------------------------------------------------------

TEST_F(SheetsTest, ExportingImagesWritesTheFolderClosesTheSheetAndShowsTheFolder)
{
    DocumentViewModel *tab = openTab(QStringLiteral("Paper.pdf"), 3);
    ExportSheet sheet(tab);
    EXPECT_EQ(sheet.width(), ExportSheet::kWidth);
    // Neither this folder nor its parent exists yet, so the export has to create both before it
    // can write a page.
    const QString folder = path(QStringLiteral("chosen/Exported Images"));
    sheet.dialogs = scripted({folder});
    sheet.show();
    EXPECT_EQ(sheet.rangeSelector()->totalPages(), 3);
    // The coroutine runs up to its first suspension and then returns here. Holding the task
    // instead of waiting at once is what lets the next checks see the sheet in the middle of an
    // export.
    QCoro::Task<void> task = sheet.performExport();
    EXPECT_TRUE(sheet.isExporting());
    ASSERT_TRUE(sheet.progressOverlay()) << "the overlay covers the sheet while pages are written";
    EXPECT_EQ(sheet.progressOverlay()->message(), QStringLiteral("Exporting..."));
    EXPECT_FALSE(sheet.progressOverlay()->isCancelShown());
    EXPECT_FALSE(sheet.exportButton()->isEnabled());
    QCoro::waitFor(task);

    ASSERT_EQ(m_requests.size(), 1u);
    EXPECT_EQ(m_requests[0].proposedName, QStringLiteral("Exported Images"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              (QStringList{"page_1.png", "page_2.png", "page_3.png"}));
    // The default 150 DPI applied to a page of 8.5 by 11 inches: 8.5 x 150 = 1275 and 11 x 150 =
    // 1650 pixels.
    EXPECT_EQ(QImageReader(QDir(folder).filePath("page_1.png")).size(), QSize(1275, 1650));
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_FALSE(sheet.isVisible());
    // The flag is true for a folder; the text export further down reports false for its single
    // file.
    EXPECT_EQ(m_revealed, (std::vector<std::pair<QString, bool>>{{folder, true}}));
}

TEST_F(SheetsTest, ACancelledPanelLeavesTheSheetIdleWithoutAMessage)
{
    ExportSheet sheet(openTab(QStringLiteral("Paper.pdf"), 1));
    // Two cancellations, one for the image export and one for the text export, because the two
    // formats must both leave the sheet as it was.
    sheet.dialogs = scripted({std::nullopt, std::nullopt});
    sheet.show();
    QCoro::waitFor(sheet.performExport());
    sheet.setExportFormat(PageExportFormat::plainText);
    QCoro::waitFor(sheet.performExport());
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_FALSE(sheet.isExporting());
    EXPECT_TRUE(sheet.exportButton()->isEnabled());
    EXPECT_FALSE(sheet.errorMessage());
    EXPECT_FALSE(sheet.errorLabel()->isVisible());
    EXPECT_TRUE(m_revealed.empty());
}

TEST_F(SheetsTest, TextExportProposesTheTitleAndOpensTheFile)
{
    DocumentViewModel *tab = openTab(QStringLiteral("Paper.pdf"), 2);
    ExportSheet sheet(tab);
    const QString file = path(QStringLiteral("Paper.rtf"));
    sheet.dialogs = scripted({file});
    sheet.show();
    // Chosen through the picker and not the setter, so the test also covers the way from a click
    // to the format, the caption and the proposed file extension.
    sheet.formatPicker()->choose(1);
    EXPECT_EQ(sheet.exportFormat(), PageExportFormat::rtf);
    EXPECT_EQ(sheet.textFormatCaption()->text(), QStringLiteral("Export text content as Rich Text Format."));
    QCoro::waitFor(sheet.performExport());
    ASSERT_EQ(m_requests.size(), 1u);
    EXPECT_EQ(m_requests[0].proposedName, QStringLiteral("Paper.rtf"));
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray rtf = written.readAll();
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    // The separator of the second page shows that the export went past the first one.
    EXPECT_TRUE(rtf.contains("--- Page 2 ---\\par"));
    EXPECT_EQ(m_revealed, (std::vector<std::pair<QString, bool>>{{file, false}}));
}

TEST_F(SheetsTest, ATabWithoutItsDocumentSaysSoAfterThePanel)
{
    DocumentViewModel *tab = openTab(QStringLiteral("Paper.pdf"), 1);
    ExportSheet sheet(tab);
    sheet.dialogs = scripted({path(QStringLiteral("out"))});
    sheet.show();
    // Done after the sheet was built and before the export begins. The sheet must notice that its
    // tab is gone instead of using the old pointer, while the panel still gets its scripted
    // answer.
    m_document.reset(); // the document, and its tab model, are gone
    QCoro::waitFor(sheet.performExport());
    EXPECT_EQ(sheet.errorMessage(), QStringLiteral("No document available."));
    EXPECT_EQ(sheet.errorLabel()->text(), QStringLiteral("No document available."));
    EXPECT_TRUE(sheet.isVisible());
    // The missing document is found before anything is created at the chosen path.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("out"))));
}

// Mended: pages too large to render are named; the sheet stays open and
// the files written stay.
TEST_F(SheetsTest, PagesThatCannotBeRenderedKeepTheSheetOpenWithTheirNumbers)
{
    t::TestPDF spec;
    spec.pages.push_back(t::textPage({QStringLiteral("fine")}));
    t::TestPage huge;
    // 14,400 points are 200 inches, so at the 600 DPI set below each side would need 120,000
    // pixels. The first page stays at an ordinary size and can be rendered.
    huge.mediaBox = QRectF(0, 0, 14400, 14400);
    spec.pages.push_back(huge);
    ExportSheet sheet(openTab(QStringLiteral("big.pdf"), 0, spec));
    const QString folder = path(QStringLiteral("big"));
    sheet.dialogs = scripted({folder});
    sheet.setImageSettings({.dpi = 600});
    sheet.show();
    QCoro::waitFor(sheet.performExport());
    // The message counts pages from one: the huge page has index 1 and is named as page 2.
    EXPECT_EQ(sheet.errorMessage(), QStringLiteral("Export failed: could not render page 2"));
    EXPECT_TRUE(sheet.errorLabel()->isVisible());
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_TRUE(sheet.exportButton()->isEnabled());
    // A failed page does not undo the others, so the first page's file remains although the export
    // as a whole reports an error.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"page_1.png"});
    EXPECT_TRUE(m_revealed.empty());
}

TEST_F(SheetsTest, EscapeClosesTheExportSheet)
{
    ExportSheet sheet(openTab(QStringLiteral("Paper.pdf"), 1));
    sheet.show();
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
}

// --- ImportSheet -------------------------------------------------------------------------------

QString saveImage(const QString &file, QSize size, QColor color, double dpi, const char *format = "PNG")
{
    // Writes an image of one colour with a given resolution. The file name is returned so that a
    // call can stand directly inside a list of files.
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    // QImage stores the resolution as whole dots per metre, and an inch is 0.0254 m: 72 DPI
    // becomes 2835 and 144 DPI becomes 5669. The rounding is why page sizes are later compared
    // with a tolerance.
    image.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    EXPECT_TRUE(image.save(file, format));
    return file;
}

// Keeps order and duplicates, both of which the list tests depend on.
QList<QUrl> urls(const QStringList &files)
{
    QList<QUrl> out;
    for (const QString &f : files)
        out << QUrl::fromLocalFile(f);
    return out;
}

// Names in the order of the rows, so one comparison checks both the content and the order of the
// list.
QStringList rowNames(const ImportSheet &sheet)
{
    QStringList names;
    for (ImageRow *row : sheet.rows())
        names << row->nameLabel()->text();
    return names;
}

TEST_F(SheetsTest, TheImageListMovesAndRemovesRows)
{
    ImportSheet sheet(openTab(QStringLiteral("Paper.pdf"), 1));
    sheet.show();
    EXPECT_EQ(sheet.size(), QSize(ImportSheet::kWidth, ImportSheet::kHeight));
    EXPECT_TRUE(sheet.dropZone()->isVisible());
    EXPECT_FALSE(sheet.createButton()->isEnabled());

    const QString a = saveImage(path("a.png"), {20, 10}, Qt::red, 72);
    const QString b = saveImage(path("b.png"), {20, 10}, Qt::green, 72);
    sheet.addImages(urls({a}));
    EXPECT_FALSE(sheet.dropZone()->isVisible());
    ASSERT_EQ(sheet.rows().size(), 1);
    EXPECT_FALSE(sheet.rows()[0]->upButton()->isEnabled());
    EXPECT_FALSE(sheet.rows()[0]->downButton()->isEnabled()) << "one image: both arrows off";

    // The open panel hands over b before a, and the sheet appends them in that order behind the a
    // already listed.
    m_openAnswer = urls({b, a});
    sheet.dialogs = scripted({});
    sheet.addMoreButton()->click();
    EXPECT_EQ(rowNames(sheet), (QStringList{"a.png", "b.png", "a.png"})) << "duplicates stay";
    EXPECT_EQ(sheet.countLabel()->text(), QStringLiteral("3 images"));
    EXPECT_FALSE(sheet.rows().first()->upButton()->isEnabled());
    EXPECT_TRUE(sheet.rows().first()->downButton()->isEnabled());
    EXPECT_FALSE(sheet.rows().last()->downButton()->isEnabled());

    // Moves the first a below b, so a, b, a becomes b, a, a.
    sheet.rows()[0]->downButton()->click();
    EXPECT_EQ(rowNames(sheet), (QStringList{"b.png", "a.png", "a.png"}));
    // Swaps two rows with the same file name, so the visible names must not change. This guards
    // against a move that drops or doubles a row.
    sheet.rows()[2]->upButton()->click();
    EXPECT_EQ(rowNames(sheet), (QStringList{"b.png", "a.png", "a.png"}));
    // The rows are asked for again after each click, so index 0 means the row that is first at
    // that moment and no pointer from before a change is used.
    sheet.rows()[0]->removeButton()->click();
    sheet.rows()[0]->removeButton()->click();
    EXPECT_EQ(sheet.countLabel()->text(), QStringLiteral("1 images")) << "the same word for one";
    sheet.rows()[0]->removeButton()->click();
    EXPECT_TRUE(sheet.dropZone()->isVisible()) << "the drop zone comes back";
    EXPECT_FALSE(sheet.createButton()->isEnabled());
}

TEST_F(SheetsTest, RowsShowThePageSizeTheImageWillHave)
{
    ImportSheet sheet(openTab(QStringLiteral("Paper.pdf"), 1));
    // 200 by 100 pixels at 144 DPI is half as many points, since a point is 1/72 inch: 100 by 50.
    const QString retina = saveImage(path("retina.png"), {200, 100}, Qt::blue, 144);
    const QString text = path("notes.png");
    {
        // The inner scope closes the file, so its text is written out before the sheet tries to
        // read it as an image.
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not an image at all");
    }
    sheet.addImages(urls({retina, text}));
    sheet.show();
    // The rows fill in while the event loop runs, so the test waits for them and gives up after
    // five seconds. Checking the labels earlier could find them still empty.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.rowsLoaded(); }, 5000));
    const QList<ImageRow *> rows = sheet.rows();
    EXPECT_EQ(rows[0]->sizeLabel()->text(), QStringLiteral("100 x 50"));
    EXPECT_TRUE(rows[0]->sizeLabel()->isVisible());
    EXPECT_TRUE(rows[0]->thumbnailLabel()->isVisible());
    EXPECT_FALSE(rows[1]->sizeLabel()->isVisible()) << "a file that is no image has no size";
    EXPECT_FALSE(rows[1]->thumbnailLabel()->isVisible());
    // 144 DPI is stored as 5669 pixels a metre: a hair over 100 points.
    const std::optional<QSizeF> page = pdf::PDFDocument::imagePageSize(retina);
    ASSERT_TRUE(page);
    // The stored 5669 dots per metre are 143.9926 DPI, which gives 200 x 72 / 143.9926 = 100.005
    // points. The tolerance admits this and little more.
    EXPECT_NEAR(page->width(), 100, 0.01);
    EXPECT_NEAR(page->height(), 50, 0.01);
    EXPECT_EQ(pdf::PDFDocument::imagePageSize(text), std::nullopt);
}

TEST_F(SheetsTest, CreatingWritesOnePagePerImageInListOrderAndOpensIt)
{
    ImportSheet sheet(openTab(QStringLiteral("Paper.pdf"), 1));
    const QString a = saveImage(path("a.png"), {30, 20}, QColor(200, 0, 0), 72);
    const QString b = saveImage(path("b.png"), {200, 100}, QColor(0, 200, 0), 144);
    const QString c = saveImage(path("c.jpg"), {300, 150}, QColor(0, 0, 255), 150, "JPEG");
    // The order differs from that of the names, so a result sorted by file name would fail the
    // size and colour checks below.
    sheet.addImages(urls({b, a, c}));
    const QString target = path(QStringLiteral("Created.pdf"));
    sheet.dialogs = scripted({target});
    sheet.show();
    QCoro::Task<void> task = sheet.createPDF();
    ASSERT_TRUE(sheet.progressOverlay());
    EXPECT_EQ(sheet.progressOverlay()->message(), QStringLiteral("Creating PDF..."));
    QCoro::waitFor(task);
    ASSERT_EQ(m_requests.size(), 1u);
    EXPECT_EQ(m_requests[0].proposedName, QStringLiteral("Created.pdf"));
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(m_revealed, (std::vector<std::pair<QString, bool>>{{target, false}}));

    auto made = pdf::PDFDocument::open(target);
    // An assertion, because the loop below asks for three pages by index.
    ASSERT_EQ(made->pageCount(), 3);
    // In list order: b is 200 by 100 pixels at 144 DPI, a is 30 by 20 at 72 DPI, where a pixel is
    // a point, and c is 300 by 150 at 150 DPI, which makes 144 by 72.
    const QSizeF sizes[] = {{100, 50}, {30, 20}, {144, 72}};
    const QColor colours[] = {QColor(0, 200, 0), QColor(200, 0, 0), QColor(0, 0, 255)};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(made->page(i)->bounds().width(), sizes[i].width(), 0.01);
        EXPECT_NEAR(made->page(i)->bounds().height(), sizes[i].height(), 0.01);
        const QImage render = made->page(i)->render({});
        // The centre lies well away from the page edges, where rendering may blend the image with
        // the background.
        const QColor centre(render.pixel(render.width() / 2, render.height() / 2));
        // Adds up the differences of the three channels. The margin of 30 allows for JPEG loss and
        // rounding but is far below the distance between any two of the colours used.
        EXPECT_LT(std::abs(centre.red() - colours[i].red()) + std::abs(centre.green() - colours[i].green()) +
                      std::abs(centre.blue() - colours[i].blue()),
                  30)
            << "page " << i;
    }
}

// A way to make a bad file: `write` fills the given path, and `name` becomes the test's suffix.
struct FailingImage
{
    const char *name;
    std::function<void(const QString &file)> write;
};

// Found by GoogleTest through the parameter's namespace. Without it a failing case would be
// printed as the raw bytes of the struct, including those of the std::function.
void PrintTo(const FailingImage &c, std::ostream *os) { *os << c.name; }

// SheetsTest is already a fixture, so the parameter comes in through the interface and not through
// TestWithParam, which would bring in a second testing::Test base.
class ImportFailures : public SheetsTest, public ::testing::WithParamInterface<FailingImage>
{
};

// Mended for the image too large for a page: it used to be left out of the
// PDF without a word.
TEST_P(ImportFailures, NameTheFileAndWriteNothing)
{
    ImportSheet sheet(openTab(QStringLiteral("Paper.pdf"), 1));
    const QString good = saveImage(path("good.png"), {20, 20}, Qt::gray, 72);
    const QString bad = path(QStringLiteral("bad.png"));
    GetParam().write(bad);
    // The good image stands first, so the failure comes after one image that can be loaded, and
    // still no PDF with a single page may appear.
    sheet.addImages(urls({good, bad}));
    const QString target = path(QStringLiteral("Created.pdf"));
    sheet.dialogs = scripted({target});
    sheet.show();
    QCoro::waitFor(sheet.createPDF());
    EXPECT_EQ(sheet.errorMessage(), QStringLiteral("Failed to load image: bad.png"));
    EXPECT_TRUE(sheet.errorLabel()->isVisible());
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(sheet.isVisible());
    // With the list kept and the button enabled, the user can remove the named file and try again.
    EXPECT_EQ(sheet.imageURLs().size(), 2) << "the list is kept";
    EXPECT_TRUE(sheet.createButton()->isEnabled());
    EXPECT_TRUE(m_revealed.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, ImportFailures,
    ::testing::Values(FailingImage{"NotAnImage",
                                   [](const QString &f) {
                                       // The file has an image's extension but no image content,
                                       // so the extension alone must not be enough. An ASSERT in
                                       // these writers ends just the writer, not the test that
                                       // called it.
                                       QFile file(f);
                                       ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                                       file.write("plain words");
                                   }},
                      FailingImage{"Truncated",
                                   [](const QString &f) {
                                       QImage image(64, 64, QImage::Format_RGB32);
                                       // A varied pattern, because a plain colour would compress
                                       // to so little that the cut below might leave the image
                                       // whole. The factor 4 keeps the values within a byte: 63 x
                                       // 4 = 252.
                                       for (int y = 0; y < 64; ++y)
                                           for (int x = 0; x < 64; ++x)
                                               image.setPixel(x, y, qRgb(x * 4, y * 4, (x ^ y) * 4));
                                       QByteArray bytes;
                                       QBuffer buffer(&bytes);
                                       buffer.open(QIODevice::WriteOnly);
                                       image.save(&buffer, "PNG");
                                       QFile file(f);
                                       ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                                       // Cuts 40 bytes after the start of the IDAT tag, which
                                       // leaves the complete header and a little pixel data. The
                                       // size can still be read, so the fault shows up only when
                                       // the pixels are decoded.
                                       file.write(bytes.left(bytes.indexOf("IDAT") + 40));
                                   }},
                      FailingImage{"TooLargeForAPage",
                                   [](const QString &f) {
                                       // 30,000 pixels at 72 DPI: wider than a page can be.
                                       QImage image(30000, 1, QImage::Format_Grayscale8);
                                       image.fill(0);
                                       // 2835 dots per metre is 72 DPI, so the page would be about
                                       // 30,000 points wide. One row of 8-bit pixels keeps the
                                       // image itself small.
                                       image.setDotsPerMeterX(2835);
                                       image.setDotsPerMeterY(2835);
                                       ASSERT_TRUE(image.save(f, "PNG"));
                                   }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SheetsTest, ACancelledSavePanelLeavesTheSheetReady)
{
    ImportSheet sheet(openTab(QStringLiteral("Paper.pdf"), 1));
    sheet.addImages(urls({saveImage(path("a.png"), {20, 10}, Qt::red, 72)}));
    sheet.dialogs = scripted({std::nullopt});
    sheet.show();
    // The scripted panel answers with a cancellation, so creation must end without the busy state,
    // the overlay or a message being left behind.
    QCoro::waitFor(sheet.createPDF());
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_FALSE(sheet.isCreating());
    EXPECT_FALSE(sheet.errorMessage());
    EXPECT_TRUE(sheet.createButton()->isEnabled());
    EXPECT_FALSE(sheet.progressOverlay());
}

// --- AccessibilityCheckerView ----------------------------------------------------------------

TEST_F(SheetsTest, TheCheckerStartsUnrunAndListsTheIssuesOfItsCheck)
{
    // Title and language are set so that they raise no issues. What remains is the first page
    // without text and the missing outline.
    t::TestPDF spec;
    spec.title = QStringLiteral("T");
    spec.language = QStringLiteral("en");
    spec.pages = {t::TestPage{}, t::textPage({QStringLiteral("text")})};
    DocumentViewModel *tab = openTab(QStringLiteral("scan.pdf"), 0, spec);
    // The tab's model holds a finished check before the view is made, and the view must still open
    // in its unrun state.
    QCoro::waitFor(tab->accessibility()->runCheck()); // the document action ran one already

    AccessibilityCheckerView sheet(tab);
    sheet.show();
    EXPECT_EQ(sheet.size(), QSize(AccessibilityCheckerView::kWidth, AccessibilityCheckerView::kHeight));
    EXPECT_EQ(sheet.panel(), AccessibilityCheckerView::Panel::notYetRun);
    EXPECT_TRUE(sheet.runButton()->isVisible());

    QCoro::Task<void> task = sheet.runCheck();
    // A check whose worker was quicker than this line has already ended.
    if (!task.isReady())
        EXPECT_EQ(sheet.panel(), AccessibilityCheckerView::Panel::running);
    QCoro::waitFor(task);
    ASSERT_EQ(sheet.panel(), AccessibilityCheckerView::Panel::issues);
    // The counters keep the singular word whatever the number is, and a severity without issues is
    // still listed with zero.
    EXPECT_EQ(sheet.counterTexts(), (QStringList{"1 Error", "1 Warning", "0 Info"}))
        << "the page without text and the missing outline";
    const QList<IssueRow *> rows = sheet.rows();
    // An assertion, because the checks and clicks below use both rows by index. The document-wide
    // issue comes before the one that belongs to a page.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->messageLabel()->text(), QStringLiteral("Document has no bookmarks/outline"));
    EXPECT_FALSE(rows[0]->pageLabel()) << "a document-wide issue shows no page";
    EXPECT_EQ(rows[1]->pageLabel()->text(), QStringLiteral("Page 1"));
    EXPECT_TRUE(rows[1]->suggestionLabel());

    // Moves away from the page named in the row, because a click that did nothing would go
    // unnoticed if the viewer were already there. Page indices start at zero, so this is the
    // second page.
    tab->viewer()->goToPage(1);
    ASSERT_EQ(tab->state()->currentPageIndex(), 1);
    QTest::mouseClick(rows[1], Qt::LeftButton);
    EXPECT_EQ(tab->state()->currentPageIndex(), 0) << "a row click lands on its page";
    // Leaves page 1 again, so that a document-wide row which wrongly jumped to the start would be
    // caught.
    tab->viewer()->goToPage(1);
    QTest::mouseClick(rows[0], Qt::LeftButton);
    EXPECT_EQ(tab->state()->currentPageIndex(), 1) << "a document-wide issue does nothing";
    EXPECT_TRUE(sheet.isVisible());
}

TEST_F(SheetsTest, TheCheckerCountsOnlyWarningsAndClearsAPassingDocument)
{
    t::TestPDF spec;
    // With a title, some text and an outline, the language is the only thing left out, and it
    // accounts for the single warning.
    spec.title = QStringLiteral("T");
    spec.pages = {t::textPage({QStringLiteral("text")})};
    spec.outline.push_back({QStringLiteral("Start"), 0});
    DocumentViewModel *tab = openTab(QStringLiteral("warn.pdf"), 0, spec);
    AccessibilityCheckerView sheet(tab);
    sheet.show();
    QCoro::waitFor(sheet.runCheck());
    EXPECT_EQ(sheet.counterTexts(), (QStringList{"0 Error", "1 Warning", "0 Info"}));

    spec.language = QStringLiteral("en");
    // Replaces the fixture's document, so the first tab model is gone. Neither `tab` nor `sheet`
    // is used after this line.
    DocumentViewModel *passing = openTab(QStringLiteral("pass.pdf"), 0, spec);
    AccessibilityCheckerView clean(passing);
    clean.show();
    QCoro::waitFor(clean.runCheck());
    EXPECT_EQ(clean.panel(), AccessibilityCheckerView::Panel::noIssues);
    EXPECT_TRUE(clean.runAgainButton()->isVisible());
    QTest::keyClick(&clean, Qt::Key_Escape);
    EXPECT_FALSE(clean.isVisible()) << "Escape closes like Done";

    // Built on the same tab whose check has just passed, so nothing of that run may carry over
    // into the new view.
    AccessibilityCheckerView again(passing);
    EXPECT_EQ(again.panel(), AccessibilityCheckerView::Panel::notYetRun) << "each opening starts afresh";
    EXPECT_TRUE(again.issues().empty());
}

// --- SecuritySheet -----------------------------------------------------------------------------

TEST_F(SheetsTest, TheSecuritySheetRefusesDifferentOpenPasswordsAndStoresNothing)
{
    DocumentViewModel *model = openTab(QStringLiteral("a.pdf"), 1);
    SecuritySheet sheet(model);
    sheet.openPasswordField()->setText(QStringLiteral("one"));
    sheet.confirmPasswordField()->setText(QStringLiteral("two"));
    sheet.okButton()->click();
    // The sheet is never shown in this test, so isVisible() would be false in any case. isHidden()
    // tells whether the label itself was hidden.
    EXPECT_FALSE(sheet.errorLabel()->isHidden());
    EXPECT_EQ(sheet.errorLabel()->text(), QStringLiteral("The open passwords do not match."));
    // Zero is a dialog's result before it has been closed with OK. It equals QDialog::Rejected, so
    // the check rules out acceptance.
    EXPECT_EQ(sheet.result(), 0) << "the sheet stays open";
    EXPECT_EQ(model->security()->settings(), SecuritySettings{});
    EXPECT_FALSE(m_document->isDocumentEdited());
}

TEST_F(SheetsTest, ASaveWithTheSheetsPasswordsOpensOnlyWithThemAndKeepsTheDocument)
{
    t::TestPDF spec;
    t::TestPage first = t::textPage({QStringLiteral("Secret page")});
    // The rotation, the note and the outline have nothing to do with encryption. They are here to
    // show that a save which encrypts the file still carries them over.
    first.rotate = 90;
    t::TestAnnotation note;
    note.subtype = QStringLiteral("Text");
    note.rect = QRectF(100, 100, 20, 20);
    note.contents = QStringLiteral("kept note");
    first.annotations.push_back(note);
    spec.pages = {first, t::textPage({QStringLiteral("Second")})};
    spec.outline = {t::TestOutlineItem{QStringLiteral("Chapter"), 1, QPointF(0, 700)}};
    DocumentViewModel *model = openTab(QStringLiteral("locked.pdf"), 0, spec);

    SecuritySheet sheet(model);
    sheet.openPasswordField()->setText(QStringLiteral("s3cret"));
    sheet.confirmPasswordField()->setText(QStringLiteral("s3cret"));
    sheet.permissionsPasswordField()->setText(QStringLiteral("owner"));
    // Just printing is withdrawn. Copying stays at its default, so the check after reopening can
    // tell one refused permission from a loss of them all.
    sheet.printingBox()->setChecked(false);
    sheet.keyLengthBox()->setCurrentIndex(1); // AES-128
    sheet.okButton()->click();
    EXPECT_EQ(sheet.result(), int(QDialog::Accepted));
    EXPECT_EQ(model->security()->settings().encryptionKeyLength, SecuritySettings::EncryptionKeyLength::aes128);
    ASSERT_TRUE(m_document->isDocumentEdited()) << "OK marks the document edited";
    m_document->save();

    // A separate object reads the file from disk, so the checks depend on what was written and not
    // on the state of the open document.
    auto reopened = pdf::PDFDocument::open(path(QStringLiteral("locked.pdf")));
    ASSERT_TRUE(reopened->isLocked());
    EXPECT_FALSE(reopened->unlock(QStringLiteral("wrong")));
    // Unlocked with the open password and not the permissions password, because the owner's
    // password would lift the restrictions checked next.
    ASSERT_TRUE(reopened->unlock(QStringLiteral("s3cret")));
    EXPECT_FALSE(reopened->permissions().printing);
    EXPECT_TRUE(reopened->permissions().copying);
    ASSERT_EQ(reopened->pageCount(), 2);
    EXPECT_EQ(reopened->page(0)->rotation(), 90);
    ASSERT_TRUE(reopened->outline());
    // Searches all annotations on the page, so the check depends neither on their order nor on how
    // many there are.
    bool noteKept = false;
    for (const pdf::PDFAnnotation &a : reopened->page(0)->annotations())
        noteKept = noteKept || a.contents == QStringLiteral("kept note");
    EXPECT_TRUE(noteKept);

    // A second, independent PDF reader confirms the encryption. The test is marked as skipped
    // without it, but by then the checks above have already run.
    const QString mutool = QStandardPaths::findExecutable(QStringLiteral("mutool"));
    if (mutool.isEmpty())
        GTEST_SKIP() << "mutool is not installed";
    // Takes the password options as a list, so that the same call works with none at all. Both
    // output streams are joined, since the text is also used as the failure message.
    const auto info = [&](const QStringList &password) {
        QProcess p;
        p.start(mutool, QStringList{QStringLiteral("info")} + password + QStringList{path(QStringLiteral("locked.pdf"))});
        p.waitForFinished(30000);
        return std::pair(p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()));
    };
    EXPECT_NE(info({}).first, 0) << "mutool cannot read it without the password";
    const auto [code, out] = info({QStringLiteral("-p"), QStringLiteral("s3cret")});
    EXPECT_EQ(code, 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Pages: 2"))) << out.toStdString();
}

TEST_F(SheetsTest, APasswordTheCipherRefusesFailsTheSaveAndLeavesTheFile)
{
    DocumentViewModel *model = openTab(QStringLiteral("plain.pdf"), 1);
    QFile before(path(QStringLiteral("plain.pdf")));
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    // The bytes are taken before the save and the file is closed again, so the later comparison
    // shows whether the failed save touched it.
    const QByteArray original = before.readAll();
    before.close();
    SecuritySettings settings;
    settings.openPassword = QStringLiteral("пароль"); // not ASCII: AES-128 cannot take it
    settings.encryptionKeyLength = SecuritySettings::EncryptionKeyLength::aes128;
    // Goes directly to the model, so the test covers the refusal at the save itself and not any
    // checking of the input by the sheet.
    model->security()->setSettings(settings);
    // Set by hand because the sheet, whose OK button marks the document edited, is not used here.
    m_document->setDocumentEdited(true);
    EXPECT_THROW(m_document->save(), VeskError);
    QFile after(path(QStringLiteral("plain.pdf")));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), original);
}

// --- DigitalSignatureSheet ----------------------------------------------------------------------

class SignatureSheetTest : public SheetsTest
{
protected:
    // An NSS database made by certutil; with `identity` a self-signed
    // certificate and key valid for 24 months.
    QString makeDatabase(const QString &name, bool identity)
    {
        const QString dir = path(name);
        // certutil does not create the folder for a new database, so it has to exist first.
        QDir().mkpath(dir);
        const QString certutil = QStandardPaths::findExecutable(QStringLiteral("certutil"));
        // An expectation, because ASSERT macros cannot be used in a function that returns a value.
        // Without the tool the calls to run() fail as well.
        EXPECT_FALSE(certutil.isEmpty()) << "libnss3-tools is needed";
        // The empty password keeps certutil from asking for one, which would leave the test
        // waiting for input.
        run(certutil, {QStringLiteral("-N"), QStringLiteral("-d"), QStringLiteral("sql:") + dir, QStringLiteral("--empty-password")});
        if (identity) {
            QFile noise(path(name + QStringLiteral(".noise")));
            EXPECT_TRUE(noise.open(QIODevice::WriteOnly));
            // Given to certutil as its source of randomness, which would otherwise be asked for at
            // the keyboard. The constant part gives the length, and the UUID makes each file
            // different.
            noise.write(QByteArray(2048, 'n') + QUuid::createUuid().toByteArray());
            // Closed before certutil starts, so the buffered bytes are on disk when it reads them.
            noise.close();
            // Makes a key and a certificate signed with that same key, so issuer and subject are
            // the same name. The validity is given in months.
            run(certutil, {QStringLiteral("-S"), QStringLiteral("-x"), QStringLiteral("-n"), QStringLiteral("Test Signer"),
                           QStringLiteral("-s"), QStringLiteral("CN=Test Signer,O=Vesklore Tests"), QStringLiteral("-t"),
                           QStringLiteral("u,u,u"), QStringLiteral("-d"), QStringLiteral("sql:") + dir, QStringLiteral("-z"),
                           noise.fileName(), QStringLiteral("-v"), QStringLiteral("24"), QStringLiteral("-k"),
                           QStringLiteral("rsa"), QStringLiteral("-g"), QStringLiteral("2048")});
        }
        return dir;
    }

    // Runs a program to its end and fails on a timeout or a non-zero exit code. A failed ASSERT
    // leaves this helper but not its caller, which carries on with the failure recorded.
    void run(const QString &program, const QStringList &arguments)
    {
        QProcess p;
        p.start(program, arguments);
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }

    void waitForList(DigitalSignatureSheet &sheet)
    {
        // The listing starts with the sheet and reports through the event loop. Call this right
        // after constructing the sheet: if events ran in between, the signal could be missed and
        // the wait would run into its limit.
        QSignalSpy loaded(&sheet, &DigitalSignatureSheet::certificatesLoaded);
        ASSERT_TRUE(loaded.wait(30000));
    }
};

TEST_F(SignatureSheetTest, ListsTheDatabasesIdentityWithItsIssuerAndRealExpiry)
{
    const QString db = makeDatabase(QStringLiteral("nssdb"), true);
    DocumentViewModel *model = openTab(QStringLiteral("a.pdf"), 1);
    DigitalSignatureSheet sheet(model, std::make_shared<NSSIdentityStore>(db));
    waitForList(sheet);
    ASSERT_EQ(sheet.certificates().size(), 1);
    const auto &info = sheet.certificates().front();
    EXPECT_EQ(info.name, QStringLiteral("Test Signer"));
    EXPECT_TRUE(info.issuer.contains(QStringLiteral("CN=Test Signer"))) << info.issuer.toStdString();
    ASSERT_TRUE(info.expirationDate);
    // 24 months are about 730 days. The window from 700 to 760 absorbs month lengths and the time
    // of day, yet excludes a made-up expiry of one year.
    const qint64 days = QDateTime::currentDateTimeUtc().daysTo(*info.expirationDate);
    EXPECT_GT(days, 700) << "the certificate's own 24 months, not a year from now";
    EXPECT_LT(days, 760);
    // Body 2 is the one with the certificate list; the tests without identities expect body 1.
    EXPECT_EQ(sheet.shownBody(), 2);
    // The sheet says what signing does before anything is chosen.
    sheet.show();
    const auto *note = sheet.findChild<QLabel *>(QStringLiteral("signingNote"));
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(note->text().contains(QStringLiteral("does not make a cryptographic signature")));
    // The height a wrapped label needs depends on its width, which is settled once the sheet has
    // been shown and laid out.
    EXPECT_GE(note->height(), note->heightForWidth(note->width())) << "wrapped whole, not cut";
}

struct EmptyStore
{
    const char *name;
    int kind; // 0 no folder, 1 a database without identities, 2 a corrupt database
};

// Inherits makeDatabase() and waitForList() along with the parameter, so a case can use a real but
// empty database.
class SignatureSheetEmpty : public SignatureSheetTest, public ::testing::WithParamInterface<EmptyStore>
{
};

TEST_P(SignatureSheetEmpty, ShowsTheEmptyBodyWithoutAMessage)
{
    // For kind 0 this path is never created. Kind 2 creates it and puts a damaged file inside, and
    // kind 1 replaces it with a database made by certutil.
    QString db = path(QStringLiteral("missing"));
    if (GetParam().kind == 1)
        db = makeDatabase(QStringLiteral("emptydb"), false);
    if (GetParam().kind == 2) {
        QDir().mkpath(db);
        // cert9.db is the file that NSS opens in a folder of the `sql:` kind. Plain text there
        // makes opening fail although the file exists.
        QFile bad(db + QStringLiteral("/cert9.db"));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write("not a database at all");
    }
    DocumentViewModel *model = openTab(QStringLiteral("a.pdf"), 1);
    DigitalSignatureSheet sheet(model, std::make_shared<NSSIdentityStore>(db));
    waitForList(sheet);
    EXPECT_TRUE(sheet.certificates().isEmpty());
    EXPECT_EQ(sheet.shownBody(), 1);
    // Having nothing to list is an ordinary state, even with a damaged database, so the empty body
    // has to explain it without an error.
    EXPECT_FALSE(sheet.errorMessage());
}

INSTANTIATE_TEST_SUITE_P(Signature, SignatureSheetEmpty,
                         testing::Values(EmptyStore{"noDatabase", 0}, EmptyStore{"noIdentities", 1},
                                         EmptyStore{"corrupt", 2}),
                         [](const auto &info) { return std::string(info.param.name); });

// Supplies one fixed identity, so the signing tests need neither certutil nor a database and can
// rely on a known expiry date.
class FakeIdentities final : public IdentityStore
{
public:
    QList<SigningIdentity> signingIdentities() override
    {
        return {{QStringLiteral("Ann"), QStringLiteral("CN=Test CA"), QDateTime(QDate(2030, 1, 2), QTime(0, 0), Qt::UTC)}};
    }
};

TEST_F(SignatureSheetTest, SigningWithoutASelectionAsksForOne)
{
    DocumentViewModel *model = openTab(QStringLiteral("a.pdf"), 1);
    DigitalSignatureSheet sheet(model, std::make_shared<FakeIdentities>());
    waitForList(sheet);
    EXPECT_FALSE(sheet.signButton()->isEnabled());
    // Called directly, because a click on the disabled button would do nothing and the message
    // would never be reached.
    sheet.sign();
    EXPECT_EQ(sheet.errorMessage(), QStringLiteral("Please select a certificate."));
    EXPECT_FALSE(sheet.errorLabel()->isHidden());
    EXPECT_EQ(sheet.result(), 0);
    EXPECT_FALSE(m_document->isDocumentEdited());
}

TEST_F(SignatureSheetTest, SigningWritesTheSubjectKeepsTheOtherAttributesAndMarksTheDocumentEdited)
{
    // Title, author, keywords and an old subject are all filled in, so the test can tell a
    // replaced subject from attributes that were lost.
    t::TestPDF spec;
    spec.pages = {t::textPage({QStringLiteral("Contract")})};
    spec.title = QStringLiteral("The Contract");
    spec.author = QStringLiteral("Ann");
    spec.keywords = QStringLiteral("law");
    spec.subject = QStringLiteral("Old subject");
    DocumentViewModel *model = openTab(QStringLiteral("signed.pdf"), 0, spec);
    DigitalSignatureSheet sheet(model, std::make_shared<FakeIdentities>());
    waitForList(sheet);
    // The expected text is built with the same default locale, so month names fit the machine. The
    // expiry is midnight UTC on the 2nd, and that day is expected in whichever time zone the test
    // runs.
    EXPECT_EQ(DigitalSignatureSheet::expiryText(sheet.certificates().front().expirationDate),
              QStringLiteral("Expires: ") + QLocale().toString(QDate(2030, 1, 2), QStringLiteral("MMM d, yyyy")));
    // Selecting a row is what enables the button; without it the click below would have no effect.
    sheet.certificateList()->setCurrentRow(0);
    ASSERT_TRUE(sheet.signButton()->isEnabled());
    sheet.reasonField()->setText(QStringLiteral("Approval"));
    sheet.locationField()->setText(QStringLiteral("Office"));
    sheet.signButton()->click();
    EXPECT_EQ(sheet.result(), int(QDialog::Accepted));
    EXPECT_TRUE(m_document->isDocumentEdited());
    m_document->save();

    const pdf::PDFDocumentAttributes back = pdf::PDFDocument::open(path(QStringLiteral("signed.pdf")))->attributes();
    // The old subject is replaced and not extended, and the text holds the reason but not the
    // location typed in beside it.
    EXPECT_EQ(back.subject, QStringLiteral("Signed: Approval"));
    EXPECT_EQ(back.title, QStringLiteral("The Contract"));
    EXPECT_EQ(back.author, QStringLiteral("Ann"));
    EXPECT_EQ(back.keywords, QStringLiteral("law"));
}

TEST_F(SignatureSheetTest, EachListingMakesNewIds)
{
    DocumentViewModel *model = openTab(QStringLiteral("a.pdf"), 1);
    DigitalSignatureSheet sheet(model, std::make_shared<FakeIdentities>());
    waitForList(sheet);
    // A copy, because the next call replaces the sheet's own list and the old entry is needed for
    // the comparison.
    const auto first = sheet.certificates();
    QCoro::waitFor(sheet.loadCertificates());
    ASSERT_EQ(sheet.certificates().size(), 1);
    // The store returns the same name, issuer and date both times, so the entries can differ only
    // by the id made for each listing. A certificate kept from an earlier listing therefore
    // matches none in the new one.
    EXPECT_FALSE(sheet.certificates().front() == first.front());
}

} // namespace pdftools_sheets_test
} // namespace vesk
