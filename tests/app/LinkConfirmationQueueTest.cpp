// Links that need the user's confirmation are asked one at a time; the
// rest wait in order and the alert on screen can say how many.
#include "app/LinkConfirmationQueue.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

// The local path serves as the label by which the tests tell links apart.
URLSchemeAction linkToFile(const QString &path)
{
    URLSchemeAction action;
    action.kind = URLSchemeActionKind::importFile;
    action.localPath = path;
    return action;
}

QStringList linkPaths(const QList<URLSchemeAction> &actions)
{
    QStringList out;
    for (const URLSchemeAction &action : actions)
        out << action.localPath;
    return out;
}

TEST(LinkConfirmationQueueTest, AsksOneAtATimeInArrivalOrderAndReportsWhatWaits)
{
    LinkConfirmationQueue queue;
    QList<int> reported;
    // Connected before the first add, so the list holds every count the queue reports in this
    // test.
    QObject::connect(&queue, &LinkConfirmationQueue::waitingChanged, [&](int count) { reported << count; });

    // A true result means nothing is being asked, and the caller then has to take the link with
    // next(). A false one means the link waits, and a later next() will hand it out.
    EXPECT_TRUE(queue.add(linkToFile("/a"))) << "idle: the caller asks now";
    const auto first = queue.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->localPath, "/a");
    EXPECT_TRUE(queue.isAsking());
    EXPECT_EQ(queue.waitingCount(), 0);

    // Arriving while /a is asked: queued, not asked.
    EXPECT_FALSE(queue.add(linkToFile("/b")));
    EXPECT_FALSE(queue.add(linkToFile("/c")));
    EXPECT_EQ(queue.waitingCount(), 2);

    // next() does two things: it ends the question on screen and hands out the oldest waiting
    // link. With none left it returns nothing, and only then does isAsking() turn false.
    EXPECT_EQ(queue.next()->localPath, "/b");
    EXPECT_FALSE(queue.add(linkToFile("/d")));
    EXPECT_EQ(queue.next()->localPath, "/c");
    EXPECT_EQ(queue.next()->localPath, "/d");
    EXPECT_FALSE(queue.next());
    EXPECT_FALSE(queue.isAsking());
    // The first 0 belongs to /a. Then /b makes 1 and /c 2, taking /b leaves 1, /d makes 2 again,
    // and taking /c and /d leaves 1 and 0. The final next() has nothing to take and reports no
    // second 0.
    EXPECT_EQ(reported, (QList<int>{0, 1, 2, 1, 2, 1, 0}));

    // Idle again: the next link is asked at once.
    EXPECT_TRUE(queue.add(linkToFile("/e")));
}

TEST(LinkConfirmationQueueTest, DiscardingDropsOnlyTheWaitingLinks)
{
    LinkConfirmationQueue queue;
    ASSERT_TRUE(queue.add(linkToFile("/a")));
    ASSERT_TRUE(queue.next());
    for (int i = 0; i < 400; ++i)
        (void)queue.add(linkToFile(QStringLiteral("/loop/%1").arg(i)));
    EXPECT_EQ(queue.waitingCount(), 400);
    // No count can be -1, so reading 0 afterwards proves that discarding sent the signal.
    int reported = -1;
    QObject::connect(&queue, &LinkConfirmationQueue::waitingChanged, [&](int count) { reported = count; });
    // The dropped links are returned in arrival order, so the caller can still name them. The link
    // being asked is not among them, and it takes one more next() to end its question.
    const QList<URLSchemeAction> dropped = queue.discardWaiting();
    EXPECT_EQ(dropped.size(), 400);
    EXPECT_EQ(linkPaths(dropped).first(), "/loop/0");
    EXPECT_EQ(reported, 0);
    EXPECT_TRUE(queue.isAsking()) << "the link on screen is still being asked";
    EXPECT_FALSE(queue.next());
    EXPECT_FALSE(queue.isAsking());
}

// The count leaves out the link on screen, which is why the sentences speak of more links.
struct SentenceCase
{
    const char *name;
    int count;
    QString sentence;
};

class WaitingSentence : public testing::TestWithParam<SentenceCase> {};

TEST_P(WaitingSentence, SaysHowManyWait)
{
    EXPECT_EQ(LinkConfirmationQueue::waitingSentence(GetParam().count), GetParam().sentence);
}

// Zero yields no sentence at all, and one has its own singular wording.
INSTANTIATE_TEST_SUITE_P(Counts, WaitingSentence,
                         testing::Values(SentenceCase{"None", 0, QString()},
                                         SentenceCase{"One", 1, QStringLiteral("1 more link is waiting.")},
                                         SentenceCase{"Many", 399, QStringLiteral("399 more links are waiting.")}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace vesk
