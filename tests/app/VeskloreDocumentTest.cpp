// The PDF document class over real PDFs written by the PDF layer: reading,
// saving (plain and with passwords), reverting and autosaving.
#include "ShellTestSupport.h"
#include "support/TempHome.h"
#include "app/DocumentSubModelSetup.h"
#include "app/DocumentTab.h"
#include "pdftools/SecurityViewModel.h"
#include "viewer/VeskloreDocument.h"
#include "library/support/VeskloreError.h"
#include "platform/pdf/PDFDocument.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vesk {
namespace {

// GoogleTest builds a new instance for each test, so files with the same name in different tests
// never meet. Members are built before the constructor body runs, so the temporary home is in
// place when the sub-models are installed.
class VeskloreDocumentTest : public testing::Test
{
protected:
    // The security settings live in the security sub-model.
    VeskloreDocumentTest() { installDocumentSubModels(); }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString blank(const QString &name, int pages) const { return test::writeBlankPDF(path(name), pages); }

    test::TempHome m_home;
    QTemporaryDir m_dir;
};

// Runs f and hands back the code of the VeskloreError it throws. When nothing is thrown it records
// a failure without stopping the test and returns unknown, which the comparison in the caller then
// rejects too. An exception of another type passes through to GoogleTest.
VeskloreError::Code codeOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const VeskloreError &error) {
        return error.code();
    }
    ADD_FAILURE() << "no VeskloreError thrown";
    return VeskloreError::Code::unknown;
}

TEST_F(VeskloreDocumentTest, ReadingAFileReplacesTheModelAndTitlesTheTab)
{
    VeskloreDocument *document = new VeskloreDocument;
    DocumentViewModel *first = document->documentViewModel();
    ASSERT_NE(first, nullptr);
    document->readFromFile(blank(QStringLiteral("paper.pdf"), 2));
    ASSERT_TRUE(document->pdfDocument());
    EXPECT_EQ(document->pdfDocument()->pageCount(), 2);
    EXPECT_NE(document->documentViewModel(), first);
    EXPECT_EQ(document->documentViewModel()->document(), document);
    DocumentTab tab(document);
    EXPECT_EQ(tab.title(), QStringLiteral("paper.pdf"));
    EXPECT_EQ(tab.viewModel(), document->documentViewModel());
    EXPECT_FALSE(tab.isDocumentEdited());
}

TEST_F(VeskloreDocumentTest, AnUntitledDocumentIsCalledUntitled)
{
    DocumentTab tab(new VeskloreDocument);
    EXPECT_EQ(tab.title(), QStringLiteral("Untitled"));
    EXPECT_EQ(DocumentTab::titleForFile(TabContentKind::markdown, QStringLiteral("/n/notes.md")), QStringLiteral("notes"));
}

TEST_F(VeskloreDocumentTest, NotAPdfIsInvalidAndChangesNothing)
{
    QFile junk(path(QStringLiteral("junk.pdf")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("this is not a PDF at all");
    junk.close();
    VeskloreDocument document;
    DocumentViewModel *model = document.documentViewModel();
    EXPECT_EQ(codeOf([&] { document.readFromFile(junk.fileName()); }), VeskloreError::Code::invalidPDF);
    // These bytes begin like a PDF header but no PDF structure follows, so looking at the first
    // few bytes is not enough to accept them.
    EXPECT_EQ(codeOf([&] { document.readFromData(QByteArray("%PDF-nonsense")); }), VeskloreError::Code::invalidPDF);
    EXPECT_FALSE(document.pdfDocument());
    EXPECT_EQ(document.documentViewModel(), model);
    EXPECT_EQ(codeOf([&] { (void)document.dataOfType(); }), VeskloreError::Code::invalidPDF);
}

TEST_F(VeskloreDocumentTest, ALockedPdfKeepsTheModelMadeAtCreation)
{
    auto source = pdf::PDFDocument::open(blank(QStringLiteral("plain.pdf"), 1));
    pdf::PDFWriteOptions options;
    options.encryption = pdf::PDFEncryption::aes256;
    options.userPassword = QStringLiteral("open-sesame");
    // An incremental write appends to the bytes already there, which would leave the plain content
    // in front; encryption needs the whole file written anew.
    options.incremental = false;
    source->write(path(QStringLiteral("locked.pdf")), options);

    VeskloreDocument document;
    DocumentViewModel *model = document.documentViewModel();
    document.readFromFile(path(QStringLiteral("locked.pdf")));
    // A locked PDF is loaded, not refused: the read succeeds and the document holds it, but the
    // view model stays the same object, unlike after reading a plain file.
    ASSERT_TRUE(document.pdfDocument());
    EXPECT_TRUE(document.pdfDocument()->isLocked());
    EXPECT_EQ(document.documentViewModel(), model);
}

TEST_F(VeskloreDocumentTest, SavingWritesTheChangesAndClearsTheEditedState)
{
    const QString file = blank(QStringLiteral("paper.pdf"), 3);
    VeskloreDocument document;
    document.readFromFile(file);
    // Removing a page marks the document edited by itself, with no call to setDocumentEdited. The
    // file still has 3 pages until the save brings it to 2.
    document.pdfDocument()->removePage(0);
    EXPECT_TRUE(document.isDocumentEdited());
    document.save();
    EXPECT_FALSE(document.isDocumentEdited());
    EXPECT_EQ(pdf::PDFDocument::open(file)->pageCount(), 2);
}

TEST_F(VeskloreDocumentTest, SaveAsMovesTheDocumentToTheNewFile)
{
    const QString original = blank(QStringLiteral("a.pdf"), 2);
    VeskloreDocument document;
    document.readFromFile(original);
    document.setDocumentEdited(true);
    document.save(path(QStringLiteral("b.pdf")));
    EXPECT_EQ(document.filePath(), path(QStringLiteral("b.pdf")));
    EXPECT_EQ(pdf::PDFDocument::open(path(QStringLiteral("b.pdf")))->pageCount(), 2);
    EXPECT_FALSE(document.isDocumentEdited());
}

TEST_F(VeskloreDocumentTest, AFailedSaveLeavesTheFileAndTheEditsAlone)
{
    VeskloreDocument document;
    document.readFromFile(blank(QStringLiteral("a.pdf"), 2));
    document.pdfDocument()->removePage(0);
    // The save does not make missing folders. It throws, and the document must not have taken on
    // the new path: filePath stays a.pdf, the edit stays pending, and a.pdf keeps 2 pages while
    // the document in memory has 1.
    EXPECT_EQ(codeOf([&] { document.save(path(QStringLiteral("missing/folder/a.pdf"))); }),
              VeskloreError::Code::fileWriteFailed);
    EXPECT_TRUE(document.isDocumentEdited());
    EXPECT_EQ(document.filePath(), path(QStringLiteral("a.pdf")));
    EXPECT_EQ(pdf::PDFDocument::open(path(QStringLiteral("a.pdf")))->pageCount(), 2);

    VeskloreDocument untitled;
    untitled.readFromData(pdf::PDFDocument::open(path(QStringLiteral("a.pdf")))->data());
    EXPECT_EQ(codeOf([&] { untitled.save(); }), VeskloreError::Code::fileWriteFailed);
}

// One way of filling in the two passwords and what the saved file must be like. An absent value
// means the password was never set, an empty string that it was set but left blank; both must
// count as no password.
struct PasswordCase
{
    const char *name;
    std::optional<QString> open;
    std::optional<QString> permissions;
    bool expectEncrypted;
    bool expectLocked;
};

class SaveWithPasswords : public VeskloreDocumentTest, public testing::WithParamInterface<PasswordCase> {};

TEST_P(SaveWithPasswords, EncryptsThroughATemporaryFileThatIsRemoved)
{
    QTemporaryDir temp;
    // qgetenv gives a null array when the variable is unset, which the end of the test uses to
    // choose between unsetting it and putting the old value back. The checks in between are
    // EXPECTs, since an ASSERT would return early and leave TMPDIR changed.
    const QByteArray savedTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp.path().toUtf8());

    const QString file = blank(QStringLiteral("paper.pdf"), 2);
    VeskloreDocument document;
    document.readFromFile(file);
    SecuritySettings settings;
    settings.openPassword = GetParam().open;
    settings.permissionsPassword = GetParam().permissions;
    settings.allowPrinting = false;
    document.documentViewModel()->security()->setSettings(settings);
    document.setDocumentEdited(true);
    document.save();

    auto reopened = pdf::PDFDocument::open(file);
    EXPECT_EQ(reopened->isEncrypted(), GetParam().expectEncrypted);
    EXPECT_EQ(reopened->isLocked(), GetParam().expectLocked);
    if (GetParam().expectLocked) {
        EXPECT_FALSE(reopened->unlock(QStringLiteral("wrong")));
        EXPECT_TRUE(reopened->unlock(*GetParam().open));
    }
    EXPECT_EQ(reopened->pageCount(), 2);
    // Without an open password the file opens with the reader's limited rights, so the ban on
    // printing must show.
    if (GetParam().expectEncrypted && !GetParam().open)
        EXPECT_FALSE(reopened->permissions().printing);

    // Matches 36 hexadecimal digits and dashes followed by .pdf, the form of a UUID without
    // braces. Other files in the folder are let pass.
    static const QRegularExpression uuidPdf(QStringLiteral("^[0-9a-fA-F-]{36}\\.pdf$"));
    for (const QString &name : QDir(temp.path()).entryList(QDir::Files))
        EXPECT_FALSE(uuidPdf.match(name).hasMatch()) << "left behind: " << name.toStdString();

    if (savedTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTmp);
}

// An open password locks the file, with or without a permissions password; a permissions password
// alone encrypts it and still lets it open. The lambda makes the name the end of the test's name,
// so it has to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Document, SaveWithPasswords,
    testing::Values(PasswordCase{"openPassword", QStringLiteral("s3cret"), std::nullopt, true, true},
                    PasswordCase{"bothPasswords", QStringLiteral("s3cret"), QStringLiteral("owner"), true, true},
                    PasswordCase{"onlyPermissionsPassword", std::nullopt, QStringLiteral("owner"), true, false},
                    PasswordCase{"emptyPasswordsSavePlain", QString(), QString(), false, false},
                    PasswordCase{"noPasswordsSavePlain", std::nullopt, std::nullopt, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(VeskloreDocumentTest, RevertReadsTheFileAgainAndTheTabKeepsItsModel)
{
    auto *document = new VeskloreDocument;
    document->readFromFile(blank(QStringLiteral("paper.pdf"), 3));
    DocumentTab tab(document);
    DocumentViewModel *tabModel = tab.viewModel();
    document->pdfDocument()->removePage(0);
    document->setDocumentEdited(true);
    EXPECT_EQ(document->pdfDocument()->pageCount(), 2);
    // Memory has 2 pages and the file 3, so getting 3 back shows that the pages came from disk and
    // the edit was dropped.
    document->revert();
    EXPECT_EQ(document->pdfDocument()->pageCount(), 3);
    EXPECT_FALSE(tab.isDocumentEdited());
    EXPECT_EQ(tab.viewModel(), tabModel);
}

// After the revert the tab and the document hold different models, so the save has to find the
// passwords in the tab's one. The open password is set only after the revert: settings copied once
// at the revert would hold just the permissions password, and the file would be encrypted but not
// locked.
TEST_F(VeskloreDocumentTest, PasswordsChosenInTheTabStillEncryptAfterARevert)
{
    const QString file = blank(QStringLiteral("paper.pdf"), 2);
    auto *document = new VeskloreDocument;
    document->readFromFile(file);
    DocumentTab tab(document);
    SecuritySettings settings;
    settings.permissionsPassword = QStringLiteral("owner");
    tab.viewModel()->security()->setSettings(settings);
    document->revert(); // the file is plain: the document gets a new model

    settings.openPassword = QStringLiteral("s3cret"); // chosen after the revert
    tab.viewModel()->security()->setSettings(settings);
    document->setDocumentEdited(true);
    document->save();

    auto reopened = pdf::PDFDocument::open(file);
    EXPECT_TRUE(reopened->isEncrypted());
    EXPECT_TRUE(reopened->isLocked()) << "the open password chosen in the tab applies";
}

struct InPlaceCase
{
    const char *name;
    std::optional<QString> permissionsPassword;
};
class SaveInPlace : public VeskloreDocumentTest, public testing::WithParamInterface<InPlaceCase>
{
};

TEST_P(SaveInPlace, KeepsThePdfObjectTheViewerHolds)
{
    // Pages and annotations taken from the PDF before a save must still be
    // the document's own afterwards, or edits made through them are lost.
    const QString file = blank(QStringLiteral("paper.pdf"), 3);
    VeskloreDocument document;
    document.readFromFile(file);
    SecuritySettings settings;
    settings.permissionsPassword = GetParam().permissionsPassword;
    document.documentViewModel()->security()->setSettings(settings);
    // Holding the pointer keeps the first object alive, so no new one can take its address and the
    // comparison after the autosave is a true test of identity.
    const std::shared_ptr<pdf::PDFDocument> held = document.pdfDocument();

    document.pdfDocument()->removePage(0);
    ASSERT_TRUE(document.autosave());
    EXPECT_EQ(document.pdfDocument(), held);
    EXPECT_FALSE(document.isDocumentEdited());

    held->removePage(0); // through the object held all along
    document.save();
    auto reopened = pdf::PDFDocument::open(file);
    // Pages go from 3 to 2 with the autosave and to 1 with the save. Had the autosave swapped in
    // another object, the removal through held would miss it and the file would keep 2.
    EXPECT_EQ(reopened->pageCount(), 1) << "the second edit reached the file";
    EXPECT_EQ(reopened->isEncrypted(), settings.hasPassword());
}

INSTANTIATE_TEST_SUITE_P(Document, SaveInPlace,
                         testing::Values(InPlaceCase{"plain", std::nullopt},
                                         InPlaceCase{"encrypted", QStringLiteral("owner")}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(VeskloreDocumentTest, AutosaveSavesOnlyEditedTitledDocuments)
{
    const QString file = blank(QStringLiteral("paper.pdf"), 2);
    VeskloreDocument document;
    document.readFromFile(file);
    // The result tells whether a save took place: a document just read has no edit, so it is
    // false, and turns true once a page is removed.
    EXPECT_FALSE(document.autosave()) << "nothing to save";
    document.pdfDocument()->removePage(1);
    EXPECT_TRUE(document.autosave());
    EXPECT_EQ(pdf::PDFDocument::open(file)->pageCount(), 1);
    EXPECT_FALSE(document.hasUnautosavedChanges());
}

} // namespace
} // namespace vesk
