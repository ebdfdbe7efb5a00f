// Event framing on its own: the same payloads however the body is split,
// only "data: " lines count, and a line longer than the cap stops the reader.
#include "VeskAI/SSEReader.h"

#include <gtest/gtest.h>

#include <QList>

using vesk::ai::SSEReader;

namespace {

QList<QByteArray> readAll(const QByteArray &body, qsizetype piece, qsizetype cap = 1 << 20)
{
    SSEReader reader(cap);
    QList<QByteArray> out;
    for (qsizetype at = 0; at < body.size(); at += piece) {
        reader.append(QByteArrayView(body).sliced(at, std::min(piece, body.size() - at)));
        while (auto p = reader.nextPayload())
            out.append(p->toByteArray());
    }
    reader.finish();
    while (auto p = reader.nextPayload())
        out.append(p->toByteArray());
    return out;
}

const QByteArray kBody = "event: a\r\ndata: {\"x\":1}\r\n\r\n: comment\ndata:{\"no\":\"blank\"}\n"
                         "data: \n\ndata: two words \ndata: [DONE]";

} // namespace

TEST(SSEReader, SameResultForEverySplit)
{
    const QList<QByteArray> expected{"{\"x\":1}", "", "two words ", "[DONE]"};
    for (qsizetype piece = 1; piece <= kBody.size(); ++piece)
        ASSERT_EQ(readAll(kBody, piece), expected) << "piece size " << piece;
}

TEST(SSEReader, CapsOneLineNotTheWholeBody)
{
    const QByteArray line = "data: " + QByteArray(100 - 6, 'a');
    // Many lines at the cap are fine: the cap is per line.
    QByteArray many;
    for (int i = 0; i < 50; ++i)
        many += line + '\n';
    SSEReader ok(100);
    ok.append(many);
    int count = 0;
    while (ok.nextPayload())
        ++count;
    EXPECT_EQ(count, 50);
    EXPECT_FALSE(ok.overflowed());

    SSEReader over(100);
    over.append(line + "a"); // 101 bytes and still no line end
    EXPECT_FALSE(over.nextPayload());
    EXPECT_TRUE(over.overflowed());
}

TEST(SSEReader, ReportsHowTheBodyEnded)
{
    SSEReader midLine(1024);
    midLine.append("data: {}\nevent: trunc");
    midLine.finish();
    while (midLine.nextPayload()) {
    }
    EXPECT_TRUE(midLine.endedMidLine());
    EXPECT_TRUE(midLine.sawDataLine());

    SSEReader clean(1024);
    clean.append("data: {}\n\n");
    clean.finish();
    while (clean.nextPayload()) {
    }
    EXPECT_FALSE(clean.endedMidLine());
}
