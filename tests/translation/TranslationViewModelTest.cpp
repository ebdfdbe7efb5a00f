// The translation view model against recorded Anthropic streams on a
// local replay server; every request body is checked.

#include "TranslationTestSupport.h"

#include "library/support/Preferences.h"
#include "translation/TranslationPrompts.h"
#include "translation/TranslationViewModel.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace vesk;
using vesk::test::ReplayServer;
using L = TranslationLanguage;

namespace {

// Shared setup for the tests below: preferences in a temporary directory, a replay server and a
// model wired to both. A test queues its answers on the server first, then drives the model and
// checks its state and the recorded requests.
class TranslationModel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        prefs = std::make_unique<Preferences>(dir.path() + QStringLiteral("/prefs.conf"));
        test::registerReplayProviders(registry, server);
        env.preferences = prefs.get();
        env.registry = &registry;
        // Reads the member at the moment of the call, so a test can reset the credential even
        // after the model was built and the next request sees the change.
        env.resolveCredential = [this](const QString &id) {
            resolved << id;
            return credential;
        };
        // Short enough to keep the suite quick. The 80 ms waits in the tests below are twice this
        // pause, so a second scheduled request would have had time to go out.
        env.debounceDelay = std::chrono::milliseconds(40);
    }

    // Builds the model on first use, which lets a test write preferences before the constructor
    // runs. Tests that use vm directly must have called this once before.
    TranslationViewModel &model()
    {
        if (!vm)
            vm = std::make_unique<TranslationViewModel>(nullptr, env);
        return *vm;
    }

    // The panel's reaction to an edited text, as a direct connection.
    void followLikeThePanel()
    {
        // Sender and receiver live in one thread, so the lambda runs inside setSourceText(). That
        // is why tests can check the debounce state right after an assignment.
        QObject::connect(&model(), &TranslationViewModel::sourceTextChanged, &model(),
                         [this] { vm->scheduleTranslation(); });
    }

    // Runs the event loop until neither a stream nor a pause is left, and returns false after five
    // seconds. It needs an existing vm and does not look at word explanations, which have their
    // own flag. An idle model passes at once, so the work must have begun before the call.
    bool waitIdle()
    {
        return QTest::qWaitFor([this] { return !vm->isTranslating() && !vm->isDebouncePending(); }, 5000);
    }

    // The request body's fixed parts: one user message, 4096 tokens, no
    // tools, no thinking.
    void expectPlainRequest(const ReplayServer::Request &request)
    {
        const QJsonObject body = request.json().object();
        EXPECT_EQ(body.value("max_tokens").toInt(), 4096);
        EXPECT_FALSE(body.contains("tools"));
        EXPECT_FALSE(body.contains("thinking"));
        EXPECT_EQ(body.value("messages").toArray().size(), 1);
        EXPECT_EQ(body.value("messages").toArray().at(0).toObject().value("role").toString(), "user");
        EXPECT_EQ(request.header("x-api-key"), "sk-test");
    }

    QTemporaryDir dir;
    std::unique_ptr<Preferences> prefs;
    ReplayServer server;
    ai::ProviderRegistry registry;
    TranslationEnvironment env;
    // An empty optional stands for a provider without a key; the text itself is what
    // expectPlainRequest() looks for in the x-api-key header.
    std::optional<QString> credential = QStringLiteral("sk-test");
    QStringList resolved;
    // Declared last so that it is destroyed first, while the preferences, registry and server that
    // its environment refers to still exist.
    std::unique_ptr<TranslationViewModel> vm;
};

TEST_F(TranslationModel, StartsFromTheStoredPairAndFallsBack)
{
    // Both values are stored before the first model() call, because the model is built there. The
    // source "zh-hans" is expected to come back as autoDetect.
    prefs->setValue(prefkeys::translationSourceLang, QStringLiteral("zh-hans"));
    prefs->setValue(prefkeys::translationTargetLang, QStringLiteral("auto"));
    EXPECT_EQ(model().sourceLang(), L::autoDetect);
    EXPECT_EQ(model().targetLang(), L::autoDetect) << "a stored auto target is kept";
    EXPECT_FALSE(model().isTranslating());
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(TranslationModel, TranslatesWithOnePlainRequest)
{
    server.enqueue(test::anthropicAnswer({QStringLiteral("Bonjour"), QStringLiteral(" le monde")}));
    model().setTargetLang(L::fr);
    model().setSourceLang(L::en);
    model().setSourceText(QStringLiteral("  Hello world\n"));
    // Created after the setters, so it counts only what translate() and the stream cause. Two
    // pieces must give exactly two signals, which leaves no room for an extra one when the run
    // starts with an already empty translation.
    QSignalSpy grown(vm.get(), &TranslationViewModel::translatedTextChanged);
    model().translate();
    EXPECT_TRUE(vm->isTranslating());
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(vm->translatedText(), QStringLiteral("Bonjour le monde"));
    EXPECT_EQ(grown.size(), 2) << "one change per delta";
    EXPECT_FALSE(vm->errorMessage());
    ASSERT_EQ(server.requestCount(), 1);
    const ReplayServer::Request request = server.requests()[0];
    expectPlainRequest(request);
    // The expected prompt is built from the trimmed text, although the source was set with spaces
    // and a newline around it. Comparing with the prompt builder keeps the test independent of the
    // wording.
    const translation::TranslationPrompt prompt =
        translation::translationPrompt(L::en, L::fr, QStringLiteral("Hello world"), QString());
    EXPECT_EQ(test::systemText(request), prompt.systemPrompt);
    EXPECT_EQ(test::userText(request), prompt.userMessage);
    EXPECT_EQ(request.json().object().value("model").toString(), QStringLiteral("claude-default"));
    EXPECT_EQ(vm->sourceText(), QStringLiteral("  Hello world\n")) << "the source is not trimmed in place";
}

TEST_F(TranslationModel, TypingQuicklySendsOneRequestForTheWholeText)
{
    server.enqueue(test::anthropicAnswer({QStringLiteral("ok")}));
    followLikeThePanel();
    // The event loop does not run between these assignments, so no pause can expire in the middle.
    // The three edits must collapse into one request that carries "abc".
    for (const char *text : {"a", "ab", "abc"})
        model().setSourceText(QString::fromUtf8(text));
    EXPECT_TRUE(vm->isDebouncePending());
    ASSERT_TRUE(QTest::qWaitFor([this] { return server.requestCount() == 1 && !vm->isTranslating(); }, 5000));
    EXPECT_TRUE(test::userText(server.requests()[0]).contains(QStringLiteral("abc")));
    QTest::qWait(80); // past a second pause: nothing more goes out
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(TranslationModel, EmptyingTheTextCancelsAndClearsAtOnce)
{
    // A stalled answer keeps the translation running after "Par" has arrived, so there is a live
    // stream to cancel when the text is emptied.
    ReplayServer::Response stalled = test::anthropicStalled({QStringLiteral("Par")});
    server.enqueue(stalled);
    followLikeThePanel();
    model().setSourceText(QStringLiteral("Hello there"));
    model().translate();
    ASSERT_TRUE(QTest::qWaitFor([this] { return vm->translatedText() == QStringLiteral("Par"); }, 5000));
    // Whitespace alone counts as empty. The checks that follow do not wait, since the connected
    // scheduleTranslation() must cancel and clear before this assignment returns.
    model().setSourceText(QStringLiteral(" \n\t "));
    EXPECT_FALSE(vm->isTranslating());
    EXPECT_TRUE(vm->translatedText().isEmpty());
    EXPECT_FALSE(vm->errorMessage());
    EXPECT_FALSE(vm->isDebouncePending());
    // The server notices the closed connection only once the event loop runs, so this check has to
    // wait, unlike the ones above.
    EXPECT_TRUE(QTest::qWaitFor([this] { return server.openConnections() == 0; }, 5000)) << "the stream was dropped";
    EXPECT_EQ(server.requestCount(), 1);
}

// The panel's reaction is not connected here, so assigning blanks does not clear the old answer.
// translate() on its own must then leave the translation as it is, emit no change of the running
// state and send nothing.
TEST_F(TranslationModel, TranslatingBlankTextChangesNothing)
{
    server.enqueue(test::anthropicAnswer({QStringLiteral("Hallo")}));
    model().setSourceText(QStringLiteral("Hello"));
    model().translate();
    ASSERT_TRUE(waitIdle());
    model().setSourceText(QStringLiteral("   "));
    QSignalSpy any(vm.get(), &TranslationViewModel::isTranslatingChanged);
    model().translate();
    EXPECT_EQ(vm->translatedText(), QStringLiteral("Hallo"));
    EXPECT_EQ(any.size(), 0);
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(TranslationModel, PopupSequenceSendsExactlyOneRequest)
{
    server.enqueue(test::anthropicAnswer({QStringLiteral("one")}));
    followLikeThePanel();
    // The flag has to be set before the text: the reaction runs inside setSourceText() and uses
    // the flag up there. Set afterwards, it would come too late to stop the pause, and the
    // explicit translate() could be followed by a second request.
    model().setSkipNextDebounce(true);
    model().setSourceText(QStringLiteral("selected words"));
    EXPECT_FALSE(vm->skipNextDebounce()) << "the panel's reaction only cleared the flag";
    EXPECT_FALSE(vm->isDebouncePending());
    model().translate();
    ASSERT_TRUE(waitIdle());
    QTest::qWait(80);
    EXPECT_EQ(server.requestCount(), 1);
}

// The same selection twice: the second assignment changes nothing, so no
// reaction consumes the flag. translate() clears it, and the user's next
// edit is translated.
TEST_F(TranslationModel, RepeatedSelectionLeavesNoStaleFlag)
{
    // One answer for each of the two rounds and one for the edit after them.
    for (int i = 0; i < 3; ++i)
        server.enqueue(test::anthropicAnswer({QStringLiteral("answer")}));
    followLikeThePanel();
    for (int i = 0; i < 2; ++i) {
        model().setSkipNextDebounce(true);
        model().setSourceText(QStringLiteral("same words"));
        model().translate();
        ASSERT_TRUE(waitIdle());
    }
    EXPECT_FALSE(vm->skipNextDebounce());
    model().setSourceText(QStringLiteral("same words, edited"));
    EXPECT_TRUE(vm->isDebouncePending()) << "the edit is translated";
    // Waits for the count as well as the idle state. Two requests come from the loop, and the
    // third can only come from the debounced edit.
    ASSERT_TRUE(QTest::qWaitFor([this] { return server.requestCount() == 3 && !vm->isTranslating(); }, 5000));
    EXPECT_TRUE(test::userText(server.requests()[2]).contains(QStringLiteral("edited")));
}

// With no reaction connected, setSourceText() leaves the flag set, so translate() itself has to
// clear it. The reaction is connected only afterwards, and the next edit must start a pause as
// usual.
TEST_F(TranslationModel, PopupWhilePanelHiddenLeavesNoStaleFlag)
{
    server.enqueue(test::anthropicAnswer({QStringLiteral("answer")}));
    model().setSkipNextDebounce(true);
    model().setSourceText(QStringLiteral("hidden panel"));
    model().translate();
    EXPECT_FALSE(vm->skipNextDebounce());
    ASSERT_TRUE(waitIdle());
    followLikeThePanel();
    model().setSourceText(QStringLiteral("hidden panel, then typed"));
    EXPECT_TRUE(vm->isDebouncePending());
    vm->cancelTranslation();
}

// An auto-detected source has no language that could become the target, so the swap must do
// nothing at all. The spy is created after the setters and therefore sees only the swap. The last
// check also shows that setSourceLang() alone writes no preference.
TEST_F(TranslationModel, SwapWithAutoSourceChangesAndStoresNothing)
{
    model().setSourceLang(L::autoDetect);
    model().setTargetLang(L::de);
    QSignalSpy source(vm.get(), &TranslationViewModel::sourceLangChanged);
    model().swapLanguages();
    EXPECT_EQ(vm->sourceLang(), L::autoDetect);
    EXPECT_EQ(source.size(), 0);
    EXPECT_FALSE(prefs->hasStoredValue(prefkeys::translationSourceLang));
}

// A source text is present but there is no translation to turn round, so the swap only exchanges
// and stores the languages. The short wait gives a request that was started by mistake time to
// reach the server.
TEST_F(TranslationModel, SwapWithoutTranslationStoresThePairAndSendsNothing)
{
    model().setSourceLang(L::en);
    model().setTargetLang(L::fr);
    model().setSourceText(QStringLiteral("Hello there"));
    model().swapLanguages();
    EXPECT_EQ(vm->sourceLang(), L::fr);
    EXPECT_EQ(vm->targetLang(), L::en);
    EXPECT_EQ(prefs->stringValue(prefkeys::translationSourceLang), QStringLiteral("fr"));
    EXPECT_EQ(prefs->stringValue(prefkeys::translationTargetLang), QStringLiteral("en"));
    EXPECT_FALSE(vm->isTranslating());
    QTest::qWait(20);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(TranslationModel, SwapTranslatesThePreviousTranslationBack)
{
    server.enqueue(test::anthropicAnswer({QStringLiteral("Bonjour tout")}));
    server.enqueue(test::anthropicAnswer({QStringLiteral("Hello all")}));
    model().setSourceLang(L::en);
    model().setTargetLang(L::fr);
    model().setSourceText(QStringLiteral("Hello all"));
    model().translate();
    ASSERT_TRUE(waitIdle());
    // The swap moves the translation into the source and starts the second request by itself; the
    // test calls translate() only once. The run must have begun before swapLanguages() returns, or
    // waitIdle() would pass at once and the count of two would not hold.
    model().swapLanguages();
    EXPECT_EQ(vm->sourceText(), QStringLiteral("Bonjour tout"));
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(server.requestCount(), 2);
    EXPECT_EQ(test::userText(server.requests()[1]),
              translation::translationPrompt(L::fr, L::en, QStringLiteral("Bonjour tout"), {}).userMessage);
}

// Stores both sides of the pair, though only the target was changed: the untouched source is
// written as "auto". With no source text there is nothing to translate.
TEST_F(TranslationModel, LanguagesChangedWithEmptySourceStoresOnly)
{
    model().setTargetLang(L::ko);
    model().languagesChanged();
    EXPECT_EQ(prefs->stringValue(prefkeys::translationTargetLang), QStringLiteral("ko"));
    EXPECT_EQ(prefs->stringValue(prefkeys::translationSourceLang), QStringLiteral("auto"));
    EXPECT_FALSE(vm->isTranslating());
}

// The Anthropic client ends its stream at an error event; what arrived
// before it stays beside the message.
TEST_F(TranslationModel, ErrorChunkKeepsTheTextBeforeIt)
{
    // The stream carries "Partial", the error, then " more" and the stop events. Text after the
    // error must not show up, so the translation ends as "Partial".
    server.enqueue(test::anthropicAnswer({QStringLiteral("Partial"), QStringLiteral(" more")}, 1));
    model().setSourceText(QStringLiteral("Some text"));
    model().translate();
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(vm->errorMessage().has_value());
    EXPECT_TRUE(vm->errorMessage()->contains(QStringLiteral("Overloaded"))) << vm->errorMessage()->toStdString();
    EXPECT_EQ(vm->translatedText(), QStringLiteral("Partial"));
}

// The steps build on each other, and one model sees each change of the preferences without being
// rebuilt. An empty stored model falls back to the provider's default, so switching the general
// provider to "openai" also changes the model to "gpt-default". An empty stored provider is taken
// as it is and has no default model, but an explicitly stored model is still returned.
TEST_F(TranslationModel, ProviderAndModelFallBack)
{
    prefs->remove(prefkeys::aiProvider);
    EXPECT_EQ(model().translationProviderId(), QStringLiteral("anthropic"));
    prefs->setValue(TranslationViewModel::modelKey, QString());
    EXPECT_EQ(vm->translationModelId(), QStringLiteral("claude-default"));
    prefs->setValue(prefkeys::aiProvider, QStringLiteral("openai"));
    EXPECT_EQ(vm->translationProviderId(), QStringLiteral("openai"));
    EXPECT_EQ(vm->translationModelId(), QStringLiteral("gpt-default"));
    prefs->setValue(TranslationViewModel::providerKey, QString());
    EXPECT_EQ(vm->translationProviderId(), QString()) << "a stored empty provider counts";
    EXPECT_EQ(vm->translationModelId(), QString());
    prefs->setValue(TranslationViewModel::modelKey, QStringLiteral("claude-large"));
    EXPECT_EQ(vm->translationModelId(), QStringLiteral("claude-large"));
}

struct FailureCase
{
    const char *name;
    // No value leaves the preference unset, so the fallback applies; an empty string is stored and
    // counts as a provider id. The "MissingKey" and "EmptyProvider" cases depend on that
    // difference.
    std::optional<QString> storedProvider;
    bool hasCredential;
    QString expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FailureCase. Without it, a failing case would be printed as raw bytes.
void PrintTo(const FailureCase &c, std::ostream *os) { *os << c.name; }

class TranslationFailures : public TranslationModel, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(TranslationFailures, ShowTheProviderLayersText)
{
    const FailureCase &c = GetParam();
    if (c.storedProvider)
        prefs->setValue(TranslationViewModel::providerKey, *c.storedProvider);
    // The resolver reads this member when it is called, so clearing it before translate() is
    // enough.
    if (!c.hasCredential)
        credential.reset();
    model().setSourceText(QStringLiteral("Some text"));
    model().translate();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(vm->errorMessage(), std::optional<QString>(c.expected));
    EXPECT_TRUE(vm->translatedText().isEmpty());
    // These failures are found before anything is sent, so no answer is queued and the server must
    // see no request.
    EXPECT_EQ(server.requestCount(), 0);
}

// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores. In the empty case the message keeps its form with nothing between the colon and the
// full stop.
INSTANTIATE_TEST_SUITE_P(
    Translation, TranslationFailures,
    ::testing::Values(
        FailureCase{"MissingKey", std::nullopt, false,
                    QStringLiteral("API key not configured. Open AI Settings to add your key.")},
        FailureCase{"UnknownProvider", QStringLiteral("nope"), true,
                    QStringLiteral("Unknown provider: nope. Check AI Settings.")},
        FailureCase{"EmptyProvider", QString(), true, QStringLiteral("Unknown provider: . Check AI Settings.")}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

TEST_F(TranslationModel, ResetConnectionShowsTheFailureAndKeepsPartialText)
{
    ReplayServer::Response reset = test::anthropicAnswer({QStringLiteral("Half")});
    // Of the five chunks for one piece, the first three are message_start, content_block_start and
    // the delta with "Half". The connection is then reset before any stop event, so the model has
    // text to keep as well as a failure to report.
    reset.chunks = reset.chunks.mid(0, 3);
    reset.ending = ReplayServer::Response::Ending::Reset;
    server.enqueue(reset);
    model().setSourceText(QStringLiteral("Some text"));
    model().translate();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(vm->translatedText(), QStringLiteral("Half"));
    EXPECT_TRUE(vm->errorMessage().has_value());
}

TEST_F(TranslationModel, StopEndsAStreamThatNeverAnswers)
{
    server.enqueue(ReplayServer::Response::noAnswer());
    model().setSourceText(QStringLiteral("Some text"));
    model().translate();
    // Cancelling before the request has arrived would test a different path. Waiting for it makes
    // sure that an open connection is there to be dropped.
    ASSERT_TRUE(QTest::qWaitFor([this] { return server.requestCount() == 1; }, 5000));
    model().cancelTranslation();
    EXPECT_FALSE(vm->isTranslating());
    EXPECT_TRUE(QTest::qWaitFor([this] { return server.openConnections() == 0; }, 5000));
    // Gives the cancelled task time to finish, so an error reported late would be seen by the
    // check below.
    QTest::qWait(20);
    EXPECT_FALSE(vm->errorMessage()) << "a cancellation shows no message";
}

// A newer translate() supersedes a running stream; the old task resumes
// later and must leave the newer request's flags, text and error alone.
TEST_F(TranslationModel, SupersededStreamLeavesTheNewerRequestAlone)
{
    ReplayServer::Response first = test::anthropicAnswer({QStringLiteral("old")});
    // Holds the first answer back, so that its stream is still unfinished when the second
    // translate() replaces it.
    first.stepwise = true;
    server.enqueue(first);
    ReplayServer::Response second = test::anthropicStalled({QStringLiteral("new")});
    server.enqueue(second);
    model().setSourceText(QStringLiteral("first text"));
    model().translate();
    // The server hands out its answers in the order they were queued. The first request must have
    // arrived before the second starts, or the two could receive each other's answer.
    ASSERT_TRUE(QTest::qWaitFor([this] { return server.requestCount() == 1; }, 5000));
    model().setSourceText(QStringLiteral("second text"));
    model().translate();
    ASSERT_TRUE(QTest::qWaitFor([this] { return vm->translatedText() == QStringLiteral("new"); }, 5000));
    server.releaseAll(); // the old stream's chunks arrive late, if at all
    // One connection may stay open, because the second answer stalls on purpose. That also keeps
    // the newer request running, so the checks below can tell whether the old task touched its
    // flag.
    ASSERT_TRUE(QTest::qWaitFor([this] { return server.openConnections() <= 1; }, 5000));
    QTest::qWait(30);
    EXPECT_TRUE(vm->isTranslating());
    EXPECT_EQ(vm->translatedText(), QStringLiteral("new"));
    EXPECT_FALSE(vm->errorMessage());
    vm->cancelTranslation();
}

TEST_F(TranslationModel, ExplainWordSendsItsPromptsAndRestarts)
{
    // The stalled answer keeps the first explanation unfinished, so the second explainWord() has
    // to replace a running one. The old text must be gone as soon as that call returns.
    ReplayServer::Response stalled = test::anthropicStalled({QStringLiteral("first")});
    server.enqueue(stalled);
    server.enqueue(test::anthropicAnswer({QStringLiteral("## word"), QStringLiteral(" explained")}));
    prefs->setValue(prefkeys::pronunciationAccent, QStringLiteral("american"));
    model().setTargetLang(L::ja);
    model().explainWord(QStringLiteral("incubate"), QStringLiteral("Birds incubate eggs."));
    ASSERT_TRUE(QTest::qWaitFor([this] { return vm->wordExplanation() == QStringLiteral("first"); }, 5000));
    model().explainWord(QStringLiteral("eggs"), QString());
    EXPECT_TRUE(vm->wordExplanation().isEmpty());
    EXPECT_EQ(vm->explanationWord(), QStringLiteral("eggs"));
    // waitIdle() would not do here: it watches the translation only, which stays idle throughout
    // this test.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !vm->isExplainingWord(); }, 5000));
    EXPECT_EQ(vm->wordExplanation(), QStringLiteral("## word explained"));
    EXPECT_FALSE(vm->isTranslating());
    EXPECT_TRUE(vm->translatedText().isEmpty());
    ASSERT_EQ(server.requestCount(), 2);
    const ReplayServer::Request request = server.requests()[1];
    expectPlainRequest(request);
    // The target language set on the model and the stored accent both go into the system prompt.
    // The word and its context sentence, empty in this call, go into the user prompt.
    EXPECT_EQ(test::systemText(request), translation::wordExplanationSystemPrompt(L::ja, PronunciationAccent::american));
    EXPECT_EQ(test::userText(request), translation::wordExplanationUserPrompt(L::ja, QStringLiteral("eggs"), QString()));
}

TEST_F(TranslationModel, ExplanationFailureIsAppendedNotShownAsError)
{
    server.enqueue(test::anthropicAnswer({QStringLiteral("Some"), QStringLiteral(" more")}, 1));
    model().explainWord(QStringLiteral("word"), QString());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !vm->isExplainingWord(); }, 5000));
    // The failure is added to the explanation after a blank line and a warning sign, so "Some"
    // stays readable above it. Only the start is compared, which leaves the wording of the stream
    // error open.
    EXPECT_TRUE(vm->wordExplanation().startsWith(QStringLiteral("Some\n\n\u26A0\uFE0F ")))
        << vm->wordExplanation().toStdString();
    EXPECT_FALSE(vm->errorMessage());

    // With no key nothing arrives, so the result is just the blank line, the sign and the message.
    // The exact comparison also shows that "Some" from the earlier run was cleared.
    credential.reset();
    model().explainWord(QStringLiteral("word"), QString());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !vm->isExplainingWord(); }, 5000));
    EXPECT_EQ(vm->wordExplanation(),
              QStringLiteral("\n\n\u26A0\uFE0F API key not configured. Open AI Settings to add your key."));
}

TEST_F(TranslationModel, ExplainingDoesNotDisturbARunningTranslation)
{
    // The translation stalls after "Par" and is still open while the explanation runs from start
    // to end. Both requests share one model, but their flags and texts must stay separate. The
    // stalled answer is queued first because the translation asks first.
    ReplayServer::Response stalled = test::anthropicStalled({QStringLiteral("Par")});
    server.enqueue(stalled);
    server.enqueue(test::anthropicAnswer({QStringLiteral("explained")}));
    model().setSourceText(QStringLiteral("Some text"));
    model().translate();
    ASSERT_TRUE(QTest::qWaitFor([this] { return vm->translatedText() == QStringLiteral("Par"); }, 5000));
    model().explainWord(QStringLiteral("text"), QString());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !vm->isExplainingWord(); }, 5000));
    EXPECT_TRUE(vm->isTranslating());
    EXPECT_EQ(vm->translatedText(), QStringLiteral("Par"));
    vm->cancelTranslation();
}

TEST_F(TranslationModel, BadSourceTextsReachTheProviderIntact)
{
    for (int i = 0; i < 3; ++i)
        server.enqueue(test::anthropicAnswer({QStringLiteral("ok")}));
    const QString rtl = QStringLiteral("\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645");
    // Five characters with U+0000 in second place. Code that treated the text as a C string would
    // cut it down to "a".
    const QString nul = QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b c");
    // 1 << 20 is 1,048,576 characters, far more than a single network read is likely to deliver.
    const QString big = QString(1 << 20, u'x');
    for (const QString &text : {rtl, nul, big}) {
        model().setSourceText(text);
        model().translate();
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(vm->translatedText(), QStringLiteral("ok"));
    }
    ASSERT_EQ(server.requestCount(), 3);
    // The prompt puts its own words around the text, hence contains() and not equality. The
    // comparison uses the decoded JSON body, so it covers the escaping on the way out as well.
    EXPECT_TRUE(test::userText(server.requests()[0]).contains(rtl));
    EXPECT_TRUE(test::userText(server.requests()[1]).contains(nul));
    EXPECT_TRUE(test::userText(server.requests()[2]).contains(big));
}

} // namespace
