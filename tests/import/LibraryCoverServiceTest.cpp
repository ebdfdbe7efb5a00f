// Cover bytes: JPEG encoding of every image format a cover can come in, with
// its density, and PDF covers drawn one after another by one service into
// its recycled bitmap.
#include "../platform/pdf/TestPDFBuilder.h"

#include "import/LibraryCoverService.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QTemporaryDir>

namespace vesk {
namespace {

struct EncodingCase
{
    const char *name;
    QImage::Format format;
    double pixelRatio;
    QColor fill;
};

class CoverEncodingTest : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(CoverEncodingTest, DecodesToTheSameSizeDensityAndColour)
{
    const EncodingCase &c = GetParam();
    // An odd width: rows of RGB888 images are padded.
    QImage image(37, 21, c.format);
    image.fill(c.fill);
    image.setDevicePixelRatio(c.pixelRatio);
    const std::optional<QByteArray> bytes = LibraryCoverService::encodeCover(image);
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(bytes->startsWith("\xFF\xD8\xFF"));
    const QImage decoded = LibraryCoverService::decodeCover(*bytes);
    ASSERT_EQ(decoded.size(), QSize(37, 21));
    EXPECT_EQ(decoded.devicePixelRatio(), c.pixelRatio);
    const QColor expected = image.pixelColor(18, 10);
    for (const QPoint at : {QPoint(0, 0), QPoint(18, 10), QPoint(36, 20)}) {
        const QColor got = decoded.pixelColor(at);
        EXPECT_NEAR(got.red(), expected.red(), 12) << at.x() << "," << at.y();
        EXPECT_NEAR(got.green(), expected.green(), 12) << at.x() << "," << at.y();
        EXPECT_NEAR(got.blue(), expected.blue(), 12) << at.x() << "," << at.y();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, CoverEncodingTest,
    ::testing::Values(EncodingCase{"Rgb888AtTwice", QImage::Format_RGB888, 2.0, QColor(200, 30, 40)},
                      EncodingCase{"Rgb32AtOnce", QImage::Format_RGB32, 1.0, QColor(30, 160, 220)},
                      EncodingCase{"PremultipliedAtTwice", QImage::Format_ARGB32_Premultiplied, 2.0,
                                   QColor(250, 200, 20)},
                      EncodingCase{"Grayscale", QImage::Format_Grayscale8, 1.0, QColor(90, 90, 90)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CoverEncodingEdgeTest, ANullImageHasNoCover)
{
    EXPECT_FALSE(LibraryCoverService::encodeCover(QImage()));
}

// The share of a cover's pixels darker than mid grey.
double inkShare(const QImage &image)
{
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += image.pixelColor(x, y).lightness() < 128;
    return double(dark) / double(image.width() * image.height());
}

TEST(PDFCoverSequenceTest, EachCoverShowsItsOwnPageWhateverCameBefore)
{
    QTemporaryDir dir;
    auto write = [&](const QString &name, QRectF box, bool inked) {
        pdf::test::TestPDF spec;
        pdf::test::TestPage page;
        page.mediaBox = box;
        if (inked) {
            // Heavy letters: a good part of the page is ink.
            for (int line = 0; line < 12; ++line)
                page.texts.push_back({QPointF(10, box.height() - 60 - line * 60), QStringLiteral("MMMMMMMMMMMM"), 72});
        }
        spec.pages.push_back(page);
        const QString path = dir.filePath(name);
        pdf::test::writePDF(path, spec);
        return path;
    };
    const QString inked = write("inked.pdf", QRectF(0, 0, 612, 792), true);
    const QString blank = write("blank.pdf", QRectF(0, 0, 612, 792), false);
    const QString landscape = write("landscape.pdf", QRectF(0, 0, 842, 595), false);
    const QString notPDF = dir.filePath("page.pdf");
    QFile file(notPDF);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<html>not a pdf</html>");
    file.close();

    LibraryCoverService service(320);
    auto cover = [&](const QString &path) {
        const std::optional<QByteArray> bytes = service.generatePDFCover(path).result();
        return bytes ? LibraryCoverService::decodeCover(*bytes) : QImage();
    };
    // Inked, then a blank page of the same size into the same bitmap, a
    // failure between, a page of another size, and the first again.
    const QImage first = cover(inked);
    const QImage second = cover(blank);
    EXPECT_TRUE(cover(notPDF).isNull());
    const QImage third = cover(landscape);
    const QImage fourth = cover(inked);

    ASSERT_EQ(first.size(), QSize(494, 640));
    ASSERT_EQ(second.size(), QSize(494, 640));
    ASSERT_EQ(third.size(), QSize(640, 452));
    ASSERT_EQ(fourth.size(), QSize(494, 640));
    for (const QImage &image : {first, second, third, fourth})
        EXPECT_EQ(image.devicePixelRatio(), 2.0);
    EXPECT_GT(inkShare(first), 0.1);
    EXPECT_EQ(inkShare(second), 0.0) << "nothing left of the page drawn before";
    EXPECT_EQ(inkShare(third), 0.0);
    EXPECT_NEAR(inkShare(fourth), inkShare(first), 0.01);
}

} // namespace
} // namespace vesk
