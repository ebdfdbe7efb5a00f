// The Markdown selection popup against recorded Anthropic streams replayed
// on 127.0.0.1: the request, the diff, the failures that close it quietly,
// dismissal and the provider fallback.
#include "EditorTestSupport.h"

#include "VeskAI/BuiltInProviders.h"
#include "VeskAI/CredentialResolver.h"
#include "VeskAI/ProviderRegistry.h"
#include "documents/views/popups/MarkdownSelectionPopupPanel.h"
#include "library/support/Preferences.h"
#include "support/ReplayServer.h"
#include "support/TempHome.h"

#include <QClipboard>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vesk;
using vesk::editor_test::EditorWindow;
using vesk::test::ReplayServer;

namespace {

// Builds one server-sent event. The blank line at the end is what completes it; without it a
// reader would keep waiting for more fields.
QByteArray event(const QByteArray &type, const QByteArray &data) { return "event: " + type + "\ndata: " + data + "\n\n"; }

QList<QByteArray> answerStream(const QString &text)
{
    // Built as an object rather than pasted into a string, so quotes and line breaks in the answer
    // are escaped. The compact form below keeps the JSON on one line, as a line break would cut
    // the "data:" field short.
    const QJsonObject delta{{"type", "content_block_delta"},
                            {"index", 0},
                            {"delta", QJsonObject{{"type", "text_delta"}, {"text", text}}}};
    return {
        event("message_start", R"({"type":"message_start","message":{"id":"m1","type":"message","role":"assistant","content":[],"model":"claude","usage":{"input_tokens":1,"output_tokens":1}}})"),
        event("content_block_start", R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})"),
        event("content_block_delta", QJsonDocument(delta).toJson(QJsonDocument::Compact)),
        event("content_block_stop", R"({"type":"content_block_stop","index":0})"),
        event("message_stop", R"({"type":"message_stop"})"),
    };
}

QList<QByteArray> recorded(const QString &name)
{
    QFile file(test::sourceDir() + QStringLiteral("/tests/VeskAI/fixtures/anthropic/") + name);
    // EXPECT rather than ASSERT, since ASSERT returns without a value and this function has to
    // return one.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return {file.readAll()};
}

// Gives each test a local server, an editor window with known text and a test key. Tests queue a
// response, open the popup, run an action and then wait with settle().
class Popup : public testing::Test
{
protected:
    void SetUp() override
    {
        ai::ProviderSettings settings = ai::ProviderSettings::defaults();
        const QUrl origin = server.url(QStringLiteral("/"));
        // Requests meant for the provider go to the replay server's port on this machine. The
        // provider is then built from these settings and registered, so that looking it up in the
        // registry gives the local address too.
        settings.origins[QStringLiteral("anthropic")] =
            QStringLiteral("http://127.0.0.1:%1").arg(origin.port());
        ai::BuiltInProviders::setSettings(settings);
        ai::ProviderRegistry::shared().registerProvider(*ai::BuiltInProviders::build("anthropic", settings));
        setKey(QStringLiteral("test-key"));
        Preferences &prefs = Preferences::shared();
        // Stored choices would win over the default provider and could send the request elsewhere.
        // With all three removed, the choice falls back to "anthropic".
        for (const QString &key : {QStringLiteral("translationAIProvider"), QStringLiteral("translationAIModel"),
                                   QString(prefkeys::aiProvider)})
            prefs.remove(key);
        // "Intro" and its line break take 6 characters and "the quick brown fox" takes 19, which
        // are the start and length that open() passes.
        w.editor->setText(QStringLiteral("Intro\nthe quick brown fox\nend"));
    }
    void TearDown() override
    {
        // Runs before the fixture's members are destroyed, so the popup is dismissed while its
        // editor view still exists. Resetting the options afterwards removes the test key.
        if (MarkdownSelectionPopupPanel *p = MarkdownSelectionPopupPanel::current())
            p->dismiss();
        ai::CredentialResolver::setOptions({});
    }
    static void setKey(std::optional<QString> key)
    {
        ai::CredentialResolver::Options options;
        // The key is captured by value because the function is kept and called after setKey() has
        // returned. Names other than this one get nullopt, and passing nullopt as the key makes it
        // look unset.
        options.environment = [key](const QString &name) -> std::optional<QString> {
            if (name == u"ANTHROPIC_API_KEY")
                return key;
            return std::nullopt;
        };
        ai::CredentialResolver::setOptions(options);
    }
    MarkdownSelectionPopupPanel *open()
    {
        popup = MarkdownSelectionPopupPanel::present(QStringLiteral("the quick brown fox"), 6, 19, w.view(), nullptr,
                                                     QPoint(200, 200));
        return popup.data();
    }
    // Waits until the popup has closed or shows the diff.
    bool settle()
    {
        // Runs the event loop while waiting, for 10 seconds at most, so the network and the popup
        // can make progress. closed() is tested first, as the popup may already be deleted and
        // must not be dereferenced then.
        const bool done = QTest::qWaitFor([this] { return closed() || popup->isDiffShowing(); }, 10000);
        QApplication::processEvents();
        return done;
    }
    // The QPointer turns null when the popup is deleted, but a popup on its way out may still
    // exist for a while. Both states count as closed.
    [[nodiscard]] bool closed() const { return !popup || popup->isDismissing(); }

    // Members are destroyed in reverse order, so the server outlives the window declared after it.
    ReplayServer server;
    EditorWindow w;
    QPointer<MarkdownSelectionPopupPanel> popup;
};

TEST_F(Popup, ImproveSendsTheExactRequestAndShowsTheTrimmedAnswerAsADiff)
{
    server.enqueue(ReplayServer::Response::sse(answerStream(QStringLiteral("\n\nthe slow brown fox\n\n"))));
    ASSERT_TRUE(open());
    EXPECT_FALSE(popup->iconButton(QStringLiteral("Translate"))); // no document
    popup->runAIAction(MarkdownSelectionPopupPanel::AIAction::improve);
    // Checked before settle() runs the event loop, while the request is still under way.
    EXPECT_TRUE(popup->improveButton()->isLoading());
    settle();
    ASSERT_TRUE(popup && popup->isDiffShowing());
    EXPECT_FALSE(popup->improveButton()->isLoading());
    EXPECT_TRUE(popup->acceptButton()->isVisible());
    EXPECT_FALSE(popup->improveButton()->isVisible());
    ASSERT_TRUE(w.view()->diffState());
    // The blank lines around the answer are gone; left in, they would be inserted into the note on
    // accepting.
    EXPECT_EQ(w.view()->diffState()->resolvedText, QStringLiteral("the slow brown fox"));

    ASSERT_EQ(server.requests().size(), 1);
    const ReplayServer::Request request = server.requests().at(0);
    EXPECT_EQ(request.path(), "/v1/messages");
    EXPECT_EQ(request.header("x-api-key"), "test-key");
    const QJsonObject body = request.json().object();
    EXPECT_EQ(body.value("max_tokens").toInt(), 4096);
    EXPECT_EQ(body.value("model").toString(), ai::ProviderRegistry::shared().provider("anthropic")->defaultModelId);
    // The system prompt may be sent as a plain string or as an array of blocks, and either form
    // passes.
    EXPECT_TRUE(body.value("system").toVariant().toString().contains("You are a writing assistant.") ||
                QJsonDocument(body.value("system").toArray()).toJson().contains("You are a writing assistant."));
    const QString sent = QString::fromUtf8(QJsonDocument(body.value("messages").toArray()).toJson());
    // The messages are searched as JSON text, where a line break is written as a backslash and an
    // "n"; hence the doubled backslashes.
    EXPECT_TRUE(sent.contains(QStringLiteral("Improve the following text:\\n\\nthe quick brown fox")));

    popup->acceptDiff();
    EXPECT_EQ(w.editor->text(), QStringLiteral("Intro\nthe slow brown fox\nend"));
}

struct QuietCase
{
    const char *name;
    int kind; // 0 equal answer, 1 recorded error event, 2 empty answer, 3 refused port, 4 no key
};

// Popup already derives from testing::Test, so the parameter comes from WithParamInterface.
// TestWithParam would bring in a second Test base.
class QuietFailures : public Popup, public testing::WithParamInterface<QuietCase>
{
};

TEST_P(QuietFailures, CloseThePopupAndLeaveTheText)
{
    switch (GetParam().kind) {
    case 0:
        // Equal to the selection once the spaces around it are trimmed, so there is no change to
        // show.
        server.enqueue(ReplayServer::Response::sse(answerStream(QStringLiteral(" the quick brown fox "))));
        break;
    case 1:
        server.enqueue(ReplayServer::Response::sse(recorded(QStringLiteral("error_event.sse"))));
        break;
    case 2:
        // Nothing but white space, which trims to an empty answer; shown as a diff it would offer
        // to delete the selection.
        server.enqueue(ReplayServer::Response::sse(answerStream(QStringLiteral("\n  \n"))));
        break;
    case 3: {
        // Works on a copy and registers just the rebuilt provider. The stored settings keep the
        // replay server's address, and the next SetUp() registers the provider anew.
        ai::ProviderSettings settings = ai::BuiltInProviders::settings();
        settings.origins[QStringLiteral("anthropic")] = QStringLiteral("http://127.0.0.1:9");
        ai::ProviderRegistry::shared().registerProvider(*ai::BuiltInProviders::build("anthropic", settings));
        break;
    }
    case 4:
        setKey(std::nullopt);
        break;
    }
    const QString before = w.editor->text();
    ASSERT_TRUE(open());
    popup->runAIAction(MarkdownSelectionPopupPanel::AIAction::grammar);
    settle();
    EXPECT_TRUE(closed());
    EXPECT_FALSE(w.view()->diffState());
    EXPECT_EQ(w.editor->text(), before);
    // Without a key the action must end before anything is sent, not merely fail on the server's
    // reply.
    if (GetParam().kind == 4)
        EXPECT_TRUE(server.requests().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Table, QuietFailures,
                         testing::Values(QuietCase{"equalAnswer", 0}, QuietCase{"errorChunk", 1},
                                         QuietCase{"emptyAnswer", 2}, QuietCase{"refusedPort", 3},
                                         QuietCase{"missingKey", 4}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Popup, StaleRangeClosesWithoutADiff)
{
    server.enqueue(ReplayServer::Response::sse(answerStream(QStringLiteral("the slow brown fox"))));
    ASSERT_TRUE(open());
    popup->runAIAction(MarkdownSelectionPopupPanel::AIAction::improve);
    // The user types while the answer streams.
    w.placeCaret(0);
    // Four characters typed at the start move the selection from 6 to 10. The popup's range of 6
    // to 25 now covers "tro", a line break and "the quick brown", so applying the answer there
    // would overwrite the wrong text.
    w.type(QStringLiteral("New "));
    settle();
    EXPECT_TRUE(closed());
    EXPECT_FALSE(w.view()->diffState());
    EXPECT_EQ(w.editor->text(), QStringLiteral("New Intro\nthe quick brown fox\nend"));
}

TEST_F(Popup, DismissalRejectsAShownDiff)
{
    server.enqueue(ReplayServer::Response::sse(answerStream(QStringLiteral("a quick brown fox"))));
    ASSERT_TRUE(open());
    popup->runAIAction(MarkdownSelectionPopupPanel::AIAction::improve);
    settle();
    ASSERT_TRUE(popup && popup->isDiffShowing());
    // A press in the editor closes the popup, and so rejects.
    QTest::mouseClick(w.view()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    // Checked straight after the click, without waiting: the popup must be closing and the diff
    // gone as soon as the press has been handled.
    EXPECT_TRUE(closed());
    EXPECT_FALSE(w.view()->diffState());
    EXPECT_EQ(w.editor->text(), QStringLiteral("Intro\nthe quick brown fox\nend"));
}

TEST_F(Popup, CopyPutsTheSelectionOnTheClipboardAndOnlyOnePopupExists)
{
    ASSERT_TRUE(open());
    // Remembers the first popup before open() points the member at the second. Being a QPointer,
    // it can be tested even if that popup has been deleted by then.
    QPointer<MarkdownSelectionPopupPanel> first = popup;
    ASSERT_TRUE(open());
    EXPECT_TRUE(!first || first->isDismissing());
    EXPECT_EQ(MarkdownSelectionPopupPanel::current(), popup.data());
    popup->copySelection();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("the quick brown fox"));
    EXPECT_TRUE(closed());
}

struct ProviderCase
{
    const char *name;
    std::optional<QString> translationProvider;
    std::optional<QString> aiProvider;
    std::optional<QString> translationModel;
    QString provider;
    QString model; // empty: the provider's registered default
};

class ProviderFallback : public testing::TestWithParam<ProviderCase>
{
};

TEST_P(ProviderFallback, PicksProviderAndModel)
{
    const ProviderCase &c = GetParam();
    Preferences &prefs = Preferences::shared();
    // Stores a value or removes the key, so that a preference never set and one set to an empty
    // string stay separate cases.
    const auto put = [&prefs](const QString &key, const std::optional<QString> &value) {
        if (value)
            prefs.setValue(key, *value);
        else
            prefs.remove(key);
    };
    put(QStringLiteral("translationAIProvider"), c.translationProvider);
    put(prefkeys::aiProvider, c.aiProvider);
    put(QStringLiteral("translationAIModel"), c.translationModel);
    const ai::ProviderConfig config = MarkdownSelectionPopupPanel::providerConfig();
    EXPECT_EQ(config.providerId, c.provider);
    // Asks the registry for the default instead of spelling out a model name, so the test still
    // holds when a provider's default changes.
    const QString model =
        c.model.isEmpty() ? ai::ProviderRegistry::shared().provider(c.provider)->defaultModelId : c.model;
    EXPECT_EQ(config.model, model);
    EXPECT_FALSE(config.thinkingBudget);
    // The preferences are shared by the whole process, so they are cleared for later tests. The
    // checks above are EXPECTs, which do not return, so a failed one still leads here.
    for (const QString &key : {QStringLiteral("translationAIProvider"), QStringLiteral("translationAIModel"),
                               QString(prefkeys::aiProvider)})
        prefs.remove(key);
}

// The translation provider goes before the chat provider, and "anthropic" is used when neither is
// stored: "google" with "openai" gives "google". An empty stored model counts as none, while
// "gpt-x" is passed on without being one of the registered defaults.
INSTANTIATE_TEST_SUITE_P(
    Table, ProviderFallback,
    testing::Values(ProviderCase{"defaults", std::nullopt, std::nullopt, std::nullopt, "anthropic", ""},
                    ProviderCase{"chatProvider", std::nullopt, "openai", std::nullopt, "openai", ""},
                    ProviderCase{"translationProviderWins", "google", "openai", std::nullopt, "google", ""},
                    ProviderCase{"emptyModelUsesDefault", "openai", std::nullopt, "", "openai", ""},
                    ProviderCase{"storedModel", "openai", std::nullopt, "gpt-x", "openai", "gpt-x"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PopupTexts, ExactPrompts)
{
    using A = MarkdownSelectionPopupPanel::AIAction;
    // The text follows the instruction after one blank line. The user message is compared in full,
    // the system prompt just by its opening sentence.
    EXPECT_EQ(MarkdownSelectionPopupPanel::userMessage(A::grammar, "x"), "Fix the grammar in the following text:\n\nx");
    EXPECT_TRUE(MarkdownSelectionPopupPanel::systemPrompt(A::grammar).startsWith("You are a grammar correction engine."));
}

} // namespace
