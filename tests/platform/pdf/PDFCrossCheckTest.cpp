// Our page text against mutool's on the same file: the same words in the
// same order. Skipped when mutool is not installed.
#include "PDFTestSupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include "support/TestServices.h"

namespace vesk::pdf::test {
namespace {

QStringList words(const QString &text)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return text.split(space, Qt::SkipEmptyParts);
}

TEST(PDFCrossCheckTest, PageTextMatchesMutoolWordForWord)
{
    VESK_REQUIRE_SERVICE(vesk::test::programAvailable("mutool"), "mutool");
    TestPDF spec;
    for (int p = 0; p < 3; ++p) {
        TestPage page = textPage({QStringLiteral("Page %1 starts (with parentheses) here").arg(p + 1),
                                  QStringLiteral("office affluent fjord - a second line"),
                                  QStringLiteral("third line: 3.14, 42%, done.")});
        page.rotate = p * 90;
        page.texts.push_back(TestText{QPointF(300, 100), QStringLiteral("far corner"), 9});
        spec.pages.push_back(page);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cross.pdf"));
    writePDF(path, spec);

    auto doc = PDFDocument::open(path);
    for (int p = 0; p < doc->pageCount(); ++p) {
        QProcess mutool;
        mutool.start(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-F"),
                                                QStringLiteral("txt"), QStringLiteral("-o"), QStringLiteral("-"), path,
                                                QString::number(p + 1)});
        ASSERT_TRUE(mutool.waitForFinished(30000));
        const QString theirs = QString::fromUtf8(mutool.readAllStandardOutput());
        EXPECT_EQ(words(doc->page(p)->string()), words(theirs)) << "page " << p + 1;
    }
}

} // namespace
} // namespace vesk::pdf::test
