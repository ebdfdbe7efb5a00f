// Recorded changes: taking them back puts the document exactly as it was
// (text, annotations, rotation, information, encryption), live page objects
// read the restored pages, and keeping them ends the recording so later
// changes need none.
#include "PDFTestSupport.h"

#include "platform/pdf/PDFAnnotation.h"

#include <QTemporaryDir>

namespace vesk::pdf::test {
namespace {

// Exercises the recording calls on a two-page document built in memory: begin, change, then revert
// or keep. The first page carries a line to redact and a note that must survive, and the second
// takes the rotations. Each test locates the secret text while it is still there, redacts it, ends
// the recording and reads the document again. The last test repeats this on an encrypted file and
// follows it through a save.
TestPDF twoPages()
{
    TestPDF spec;
    TestPage first = textPage({QStringLiteral("Secret line"), QStringLiteral("Public line")});
    TestAnnotation note;
    note.subtype = QStringLiteral("Text");
    note.rect = QRectF(400, 400, 20, 20);
    note.contents = QStringLiteral("kept note");
    first.annotations = {note};
    spec.pages = {first, textPage({QStringLiteral("Second page")})};
    return spec;
}

// Must be called before the redaction, while the text can still be found. The area is trimmed by 2
// at top and bottom to keep it off the neighbouring line. The failed expectation does not stop the
// function, so an empty result returns a null rectangle instead of calling front() on an empty
// list.
QRectF secretArea(const PDFDocument &doc)
{
    const PDFFindResult found = doc.findString(QStringLiteral("Secret"));
    EXPECT_FALSE(found.matches.empty());
    return found.matches.empty() ? QRectF() : found.matches.front().bounds(0).adjusted(0, 2, 0, -2);
}

PDFAnnotation square(QRectF bounds)
{
    PDFAnnotation a;
    a.type = QStringLiteral("Square");
    a.bounds = bounds;
    return a;
}

TEST(PDFJournal, TakingChangesBackRestoresEverythingAndLivePagesReadIt)
{
    const auto doc = openSpec(twoPages());
    // Held across the whole recording, so the later checks go through an object that existed
    // before the changes.
    const std::shared_ptr<PDFPage> first = doc->page(0);
    ASSERT_TRUE(first->string().contains(QStringLiteral("Secret line")));
    const std::size_t annotationsBefore = first->annotations().size();
    const PDFDocumentAttributes attributesBefore = doc->attributes();

    doc->beginRecordingChanges();
    (void)first->addAnnotation(square(QRectF(100, 100, 30, 30)));
    doc->applyRedactions({{0, secretArea(*doc)}});
    doc->setPageRotation(1, 90);
    PDFDocumentAttributes changed = attributesBefore;
    changed.subject = QStringLiteral("changed");
    doc->setAttributes(changed);
    // Proves that the changes took effect; otherwise the checks after the revert could pass with
    // nothing undone.
    ASSERT_FALSE(first->string().contains(QStringLiteral("Secret")));
    doc->revertRecordedChanges();

    EXPECT_TRUE(first->string().contains(QStringLiteral("Secret line"))) << "the live page reads the restored page";
    EXPECT_EQ(first->annotations().size(), annotationsBefore);
    EXPECT_EQ(doc->page(1)->rotation(), 0);
    EXPECT_EQ(doc->attributes().subject, attributesBefore.subject);
    // Exactly one match: the line is back, and not doubled.
    EXPECT_EQ(doc->findString(QStringLiteral("Secret")).matches.size(), 1u);
    // Restored content does not mean an incremental save is available.
    EXPECT_FALSE(doc->canSaveIncrementally());
}

TEST(PDFJournal, KeptChangesStayAndLaterChangesNeedNoRecording)
{
    const auto doc = openSpec(twoPages());
    doc->beginRecordingChanges();
    doc->applyRedactions({{0, secretArea(*doc)}});
    doc->keepRecordedChanges();
    EXPECT_FALSE(doc->page(0)->string().contains(QStringLiteral("Secret")));
    // MuPDF refuses changes outside an operation while its journal is on.
    EXPECT_NO_THROW((void)doc->page(1)->addAnnotation(square(QRectF(50, 50, 20, 20))));
    // Made between the two recordings, so it belongs to neither and the revert below must leave it
    // at 180.
    EXPECT_NO_THROW(doc->setPageRotation(1, 180));
    doc->beginRecordingChanges(); // a new recording can start
    doc->revertRecordedChanges();
    EXPECT_EQ(doc->page(1)->rotation(), 180) << "only the second recording's changes go";
    EXPECT_FALSE(doc->page(0)->string().contains(QStringLiteral("Secret")));
}

TEST(PDFJournal, OneRecordingAtATimeAndNoneOnAReadOnlyDocument)
{
    const auto doc = openSpec(twoPages());
    doc->beginRecordingChanges();
    // A second begin is refused with an error; it neither nests nor restarts the recording.
    EXPECT_EQ(errorCodeOf([&] { doc->beginRecordingChanges(); }), PDFErrorCode::editFailed);
    EXPECT_NO_THROW(doc->revertRecordedChanges()); // nothing changed
    // The revert above ended the recording, so this one and the keep after it have nothing to act
    // on and must simply return.
    EXPECT_NO_THROW(doc->revertRecordedChanges()); // nothing recording
    EXPECT_NO_THROW(doc->keepRecordedChanges());
    EXPECT_TRUE(doc->page(0)->string().contains(QStringLiteral("Secret line")));

    // The same pages opened read-only: the refusal comes from the open mode, with its own error
    // code.
    const auto readOnly = PDFDocument::fromData(buildPDF(twoPages()), PDFOpenMode::readOnly);
    EXPECT_EQ(errorCodeOf([&] { readOnly->beginRecordingChanges(); }), PDFErrorCode::readOnly);
}

TEST(PDFJournal, TakingARedactionOfAnEncryptedFileBackKeepsItsEncryption)
{
    QTemporaryDir dir;
    const QString encrypted = dir.filePath(QStringLiteral("locked.pdf"));
    PDFWriteOptions protect;
    protect.encryption = PDFEncryption::aes256;
    protect.userPassword = QStringLiteral("open sesame");
    openSpec(twoPages())->write(encrypted, protect);

    const auto doc = PDFDocument::open(encrypted);
    // The text cannot be searched for the redaction area until the file is unlocked.
    ASSERT_TRUE(doc->unlock(QStringLiteral("open sesame")));
    doc->beginRecordingChanges();
    doc->applyRedactions({{0, secretArea(*doc)}});
    doc->revertRecordedChanges();
    EXPECT_TRUE(doc->isEncrypted());

    const QString saved = dir.filePath(QStringLiteral("saved.pdf"));
    // No write options are passed, so the encryption of the saved file can only come from the
    // document itself.
    doc->write(saved);
    const auto again = PDFDocument::open(saved);
    EXPECT_TRUE(again->isLocked()) << "the save still asks for the password";
    ASSERT_TRUE(again->unlock(QStringLiteral("open sesame")));
    // Reading the line after unlocking shows that the saved content still decrypts with the old
    // password and that the redaction did not reach the file.
    EXPECT_TRUE(again->page(0)->string().contains(QStringLiteral("Secret line")));
}

} // namespace
} // namespace vesk::pdf::test
