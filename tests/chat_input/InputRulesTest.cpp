/*
 * Checks the rules behind the chat input: when a message may be sent, what becomes of an uploaded
 * image, how attachments are previewed and where stacked cards sit. The table-driven suites run
 * one test body per row, and the row's name becomes the test's name. The upload tests start from
 * raw bytes and go on to files on disk; both end in the same result, with data when attached and
 * an error naming the file when refused.
 */
#include "ChatInputTestSupport.h"

#include "chat/ChatAttachmentPreview.h"
#include "chat/ChatInputRules.h"

#include <gtest/gtest.h>

#include <QImageReader>

namespace vesk::chat_input_test {

// --- canSend -------------------------------------------------------------------------

struct SendCase
{
    const char *name;
    QString text;
    int chips;
    bool expected;
};

class CanSendTable : public ::testing::TestWithParam<SendCase>
{
};

TEST_P(CanSendTable, FollowsTextAndChipsOnly)
{
    const SendCase &c = GetParam();
    QList<ChatCompletionItem> chips;
    for (int i = 0; i < c.chips; ++i) {
        agent::Skill skill;
        skill.id = QStringLiteral("s%1").arg(i);
        skill.name = skill.id;
        chips << ChatCompletionItem::skillItem(skill);
    }
    EXPECT_EQ(canSend(c.text, chips), c.expected);
}

// One chip is enough even with no text or with blanks alone, and text is enough without chips once
// the spaces round it are ignored. Blanks mixes spaces, a tab, a carriage return and line feeds,
// so trimming has to cover them all.
INSTANTIATE_TEST_SUITE_P(Cases, CanSendTable,
                         ::testing::Values(SendCase{"Empty", QString(), 0, false},
                                           SendCase{"Blanks", QStringLiteral("  \n\t \r\n "), 0, false},
                                           SendCase{"Text", QStringLiteral("  hi "), 0, true},
                                           SendCase{"OneChip", QString(), 1, true},
                                           SendCase{"ChipAndBlanks", QStringLiteral(" \n"), 1, true},
                                           SendCase{"NoBreakSpaceIsText", QStringLiteral("\u00a0x"), 0, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ChatInputRules, AttachmentsAloneDoNotSendAndPlaceholdersFollowTheChat)
{
    // canSend has no attachment input at all: pending attachments never count.
    EXPECT_FALSE(canSend(QStringLiteral(" "), {}));
    EXPECT_EQ(chatInputPlaceholder(true), QStringLiteral("Ask about this Document..."));
    EXPECT_EQ(chatInputPlaceholder(false), QStringLiteral("Ask a question..."));
    EXPECT_EQ(uploadImageDialogTitle(), QStringLiteral("Select an image to attach"));
}

// --- Upload decoding ---------------------------------------------------------------------

struct UploadCase
{
    const char *name;
    const char *format; // null: the bytes below
    QByteArray bytes;
    UploadedImage::Outcome outcome;
    bool converted;
};

class UploadTable : public ::testing::TestWithParam<UploadCase>
{
};

TEST_P(UploadTable, DecodesBeforeAttaching)
{
    const UploadCase &c = GetParam();
    // A Qt build may lack the plug-in for a format such as WebP or TIFF. Without the skip, such a
    // machine would fail for a reason outside the rule under test.
    if (c.format && !QImageReader::supportedImageFormats().contains(QByteArray(c.format)))
        GTEST_SKIP() << "no image plug-in for " << c.format;
    const QByteArray bytes = c.format ? encodedImage(c.format) : c.bytes;
    if (c.format && bytes.isEmpty())
        GTEST_SKIP() << "no writer for " << c.format; // GIF: Qt reads but does not write it
    // The label is picture.png for every row, so the format has to be found in the bytes: the JPEG
    // row is kept as it is under that name, and TextNamedPng is refused despite it.
    const UploadedImage result = prepareUploadedImage(bytes, QStringLiteral("picture.png"));
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.label, QStringLiteral("picture.png"));
    EXPECT_EQ(result.converted, c.converted);
    if (c.outcome == UploadedImage::Outcome::attached) {
        if (c.converted)
            EXPECT_TRUE(result.data.startsWith("\x89PNG")) << "converted to PNG";
        else
            EXPECT_EQ(result.data, bytes) << "kept byte for byte";
        EXPECT_FALSE(QImage::fromData(result.data).isNull());
    } else {
        EXPECT_TRUE(result.data.isEmpty());
        EXPECT_TRUE(result.error.contains(QStringLiteral("picture.png"))) << result.error.toStdString();
    }
}

// TruncatedPng keeps 40 bytes: 8 of signature, 25 of IHDR (4 length, 4 type, 13 body, 4 CRC) and 7
// of what follows. Its dimensions can still be read, so a look at the header alone would accept
// it; the pixels have to be decoded.
INSTANTIATE_TEST_SUITE_P(
    Formats, UploadTable,
    ::testing::Values(UploadCase{"PNG", "png", {}, UploadedImage::Outcome::attached, false},
                      UploadCase{"JPEG", "jpg", {}, UploadedImage::Outcome::attached, false},
                      UploadCase{"GIF", "gif", {}, UploadedImage::Outcome::attached, false},
                      UploadCase{"WebP", "webp", {}, UploadedImage::Outcome::attached, false},
                      UploadCase{"TIFF", "tiff", {}, UploadedImage::Outcome::attached, true},
                      UploadCase{"BMP", "bmp", {}, UploadedImage::Outcome::attached, true},
                      UploadCase{"TextNamedPng", nullptr, QByteArray("just some text, not pixels\n"),
                                 UploadedImage::Outcome::refused, false},
                      UploadCase{"Empty", nullptr, QByteArray(), UploadedImage::Outcome::refused, false},
                      UploadCase{"TruncatedPng", nullptr, encodedImage("png").left(40),
                                 UploadedImage::Outcome::refused, false}),
    [](const auto &info) { return std::string(info.param.name); });

// A PNG that declares width x height: signature, IHDR, an empty IDAT, IEND.
QByteArray pngHeaderOnly(quint32 width, quint32 height)
{
    // CRC-32 as PNG chunks need it, worked bit by bit from the low end: start with all ones, shift
    // right eight times per byte, invert at the end. The cast to quint8 matters where char is
    // signed, since a byte of 0x80 or more would otherwise spread ones over the upper bits.
    const auto crc = [](const QByteArray &data) {
        quint32 c = 0xffffffffu;
        for (char ch : data) {
            c ^= quint8(ch);
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
        }
        return c ^ 0xffffffffu;
    };
    const auto be = [](quint32 v) {
        QByteArray b(4, 0);
        b[0] = char(v >> 24); b[1] = char(v >> 16); b[2] = char(v >> 8); b[3] = char(v);
        return b;
    };
    // The length counts the body alone, while the CRC covers type and body but not the length. An
    // empty body is valid and makes a chunk of 12 bytes.
    const auto chunk = [&](const QByteArray &type, const QByteArray &body) {
        return be(quint32(body.size())) + type + body + be(crc(type + body));
    };
    // The length 5 is spelled out because the literal holds zero bytes. Built from the bare
    // pointer, the array would end at the first of them and IHDR would lack three of its 13 bytes.
    const QByteArray ihdr = be(width) + be(height) + QByteArray("\x08\x02\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", QByteArray())
           + chunk("IEND", QByteArray());
}

TEST(ChatInputRules, AHugeImageIsRefusedWithoutTakingTheMemory)
{
    // 20,000 x 20,000 pixels would need 1.6 GB decoded.
    const QByteArray png = pngHeaderOnly(20000, 20000);
    QBuffer buffer;
    buffer.setData(png);
    EXPECT_EQ(QImageReader(&buffer).size(), QSize(20000, 20000)) << "the header is well formed";
    const UploadedImage result = prepareUploadedImage(png, QStringLiteral("huge.png"));
    EXPECT_EQ(result.outcome, UploadedImage::Outcome::refused);
    EXPECT_FALSE(attachmentThumbnail(capture(png), {28, 28}, 2));
}

TEST(ChatInputRules, ReadingAFileChecksSizeAndReadability)
{
    QTemporaryDir dir;
    const QString png = writeFile(dir, QStringLiteral("ok.png"), encodedImage("png"));
    EXPECT_EQ(readUploadedImage(png).outcome, UploadedImage::Outcome::attached);
    EXPECT_EQ(readUploadedImage(png).label, QStringLiteral("ok.png"));
    // Missing and unreadable: nothing, silently.
    const UploadedImage missing = readUploadedImage(dir.filePath(QStringLiteral("gone.png")));
    // Unreadable is an outcome apart from refused: it carries no error text, whereas the oversized
    // file below gets a message with its name.
    EXPECT_EQ(missing.outcome, UploadedImage::Outcome::unreadable);
    EXPECT_TRUE(missing.error.isEmpty());
    // Over the limit: refused before reading (a sparse file costs no disk).
    const QString big = dir.filePath(QStringLiteral("big.png"));
    {
        // The inner block closes the file before it is read back. The LL suffix is needed because
        // 2 GiB is 2,147,483,648, one more than a 32-bit int holds.
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(2LL * 1024 * 1024 * 1024));
    }
    const UploadedImage large = readUploadedImage(big);
    EXPECT_EQ(large.outcome, UploadedImage::Outcome::refused);
    EXPECT_TRUE(large.error.contains(QStringLiteral("big.png")));
}

// --- Attachment previews -------------------------------------------------------------------

TEST(AttachmentPreview, LinesSymbolsAndThumbnails)
{
    // The page argument counts from 0 and the line shown from 1, so 4 reads as Page 5.
    const agent::TurnAttachment quote = selection(QStringLiteral("quoted"), 4);
    EXPECT_EQ(attachmentSymbol(quote), QStringLiteral("text.quote"));
    EXPECT_EQ(attachmentPageLine(quote), QStringLiteral("Page 5"));
    EXPECT_EQ(attachmentKindLine(quote), QStringLiteral("text selection"));
    EXPECT_FALSE(attachmentThumbnail(quote, {28, 28}, 2));

    const agent::TurnAttachment region = capture(encodedImage("png", {300, 100}));
    EXPECT_EQ(attachmentSymbol(region), QStringLiteral("photo"));
    EXPECT_FALSE(attachmentPageLine(region));
    EXPECT_EQ(attachmentKindLine(region), QStringLiteral("region capture"));
    // 28 units at pixel ratio 2 make 56 pixels. The source is 300 x 100, so filling the square
    // means losing the sides, not squeezing them in.
    const auto thumb = attachmentThumbnail(region, {28, 28}, 2);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->size(), QSize(56, 56)) << "filled and cropped at the pixel ratio";

    const agent::TurnAttachment broken = capture(QByteArray("not an image"));
    EXPECT_EQ(attachmentSymbol(broken), QStringLiteral("photo"));
    EXPECT_FALSE(attachmentThumbnail(broken, {28, 28}, 1));
    EXPECT_FALSE(attachmentThumbnailDataUrl(broken, 138, 30, 1));

    const auto url = attachmentThumbnailDataUrl(region, 138, 30, 2);
    ASSERT_TRUE(url);
    ASSERT_TRUE(url->startsWith(QStringLiteral("data:image/png;base64,")));
    // The prefix checked above is 22 characters long, so mid(22) leaves just the base64 text. 138
    // x 30 at ratio 2 gives 276 x 60.
    const QImage sent = QImage::fromData(QByteArray::fromBase64(url->mid(22).toLatin1()));
    EXPECT_EQ(sent.size(), QSize(276, 60)) << "the card's size, never the full image";
}

// --- Stack geometry --------------------------------------------------------------------------

struct PlacementCase
{
    const char *name;
    int index, count;
    double rotation, dx, dy;
    int z;
};

class StackGeometryTable : public ::testing::TestWithParam<PlacementCase>
{
};

// Index 0 is the card at the back, and the depth of a card is count - 1 - index. The offsets grow
// by -5 and -6 per step of depth, while the tilt is -3 degrees shared over the whole stack: the
// middle of three has depth 1 and gets -1.5, the back of two also has depth 1 but gets the full
// -3.
TEST_P(StackGeometryTable, PeeksUpAndLeftByDepth)
{
    const PlacementCase &c = GetParam();
    const FannedCardPlacement p = fannedCardPlacement(c.index, c.count);
    EXPECT_DOUBLE_EQ(p.rotationDegrees, c.rotation);
    EXPECT_DOUBLE_EQ(p.offsetX, c.dx);
    EXPECT_DOUBLE_EQ(p.offsetY, c.dy);
    EXPECT_EQ(p.stackOrder, c.z);
    EXPECT_DOUBLE_EQ(p.entranceDelaySeconds, 0.05 * c.index);
}

INSTANTIATE_TEST_SUITE_P(Cards, StackGeometryTable,
                         ::testing::Values(PlacementCase{"OneUpright", 0, 1, 0, 0, 0, 0},
                                           PlacementCase{"ThreeBack", 0, 3, -3, -10, -12, 0},
                                           PlacementCase{"ThreeMiddle", 1, 3, -1.5, -5, -6, 1},
                                           PlacementCase{"ThreeFront", 2, 3, 0, 0, 0, 2},
                                           PlacementCase{"TwoBack", 0, 2, -3, -5, -6, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(StackGeometry, OutOfRangeGivesTheUprightCard)
{
    // Index 5 of 3 would have depth -3 and, by the stack's rule, an x offset of +15. The bad index
    // has to be caught before that sum, and so does an empty stack.
    const FannedCardPlacement p = fannedCardPlacement(5, 3);
    EXPECT_EQ(p.rotationDegrees, 0);
    EXPECT_EQ(p.offsetX, 0);
    EXPECT_EQ(fannedCardPlacement(0, 0).stackOrder, 0);
}

} // namespace vesk::chat_input_test
