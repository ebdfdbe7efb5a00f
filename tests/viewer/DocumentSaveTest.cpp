// Saving a PDF tab's document on a worker: the edits made while the bytes
// are taken wait for the save, Save As moves the document to its new file,
// a failure leaves the document edited, and a kill at any point of a save
// leaves a file that opens with all of the edit or none of it (read back
// with mutool, not with our own reader).
#include "ViewerTestSupport.h"

#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFPage.h"
#include "platform/pdf/PDFWriteOptions.h"
#include "viewer/AnnotationViewModel.h"
#include "viewer/DocumentViewModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <atomic>
#include <csignal>

namespace vesk {
namespace document_save_test {

// A highlight over the first words of a page, straight into the PDF.
void highlight(VeskloreDocument &document, int page)
{
    pdf::PDFAnnotation a;
    a.type = QStringLiteral("Highlight");
    a.bounds = document.pdfDocument()->page(page)->selection(0, 6).bounds(page);
    a.color = QColor(255, 0, 0, 128);
    (void)document.pdfDocument()->page(page)->addAnnotation(a);
    document.setDocumentEdited(true);
}

// Highlights in a file as mutool reads its objects.
int highlightsByMutool(const QString &path)
{
    QProcess mutool;
    mutool.start(QStringLiteral("mutool"), {QStringLiteral("show"), path, QStringLiteral("grep")});
    if (!mutool.waitForFinished(60000) || mutool.exitCode() != 0)
        return -1;
    return int(mutool.readAllStandardOutput().count("/Subtype/Highlight"));
}

bool opensWithMutool(const QString &path)
{
    QProcess mutool;
    mutool.start(QStringLiteral("mutool"), {QStringLiteral("info"), path});
    return mutool.waitForFinished(60000) && mutool.exitStatus() == QProcess::NormalExit && mutool.exitCode() == 0
           && mutool.readAllStandardError().trimmed().isEmpty();
}

class DocumentSaveTest : public test::ViewerFixture
{
protected:
    bool waitForSave(VeskloreDocument &document)
    {
        return QTest::qWaitFor([&document] { return !document.isSaving(); }, 60000);
    }
};

TEST_F(DocumentSaveTest, AnEditDuringASaveWaitsForItAndTheFileHoldsWhatWasThereAtItsStart)
{
    const QString file = test::writeTextPDF(path("paper.pdf"), 3);
    auto document = test::readDocument(file);
    AnnotationViewModel *annotations = document->documentViewModel()->annotation();
    highlight(*document, 0);
    QSignalSpy saved(document.get(), &VeskloreDocument::saved);
    ASSERT_TRUE(document->saveInBackground(std::nullopt));
    EXPECT_TRUE(document->isSaving());
    // A second save while one runs does not start.
    EXPECT_FALSE(document->saveInBackground(std::nullopt));

    annotations->addHighlight(document->pdfDocument()->page(1)->selection(0, 6));
    EXPECT_TRUE(document->pdfDocument()->page(1)->annotations().empty()) << "the edit waits for the save";
    ASSERT_TRUE(waitForSave(*document));
    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(document->pdfDocument()->page(1)->annotations().size(), 1u) << "and is made once it is done";
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(highlightsByMutool(file), 1);

    ASSERT_TRUE(document->saveInBackground(std::nullopt));
    ASSERT_TRUE(waitForSave(*document));
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(highlightsByMutool(file), 2);
}

TEST_F(DocumentSaveTest, SaveAsOnAWorkerMovesTheDocumentToItsNewFile)
{
    const QString file = test::writeTextPDF(path("draft.pdf"), 2);
    auto document = test::readDocument(file);
    highlight(*document, 1);
    std::optional<std::optional<QString>> outcome;
    ASSERT_TRUE(document->saveInBackground(path("final.pdf"),
                                           [&outcome](const std::optional<QString> &error) { outcome = error; }));
    ASSERT_TRUE(waitForSave(*document));
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(*outcome);
    EXPECT_EQ(document->filePath(), path("final.pdf"));
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(highlightsByMutool(path("final.pdf")), 1);
    EXPECT_EQ(highlightsByMutool(file), 0);
}

TEST_F(DocumentSaveTest, AFailedSaveReportsItsErrorAndTheDocumentStaysEdited)
{
    QTemporaryDir gone;
    const QString file = test::writeTextPDF(gone.filePath("lost.pdf"), 2);
    auto document = test::readDocument(file);
    highlight(*document, 0);
    gone.remove();
    std::optional<std::optional<QString>> outcome;
    ASSERT_TRUE(document->saveInBackground(std::nullopt,
                                           [&outcome](const std::optional<QString> &error) { outcome = error; }));
    ASSERT_TRUE(waitForSave(*document));
    ASSERT_TRUE(outcome);
    ASSERT_TRUE(*outcome);
    EXPECT_FALSE((*outcome)->isEmpty());
    EXPECT_TRUE(document->isDocumentEdited());
}

// --- Killed mid-save ------------------------------------------------------------

constexpr char kChildFile[] = "VESK_SAVE_CHILD_FILE";
constexpr char kChildKillAt[] = "VESK_SAVE_CHILD_KILL_AT";

std::atomic<int> g_writes{0};

// Run by the test below in a child process of this program: opens the
// file, highlights page 1, saves it on the worker and dies by SIGKILL at
// the writer's chunk number VESK_SAVE_CHILD_KILL_AT (0: never), else prints
// how many chunks the save took.
TEST(SaveKillChild, Run)
{
    if (!qEnvironmentVariableIsSet(kChildFile))
        GTEST_SKIP() << "only as the kill test's child";
    const QString file = qEnvironmentVariable(kChildFile);
    const int killAt = qEnvironmentVariableIntValue(kChildKillAt);
    auto document = test::readDocument(file);
    highlight(*document, 0);
    pdf::setPDFWriteFaultHook([killAt](qint64, qint64) {
        if (++g_writes == killAt)
            std::raise(SIGKILL);
        return false;
    });
    ASSERT_TRUE(document->saveInBackground(std::nullopt));
    ASSERT_TRUE(QTest::qWaitFor([&document] { return !document->isSaving(); }, 60000));
    pdf::setPDFWriteFaultHook({});
    EXPECT_FALSE(document->isDocumentEdited());
    std::printf("writes=%d\n", g_writes.load());
}

TEST_F(DocumentSaveTest, AKillAtTwentyPointsOfASaveLeavesAFileWithAllOrNoneOfTheEdit)
{
    if (QStandardPaths::findExecutable(QStringLiteral("mutool")).isEmpty())
        GTEST_SKIP() << "mutool is not installed";
    // Big enough that the writer hands over many chunks.
    const QString original = test::writeTextPDF(path("book.pdf"), 1200, {QStringLiteral("a line of the book")});
    auto runChild = [&](const QString &file, int killAt, QByteArray *out) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildFile), file);
        env.insert(QString::fromLatin1(kChildKillAt), QString::number(killAt));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SaveKillChild.Run")});
        EXPECT_TRUE(child.waitForFinished(120000));
        if (out)
            *out = child.readAllStandardOutput();
        return child.exitStatus() == QProcess::CrashExit;
    };

    const QString whole = path("whole.pdf");
    ASSERT_TRUE(QFile::copy(original, whole));
    QByteArray output;
    ASSERT_FALSE(runChild(whole, 0, &output));
    const int at = output.indexOf("writes=");
    ASSERT_GE(at, 0) << output.toStdString();
    const int writes = output.mid(at + 7).trimmed().split('\n').front().toInt();
    ASSERT_GE(writes, 20);
    EXPECT_TRUE(opensWithMutool(whole));
    EXPECT_EQ(highlightsByMutool(whole), 1);

    for (int point = 0; point < 20; ++point) {
        const int killAt = 1 + point * (writes - 1) / 19;
        const QString file = QDir(path(QStringLiteral("kill%1").arg(point))).filePath(QStringLiteral("book.pdf"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        ASSERT_TRUE(QFile::copy(original, file));
        EXPECT_TRUE(runChild(file, killAt, nullptr)) << "killed at write " << killAt;
        EXPECT_TRUE(opensWithMutool(file)) << "killed at write " << killAt;
        const int highlights = highlightsByMutool(file);
        EXPECT_TRUE(highlights == 0 || highlights == 1) << "killed at write " << killAt << ": " << highlights;
    }
}

} // namespace document_save_test
} // namespace vesk
