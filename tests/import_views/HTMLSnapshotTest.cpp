/*
 * Checks which addresses WebEngineHTMLSnapshotter lets a stored page load, and what image, failure
 * text and number of callbacks come back when it draws one. The request tests call allowsRequest
 * directly on paths in a temporary folder and draw nothing. The drawing tests write small pages of
 * one plain colour, ask for a snapshot, run the event loop until the callback arrives, then
 * compare single pixels. They skip outside the test environment, because they need a display. The
 * last test takes the sandbox switches out of the process environment and puts them back at its
 * end, so that other tests find them as before.
 */
#include "import/views/HTMLSnapshotView.h"

#include "support/ReplayServer.h"
#include "support/TestServices.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QApplication>
#include <QWebEngineView>

#include <algorithm>
#include <vector>
#include "support/QtWaits.h"

namespace html_snapshot_test_suite {

using namespace vesk;
using vesk::test::ReplayServer;

// --- What a stored page may load -----------------------------------------------------------

struct RequestCase
{
    // Becomes the last part of the test's name, so it must be unique in the list and hold only
    // letters, digits and underscores.
    const char *name;
    QString request; // relative to the page's folder, or an address
    bool allowed;
};

class SnapshotRequestTest : public ::testing::TestWithParam<RequestCase>
{
};

TEST_P(SnapshotRequestTest, OnlyTheFolderOfThePageAndInlineData)
{
    QTemporaryDir dir;
    // Only the folders are made. The page and the pictures named in the cases do not exist, so a
    // permitted request has to be recognised from its path alone.
    QDir().mkpath(dir.filePath("site/img"));
    const QString page = dir.filePath("site/page.html");
    const RequestCase &c = GetParam();
    // A colon marks a complete address, which is parsed as it stands. Anything else is appended to
    // the site folder without cleaning: "../site2/pic.png" becomes ".../site/../site2/pic.png", so
    // the check itself has to deal with the dots and must not be content with a path that starts
    // with ".../site".
    const QUrl url = c.request.contains(QLatin1String(":")) ? QUrl(c.request)
                                                           : QUrl::fromLocalFile(dir.filePath("site/") + c.request);
    EXPECT_EQ(WebEngineHTMLSnapshotter::allowsRequest(page, url), c.allowed) << url.toString().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Requests, SnapshotRequestTest,
    ::testing::Values(RequestCase{"ThePage", "page.html", true},
                      RequestCase{"Beside", "pic.png", true},
                      RequestCase{"InASubfolder", "img/pic.png", true},
                      RequestCase{"ParentFolder", "../secret.txt", false},
                      RequestCase{"DotDotBackInside", "img/../pic.png", true},
                      RequestCase{"SiblingWithTheSamePrefix", "../site2/pic.png", false},
                      RequestCase{"AbsoluteElsewhere", "file:///etc/passwd", false},
                      RequestCase{"Http", "http://127.0.0.1:9/x.png", false},
                      RequestCase{"Https", "https://example.org/x.css", false},
                      RequestCase{"InlineData", "data:image/png;base64,AAAA", true},
                      RequestCase{"RemoteFileHost", "file://server/share/x.png", false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SnapshotRequestLinkTest, ALinkOutOfTheFolderIsFollowedAndRefused)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("site"));
    // Opening for writing creates an empty file, which gives the link a target that exists and can
    // be resolved.
    QFile outside(dir.filePath("outside.png"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    ASSERT_TRUE(QFile::link(dir.filePath("outside.png"), dir.filePath("site/link.png")));
    // The link's own path lies inside the page's folder and only its target lies outside, so
    // comparing the path as written would let it through.
    EXPECT_FALSE(WebEngineHTMLSnapshotter::allowsRequest(dir.filePath("site/page.html"),
                                                         QUrl::fromLocalFile(dir.filePath("site/link.png"))));
}

// --- The snapshot itself ---------------------------------------------------------------------

QByteArray png(QColor colour)
{
    // One flat colour stays flat when the page scales 64 pixels up to 200, and PNG loses nothing,
    // so the tests can compare colours exactly.
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Returns void because the ASSERT macros need that. The file is flushed and closed on return, so a
// page is complete on disk before a snapshot is asked for.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class HTMLSnapshotTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to be set before the web engine starts, since it is read at startup.
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        if (!vesk::test::underTestEnvironment())
            GTEST_SKIP() << "needs the display of scripts/test-env";
    }
    // Takes one snapshot and waits for it; counts the resumptions.
    std::optional<QImage> take(WebEngineHTMLSnapshotter &snapshotter, const QString &page, QString *failure = nullptr)
    {
        int resumed = 0;
        // Stays empty when the wait runs out, so callers see a timeout as a missing image in
        // addition to the failure reported here.
        std::optional<QImage> result;
        snapshotter.snapshot(page, QSizeF(1024, 768), [&](std::optional<QImage> image, QString why) {
            ++resumed;
            result = std::move(image);
            if (failure)
                *failure = why;
        });
        // Runs the event loop while waiting; the page could not load otherwise. EXPECT is used
        // because ASSERT cannot leave a function that returns a value.
        EXPECT_TRUE(QTest::qWaitFor([&] { return resumed > 0; }, 30000));
        QTest::qWait(200); // a second resumption would come in here
        EXPECT_EQ(resumed, 1);
        return result;
    }
    QTemporaryDir dir;
};

TEST_F(HTMLSnapshotTest, ImagesBesideThePageLoadAndNothingElseDoes)
{
    ReplayServer server;
    // A real green picture is ready, so a request that did get out would show up in the pixels as
    // well as in the request count.
    server.enqueue(ReplayServer::Response::body(200, png(Qt::green)));
    QDir().mkpath(dir.filePath("site"));
    writeBytes(dir.filePath("site/red.png"), png(Qt::red));
    writeBytes(dir.filePath("blue.png"), png(Qt::blue));
    const QString page = dir.filePath("site/page.html");
    // Three squares of 200 pixels start at x = 0, 300 and 600, so the points read below at x =
    // 100, 400 and 700 are their centres. The point (900, 600) lies on bare background, which the
    // script would turn black.
    writeBytes(page, "<html><body style=\"margin:0;background:#fff\">"
                     "<img src=\"red.png\" width=\"200\" height=\"200\" style=\"position:absolute;left:0;top:0\">"
                     "<img src=\"../blue.png\" width=\"200\" height=\"200\" style=\"position:absolute;left:300px;top:0\">"
                     "<img src=\"" + server.url(QStringLiteral("/green.png")).toString().toUtf8()
                         + "\" width=\"200\" height=\"200\" style=\"position:absolute;left:600px;top:0\">"
                           "<script>document.body.style.background = '#000';</script>"
                           "</body></html>");
    WebEngineHTMLSnapshotter snapshotter;
    const std::optional<QImage> image = take(snapshotter, page);
    ASSERT_TRUE(image && !image->isNull());
    const QImage shot = image->convertToFormat(QImage::Format_RGB32);
    const double ratio = shot.devicePixelRatio();
    // Takes page coordinates and scales them to image pixels: with a ratio of 2, (400, 100) is
    // read at (800, 200).
    auto at = [&](int x, int y) { return QColor(shot.pixel(int(x * ratio), int(y * ratio))); };
    EXPECT_EQ(at(100, 100), QColor(Qt::red)); // beside the page
    EXPECT_NE(at(400, 100), QColor(Qt::blue)); // the parent folder is refused
    EXPECT_NE(at(700, 100), QColor(Qt::green)); // no network
    EXPECT_EQ(at(900, 600), QColor(Qt::white)); // no script ran
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(HTMLSnapshotTest, APageThatNeverFinishesResumesOnceAtTheTimeLimit)
{
    // A settle delay longer than the limit stands for a page that never
    // settles: the limit resumes the caller, with none, and only once.
    const QString page = dir.filePath("page.html");
    writeBytes(page, "<p>slow</p>");
    WebEngineHTMLSnapshotter snapshotter;
    // Both values are set before the request. The 300 ms limit falls long before 20 s of settling
    // could end.
    snapshotter.settleDelay = std::chrono::milliseconds(20000);
    snapshotter.timeLimit = std::chrono::milliseconds(300);
    QString failure;
    EXPECT_FALSE(take(snapshotter, page, &failure));
    EXPECT_FALSE(failure.isEmpty());
}

TEST_F(HTMLSnapshotTest, ABurstOfPagesIsTakenOneAtATimeInOrder)
{
    // Many clips at once: one page in memory at a time, each still drawn,
    // each caller resumed once, in the order asked.
    const int pages = 5;
    const QColor colours[pages] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan};
    WebEngineHTMLSnapshotter snapshotter;
    snapshotter.settleDelay = std::chrono::milliseconds(50);
    // Sized beforehand, so each callback can store at its own index whatever order the callbacks
    // come in.
    std::vector<std::optional<QImage>> images(pages);
    QList<int> order;
    int mostViews = 0;
    // Counts the web views that exist at this moment anywhere in the application, shown or not.
    auto liveViews = [] {
        int n = 0;
        for (QWidget *widget : QApplication::allWidgets())
            n += qobject_cast<QWebEngineView *>(widget) != nullptr;
        return n;
    };
    // All requests are queued before the event loop runs again. The index is captured by value, as
    // the loop variable has moved on by the time a callback runs. The "#" in the file name would
    // start a fragment if the path were pasted into an address unescaped.
    for (int i = 0; i < pages; ++i) {
        // Names as clips give them: blanks and letters beyond ASCII.
        const QString page = dir.filePath(QStringLiteral("Page %1 – Ärger #%1.html").arg(i));
        writeBytes(page, "<html><body style=\"margin:0;background:" + colours[i].name().toLatin1() + "\"></body></html>");
        snapshotter.snapshot(page, QSizeF(320, 240), [&, i](std::optional<QImage> image, QString) {
            order.append(i);
            images[i] = std::move(image);
        });
    }
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Sampled on each poll of the wait, keeping the highest count. Expecting exactly 1
            // afterwards also shows that a view was seen at all.
            mostViews = std::max(mostViews, liveViews());
            return order.size() >= pages;
        },
        60000));
    EXPECT_EQ(order, QList<int>({0, 1, 2, 3, 4}));
    EXPECT_EQ(mostViews, 1);
    for (int i = 0; i < pages; ++i) {
        ASSERT_TRUE(images[i] && !images[i]->isNull()) << i;
        const QImage shot = images[i]->convertToFormat(QImage::Format_RGB32);
        // width() and height() already count image pixels, so the centre needs no scaling by the
        // device ratio.
        EXPECT_EQ(QColor(shot.pixel(shot.width() / 2, shot.height() / 2)), colours[i]) << i;
    }
}

TEST_F(HTMLSnapshotTest, APageThatNeverSettlesLeavesTheNextOneItsOwnSnapshot)
{
    // The first page outlives its time limit (its settle delay is longer);
    // the page after it is still taken, whole, and only once. The limit
    // leaves a loaded machine time to load a page.
    WebEngineHTMLSnapshotter snapshotter;
    snapshotter.settleDelay = std::chrono::milliseconds(60000);
    snapshotter.timeLimit = std::chrono::milliseconds(10000);
    const QString slow = dir.filePath("slow.html");
    const QString next = dir.filePath("next.html");
    writeBytes(slow, "<html><body style=\"margin:0;background:#f00\"></body></html>");
    writeBytes(next, "<html><body style=\"margin:0;background:#0f0\"></body></html>");
    int slowResumed = 0;
    int nextResumed = 0;
    std::optional<QImage> slowImage;
    std::optional<QImage> nextImage;
    QString slowFailure;
    snapshotter.snapshot(slow, QSizeF(320, 240), [&](std::optional<QImage> image, QString failure) {
        ++slowResumed;
        slowImage = std::move(image);
        slowFailure = failure;
        // Shortens the delay for the page still waiting. With 60 s left in place, that page would
        // run into the 10 s limit too.
        snapshotter.settleDelay = std::chrono::milliseconds(50);
    });
    snapshotter.snapshot(next, QSizeF(320, 240), [&](std::optional<QImage> image, QString) {
        ++nextResumed;
        nextImage = std::move(image);
    });
    // Waiting on the second page covers both: the first may use its full 10 s, and a repeated
    // callback for it during the second would show in slowResumed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return nextResumed > 0; }, 60000));
    EXPECT_EQ(slowResumed, 1);
    EXPECT_FALSE(slowImage);
    EXPECT_FALSE(slowFailure.isEmpty());
    EXPECT_EQ(nextResumed, 1);
    ASSERT_TRUE(nextImage && !nextImage->isNull());
    const QImage shot = nextImage->convertToFormat(QImage::Format_RGB32);
    // The first page is red and this one green, so content left over from the first would be
    // noticed.
    EXPECT_EQ(QColor(shot.pixel(shot.width() / 2, shot.height() / 2)), QColor(Qt::green));
}

// As root the engine would abort the process: without a sandbox switch
// from outside there is no snapshot, and the caller still resumes once.
TEST(HTMLSnapshotRootTest, AsRootWithoutASandboxSwitchTheSnapshotIsRefusedNotACrash)
{
    const QByteArray kept = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    const QByteArray keptFlags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"); // test-env's, as root
    // Both variables go, since either could carry a switch that lets the engine start as root.
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const bool canStart = WebEngineHTMLSnapshotter::engineCanStart();
    if (::geteuid() != 0) {
        EXPECT_TRUE(canStart);
    } else {
        EXPECT_FALSE(canStart);
        WebEngineHTMLSnapshotter snapshotter;
        int resumed = 0;
        // Starts out filled, so finding it empty at the end proves that the callback delivered no
        // image.
        std::optional<QImage> image = QImage(1, 1, QImage::Format_RGB32);
        snapshotter.snapshot(QStringLiteral("/nonexistent.html"), QSizeF(320, 240),
                             [&](std::optional<QImage> taken, QString) {
                                 ++resumed;
                                 image = std::move(taken);
                             });
        // Holds because the event loop has not run since the call. The next line runs it until the
        // callback has come.
        EXPECT_EQ(resumed, 0) << "resumes later, never inside the call";
        QTRY_COMPARE(resumed, 1);
        EXPECT_FALSE(image);
    }
    if (!kept.isNull())
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", kept);
    if (!keptFlags.isNull())
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", keptFlags);
}

} // namespace html_snapshot_test_suite
