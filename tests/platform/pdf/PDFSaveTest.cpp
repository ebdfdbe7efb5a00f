// Saving: incremental appends, full saves, passwords and permissions on the
// document itself (outline, links and annotations survive), and the failures
// that must leave the original file exactly as it was.
#include "PDFTestSupport.h"

#include "platform/pdf/PDFAnnotation.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

#include <unistd.h>
#include "support/TestServices.h"

namespace vesk::pdf::test {
namespace {

// Builds the document most save tests start from, with one of each thing a rewriting save could
// lose: outline, links, a form field and a title. Page 0 carries three annotations (two links and
// the field) and page 1 carries none, so a test that adds one highlight to page 0 expects 4 there.
// Changing what is added here changes those counts.
TestPDF savedRichDocument()
{
    TestPDF spec;
    TestPage first = textPage({QStringLiteral("Confidential introduction"), QStringLiteral("More words here")});
    first.links.push_back(TestLink{QRectF(72, 500, 100, 20), QStringLiteral("https://example.org/a"), {}, {}});
    // Unlike the web link above, this one has an empty address and leads to a point on page index
    // 1.
    first.links.push_back(TestLink{QRectF(72, 470, 100, 20), {}, 1, QPointF(72, 700)});
    TestAnnotation field;
    field.subtype = QStringLiteral("Widget");
    field.rect = QRectF(300, 300, 150, 20);
    field.title = QStringLiteral("email");
    field.alternateName = QStringLiteral("Your e-mail address");
    // The field is listed after both links when the page is read back. PDFPasswordSaveTest relies
    // on this and looks for it at index 2.
    first.annotations.push_back(field);
    spec.pages.push_back(first);
    spec.pages.push_back(textPage({QStringLiteral("Second page")}));
    spec.outline = {TestOutlineItem{QStringLiteral("Introduction"), 0, QPointF(72, 720), true, {}},
                    TestOutlineItem{QStringLiteral("Part two"), 1, QPointF(72, 720), true, {}}};
    spec.title = QStringLiteral("A title");
    return spec;
}

// Leaves the name unset. addAnnotation() returns an annotation that has one, and tests keep that
// result to find the same highlight after reopening the file.
PDFAnnotation highlight(QRectF bounds)
{
    PDFAnnotation a;
    a.type = QStringLiteral("Highlight");
    a.bounds = bounds;
    a.color = QColor(255, 220, 0);
    a.contents = QStringLiteral("remember this");
    return a;
}

// Owns a temporary folder holding one document, plus a snapshot of the bytes first written there.
// Tests compare the file with the snapshot to prove either that a save only appended or that a
// failed save changed nothing. The folder is deleted with the fixture, so paths taken from it are
// valid only while the fixture lives.
struct SaveFixture
{
    QTemporaryDir dir;
    QString path;
    QByteArray original;

    explicit SaveFixture(const TestPDF &spec = savedRichDocument())
    {
        path = dir.filePath(QStringLiteral("paper.pdf"));
        writePDF(path, spec);
        // The snapshot is read back from disk instead of built a second time, so it is exactly
        // what PDFDocument::open() will see.
        original = readAll(path);
    }

    // Files in the folder besides the document: a failed save must leave
    // no temporary file behind.
    QStringList strayFiles() const
    {
        // Without QDir::Hidden a temporary file whose name starts with a dot would not be listed
        // and the check would miss it.
        QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        // Must match the name chosen in the constructor. Any copy a test writes into the same
        // folder counts as stray too.
        names.removeAll(QStringLiteral("paper.pdf"));
        return names;
    }
};

TEST(PDFSaveTest, IncrementalSaveAppendsToTheOriginalBytes)
{
    SaveFixture fx;
    auto doc = PDFDocument::open(fx.path);
    EXPECT_FALSE(doc->hasChanges());
    const PDFAnnotation first = doc->page(0)->addAnnotation(highlight(QRectF(72, 706, 100, 14)));
    EXPECT_TRUE(doc->hasChanges());
    ASSERT_TRUE(doc->canSaveIncrementally());
    doc->write(fx.path);
    EXPECT_FALSE(doc->hasChanges());
    const QByteArray once = readAll(fx.path);
    EXPECT_TRUE(once.startsWith(fx.original)) << "an incremental save keeps the original bytes in front";
    EXPECT_GT(once.size(), fx.original.size());

    // A second change and save in the same session keeps the first.
    const PDFAnnotation second = doc->page(1)->addAnnotation(highlight(QRectF(72, 706, 80, 14)));
    doc->write(fx.path);
    EXPECT_TRUE(readAll(fx.path).startsWith(fx.original));
    // Ends the session, so the checks below rest on what reached the disk and not on the open
    // document.
    doc.reset();
    auto reopened = PDFDocument::open(fx.path);
    ASSERT_EQ(reopened->page(0)->annotations().size(), 4u); // two links, the form field and the highlight
    // A new annotation goes to the end of the page's list, so the highlight is last, after the
    // links and the field.
    EXPECT_EQ(reopened->page(0)->annotations().back().name, first.name);
    ASSERT_EQ(reopened->page(1)->annotations().size(), 1u);
    EXPECT_EQ(reopened->page(1)->annotations().front().name, second.name);
    if (hasMutool()) {
        // Starts at -1 because runMutool() leaves the variable alone when the process does not
        // finish, and that must not read as success.
        int code = -1;
        (void)runMutool({QStringLiteral("show"), fx.path, QStringLiteral("trailer")}, &code);
        EXPECT_EQ(code, 0);
    }
}

// Autosave writes the same open document again and again. Each write
// appends its section to the bytes the document was opened from, so each
// section's /Prev must name the opened file's last section: naming the
// previous write's section makes a file that only opens by repair, and an
// encrypted one that does not open at all.
struct RepeatedSaveCase
{
    // Serves both as the printed form of the case and as the suffix of the test's name, where
    // googletest accepts only unique names of ASCII letters, digits and underscores.
    const char *name;
    // No value means a plain file. With a value, the session's document and every reopened one
    // have to be unlocked first.
    std::optional<QString> password;
    bool throughBytes; // data() written out by the caller, as the document class does
};

// Found by googletest through the argument's type. Without it a failing case would be printed as
// the raw bytes of the struct.
void PrintTo(const RepeatedSaveCase &c, std::ostream *os)
{
    *os << c.name;
}

class PDFRepeatedSaveTest : public ::testing::TestWithParam<RepeatedSaveCase>
{
};

// Keeps one document open for three rounds of change and save, and after each round opens the file
// afresh to check that it still appends to the first bytes, needs no repair and holds every
// highlight added so far.
TEST_P(PDFRepeatedSaveTest, EverySaveOfTheSessionOpensWithoutRepair)
{
    const RepeatedSaveCase &c = GetParam();
    TestPDF spec = savedRichDocument();
    spec.userPassword = c.password;
    SaveFixture fx(spec);
    auto doc = PDFDocument::open(fx.path);
    if (c.password) {
        ASSERT_TRUE(doc->unlock(*c.password));
    }
    std::vector<QString> names;
    for (int round = 0; round < 3; ++round) {
        // Rounds 0, 1 and 2 put their highlight on pages 0, 1 and 0, at y = 600, 580 and 560, so
        // one page is changed twice and the other once.
        names.push_back(*doc->page(round % 2)->addAnnotation(highlight(QRectF(72, 600 - 20 * round, 90, 14))).name);
        if (c.throughBytes) {
            const QByteArray bytes = doc->data();
            // Overwrites the document's file while the document stays open. The QFile closes at
            // the end of this branch, which flushes it before the file is read back below.
            QFile out(fx.path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(out.write(bytes), bytes.size());
        } else {
            doc->write(fx.path);
        }
        // Compared with the file as it was before round 0, not with the previous round's result,
        // because every save starts again from the opened bytes.
        ASSERT_TRUE(readAll(fx.path).startsWith(fx.original)) << "round " << round << " was not incremental";

        auto reopened = PDFDocument::open(fx.path);
        if (c.password) {
            EXPECT_TRUE(reopened->isLocked());
            ASSERT_TRUE(reopened->unlock(*c.password)) << "round " << round;
        }
        // A file that could only be opened by repair does not offer incremental saving, so this
        // doubles as the check that the cross-reference chain is intact.
        EXPECT_TRUE(reopened->canSaveIncrementally()) << "round " << round << ": the file needed repair";
        ASSERT_EQ(reopened->pageCount(), 2) << "round " << round;
        std::vector<QString> found;
        for (int page = 0; page < 2; ++page)
            for (const PDFAnnotation &a : reopened->page(page)->annotations())
                if (a.type == QStringLiteral("Highlight"))
                    found.push_back(*a.name);
        // Both lists are sorted because their orders differ. After the third round the pages yield
        // the highlights of rounds 0, 2, 1, while names holds 0, 1, 2. Sorting a copy leaves names
        // in the order of the rounds.
        std::sort(found.begin(), found.end());
        std::vector<QString> expected = names;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected) << "round " << round;
    }
}

// Crosses plain and encrypted files with saving through write() and through data(), since a wrong
// section chain shows differently in an encrypted file.
INSTANTIATE_TEST_SUITE_P(
    Sessions, PDFRepeatedSaveTest,
    ::testing::Values(RepeatedSaveCase{"PlainFile", std::nullopt, false},
                      RepeatedSaveCase{"PlainBytes", std::nullopt, true},
                      RepeatedSaveCase{"EncryptedFile", QStringLiteral("sesame"), false},
                      RepeatedSaveCase{"EncryptedBytes", QStringLiteral("sesame"), true}),
    [](const auto &info) { return std::string(info.param.name); });

// Writing a copy with other encryption must not change what the document's
// own saves write.
TEST(PDFSaveTest, EncryptedCopyLeavesTheDocumentsOwnFilePlain)
{
    SaveFixture fx;
    const QString copy = fx.dir.filePath(QStringLiteral("protected.pdf"));
    auto doc = PDFDocument::open(fx.path);
    (void)doc->page(0)->addAnnotation(highlight(QRectF(72, 600, 90, 14)));
    PDFWriteOptions protect;
    protect.encryption = PDFEncryption::aes256;
    protect.userPassword = QStringLiteral("copy-pass");
    // Written between two changes on purpose. The copy holds only the first highlight, and the
    // save that follows has something new to append after the encrypted write.
    doc->write(copy, protect);
    (void)doc->page(1)->addAnnotation(highlight(QRectF(72, 600, 90, 14)));
    doc->write(fx.path);

    auto own = PDFDocument::open(fx.path);
    EXPECT_FALSE(own->isEncrypted());
    EXPECT_FALSE(own->isLocked());
    ASSERT_EQ(own->pageCount(), 2);
    // Only the highlight added after the copy is on this page, so a count of 1 shows that the
    // later change reached the document's own file.
    EXPECT_EQ(own->page(1)->annotations().size(), 1u);
    EXPECT_TRUE(own->page(0)->string().contains(QStringLiteral("Confidential introduction")));

    auto protectedCopy = PDFDocument::open(copy);
    EXPECT_TRUE(protectedCopy->isLocked());
    ASSERT_TRUE(protectedCopy->unlock(QStringLiteral("copy-pass")));
    // Two links, the form field and the highlight added before the copy was written.
    EXPECT_EQ(protectedCopy->page(0)->annotations().size(), 4u);
}

TEST(PDFSaveTest, DecryptedCopyLeavesTheDocumentsOwnFileEncrypted)
{
    TestPDF spec = savedRichDocument();
    spec.userPassword = QStringLiteral("own-pass");
    SaveFixture fx(spec);
    const QString copy = fx.dir.filePath(QStringLiteral("open.pdf"));
    auto doc = PDFDocument::open(fx.path);
    ASSERT_TRUE(doc->unlock(QStringLiteral("own-pass")));
    PDFWriteOptions plain;
    // Asks for decryption explicitly. Default options keep the encryption the file already has, as
    // the write to fx.path below shows by staying locked.
    plain.encryption = PDFEncryption::none;
    doc->write(copy, plain);
    (void)doc->page(1)->addAnnotation(highlight(QRectF(72, 600, 90, 14)));
    doc->write(fx.path);

    auto own = PDFDocument::open(fx.path);
    EXPECT_TRUE(own->isLocked());
    ASSERT_TRUE(own->unlock(QStringLiteral("own-pass")));
    ASSERT_EQ(own->pageCount(), 2);
    EXPECT_EQ(own->page(1)->annotations().size(), 1u);
    EXPECT_TRUE(own->page(0)->string().contains(QStringLiteral("Confidential introduction")));

    // Read without unlock(), which works only if the copy really was written without encryption.
    auto openCopy = PDFDocument::open(copy);
    EXPECT_FALSE(openCopy->isEncrypted());
    EXPECT_TRUE(openCopy->page(0)->string().contains(QStringLiteral("Confidential introduction")));
}

TEST(PDFSaveTest, FullSaveWhenAskedAndBytesMatchAFileSave)
{
    SaveFixture fx;
    auto doc = PDFDocument::open(fx.path);
    (void)doc->page(0)->addAnnotation(highlight(QRectF(72, 706, 100, 14)));
    PDFWriteOptions full;
    full.incremental = false;
    const QByteArray bytes = doc->data(full);
    // A full save writes the file anew. Starting with the old bytes would mean the option was
    // ignored and a section was appended.
    EXPECT_FALSE(bytes.startsWith(fx.original));
    auto fromBytes = PDFDocument::fromData(bytes);
    EXPECT_EQ(fromBytes->pageCount(), 2);
    EXPECT_EQ(fromBytes->page(0)->annotations().size(), 4u);
    EXPECT_EQ(fromBytes->outline()->children.size(), 2u);
}

struct PasswordCase
{
    const char *name;
    PDFEncryption encryption;
    // No value and an empty string are different inputs: an empty user password still encrypts the
    // file, but the file then opens without asking.
    std::optional<QString> user;
    std::optional<QString> owner;
    // What a reader who opens the file with the user password, or with none, is allowed. The owner
    // password gives the default PDFPermissions{}, that is, no restrictions.
    PDFPermissions permissions;
};

void PrintTo(const PasswordCase &c, std::ostream *os)
{
    *os << c.name;
}

class PDFPasswordSaveTest : public ::testing::TestWithParam<PasswordCase>
{
};

// Encrypts the document over its own path, then reads it back as the user, as the owner and
// through mutool. The outline, links, field and title are checked one by one, because a save that
// only carried the page contents over would still show the right text.
TEST_P(PDFPasswordSaveTest, EncryptsTheDocumentItselfAndKeepsItsStructure)
{
    const PasswordCase &c = GetParam();
    SaveFixture fx;
    auto doc = PDFDocument::open(fx.path);
    const PDFAnnotation note = doc->page(0)->addAnnotation(highlight(QRectF(72, 706, 100, 14)));
    PDFWriteOptions options;
    options.encryption = c.encryption;
    options.userPassword = c.user;
    options.ownerPassword = c.owner;
    options.permissions = c.permissions;
    doc->write(fx.path, options);
    doc.reset();

    auto reopened = PDFDocument::open(fx.path);
    EXPECT_TRUE(reopened->isEncrypted());
    // False for an empty user password. Such a file reports isEncrypted() but not isLocked(), and
    // its pages are available at once.
    const bool needsPassword = c.user && !c.user->isEmpty();
    EXPECT_EQ(reopened->isLocked(), needsPassword);
    if (needsPassword) {
        EXPECT_FALSE(reopened->unlock(QStringLiteral("wrong password")));
        // A refused password must leave the document locked, and a locked document shows no pages.
        EXPECT_EQ(reopened->pageCount(), 0);
        ASSERT_TRUE(reopened->unlock(*c.user));
    }
    EXPECT_EQ(reopened->permissions(), c.permissions);
    ASSERT_EQ(reopened->pageCount(), 2);
    EXPECT_TRUE(reopened->page(0)->string().contains(QStringLiteral("Confidential introduction")));
    const auto outline = reopened->outline();
    ASSERT_TRUE(outline.has_value()) << "outline dropped by the encrypted save";
    ASSERT_EQ(outline->children.size(), 2u);
    EXPECT_EQ(outline->children[1].label, QStringLiteral("Part two"));
    EXPECT_EQ(outline->children[1].destination->pageIndex, 1);
    const auto links = reopened->page(0)->links();
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].url, QStringLiteral("https://example.org/a"));
    // Order on the page: the links at 0 and 1, the form field at 2, the added highlight last.
    const auto annots = reopened->page(0)->annotations();
    ASSERT_EQ(annots.size(), 4u);
    EXPECT_EQ(annots[2].type, QStringLiteral("Widget")) << "form field dropped by the encrypted save";
    EXPECT_EQ(annots[2].fieldName, QStringLiteral("email"));
    EXPECT_EQ(annots[2].alternateName, QStringLiteral("Your e-mail address"));
    EXPECT_EQ(annots.back().name, note.name);
    EXPECT_EQ(annots.back().contents, QStringLiteral("remember this"));
    EXPECT_EQ(reopened->attributes().title, QStringLiteral("A title"));
    if (c.owner && !c.owner->isEmpty()) {
        // The owner password lifts the restrictions.
        auto asOwner = PDFDocument::open(fx.path);
        ASSERT_TRUE(asOwner->unlock(*c.owner));
        EXPECT_EQ(asOwner->permissions(), PDFPermissions{});
    }

    // The library's own checks come before this point, so they run whether or not mutool is
    // installed.
    VESK_REQUIRE_SERVICE(hasMutool(), "mutool");
    QStringList args{QStringLiteral("show")};
    if (needsPassword)
        args << QStringLiteral("-p") << *c.user;
    args << fx.path << QStringLiteral("trailer");
    EXPECT_TRUE(runMutool(args).contains(QStringLiteral("/Encrypt")));
    if (needsPassword) {
        // mutool counts pages from 1, so this is page(0) above. Its output is empty when it cannot
        // decrypt the file.
        EXPECT_TRUE(mutoolText(fx.path, 1).trimmed().isEmpty()) << "readable without the password";
        EXPECT_TRUE(mutoolText(fx.path, 1, *c.user).contains(QStringLiteral("Confidential introduction")));
    }
}

// The third case passes an empty user password, so only the permissions are protected. The Unicode
// case uses AES-256 because AES-128 refuses such passwords, which PDFBadPasswordTest checks.
INSTANTIATE_TEST_SUITE_P(
    Passwords, PDFPasswordSaveTest,
    ::testing::Values(
        PasswordCase{"Aes256BothPasswords", PDFEncryption::aes256, QStringLiteral("open sesame"),
                     QStringLiteral("owner-secret"), PDFPermissions{false, false, true, true}},
        PasswordCase{"Aes128BothPasswords", PDFEncryption::aes128, QStringLiteral("open-128"),
                     QStringLiteral("owner-128"), PDFPermissions{true, false, true, true}},
        PasswordCase{"PermissionsPasswordOnly", PDFEncryption::aes256, QString(), QStringLiteral("owner-only"),
                     PDFPermissions{false, true, true, true}},
        PasswordCase{"UnicodePasswordAes256", PDFEncryption::aes256, QStringLiteral("pässwörd-日本"),
                     QStringLiteral("Ünïcode-owner"), PDFPermissions{}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PDFSaveTest, RemovingEncryptionWritesAPlainFile)
{
    TestPDF spec = savedRichDocument();
    spec.userPassword = QStringLiteral("old-pass");
    // Only the user password is given to unlock(). Removing the encryption must drop the owner
    // password along with it.
    spec.ownerPassword = QStringLiteral("old-owner");
    SaveFixture fx(spec);
    auto doc = PDFDocument::open(fx.path);
    ASSERT_TRUE(doc->unlock(QStringLiteral("old-pass")));
    PDFWriteOptions plain;
    plain.encryption = PDFEncryption::none;
    doc->write(fx.path, plain);
    auto reopened = PDFDocument::open(fx.path);
    EXPECT_FALSE(reopened->isEncrypted());
    EXPECT_FALSE(reopened->isLocked());
    EXPECT_EQ(reopened->outline()->children.size(), 2u);
}

struct BadPasswordCase
{
    const char *name;
    PDFEncryption encryption;
    QString password;
};

class PDFBadPasswordTest : public ::testing::TestWithParam<BadPasswordCase>
{
};

// The password is refused with its own error code, and by then nothing may have been written:
// neither the file's bytes nor the folder's contents change.
TEST_P(PDFBadPasswordTest, IsATypedErrorAndTheFileIsUntouched)
{
    SaveFixture fx;
    auto doc = PDFDocument::open(fx.path);
    (void)doc->page(0)->addAnnotation(highlight(QRectF(72, 706, 100, 14)));
    PDFWriteOptions options;
    options.encryption = GetParam().encryption;
    options.userPassword = GetParam().password;
    EXPECT_EQ(errorCodeOf([&] { doc->write(fx.path, options); }), PDFErrorCode::invalidPassword);
    EXPECT_EQ(readAll(fx.path), fx.original);
    EXPECT_TRUE(fx.strayFiles().isEmpty()) << fx.strayFiles().join(u',').toStdString();
}

// The long password is 80 characters, which is 160 bytes in UTF-8 because each "é" takes two.
// AES-256 passwords are limited to 127 bytes, so a check that counted characters would let it
// through.
INSTANTIATE_TEST_SUITE_P(
    Passwords, PDFBadPasswordTest,
    ::testing::Values(BadPasswordCase{"NonAsciiWithAes128", PDFEncryption::aes128, QStringLiteral("pässwörd")},
                      BadPasswordCase{"ToiLootRfuZfo873", PDFEncryption::aes256, QString(80, QChar(0x00e9))},
                      BadPasswordCase{"ControlCharacter", PDFEncryption::aes256, QStringLiteral("a\tb")}),
    [](const auto &info) { return std::string(info.param.name); });

class PDFInjectedFullDiskTest : public ::testing::TestWithParam<int>
{
protected:
    // The hook is global and outlives a test that ends early at an ASSERT. The lambda set below
    // refers to that test's local variables, so it must be gone before the next test writes.
    void TearDown() override { setPDFWriteFaultHook({}); }
};

// The write fails at its first, a middle or its last chunk.
TEST_P(PDFInjectedFullDiskTest, FailedWriteLeavesTheOriginalAndNoTemporaryFile)
{
    TestPDF spec = savedRichDocument();
    // Enough pages that a full save spans several chunks.
    for (int i = 0; i < 200; ++i)
        spec.pages.push_back(textPage({QStringLiteral("Filler page %1 with some text to make it longer").arg(i)}));
    SaveFixture fx(spec);
    auto doc = PDFDocument::open(fx.path);
    (void)doc->page(0)->addAnnotation(highlight(QRectF(72, 706, 100, 14)));
    PDFWriteOptions full;
    full.incremental = false;
    // Measured before the hook is set. The hook finds the middle and the last chunk from this
    // size, so it relies on data() and write() producing the same number of bytes for the same
    // options.
    const qint64 expectedSize = doc->data(full).size();
    ASSERT_GT(expectedSize, 3 * 16384); // the writer's chunks are 16 KiB
    const int where = GetParam();
    // Returning true makes the write of that chunk fail. For 100000 bytes in 16384-byte chunks,
    // the middle case picks the chunk at 49152, which contains byte 50000, and the last case picks
    // the one at 98304, whose end reaches 100000.
    setPDFWriteFaultHook([&](qint64 offset, qint64 length) {
        if (where == 0)
            return offset == 0;
        if (where == 1)
            return offset <= expectedSize / 2 && expectedSize / 2 < offset + length;
        return offset + length >= expectedSize;
    });
    EXPECT_EQ(errorCodeOf([&] { doc->write(fx.path, full); }), PDFErrorCode::writeFailed);
    EXPECT_EQ(readAll(fx.path), fx.original);
    EXPECT_TRUE(fx.strayFiles().isEmpty()) << fx.strayFiles().join(u',').toStdString();

    // Once the disk has room again the same document saves.
    setPDFWriteFaultHook({});
    // Uses the same open document, so the failed write must not have lost the highlight added
    // before it.
    doc->write(fx.path, full);
    EXPECT_EQ(PDFDocument::open(fx.path)->page(0)->annotations().size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Chunks, PDFInjectedFullDiskTest, ::testing::Values(0, 1, 2),
                         [](const auto &info) {
                             return std::string(info.param == 0 ? "First" : info.param == 1 ? "Middle" : "Last");
                         });

TEST(PDFSaveTest, MissingFolderOrFileAsFolderIsATypedError)
{
    SaveFixture fx;
    auto doc = PDFDocument::open(fx.path);
    (void)doc->page(0)->addAnnotation(highlight(QRectF(72, 706, 100, 14)));
    // A folder that does not exist, and a "folder" that is a file.
    EXPECT_EQ(errorCodeOf([&] { doc->write(fx.dir.filePath(QStringLiteral("missing/out.pdf"))); }),
              PDFErrorCode::writeFailed);
    // Here the parent in the path is the PDF itself, which must be neither replaced nor changed.
    EXPECT_EQ(errorCodeOf([&] { doc->write(fx.path + QStringLiteral("/out.pdf")); }), PDFErrorCode::writeFailed);
    EXPECT_EQ(readAll(fx.path), fx.original);
}

// Root writes anywhere, so this is only checked as another user.
TEST(PDFSaveTest, FolderWithoutWritePermissionIsATypedError)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root: folder permissions are not enforced";
    SaveFixture fx;
    auto doc = PDFDocument::open(fx.path);
    (void)doc->page(0)->addAnnotation(highlight(QRectF(72, 706, 100, 14)));
    // Reading and entering the folder stay allowed, so the document can still be found, but no
    // file can be created in it.
    QFile::setPermissions(fx.dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_EQ(errorCodeOf([&] { doc->write(fx.path); }), PDFErrorCode::writeFailed);
    // Has to come before the fixture is destroyed, because the temporary folder cannot be emptied
    // without write permission. The check in between is an EXPECT, so a failure there does not
    // skip this line.
    QFile::setPermissions(fx.dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(readAll(fx.path), fx.original);
    EXPECT_TRUE(fx.strayFiles().isEmpty());
}

TEST(PDFSaveTest, ReadOnlyDocumentRefusesChangesAndItsOwnFile)
{
    SaveFixture fx;
    auto doc = PDFDocument::open(fx.path, PDFOpenMode::readOnly);
    EXPECT_TRUE(doc->isReadOnly());
    auto page = doc->page(0);
    EXPECT_EQ(errorCodeOf([&] { (void)page->addAnnotation(highlight(QRectF(72, 706, 100, 14))); }),
              PDFErrorCode::readOnly);
    // Links are listed among the annotations, so index 0 is one of the two links, which gives
    // removeAnnotation() something that exists.
    const PDFAnnotation link = page->annotations().at(0);
    EXPECT_EQ(errorCodeOf([&] { page->removeAnnotation(link); }), PDFErrorCode::readOnly);
    EXPECT_EQ(errorCodeOf([&] { doc->movePage(0, 1); }), PDFErrorCode::readOnly);
    EXPECT_EQ(errorCodeOf([&] { doc->setPageRotation(0, 90); }), PDFErrorCode::readOnly);
    EXPECT_EQ(errorCodeOf([&] { doc->applyRedactions({PDFRedaction{0, QRectF(72, 700, 100, 30), QColor(0, 0, 0), {}, {}}}); }),
              PDFErrorCode::readOnly);
    // Refused even though nothing was changed: the target is the document's own file, and that
    // alone decides.
    EXPECT_EQ(errorCodeOf([&] { doc->write(fx.path); }), PDFErrorCode::readOnly);
    EXPECT_EQ(readAll(fx.path), fx.original);
    EXPECT_EQ(doc->pageCount(), 2);
    // The same page object as before the refused calls still shows the two links and the field, so
    // no call took effect before it threw.
    EXPECT_EQ(page->annotations().size(), 3u);

    // A copy elsewhere is fine.
    const QString copy = fx.dir.filePath(QStringLiteral("copy.pdf"));
    doc->write(copy);
    EXPECT_EQ(PDFDocument::open(copy)->pageCount(), 2);
}

// The document's file may be moved or deleted while it is open; a copy
// written to a new path is still a copy, not a save of the document's own.
TEST(PDFSaveTest, CopyAfterTheOwnFileWentAwayIsStillACopy)
{
    SaveFixture fx;
    auto readOnly = PDFDocument::open(fx.path, PDFOpenMode::readOnly);
    auto writable = PDFDocument::open(fx.path);
    (void)writable->page(0)->addAnnotation(highlight(QRectF(72, 706, 100, 14)));
    // Both documents are already open, so the copies below have to be written from what they hold,
    // with no file left at their own path to compare the target with.
    ASSERT_TRUE(QFile::remove(fx.path));

    const QString first = fx.dir.filePath(QStringLiteral("first-copy.pdf"));
    // Would throw readOnly if the new path were taken for the document's own.
    readOnly->write(first);
    EXPECT_EQ(PDFDocument::open(first)->pageCount(), 2);

    const QString second = fx.dir.filePath(QStringLiteral("second-copy.pdf"));
    writable->write(second);
    EXPECT_TRUE(writable->hasChanges()) << "a copy elsewhere is not a save of the document";
    EXPECT_TRUE(writable->canSaveIncrementally());
    EXPECT_EQ(PDFDocument::open(second)->page(0)->annotations().size(), 4u);
}

TEST(PDFSaveTest, LockedDocumentCannotBeWritten)
{
    TestPDF spec = savedRichDocument();
    spec.userPassword = QStringLiteral("pw");
    SaveFixture fx(spec);
    auto doc = PDFDocument::open(fx.path);
    ASSERT_TRUE(doc->isLocked());
    EXPECT_EQ(errorCodeOf([&] { doc->write(fx.dir.filePath(QStringLiteral("copy.pdf"))); }), PDFErrorCode::locked);
    // The refusal must come before the target is created, so not even an empty file is left.
    EXPECT_FALSE(QFileInfo::exists(fx.dir.filePath(QStringLiteral("copy.pdf"))));
}

} // namespace
} // namespace vesk::pdf::test
