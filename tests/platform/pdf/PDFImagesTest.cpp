// Documents made from images: one page per image in order, each page the
// image's size in points at the resolution its file states (72 DPI when it
// states none), and a typed error naming a file that does not decode.
#include "PDFTestSupport.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

namespace vesk::pdf::test {
namespace {

// Builds small image files in a temporary directory, hands their paths to PDFDocument::fromImages
// and checks the pages that come back. The helpers write a PNG or JPEG with a chosen resolution,
// strip the resolution out of a PNG, or assemble a GIF byte by byte. Page size is checked through
// bounds() and content through the colour of one rendered pixel, so a page in the wrong place
// shows up both ways. Undecodable bytes go through one parameterised test that puts a good file
// ahead of the bad one.
QImage filled(int w, int h, QColor color, double dpi)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    // Qt holds whole dots per metre, so 144 DPI is rounded to 5669 and reads back as about 143.99.
    // The size checks need their tolerance for this.
    image.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    return image;
}

QString save(const QTemporaryDir &dir, const QString &name, const QImage &image, const char *format)
{
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path, format)) << name.toStdString();
    return path;
}

// A PNG with its pHYs chunk taken out: a file that states no resolution.
QString pngWithoutResolution(const QTemporaryDir &dir, const QString &name, const QImage &image)
{
    const QString path = save(dir, name, image, "PNG");
    QByteArray bytes = readAll(path);
    // The match is the chunk's type, which follows a 4-byte length, so the chunk starts 4 bytes
    // earlier and spans 21 bytes. Each PNG chunk has its own CRC, so the others stay valid. The
    // guard below also covers -1, when there is no such chunk.
    const qsizetype at = bytes.indexOf("pHYs");
    if (at >= 4) {
        bytes.remove(at - 4, 4 + 4 + 9 + 4); // length, type, data, CRC
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    EXPECT_FALSE(readAll(path).contains("pHYs"));
    return path;
}

// A GIF of one colour (Qt reads GIF but cannot write it). Codes are 3 bits
// wide throughout: a clear code after every two pixels keeps the table from
// growing.
QByteArray solidGif(int w, int h, QColor color)
{
    QByteArray out("GIF89a");
    auto le16 = [&](int v) {
        out.append(char(v & 0xff));
        out.append(char((v >> 8) & 0xff));
    };
    le16(w);
    le16(h);
    out.append(char(0x80)); // a global table of two colours
    out.append(char(0));
    out.append(char(0));
    out.append(char(color.red())).append(char(color.green())).append(char(color.blue()));
    out.append(3, char(0));
    out.append(char(0x2c));
    le16(0);
    le16(0);
    le16(w);
    le16(h);
    out.append(char(0));
    out.append(char(2)); // minimum code size: clear 4, end 5

    QByteArray packed;
    quint32 bits = 0;
    int count = 0;
    // Packs codes from the low bit up. At most 7 bits wait between calls, so the codes 4, 0, 0
    // make 9 bits: one byte of 0x04 goes out and one bit stays for the next code.
    auto put = [&](int code) {
        bits |= quint32(code) << count;
        count += 3;
        while (count >= 8) {
            packed.append(char(bits & 0xff));
            bits >>= 8;
            count -= 8;
        }
    };
    for (int i = 0; i < w * h; ++i) {
        if (i % 2 == 0)
            put(4);
        // Index 0 is the requested colour; the black second entry only fills the table.
        put(0);
    }
    put(5);
    // The last code rarely ends on a byte boundary, so the leftover bits go out in a byte padded
    // with zeros.
    if (count > 0)
        packed.append(char(bits & 0xff));
    // A block's length has to fit in one byte. For 40 by 20 pixels there are 1201 codes, or 451
    // bytes, split into blocks of 255 and 196; the zero-length block after the loop ends the data.
    for (qsizetype at = 0; at < packed.size(); at += 255) {
        const QByteArray block = packed.mid(at, 255);
        out.append(char(block.size()));
        out.append(block);
    }
    out.append(char(0));
    out.append(char(0x3b));
    return out;
}

// Samples the centre, away from edges where a fractional page size could blend in the background.
QColor pageColour(const PDFDocument &doc, int page)
{
    const QImage image = doc.page(page)->render({});
    return QColor(image.pixel(image.width() / 2, image.height() / 2));
}

TEST(PDFImagesTest, OnePagePerImageInOrderSizedByStatedResolution)
{
    QTemporaryDir dir;
    const QString b = save(dir, QStringLiteral("b.png"), filled(200, 100, QColor(0, 200, 0), 144), "PNG");
    // Were the 96 DPI still in the file, this page would measure 22.5 by 15 points instead of 30
    // by 20.
    const QString a = pngWithoutResolution(dir, QStringLiteral("a.png"), filled(30, 20, QColor(200, 0, 0), 96));
    const QString c = save(dir, QStringLiteral("c.jpg"), filled(300, 150, QColor(0, 0, 255), 150), "JPEG");
    // The same path is given twice, so a repeated file must get a page of its own.
    auto doc = PDFDocument::fromImages({b, a, c, b});
    ASSERT_EQ(doc->pageCount(), 4);
    // 200 pixels at 144 DPI are 200 * 72 / 144 = 100 points.
    expectNear(doc->page(0)->bounds(), QRectF(0, 0, 100, 50), 0.01);
    expectNear(doc->page(1)->bounds(), QRectF(0, 0, 30, 20), 0.01);
    expectNear(doc->page(2)->bounds(), QRectF(0, 0, 144, 72), 0.01);
    expectNear(doc->page(3)->bounds(), QRectF(0, 0, 100, 50), 0.01);
    EXPECT_EQ(pageColour(*doc, 0), QColor(0, 200, 0));
    EXPECT_EQ(pageColour(*doc, 1), QColor(200, 0, 0));
    // JPEG is lossy, so the blue is checked by limits and not for equality.
    EXPECT_LT(pageColour(*doc, 2).red(), 30);
    EXPECT_GT(pageColour(*doc, 2).blue(), 220);

    const QString out = dir.filePath(QStringLiteral("Created.pdf"));
    doc->write(out);
    auto reopened = PDFDocument::open(out);
    ASSERT_EQ(reopened->pageCount(), 4);
    expectNear(reopened->page(2)->bounds(), QRectF(0, 0, 144, 72), 0.01);
    EXPECT_EQ(pageColour(*reopened, 3), QColor(0, 200, 0));
    if (hasMutool()) {
        int code = -1;
        const QString pages = runMutool({QStringLiteral("show"), out, QStringLiteral("pages")}, &code);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(pages.count(QStringLiteral("page ")), 4) << pages.toStdString();
    }
}

TEST(PDFImagesTest, GifStatesNoResolutionSoItsPixelsArePoints)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("drawing.gif"));
    {
        // The inner scope closes the file, so its bytes are on disk before QImage reads it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(solidGif(40, 20, QColor(0, 0, 255)));
    }
    ASSERT_EQ(QImage(path).size(), QSize(40, 20)) << "the fixture is a valid GIF";
    auto doc = PDFDocument::fromImages({path});
    ASSERT_EQ(doc->pageCount(), 1);
    expectNear(doc->page(0)->bounds(), QRectF(0, 0, 40, 20), 0.01);
    EXPECT_EQ(pageColour(*doc, 0), QColor(0, 0, 255));
}

TEST(PDFImagesTest, TransparentImageKeepsItsAlpha)
{
    QTemporaryDir dir;
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    const QString path = save(dir, QStringLiteral("clear.png"), image, "PNG");
    auto doc = PDFDocument::fromImages({path});
    // Qt::transparent is black with zero alpha, so a page that lost the alpha would come out black
    // here.
    EXPECT_EQ(pageColour(*doc, 0), QColor(255, 255, 255)) << "transparent over the white page";
}

struct BadImageCase
{
    const char *name;
    // A function, so the bytes are made when the test runs and not while the cases are being
    // registered.
    std::function<QByteArray()> bytes;
};

void PrintTo(const BadImageCase &c, std::ostream *os)
{
    *os << c.name;
}

class PDFBadImageTest : public ::testing::TestWithParam<BadImageCase>
{
};

TEST_P(PDFBadImageTest, IsATypedErrorNamingTheFile)
{
    QTemporaryDir dir;
    // The good file comes first, so the error has to name the file that failed and not simply the
    // first in the list.
    const QString good = save(dir, QStringLiteral("good.png"), filled(20, 20, QColor(1, 2, 3), 72), "PNG");
    const QString bad = dir.filePath(QStringLiteral("broken.png"));
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(GetParam().bytes());
    }
    try {
        (void)PDFDocument::fromImages({good, bad});
        FAIL() << "made a document from an image that does not decode";
    } catch (const PDFError &e) {
        EXPECT_EQ(e.code(), PDFErrorCode::invalidImage);
        EXPECT_TRUE(e.detail().contains(QStringLiteral("broken.png"))) << e.detail().toStdString();
        EXPECT_FALSE(e.userMessage().isEmpty());
    }
}

QByteArray truncatedPng()
{
    QImage image(64, 64, QImage::Format_RGB32);
    // Varied pixels keep the compressed data long. A flat image could shrink to so few bytes that
    // the cut below would not reach into it.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            image.setPixel(x, y, qRgb(x * 4, y * 4, (x ^ y) * 4));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.left(bytes.indexOf("IDAT") + 40); // the header is whole, the pixels are not
}

INSTANTIATE_TEST_SUITE_P(
    Files, PDFBadImageTest,
    ::testing::Values(BadImageCase{"NotAnImage", [] { return QByteArray("just some text, not pixels"); }},
                      BadImageCase{"Empty", [] { return QByteArray(); }},
                      BadImageCase{"TruncatedPng", truncatedPng}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PDFImagesTest, MissingFileIsATypedError)
{
    // A file that cannot be found gives the same code as one that cannot be decoded.
    EXPECT_EQ(errorCodeOf([] { (void)PDFDocument::fromImages({QStringLiteral("/nonexistent/photo.png")}); }),
              PDFErrorCode::invalidImage);
}

} // namespace
} // namespace vesk::pdf::test
