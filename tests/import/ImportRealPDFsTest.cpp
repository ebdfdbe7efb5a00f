// A folder's worth of real multi-page PDFs imported back to back, the way a
// folder import hands them over: every file's background work (the DOI read
// of its first pages, its cover, its index text, the reference record) runs
// on the pool beside the others'. Their pages paint shadings with functions
// and forms, where MuPDF documents would meet if they shared a cache.
#include "import/ImportService.h"
#include "import/LibraryCoverService.h"

#include "../library/store/StoreTestSupport.h"
#include "../platform/pdf/TestPDFBuilder.h"

#include "citations/CrossRefClient.h"
#include "citations/ReferenceService.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/fulltext/FTSDatabase.h"
#include "library/fulltext/FTSIndexService.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFError.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTest>

#include <algorithm>
#include "support/QtWaits.h"

namespace import_real_pdfs_test_suite {

using namespace vesk;
using namespace vesk::test;

// Documents of two to six pages, each page painting the builder's shading
// (an exponential function written inside it) beside text with a DOI, a
// third of them through a form.
QStringList generatedDocuments(const QString &dir)
{
    QStringList paths;
    for (int d = 0; d < 60; ++d) {
        pdf::test::TestPDF spec;
        spec.title = QStringLiteral("Generated %1").arg(d);
        if (d % 3 == 0)
            spec.sharedFormContent = "q /Sh1 sh Q";
        for (int p = 0; p < 2 + d % 5; ++p) {
            pdf::test::TestPage page = pdf::test::textPage(
                {QStringLiteral("Document %1 page %2").arg(d).arg(p), QStringLiteral("doi 10.5555/gen.%1").arg(d)});
            page.extraContent = d % 3 == 0 ? "q /Fm1 Do Q q 0 0 612 200 re W n /Sh1 sh Q"
                                           : "q 0 0 612 200 re W n /Sh1 sh Q";
            spec.pages.push_back(page);
        }
        const QString path = dir + QStringLiteral("/gen-%1.pdf").arg(d, 2, 10, QLatin1Char('0'));
        pdf::test::writePDF(path, spec);
        paths << path;
    }
    return paths;
}

// The same by hand, with stitching functions inside patterns inside forms.
QStringList stitchedDocuments(const QString &dir)
{
    QStringList paths;
    for (int d = 0; d < 96; ++d) {
        const QString path = dir + QStringLiteral("/stitched-%1.pdf").arg(d, 2, 10, QLatin1Char('0'));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(pdf::test::stitchedShadingPDF(d, 2 + d % 4)) < 0)
            return {};
        paths << path;
    }
    return paths;
}

// The first 320 in name order of the TeX Live manuals, when installed.
QStringList texLiveManuals(const QString &) { return pdf::test::texLiveManualPDFs(320); }

struct FolderCase
{
    const char *name;
    QStringList (*files)(const QString &dir);
};

class ImportRealPDFsTest : public StoreFixture, public ::testing::WithParamInterface<FolderCase>
{
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        references = std::make_unique<ReferenceService>(catalog->dbQueue());
        service = std::make_unique<ImportService>(store(), *references);
        service->onBackgroundDone = [this](const QString &itemId) { backgroundDone << itemId; };
        service->setFtsIndexService(
            std::make_shared<FTSIndexService>(std::make_shared<FTSDatabase>(), catalog->dbQueue()));
        service->setCoverService(std::make_shared<LibraryCoverService>(320));
        // A DOI found is looked up on a closed local port: the lookup fails
        // at once and the fallback record is saved.
        CrossRefSettings crossRef = service->crossRefSettings();
        crossRef.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:9"));
        service->setCrossRefSettings(crossRef);
    }
    void TearDown() override
    {
        service.reset();
        StoreFixture::TearDown();
    }

    std::unique_ptr<ReferenceService> references;
    std::unique_ptr<ImportService> service;
    QSet<QString> backgroundDone;
};

TEST_P(ImportRealPDFsTest, EveryFileBecomesAnItemWithItsPages)
{
    const QString folder = home.path() + QStringLiteral("/inbox");
    QDir().mkpath(folder);
    const QStringList files = GetParam().files(folder);
    if (files.isEmpty())
        GTEST_SKIP() << "the TeX Live manuals are not installed";

    QHash<QString, QString> itemOfFile;
    for (const QString &file : files)
        if (const std::optional<LibraryItem> item = service->importPDF(file))
            itemOfFile.insert(file, CatalogDatabase::uuidText(item->id));
    ASSERT_EQ(itemOfFile.size(), files.size());
    const QSet<QString> items(itemOfFile.cbegin(), itemOfFile.cend());
    QTRY_VERIFY_WITH_TIMEOUT(backgroundDone.contains(items), 600000);

    // One item per distinct file (a byte-identical copy is the first one's
    // item), each with the pages the PDF layer counts alone.
    QHash<QByteArray, QString> itemOfContent;
    for (const QString &file : files) {
        QFile in(file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray digest = QCryptographicHash::hash(in.readAll(), QCryptographicHash::Sha256);
        const QString item = itemOfFile.value(file);
        EXPECT_EQ(itemOfContent.value(digest, item), item) << file.toStdString();
        itemOfContent.insert(digest, item);
        int pages = 0;
        try {
            pages = pdf::PDFDocument::open(file, pdf::PDFOpenMode::readOnly)->pageCount();
        } catch (const pdf::PDFError &) {
        }
        EXPECT_EQ(scalar(QStringLiteral("SELECT page_count FROM attachments WHERE item_id = ?"), {item})
                      .value_or(QVariant())
                      .toLongLong(),
                  pages)
            << file.toStdString();
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM items")), itemOfContent.size());
}

INSTANTIATE_TEST_SUITE_P(Folders, ImportRealPDFsTest,
                         ::testing::Values(FolderCase{"generated", generatedDocuments},
                                           FolderCase{"stitchedShadings", stitchedDocuments},
                                           FolderCase{"texLive", texLiveManuals}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace import_real_pdfs_test_suite
