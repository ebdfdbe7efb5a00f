// Every recorded stream, cut at every length and with bytes flipped, fed to
// its format's parser: the only failure ever raised is a provider error.
#include "StreamTestSupport.h"
#include "support/TempHome.h"

#include "VeskAI/AnthropicProvider.h"
#include "VeskAI/GoogleProvider.h"
#include "VeskAI/OpenAIProvider.h"
#include "VeskAI/OpenAIResponsesProvider.h"
#include "VeskAI/SSEReader.h"
#include "VeskAI/StreamingRequest.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRandomGenerator>

using namespace vesk::ai;

namespace {

// The folder names both the fixture directory and the test instance, so it must be unique and hold
// only letters, digits and underscores. make is called once for each body, so a damaged stream
// always meets a newly made parser.
struct Format
{
    const char *folder;
    std::unique_ptr<StreamParser> (*make)();
};

const Format kFormats[] = {{"anthropic", &AnthropicProvider::makeParser},
                           {"completions", &OpenAIProvider::makeParser},
                           {"responses", &OpenAIResponsesProvider::makeParser},
                           {"gemini", &GoogleProvider::makeParser}};

// Runs the body through framing and parsing; false when anything but a
// provider error escaped.
bool survives(const Format &format, const QByteArray &body)
{
    SSEReader reader(64 * 1024);
    auto parser = format.make();
    QList<StreamChunk> out;
    try {
        reader.append(body);
        reader.finish();
        while (auto payload = reader.nextPayload()) {
            // Stop ends the stream in good order: later payloads stay unread and onEnd is skipped.
            // A cut that loses the stopping payload leads to onEnd instead.
            if (parser->onPayload(*payload, out) == StreamParser::Step::Stop)
                return true;
        }
        parser->onEnd(out);
    } catch (const LLMProviderError &) {
    } catch (...) {
        return false;
    }
    return true;
}

} // namespace

class ParserRobustness : public ::testing::TestWithParam<Format> {};

TEST_P(ParserRobustness, TruncatedAndCorruptedStreamsFailOnlyWithProviderErrors)
{
    const QString folder = vesk::test::sourceDir() + "/tests/VeskAI/fixtures/" + GetParam().folder;
    const QStringList files = QDir(folder).entryList({"*.sse"}, QDir::Files);
    // Without this, a misspelt folder would give an empty list and the test would pass having
    // parsed nothing.
    ASSERT_FALSE(files.isEmpty());
    // The fixed seed repeats the same damage on each run. The generator runs on from file to file,
    // so a fixture added early in the list changes the bytes drawn for later ones.
    QRandomGenerator rng(1234);
    for (const QString &file : files) {
        const QByteArray body = vesk::test::fixtureChunks(QString(GetParam().folder) + "/" + file).join();
        // Both ends are included: a body of n bytes gives n + 1 runs, from the empty stream to the
        // undamaged one.
        for (qsizetype cut = 0; cut <= body.size(); ++cut)
            ASSERT_TRUE(survives(GetParam(), body.left(cut))) << file.toStdString() << " cut at " << cut;
        for (int round = 0; round < 300; ++round) {
            QByteArray mutated = body;
            for (int flips = 0; flips < 4; ++flips)
                mutated[rng.bounded(int(mutated.size()))] = char(rng.bounded(256));
            ASSERT_TRUE(survives(GetParam(), mutated)) << file.toStdString() << " round " << round;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ParserRobustness, ::testing::ValuesIn(kFormats),
                         [](const auto &info) { return std::string(info.param.folder); });
