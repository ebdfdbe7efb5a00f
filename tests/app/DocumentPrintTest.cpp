// Print jobs off the main thread: to a CUPS queue the PDF itself goes to
// `lp` (a stand-in script records what CUPS would get), to a file the PDF
// is written, and a printer without `lp` gets pages rendered on a worker,
// with progress and Cancel. The jobs' files are read back with mutool.
#include "ShellTestSupport.h"
#include "support/TempHome.h"
#include "platform/pdf/TestPDFBuilder.h"

#include "app/views/DocumentPrinter.h"
#include "platform/pdf/PDFDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vesk {
namespace document_print_test {

// Pages are numbered from one in their own text (i = 11 writes "Printed page 12"), so a page taken
// out of a job still tells which page of the book it was.
QString writeBook(const QString &path, int pages)
{
    pdf::test::TestPDF spec;
    for (int i = 0; i < pages; ++i)
        spec.pages.push_back(pdf::test::textPage({QStringLiteral("Printed page %1").arg(i + 1),
                                                  QStringLiteral("words that must stay words")}));
    pdf::test::writePDF(path, spec);
    return path;
}

// Runs mutool to its end and returns what it wrote to standard output. A failed start, a run over
// 60 seconds and a non-zero exit all give the same marker text, so a caller's contains() check
// fails and a printed result shows that the tool was at fault.
QString mutool(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("mutool"), args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<mutool failed>");
    return QString::fromUtf8(p.readAllStandardOutput());
}

class DocumentPrintTest : public testing::Test
{
protected:
    // GTEST_SKIP leaves SetUp at once and the test body is not run, so a machine without mutool
    // reports a skip and not a failure.
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("mutool")).isEmpty())
            GTEST_SKIP() << "mutool is not installed";
        // What CUPS's lp would be handed: its arguments, and the job's file
        // copied before the job removes it.
        m_lp = m_dir.filePath("lp");
        QFile script(m_lp);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The arguments are written one per line, which lets the test split them again. The empty
        // loop leaves $last holding the final argument, the path of the file to print. Both
        // results land beside the script, that is in m_dir, because their folder is taken from $0.
        script.write("#!/bin/sh\n"
                     "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/lp-args\"\n"
                     "for last; do :; done\n"
                     "cp \"$last\" \"$(dirname \"$0\")/job.pdf\"\n"
                     "echo 'request id is test-1 (1 file(s))'\n");
        script.close();
        // A file made by QFile is not executable by default, so the owner's execute bit has to be
        // added before the job can start the script.
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // Starts the job and keeps the event loop turning until it has finished, so queued signals
    // still arrive during the wait. False means 60 seconds went by. Only the raster test passes a
    // printer; the queue and file tests leave it null.
    bool run(DocumentPrintJob &job, std::unique_ptr<QPrinter> printer = nullptr)
    {
        job.start(std::move(printer));
        return QTest::qWaitFor([&job] { return job.isFinished(); }, 60000);
    }

    test::TempHome m_home;
    QTemporaryDir m_dir;
    QString m_lp;
};

struct QueueCase
{
    const char *name;
    int from, to; // one-based; 0: every page
    int copies;
    bool duplex;
    // Both ends of the range count: 12 to 14 is 3 pages.
    int pagesInJob;
};

class PrintToQueue : public DocumentPrintTest, public testing::WithParamInterface<QueueCase>
{
};

TEST_P(PrintToQueue, HandsCupsThePDFItselfWithItsPagesAndOptions)
{
    const QueueCase &c = GetParam();
    const QString book = writeBook(m_dir.filePath("book.pdf"), 100);
    PrintRequest request;
    request.printerName = QStringLiteral("office-laser");
    request.fromPage = c.from;
    request.toPage = c.to;
    request.copies = c.copies;
    request.duplex = c.duplex;
    request.title = QStringLiteral("book.pdf");
    DocumentPrintJob job(pdf::PDFDocument::open(book), request, m_lp);
    ASSERT_EQ(job.route(), DocumentPrintJob::Route::cupsQueue);
    // Two layers keep two questions apart: the outer one is set once finished has fired, the inner
    // one holds an error message, or nothing on success.
    std::optional<std::optional<QString>> outcome;
    QObject::connect(&job, &DocumentPrintJob::finished, [&outcome](const std::optional<QString> &e) { outcome = e; });
    ASSERT_TRUE(run(job));
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(*outcome) << qPrintable(outcome->value_or(QString()));

    QFile args(m_dir.filePath("lp-args"));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    // The script ends each argument with a newline; dropping empty parts keeps last() on the file
    // path and not on an empty string after it.
    const QStringList given = QString::fromUtf8(args.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // The shortest list the checks below can index: -d, the queue name, -- and the file.
    ASSERT_GE(given.size(), 4);
    EXPECT_EQ(given.mid(0, 2), (QStringList{"-d", "office-laser"}));
    EXPECT_EQ(given.contains(QStringLiteral("-n")), c.copies > 1);
    EXPECT_TRUE(given.contains(c.duplex ? QStringLiteral("sides=two-sided-long-edge") : QStringLiteral("sides=one-sided")));
    // The -- ends the options, so the path after it can't be read as one.
    EXPECT_EQ(given.at(given.size() - 2), QStringLiteral("--"));
    EXPECT_FALSE(QFileInfo::exists(given.last())) << "the spooled copy is removed once CUPS has it";

    const QString jobFile = m_dir.filePath("job.pdf");
    EXPECT_TRUE(mutool({"info", jobFile}).contains(QStringLiteral("Pages: %1").arg(c.pagesInJob)))
        << qPrintable(mutool({"info", jobFile}));
    // Text stays text: the job's pages hold the words, not their pictures.
    const int first = c.from > 0 ? c.from : 1;
    // Page 1 of the job must be the first page asked for: the range 12 to 14 has to start with
    // "Printed page 12", and 0 stands for the book's page 1.
    EXPECT_TRUE(mutool({"draw", "-F", "txt", jobFile, "1"}).contains(QStringLiteral("Printed page %1").arg(first)));
    // The job is the size of the PDF, not of page images.
    EXPECT_LE(QFileInfo(jobFile).size(), 2 * QFileInfo(book).size());
}

// The lambda makes each case's name part of the test's name, so names must be unique and hold only
// characters googletest accepts.
INSTANTIATE_TEST_SUITE_P(Jobs, PrintToQueue,
                         testing::Values(QueueCase{"EveryPage", 0, 0, 1, false, 100},
                                         QueueCase{"ARangeTwice", 12, 14, 2, false, 3},
                                         QueueCase{"BothSides", 1, 100, 1, true, 100}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(DocumentPrintTest, PrintToFileWritesThePDFAndAFailingQueueSaysWhy)
{
    const QString book = writeBook(m_dir.filePath("paper.pdf"), 5);
    PrintRequest request;
    request.outputFile = m_dir.filePath("out.pdf");
    request.fromPage = 2;
    request.toPage = 3;
    // An lp path is passed here as well, yet the route must be pdfFile: the output file decides.
    DocumentPrintJob toFile(pdf::PDFDocument::open(book), request, m_lp);
    ASSERT_EQ(toFile.route(), DocumentPrintJob::Route::pdfFile);
    ASSERT_TRUE(run(toFile));
    EXPECT_TRUE(mutool({"info", request.outputFile}).contains(QStringLiteral("Pages: 2")));
    EXPECT_TRUE(mutool({"draw", "-F", "txt", request.outputFile, "1"}).contains(QStringLiteral("Printed page 2")));

    // An lp that refuses the job: its message is the job's error.
    const QString refusing = m_dir.filePath("lp-refuses");
    QFile script(refusing);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho 'lp: The printer or class does not exist.' >&2\nexit 1\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    PrintRequest queued;
    queued.printerName = QStringLiteral("gone");
    DocumentPrintJob refused(pdf::PDFDocument::open(book), queued, refusing);
    std::optional<std::optional<QString>> outcome;
    QObject::connect(&refused, &DocumentPrintJob::finished,
                     [&outcome](const std::optional<QString> &e) { outcome = e; });
    ASSERT_TRUE(run(refused));
    // Both layers must be set: the job reported its end, and did so with a message.
    ASSERT_TRUE(outcome && *outcome);
    // An exact match, so the newline that echo adds must be gone from the message.
    EXPECT_EQ(**outcome, QStringLiteral("lp: The printer or class does not exist."));
}

// Without lp a printer gets rendered pages, on a worker, with progress; a
// Cancel stops it before the next sheet.
TEST_F(DocumentPrintTest, TheRasterRouteRendersOnAWorkerReportsProgressAndCancels)
{
    const QString book = writeBook(m_dir.filePath("slides.pdf"), 6);
    // PDF output lets QPrinter paint into a file that mutool can read, with no real printer
    // needed.
    auto printer = [&](const QString &name) {
        auto p = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setOutputFileName(m_dir.filePath(name));
        return p;
    };
    PrintRequest request; // no queue, no file: Qt drives the printer
    DocumentPrintJob whole(pdf::PDFDocument::open(book), request, QString());
    ASSERT_EQ(whole.route(), DocumentPrintJob::Route::raster);
    // The spy has to be attached before the job starts, or early steps would be missed. Its
    // arguments are pages done and pages in total, so the last step reads 6 of 6.
    QSignalSpy steps(&whole, &DocumentPrintJob::progress);
    ASSERT_TRUE(run(whole, printer("raster.pdf")));
    ASSERT_FALSE(steps.isEmpty());
    EXPECT_EQ(steps.last().at(0).toInt(), 6);
    EXPECT_EQ(steps.last().at(1).toInt(), 6);
    EXPECT_TRUE(mutool({"info", m_dir.filePath("raster.pdf")}).contains(QStringLiteral("Pages: 6")));

    DocumentPrintJob cancelled(pdf::PDFDocument::open(book), request, QString());
    // With the job as context object the lambda runs in the thread the job belongs to, even if
    // progress is emitted from the worker. Cancel comes after page 2 of 6, while there is still
    // work to stop.
    QObject::connect(&cancelled, &DocumentPrintJob::progress, &cancelled, [&cancelled](int done, int) {
        if (done == 2)
            cancelled.cancel();
    });
    // A cancelled job must still reach its finished state, or this wait would time out;
    // wasCancelled() is what tells it from a complete one.
    ASSERT_TRUE(run(cancelled, printer("cancelled.pdf")));
    EXPECT_TRUE(cancelled.wasCancelled());
}

} // namespace document_print_test
} // namespace vesk
