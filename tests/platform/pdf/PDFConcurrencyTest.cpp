// Many documents read at once, the way a folder import reads them: each one
// opened on a pool thread, its information and first pages' text read, then
// dropped there, while the other threads open, read and drop others. Pages
// paint shadings whose functions are direct dictionaries equal in every
// document: where two documents' resources meet if they share a cache.
#include "PDFTestSupport.h"

#include "platform/pdf/PDFDisplayList.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vesk::pdf::test {
namespace {

// What an import reads of one document.
struct Reading
{
    bool opened = false;
    int pageCount = 0;
    QString title;
    QStringList text; // the first three pages
    bool operator==(const Reading &) const = default;
};

Reading readLikeAnImport(const QString &path)
{
    Reading r;
    try {
        const auto document = PDFDocument::open(path, PDFOpenMode::readOnly);
        r.opened = true;
        r.pageCount = document->pageCount();
        r.title = document->attributes().title.value_or(QString());
        for (int i = 0; i < std::min(r.pageCount, 3); ++i)
            if (const auto page = document->page(i))
                r.text << page->string();
    } catch (const PDFError &) {
        // Unreadable files read as unopened, the same every time.
    }
    return r;
}

// Reads every file on `threads` threads at once, each taking the next file.
std::vector<Reading> readAllAtOnce(const QStringList &paths, int threads)
{
    std::vector<Reading> out(std::size_t(paths.size()));
    std::atomic<int> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (int i = next++; i < paths.size(); i = next++)
                out[std::size_t(i)] = readLikeAnImport(paths[i]);
        });
    for (auto &t : pool)
        t.join();
    return out;
}

// Documents of several pages, each page painting the builder's shading (a
// direct exponential function) under its own text, some through a form.
QStringList generatedDocuments(const QString &dir)
{
    QStringList paths;
    for (int d = 0; d < 48; ++d) {
        TestPDF spec;
        spec.title = QStringLiteral("Generated %1").arg(d);
        if (d % 3 == 0)
            spec.sharedFormContent = "q /Sh1 sh Q";
        for (int p = 0; p < 2 + d % 5; ++p) {
            TestPage page = textPage({QStringLiteral("Document %1 page %2").arg(d).arg(p),
                                      QStringLiteral("doi 10.1234/gen.%1.%2").arg(d).arg(p)});
            page.extraContent = d % 3 == 0 ? "q /Fm1 Do Q q 0 0 612 200 re W n /Sh1 sh Q"
                                           : "q 0 0 612 200 re W n /Sh1 sh Q";
            spec.pages.push_back(page);
        }
        const QString path = dir + QStringLiteral("/gen-%1.pdf").arg(d, 2, 10, QLatin1Char('0'));
        writePDF(path, spec);
        paths << path;
    }
    return paths;
}

QStringList stitchedDocuments(const QString &dir)
{
    QStringList paths;
    for (int d = 0; d < 96; ++d) {
        const QString path = dir + QStringLiteral("/stitched-%1.pdf").arg(d, 2, 10, QLatin1Char('0'));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(stitchedShadingPDF(d, 2 + d % 4)) < 0)
            return {};
        paths << path;
    }
    return paths;
}

// The first 320 in name order of the TeX Live manuals, when installed: real
// files from many producers, with shadings, functions, forms and fonts.
QStringList texLiveDocuments(const QString &) { return texLiveManualPDFs(320); }

struct ConcurrencyCase
{
    const char *name;
    QStringList (*documents)(const QString &dir);
};

class ConcurrentReadTest : public ::testing::TestWithParam<ConcurrencyCase>
{
protected:
    QTemporaryDir dir;
};

TEST_P(ConcurrentReadTest, EachDocumentReadsAsItDoesAlone)
{
    const QStringList paths = GetParam().documents(dir.path());
    if (paths.isEmpty())
        GTEST_SKIP() << "the TeX Live manuals are not installed";
    std::vector<Reading> alone;
    alone.reserve(std::size_t(paths.size()));
    for (const QString &path : paths)
        alone.push_back(readLikeAnImport(path));
    ASSERT_TRUE(std::any_of(alone.begin(), alone.end(), [](const Reading &r) { return r.opened && !r.text.isEmpty(); }));

    for (int round = 0; round < 2; ++round) {
        const std::vector<Reading> together = readAllAtOnce(paths, 8);
        for (qsizetype i = 0; i < paths.size(); ++i)
            EXPECT_TRUE(together[std::size_t(i)] == alone[std::size_t(i)]) << paths[i].toStdString() << " round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, ConcurrentReadTest,
                         ::testing::Values(ConcurrencyCase{"generated", generatedDocuments},
                                           ConcurrencyCase{"stitchedShadings", stitchedDocuments},
                                           ConcurrencyCase{"texLive", texLiveDocuments}),
                         [](const auto &info) { return std::string(info.param.name); });

// A document's recorded page drawn on other threads while its own thread
// reads more pages and other documents come and go beside it.
TEST(ConcurrentDrawTest, ListsDrawWhileTheirDocumentAndOthersAreRead)
{
    QTemporaryDir dir;
    const QStringList paths = generatedDocuments(dir.path());
    PDFRenderOptions options;
    options.scale = 0.5;
    const auto document = PDFDocument::open(paths[3], PDFOpenMode::readOnly);
    const QImage expected = document->page(1)->render(options);
    const auto list = document->page(1)->displayList();
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 6; ++round)
                if (list->render(options) != expected)
                    ++wrong[std::size_t(t)];
        });
    threads.emplace_back([&] {
        for (int round = 0; round < 6; ++round)
            for (int i = 0; i < document->pageCount(); ++i)
                (void)document->page(i)->string();
    });
    const std::vector<Reading> others = readAllAtOnce(paths, 3);
    for (auto &t : threads)
        t.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(wrong[std::size_t(t)], 0) << "thread " << t;
    EXPECT_TRUE(others[3].opened);
}

// A visit of every page (the redaction marks' read) beside threads asking
// for pages no one holds (an apply, a render): each takes the page objects'
// lock and the document's in the same order, so none waits for another
// forever, and the visit still sees every page once.
TEST(ConcurrentVisitTest, PagesVisitedWhileOthersAreAskedForNeverDeadlock)
{
    TestPDF spec;
    for (int i = 0; i < 600; ++i)
        spec.pages.push_back(textPage({QStringLiteral("Page %1").arg(i + 1)}));
    struct Shared
    {
        std::shared_ptr<PDFDocument> document;
        std::mutex mutex;
        std::condition_variable done;
        int finished = 0; // under mutex
        std::atomic<int> shortVisits{0};
    };
    auto shared = std::make_shared<Shared>();
    shared->document = PDFDocument::fromData(buildPDF(spec));
    constexpr int threads = 3;
    for (int t = 0; t < threads; ++t) {
        // Detached: were they to wait for each other for ever, the test
        // fails below instead of hanging, and they keep what they use.
        std::thread([shared, t] {
            for (int round = 0; round < 4; ++round) {
                if (t == 0) {
                    int visited = 0;
                    shared->document->visitPages([&](const PDFPage &) { ++visited; });
                    shared->shortVisits += visited != 600;
                } else {
                    for (int i = 0; i < 600; ++i)
                        (void)shared->document->page(i)->bounds();
                }
            }
            std::lock_guard lock(shared->mutex);
            ++shared->finished;
            shared->done.notify_all();
        }).detach();
    }
    std::unique_lock lock(shared->mutex);
    ASSERT_TRUE(shared->done.wait_for(lock, std::chrono::seconds(60), [&] { return shared->finished == threads; }))
        << "the threads wait for each other";
    EXPECT_EQ(shared->shortVisits.load(), 0);
}

// Asking how many pages there are (a view laying out, a sidebar being
// built) while a worker holds the document (a page being drawn) answers at
// once instead of waiting for the drawing to end.
TEST(ConcurrentVisitTest, ThePageCountIsAnsweredWhileAWorkerHoldsTheDocument)
{
    TestPDF spec;
    for (int i = 0; i < 3; ++i)
        spec.pages.push_back(textPage({QStringLiteral("Page %1").arg(i + 1)}));
    struct Shared
    {
        std::shared_ptr<PDFDocument> document;
        std::mutex mutex;
        std::condition_variable changed;
        bool holding = false; // under mutex
        bool release = false; // under mutex
        int count = -1;       // under mutex
    };
    auto shared = std::make_shared<Shared>();
    shared->document = PDFDocument::fromData(buildPDF(spec));
    // Detached, each keeping what it uses: a wait that never ends fails
    // below and the threads are let go, instead of the test hanging.
    std::thread([shared] {
        bool first = true;
        shared->document->visitPages([&](const PDFPage &) {
            if (!std::exchange(first, false))
                return;
            std::unique_lock lock(shared->mutex);
            shared->holding = true;
            shared->changed.notify_all();
            shared->changed.wait(lock, [&] { return shared->release; });
        });
    }).detach();
    std::unique_lock lock(shared->mutex);
    ASSERT_TRUE(shared->changed.wait_for(lock, std::chrono::seconds(60), [&] { return shared->holding; }));
    lock.unlock();
    std::thread([shared] {
        const int count = shared->document->pageCount();
        std::lock_guard counted(shared->mutex);
        shared->count = count;
        shared->changed.notify_all();
    }).detach();
    lock.lock();
    const bool answered = shared->changed.wait_for(lock, std::chrono::seconds(60), [&] { return shared->count >= 0; });
    shared->release = true;
    shared->changed.notify_all();
    ASSERT_TRUE(answered) << "the count waited for the worker's hold on the document";
    EXPECT_EQ(shared->count, 3);
}

} // namespace
} // namespace vesk::pdf::test
