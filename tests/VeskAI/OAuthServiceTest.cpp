// The sign-in service: its pure parts (verifier, challenge, state, form
// encoding, pasted input), a whole PKCE sign-in through the redirect
// listener with a fake browser and a local token endpoint, and the device
// flow against a local server with a clock whose waits pass at once.
#include "VeskAI/BuiltInProviders.h"
#include "VeskAI/ClientOptions.h"
#include "VeskAI/OAuthService.h"
#include "VeskAI/SignInClock.h"

#include "AwaitTask.h"
#include "RawHttpClient.h"
#include "support/ReplayServer.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpServer>
#include <QUrlQuery>

#include <memory>

using namespace vesk::ai;
using vesk::test::RawHttpClient;
using vesk::test::ReplayServer;
using TokenSet = OAuthTokenStore::TokenSet;
using Input = OAuthService::ManualInput;
using namespace std::chrono_literals;

namespace {

// The octets of the worked example of RFC 7636, appendix B.
const QByteArray kRfcOctets = QByteArray::fromHex("7418dfb49799e0254ffa607dd8adbbba16d4254d69d6bff05b58055853848d79");

// Makes a random source that hands out the given bytes in order and starts again at the front when
// more are asked for: of the 32 octets above, index 32 would give 0x74 again. An empty array
// yields 0, 1, 2 and so on. The lambda owns its copy of the bytes, so the source may outlive the
// argument.
OAuthService::RandomSource fixedRandom(QByteArray bytes)
{
    return [bytes](char *data, qsizetype size) {
        for (qsizetype i = 0; i < size; ++i)
            data[i] = bytes.isEmpty() ? char(i) : bytes.at(i % bytes.size());
        // True reports that the buffer was filled; a source that returns false makes the verifier
        // and the state come out as nullopt.
        return true;
    };
}

// The 32 octets are 256 bits, which at 6 bits a character make 43 characters of unpadded
// base64url. The challenge is the SHA-256 of the verifier's text, not of the octets, in the same
// encoding.
TEST(PKCEParts, VerifierAndChallengeFollowTheRFCExample)
{
    const auto verifier = OAuthService::makeCodeVerifier(fixedRandom(kRfcOctets));
    ASSERT_TRUE(verifier);
    EXPECT_EQ(*verifier, QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"));
    EXPECT_EQ(OAuthService::makeCodeChallenge(*verifier), QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));

    // A real random value has no fixed answer, so just its length and alphabet are checked.
    const auto random = OAuthService::makeCodeVerifier(&OAuthService::systemRandom);
    ASSERT_TRUE(random);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{43}$")).match(*random).hasMatch()) << random->toStdString();
}

// The pattern fixes more than the layout: the third group must start with 4 (the version) and the
// fourth with 8, 9, A or B (the variant), so those bits may not be left as the random source gave
// them.
TEST(PKCEParts, StateIsAnUpperCaseVersion4UUID)
{
    const auto state = OAuthService::makeState(&OAuthService::systemRandom);
    ASSERT_TRUE(state);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"))
                    .match(*state)
                    .hasMatch())
        << state->toStdString();
}

TEST(PKCEParts, FailingRandomSourceGivesNothing)
{
    // Leaves the buffer unwritten as well as returning false, so a caller that ignored the result
    // would build its secret from whatever the buffer held before.
    const OAuthService::RandomSource broken = [](char *, qsizetype) { return false; };
    EXPECT_EQ(OAuthService::makeCodeVerifier(broken), std::nullopt);
    EXPECT_EQ(OAuthService::makeState(broken), std::nullopt);
}

TEST(PKCEParts, FormEncodingKeepsOnlyUnreservedCharacters)
{
    // A space must become %20 and a plus sign %2B, because form decoders read a bare plus as a
    // space. Escaping works on UTF-8 bytes, so é gives two escapes, %C3%A9, while ~ - . _ pass
    // through and the pairs keep their order.
    EXPECT_EQ(OAuthService::formEncode({{QStringLiteral("a b"), QStringLiteral("x+y=z&w")},
                                        {QStringLiteral("u"), QStringLiteral("é~-._/:")}}),
              QStringLiteral("a%20b=x%2By%3Dz%26w&u=%C3%A9~-._%2F%3A"));
}

TEST(PKCEParts, ChatGPTAuthorisationAddressFromTheCatalogue)
{
    // Takes the real catalogue entry, so a change to the provider's client settings or extra
    // parameters shows up here.
    const OAuthPKCEConfig config = BuiltInProviders::openaiCodex().authStrategy.pkce;
    OAuthService service;
    const QUrl url = service.authorizationURL(config, QStringLiteral("STATE"), QStringLiteral("CHALLENGE"));
    QStringList names;
    for (const auto &item : QUrlQuery(url).queryItems())
        names.append(item.first);
    // The seven standard parameters are compared in order, as a list and not as a set.
    EXPECT_EQ(names.mid(0, 7), (QStringList{QStringLiteral("response_type"), QStringLiteral("client_id"),
                                            QStringLiteral("redirect_uri"), QStringLiteral("scope"),
                                            QStringLiteral("state"), QStringLiteral("code_challenge"),
                                            QStringLiteral("code_challenge_method")}));
    // The provider's extra parameters come after the standard ones. Their order among themselves
    // is left open, hence the sort before comparing.
    QStringList extra = names.mid(7);
    extra.sort();
    EXPECT_EQ(extra, (QStringList{QStringLiteral("codex_cli_simplified_flow"), QStringLiteral("id_token_add_organizations"),
                                  QStringLiteral("originator")}));
    // The fully encoded form keeps the escapes visible: the scopes are joined by %20, while the
    // colon and slashes of the redirect address stay bare. The trailing & in each pattern makes
    // sure the value ends there, so a longer port path or an extra scope would not match.
    const QString query = url.query(QUrl::FullyEncoded);
    EXPECT_TRUE(query.contains(QStringLiteral("redirect_uri=http://localhost:1455/auth/callback&")));
    EXPECT_TRUE(query.contains(QStringLiteral("scope=openid%20profile%20email%20offline_access&")));
    EXPECT_EQ(url.path(), QStringLiteral("/oauth/authorize"));
}

// One pasted text and what the parser should make of it. The label becomes part of the test's
// name, so it must be unique in the suite and free of spaces and punctuation.
struct PasteCase
{
    const char *label;
    const char *text;
    // Code and state are compared together, so a state found where none belongs fails the row too.
    Input expected;
};

class ManualInputParsing : public ::testing::TestWithParam<PasteCase>
{
};

TEST_P(ManualInputParsing, FindsCodeAndState)
{
    EXPECT_EQ(OAuthService::parseManualInput(QString::fromUtf8(GetParam().text)), GetParam().expected);
}

// Shortens the table below: one argument means a code without a state, and nullopt alone means
// that nothing usable was pasted.
Input in(std::optional<QString> code, std::optional<QString> state = std::nullopt)
{
    return Input{std::move(code), std::move(state)};
}

// Outer white space is dropped, and a # separates code from state. An empty half does not count:
// "#" gives nothing, and "#st" gives the code st with no state. Query values are decoded, so c%2F1
// becomes c/1, and the order of code and state in a query does not matter.
INSTANTIATE_TEST_SUITE_P(
    Pastes, ManualInputParsing,
    ::testing::Values(
        PasteCase{"bareCode", "  abc123\n", in(QStringLiteral("abc123"))},
        PasteCase{"empty", " \n\t", in(std::nullopt)},
        PasteCase{"codeHashState", "abc#st", in(QStringLiteral("abc"), QStringLiteral("st"))},
        PasteCase{"hashOnly", "#", in(std::nullopt)},
        PasteCase{"hashState", "#st", in(QStringLiteral("st"))},
        PasteCase{"redirectAddress", "http://localhost:1455/auth/callback?code=c%2F1&state=S",
                  in(QStringLiteral("c/1"), QStringLiteral("S"))},
        PasteCase{"redirectWithoutState", "http://localhost:1455/auth/callback?code=c1", in(QStringLiteral("c1"))},
        PasteCase{"bareQuery", "code=c2&state=S2", in(QStringLiteral("c2"), QStringLiteral("S2"))},
        PasteCase{"bareQueryStateFirst", "state=S3&scope=x&code=c3", in(QStringLiteral("c3"), QStringLiteral("S3"))}),
    [](const auto &info) { return std::string(info.param.label); });

// --- a clock whose waits pass at once ----------------------------------

class FakeClock final : public SignInClock
{
public:
    // Time stands still except for what sleep() adds, so expiry times can be compared exactly.
    QDateTime now() const override { return m_now; }
    // Finishes without suspending: it notes the wait, moves the time on by that much and returns
    // true, or false if the token is cancelled. The QPointer is null when no token was given or
    // the token is gone, which counts as not cancelled.
    QCoro::Task<bool> sleep(std::chrono::milliseconds duration, QPointer<vesk::net::CancellationToken> cancellation) override
    {
        // The wait is recorded and the time moved before the token is looked at, so a cancelled
        // wait also appears in the list.
        waits.append(qint64(duration.count()));
        m_now = m_now.addMSecs(duration.count());
        co_return !(cancellation && cancellation->isCancelled());
    }
    // The requested waits in milliseconds, in call order; the device flow tests read the polling
    // rhythm from it.
    QList<qint64> waits;

private:
    // A fixed start in UTC keeps the results free of the machine's date and time zone.
    QDateTime m_now = QDateTime(QDate(2030, 1, 1), QTime(9, 0), Qt::UTC);
};

// --- PKCE sign-in --------------------------------------------------------

quint16 freePort()
{
    // Port 0 lets the system pick an unused port. The probe closes when it goes out of scope,
    // which frees the number for the service's own listener.
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    return probe.serverPort();
}

class PKCESignIn : public ::testing::Test
{
protected:
    void SetUp() override
    {
        config.clientId = QStringLiteral("app_client");
        config.authorizationURL = QUrl(QStringLiteral("https://auth.example.org/oauth/authorize"));
        config.tokenURL = tokenServer.url(QStringLiteral("/oauth/token"));
        config.scopes = {QStringLiteral("openid"), QStringLiteral("offline_access")};
        config.callbackPort = freePort();
        config.callbackPath = QStringLiteral("/auth/callback");
        config.additionalAuthParams = {{QStringLiteral("originator"), QStringLiteral("vesklore")}};
    }

    // The service gets a pointer to the fixture's clock and a callback that captures the fixture,
    // so it must not outlive the test. Tests keep it in a local variable, which is gone before the
    // fixture's members are.
    std::unique_ptr<OAuthService> makeService()
    {
        OAuthService::Options o;
        o.clock = &clock;
        o.callbackTimeoutSeconds = 30;
        o.openBrowser = [this](const QUrl &url) {
            // Recorded before the browser reacts, and also when no reaction is set, so tests can
            // read the sent state from the address either way.
            opened.append(url);
            if (browse)
                browse(url);
        };
        return std::make_unique<OAuthService>(o);
    }

    // The browser follows the redirect: a GET of the callback with the
    // given query, sent in two segments.
    void redirectWith(std::function<QString(const QUrlQuery &)> query)
    {
        // The query is built when the address is opened, not when the test is set up, because the
        // state to echo is not known until then.
        browse = [this, query](const QUrl &url) {
            const QString target = config.callbackPath + u'?' + query(QUrlQuery(url));
            const QByteArray request = "GET " + target.toUtf8() + " HTTP/1.1\r\nHost: localhost\r\n\r\n";
            // The first 20 bytes are "GET /auth/callback?c", so the cut falls inside the query and
            // the listener has to join segments before it parses. The client is kept in a member
            // so that the connection lives on after this callback returns.
            browser = std::make_unique<RawHttpClient>(quint16(config.callbackPort),
                                                      QList<QByteArray>{request.left(20), request.mid(20)}, 50);
        };
    }

    // The default reply has every field the service reads plus an id_token, which has no place in
    // the TokenSet the tests compare with.
    static ReplayServer::Response tokens(const char *json = R"({"access_token":"at-1","refresh_token":"rt-1",)"
                                                          R"("expires_in":3600,"token_type":"bearer","id_token":"x"})")
    {
        return ReplayServer::Response::body(200, json);
    }

    ReplayServer tokenServer;
    OAuthPKCEConfig config;
    FakeClock clock;
    QList<QUrl> opened;
    // Empty unless redirectWith() was called; makeService() checks for that before calling it.
    std::function<void(const QUrl &)> browse;
    std::unique_ptr<RawHttpClient> browser;
};

TEST_F(PKCESignIn, FullSignInThroughTheListener)
{
    // The reply has to be queued before the sign-in starts, since the exchange follows the
    // redirect within the one awaited task.
    tokenServer.enqueue(tokens());
    redirectWith([](const QUrlQuery &q) {
        return QStringLiteral("code=the-code&state=") + q.queryItemValue(QStringLiteral("state"));
    });
    auto service = makeService();
    const auto result = vesk::test::awaitTask(service->authorizePKCE(config));
    ASSERT_TRUE(result.value) << (result.errorAs<OAuthError>() ? result.errorAs<OAuthError>()->userMessage().toStdString() : "");
    // The lifetime of 3600 s is turned into a point in time on the fake clock: started at 09:00,
    // the token expires at 10:00. The type stays in lower case, just as the server sent it.
    EXPECT_EQ(*result.value, (TokenSet{QStringLiteral("at-1"), QStringLiteral("rt-1"), clock.now().addSecs(3600),
                                      QStringLiteral("bearer")}));

    // The authorisation address.
    ASSERT_EQ(opened.size(), 1);
    const QUrl url = opened.at(0);
    EXPECT_EQ(url.toString(QUrl::RemoveQuery), QStringLiteral("https://auth.example.org/oauth/authorize"));
    const QString redirect = QStringLiteral("http://localhost:%1/auth/callback").arg(config.callbackPort);
    const QString query = url.query(QUrl::FullyEncoded);
    // Checked as raw text to pin both order and encoding. The check ends at state= because the
    // value after it is random.
    EXPECT_TRUE(query.startsWith(QStringLiteral("response_type=code&client_id=app_client&redirect_uri=") + redirect
                                 + QStringLiteral("&scope=openid%20offline_access&state=")))
        << query.toStdString();
    const QUrlQuery items(url);
    EXPECT_EQ(items.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
    EXPECT_EQ(items.queryItemValue(QStringLiteral("originator")), QStringLiteral("vesklore"));

    // The browser saw the success page.
    ASSERT_TRUE(vesk::test::waitUntil([this] { return browser->done(); }));
    EXPECT_EQ(browser->result().statusLine(), "HTTP/1.1 200 OK");

    // The token request, with a verifier that matches the challenge.
    ASSERT_EQ(tokenServer.requestCount(), 1);
    const auto request = tokenServer.requests().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("content-type"), "application/x-www-form-urlencoded");
    // Parsed for checks by name; the last check of this test looks at the raw body for the field
    // order.
    const QUrlQuery form(QString::fromUtf8(request.body));
    EXPECT_EQ(form.queryItemValue(QStringLiteral("grant_type")), QStringLiteral("authorization_code"));
    EXPECT_EQ(form.queryItemValue(QStringLiteral("client_id")), QStringLiteral("app_client"));
    EXPECT_EQ(form.queryItemValue(QStringLiteral("code")), QStringLiteral("the-code"));
    // Full decoding turns %3A and %2F back into a colon and slashes, so the value compares with
    // the plain address. It must equal the redirect address sent to the browser.
    EXPECT_EQ(form.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded), redirect);
    // Ties the two halves together: hashing the verifier from the token request must give the
    // challenge that went out in the browser address.
    EXPECT_EQ(OAuthService::makeCodeChallenge(form.queryItemValue(QStringLiteral("code_verifier"))),
              items.queryItemValue(QStringLiteral("code_challenge")));
    // Stops at code_verifier= since the verifier is random; the redirect address therefore comes
    // after it in the body.
    EXPECT_TRUE(request.body.startsWith("grant_type=authorization_code&client_id=app_client&code=the-code&code_verifier="));
}

struct BadRedirect
{
    const char *label;
    const char *query; // "%S" stands for the state that was sent
};

// Takes both bases because the tests need the sign-in fixture and a parameter; the parameter
// interface alone brings no fixture of its own.
class PKCEBadRedirects : public PKCESignIn, public ::testing::WithParamInterface<BadRedirect>
{
};

TEST_P(PKCEBadRedirects, AreRefusedWithoutContactingTheTokenEndpoint)
{
    const QString pattern = QString::fromUtf8(GetParam().query);
    // The pattern is copied into the lambda and copied again inside it, because replace() changes
    // the string it works on.
    redirectWith([pattern](const QUrlQuery &q) {
        return QString(pattern).replace(QStringLiteral("%S"), q.queryItemValue(QStringLiteral("state")));
    });
    auto service = makeService();
    const auto result = vesk::test::awaitTask(service->authorizePKCE(config));
    // A bad redirect ends the sign-in at once instead of leaving it to wait for a better one. The
    // code is not exchanged, yet the browser still gets an answer, the 400 page.
    EXPECT_EQ(result.errorAs<OAuthError>(), OAuthError::invalidCallback());
    EXPECT_EQ(tokenServer.requestCount(), 0);
    ASSERT_TRUE(vesk::test::waitUntil([this] { return browser->done(); }));
    EXPECT_EQ(browser->result().statusLine(), "HTTP/1.1 400 Bad Request");
}

// The foreign state ends with the right one, so a comparison by suffix or substring would wrongly
// let it through. A redirect must carry a state, unlike a bare code that the user pastes.
INSTANTIATE_TEST_SUITE_P(Redirects, PKCEBadRedirects,
                         ::testing::Values(BadRedirect{"foreignState", "code=c&state=0000-%S"},
                                           BadRedirect{"noState", "code=c"}),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(PKCESignIn, PastedBareCodeIsExchangedWithoutStateCheck)
{
    tokenServer.enqueue(tokens(R"({"access_token":"at-paste"})"));
    auto service = makeService();
    // Started without waiting, because the paste has to arrive while the sign-in is already
    // waiting for its callback.
    auto signIn = vesk::test::startTask(service->authorizePKCE(config));
    service->submitManualInput(QStringLiteral("  pasted-code \n"));
    const auto result = signIn.wait();
    ASSERT_TRUE(result.value);
    // No lifetime and no type in the reply.
    EXPECT_EQ(*result.value, (TokenSet{QStringLiteral("at-paste"), std::nullopt, std::nullopt, QStringLiteral("Bearer")}));
    EXPECT_EQ(QUrlQuery(QString::fromUtf8(tokenServer.requests().at(0).body)).queryItemValue(QStringLiteral("code")),
              QStringLiteral("pasted-code"));
}

TEST_F(PKCESignIn, PastedCodeWithStateMustCarryTheStateSent)
{
    {
        tokenServer.enqueue(tokens());
        auto service = makeService();
        auto signIn = vesk::test::startTask(service->authorizePKCE(config));
        // Relies on the browser callback having run by the time startTask() returns; opened would
        // otherwise be empty here.
        const QString state = QUrlQuery(opened.last()).queryItemValue(QStringLiteral("state"));
        service->submitManualInput(QStringLiteral("code-1#") + state);
        EXPECT_TRUE(signIn.wait().value);
    }
    {
        // The inner blocks destroy the first service before the second one starts on the same
        // callback port. No reply is queued here, since a wrong state must stop the sign-in before
        // the exchange.
        auto service = makeService();
        auto signIn = vesk::test::startTask(service->authorizePKCE(config));
        service->submitManualInput(QStringLiteral("code-2#NOT-THE-STATE"));
        EXPECT_EQ(signIn.wait().errorAs<OAuthError>(), OAuthError::invalidCallback());
    }
    // The one request belongs to the first block.
    EXPECT_EQ(tokenServer.requestCount(), 1);
}

TEST_F(PKCESignIn, PasteWithoutCodeKeepsWaitingAndASecondPasteIsNotRead)
{
    auto service = makeService();
    auto signIn = vesk::test::startTask(service->authorizePKCE(config));
    // A lone # parses to neither code nor state. It does not fail the sign-in, but it uses up the
    // one paste that is read, so the valid code after it changes nothing.
    service->submitManualInput(QStringLiteral("#"));
    service->submitManualInput(QStringLiteral("real-code"));
    // The expected outcome is that the wait runs out with the sign-in still open; cancelling then
    // ends it in a defined way.
    EXPECT_FALSE(vesk::test::waitUntil([&] { return signIn.finished(); }, 200));
    service->cancel();
    EXPECT_EQ(signIn.wait().errorAs<OAuthError>(), OAuthError::cancelled());
    EXPECT_EQ(tokenServer.requestCount(), 0);
}

struct TokenReply
{
    const char *label;
    int status;
    // Raw bytes, because one row holds a body that is not valid UTF-8.
    QByteArray body;
    const char *message;
};

class PKCETokenReplies : public PKCESignIn, public ::testing::WithParamInterface<TokenReply>
{
};

TEST_P(PKCETokenReplies, FailWithTheirText)
{
    // Sent as text/plain for all rows, the JSON ones too, so the outcome depends on status and
    // body and not on the content type.
    tokenServer.enqueue(ReplayServer::Response::body(GetParam().status, GetParam().body, "text/plain"));
    auto service = makeService();
    auto signIn = vesk::test::startTask(service->authorizePKCE(config));
    // A pasted code leads straight to the exchange, without a redirect or a state.
    service->submitManualInput(QStringLiteral("c"));
    const auto error = signIn.wait().errorAs<OAuthError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), OAuthError::Code::TokenExchangeFailed);
    EXPECT_EQ(error->userMessage(), QString::fromUtf8(GetParam().message));
}

// A status of 201 fails even with a token in the body. Redaction keeps the spacing around the
// colon and must not stop at the escaped quote in a\"b, or the rest of the token would be shown. A
// body that is not UTF-8 gives "unknown error", and a 200 without a usable token gives a fixed
// text instead of the body.
INSTANTIATE_TEST_SUITE_P(
    Replies, PKCETokenReplies,
    ::testing::Values(
        // The reply is shown, but never the tokens in it.
        TokenReply{"created", 201, R"({"access_token":"a"})", R"(Token exchange failed: {"access_token":"[redacted]"})"},
        TokenReply{"tokensInAnError", 400, R"({"error":"invalid_grant","access_token" : "a\"b","refresh_token":"r"})",
                   R"(Token exchange failed: {"error":"invalid_grant","access_token" : "[redacted]","refresh_token":"[redacted]"})"},
        TokenReply{"badRequest", 400, "invalid_grant", "Token exchange failed: invalid_grant"},
        TokenReply{"notUTF8", 500, QByteArray("\xff\xfe"), "Token exchange failed: unknown error"},
        TokenReply{"notJson", 200, "<html/>", "Token exchange failed: Invalid token response"},
        TokenReply{"noAccessToken", 200, R"({"refresh_token":"r"})", "Token exchange failed: Invalid token response"}),
    [](const auto &info) { return std::string(info.param.label); });

// A token reply that comes whole and then breaks off, or one past the size
// limit, is a failed transfer: no token set comes of it, however good the
// part that arrived.
struct BrokenTokenReply
{
    const char *label;
    ReplayServer::Response response;
    std::optional<QString> message; // when not Qt's own description
};

// Complete and valid JSON with a token in it, so a service that parsed whatever had arrived would
// report success.
const QByteArray kWholeTokenReply = R"({"access_token":"at-1","refresh_token":"rt-1","token_type":"bearer"})";

std::vector<BrokenTokenReply> brokenTokenReplies()
{
    using Ending = ReplayServer::Response::Ending;
    // Padding of 17 MiB goes past the 16 MiB limit, while the JSON itself stays valid; size is its
    // one defect.
    const QByteArray huge = R"({"access_token":"at-1","pad":")" + QByteArray(17 * 1024 * 1024, 'x') + R"("})";
    return {BrokenTokenReply{"cutShort", ReplayServer::Response::brokenAfter(200, kWholeTokenReply, Ending::CutMidBody), {}},
            BrokenTokenReply{"reset", ReplayServer::Response::brokenAfter(200, kWholeTokenReply, Ending::Reset), {}},
            BrokenTokenReply{"oversized", ReplayServer::Response::body(200, huge),
                             QStringLiteral("The response is larger than the 16 MiB limit")}};
}

// A named function because the PKCE and the device suite share it.
std::string brokenTokenReplyName(const ::testing::TestParamInfo<BrokenTokenReply> &info)
{
    return info.param.label;
}

// Returns void because the ASSERT macros need that. A failed ASSERT leaves this helper only, and
// the calling test goes on.
void expectFailedTransfer(const std::optional<OAuthError> &error, const BrokenTokenReply &reply)
{
    ASSERT_TRUE(error) << "a broken transfer gave a token set";
    // Broken transfers are told apart from replies that arrived whole but were refused, which
    // carry TokenExchangeFailed.
    EXPECT_EQ(error->code(), OAuthError::Code::Network) << error->userMessage().toStdString();
    if (reply.message)
        EXPECT_EQ(error->userMessage(), *reply.message);
}

class PKCEBrokenTokenReplies : public PKCESignIn, public ::testing::WithParamInterface<BrokenTokenReply>
{
};

TEST_P(PKCEBrokenTokenReplies, AreNetworkErrors)
{
    tokenServer.enqueue(GetParam().response);
    auto service = makeService();
    auto signIn = vesk::test::startTask(service->authorizePKCE(config));
    service->submitManualInput(QStringLiteral("c"));
    expectFailedTransfer(signIn.wait().errorAs<OAuthError>(), GetParam());
    // One request means that the exchange is not tried again after a broken transfer; the code has
    // been sent already.
    EXPECT_EQ(tokenServer.requestCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Transfers, PKCEBrokenTokenReplies, ::testing::ValuesIn(brokenTokenReplies()),
                         brokenTokenReplyName);

TEST_F(PKCESignIn, BrokenRandomSourceStopsBeforeAnythingIsOpened)
{
    // Built by hand because makeService() has no way to replace the random source.
    OAuthService::Options o;
    o.random = [](char *, qsizetype) { return false; };
    o.openBrowser = [this](const QUrl &url) { opened.append(url); };
    OAuthService service(o);
    const auto result = vesk::test::awaitTask(service.authorizePKCE(config));
    EXPECT_EQ(result.errorAs<OAuthError>(), OAuthError::randomSourceFailed());
    EXPECT_TRUE(opened.isEmpty());
    // Nothing listens on the callback port.
    RawHttpClient probe(quint16(config.callbackPort), {"GET / HTTP/1.1\r\n\r\n"});
    // The probe has to finish without having connected, which shows that the failed sign-in left
    // no listener behind.
    ASSERT_TRUE(vesk::test::waitUntil([&] { return probe.done(); }));
    EXPECT_FALSE(probe.result().connected);
}

TEST_F(PKCESignIn, TakenCallbackPortFailsWithoutOpeningTheBrowser)
{
    QTcpServer holder;
    // The holder stays open to the end of the test, so the service cannot bind its port. That the
    // browser stays closed shows that the listener comes first: a redirect would otherwise have
    // nowhere to go.
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, quint16(config.callbackPort)));
    auto service = makeService();
    const auto error = vesk::test::awaitTask(service->authorizePKCE(config)).errorAs<OAuthError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), OAuthError::Code::Network);
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(PKCESignIn, NoRedirectWithinTheTimeOut)
{
    OAuthService::Options o;
    // Zero seconds let the wait run out at once. The empty browser callback keeps a real browser
    // from opening.
    o.callbackTimeoutSeconds = 0;
    o.openBrowser = [](const QUrl &) {};
    OAuthService service(o);
    EXPECT_EQ(vesk::test::awaitTask(service.authorizePKCE(config)).errorAs<OAuthError>(), OAuthError::timeout());
}

// --- device flow ---------------------------------------------------------

class DeviceSignIn : public ::testing::Test
{
protected:
    void SetUp() override
    {
        config.clientId = QStringLiteral("dev-client");
        // Both addresses lead to the same server, which answers from one queue, so a test lists
        // the device code reply first and the poll replies after it.
        config.deviceAuthURL = server.url(QStringLiteral("/login/device/code"));
        config.tokenURL = server.url(QStringLiteral("/login/oauth/access_token"));
        config.scopes = {QStringLiteral("read:user"), QStringLiteral("repo")};
        OAuthService::Options o;
        o.clock = &clock;
        service = std::make_unique<OAuthService>(o);
    }

    static ReplayServer::Response json(int status, const char *body) { return ReplayServer::Response::body(status, body); }
    // The extra text is put in just before the closing brace, so it must start with a comma, as in
    // ,"interval":0. Without it the reply has neither lifetime nor interval, and the defaults of
    // 900 s and 5 s apply.
    static ReplayServer::Response deviceReply(const char *extra = "")
    {
        return ReplayServer::Response::body(
            200, QByteArray(R"({"device_code":"dc","user_code":"ABCD-1234","verification_uri":"https://example.org/device")")
                     + extra + "}");
    }

    // The device code, then the polling's outcome.
    vesk::test::Awaited<TokenSet> run(DeviceCodeResponse *response = nullptr)
    {
        // The flow has two stages: the first task gives the user code together with a second task,
        // which does the polling.
        auto started = vesk::test::awaitTask(service->authorizeDeviceCode(config));
        if (!started.value) {
            // The two stages have different value types, so a failed start is carried over by its
            // error into a result of the second type. Tests can then read errors from either stage
            // in the same way.
            vesk::test::Awaited<TokenSet> failed;
            failed.error = started.error;
            failed.finished = true;
            return failed;
        }
        if (response)
            *response = started.value->response;
        // The task is moved out because a coroutine task cannot be copied.
        return vesk::test::awaitTask(std::move(started.value->token));
    }

    ReplayServer server;
    DeviceCodeConfig config;
    FakeClock clock;
    // Declared last and so destroyed first, while the clock it points to and the server still
    // exist.
    std::unique_ptr<OAuthService> service;
};

TEST_F(DeviceSignIn, PollsWithPendingAndSlowDownUntilTheToken)
{
    server.enqueue(deviceReply());
    server.enqueue(json(400, R"({"error":"authorization_pending"})"));
    server.enqueue(json(400, R"({"error":"slow_down"})"));
    server.enqueue(json(400, R"({"error":"slow_down"})"));
    server.enqueue(json(200, R"({"access_token":"gho_x","token_type":"bearer","scope":"read:user"})"));
    DeviceCodeResponse response;
    const auto result = run(&response);
    ASSERT_TRUE(result.value);
    EXPECT_EQ(result.value->accessToken, QStringLiteral("gho_x"));
    EXPECT_EQ(result.value->expiresAt, std::nullopt);
    // The reply named no lifetime and no interval, so 900 and 5 are the service's defaults.
    EXPECT_EQ(response, (DeviceCodeResponse{QStringLiteral("dc"), QStringLiteral("ABCD-1234"),
                                            QStringLiteral("https://example.org/device"), 900, 5}));
    // First poll one interval after the start; each slow_down adds 5 s.
    EXPECT_EQ(clock.waits, (QList<qint64>{5000, 5000, 10000, 15000}));

    const auto requests = server.requests();
    // One request for the device code and four polls. Both kinds send JSON, unlike the PKCE
    // exchange, which sends a form.
    ASSERT_EQ(requests.size(), 5);
    EXPECT_EQ(requests.at(0).path(), QStringLiteral("/login/device/code"));
    EXPECT_EQ(requests.at(0).header("content-type"), "application/json");
    EXPECT_EQ(requests.at(0).header("accept"), "application/json");
    EXPECT_EQ(requests.at(0).json().object(),
              (QJsonObject{{QStringLiteral("client_id"), QStringLiteral("dev-client")},
                           {QStringLiteral("scope"), QStringLiteral("read:user repo")}}));
    // Whole objects are compared, so an extra field, such as the scope repeated in a poll, would
    // fail.
    EXPECT_EQ(requests.at(1).json().object(),
              (QJsonObject{{QStringLiteral("client_id"), QStringLiteral("dev-client")},
                           {QStringLiteral("device_code"), QStringLiteral("dc")},
                           {QStringLiteral("grant_type"), QStringLiteral("urn:ietf:params:oauth:grant-type:device_code")}}));
}

TEST_F(DeviceSignIn, ZeroLifetimeExpiresBeforeAnyPoll)
{
    // The deadline equals the start time, so the code has expired before the first poll; the
    // single request is the one for the device code.
    server.enqueue(deviceReply(R"(,"expires_in":0,"interval":1)"));
    EXPECT_EQ(run().errorAs<OAuthError>(), OAuthError::deviceCodeExpired());
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(DeviceSignIn, NonJSONFailuresPollOnUntilTheDeadline)
{
    // With a lifetime of 12 s and the default interval of 5 s, polls fall at 5, 10 and 15 s. The
    // third wait starts at 10 s, before the deadline, so its poll is still sent at 15 s; after
    // that no new wait begins. This makes three polls and four requests.
    server.enqueue(deviceReply(R"(,"expires_in":12)"));
    for (int i = 0; i < 3; ++i)
        server.enqueue(ReplayServer::Response::body(502, "<html>bad gateway</html>", "text/html"));
    EXPECT_EQ(run().errorAs<OAuthError>(), OAuthError::deviceCodeExpired());
    EXPECT_EQ(clock.waits, (QList<qint64>{5000, 5000, 5000}));
    EXPECT_EQ(server.requestCount(), 4);
}

TEST_F(DeviceSignIn, ZeroIntervalDoesNotPollWithoutPause)
{
    // An interval of zero is replaced by the default of 5 s; taken as it is, it would let the
    // polls follow each other without a gap.
    server.enqueue(deviceReply(R"(,"interval":0)"));
    server.enqueue(json(200, R"({"access_token":"t"})"));
    EXPECT_TRUE(run().value);
    EXPECT_EQ(clock.waits, QList<qint64>{5000});
}

struct PollEnd
{
    const char *label;
    int status;
    const char *body;
    OAuthError error;
};

class DevicePollEnds : public DeviceSignIn, public ::testing::WithParamInterface<PollEnd>
{
};

TEST_P(DevicePollEnds, WithTheirError)
{
    server.enqueue(deviceReply());
    server.enqueue(json(GetParam().status, GetParam().body));
    const auto error = run().errorAs<OAuthError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, GetParam().error);
    EXPECT_EQ(error->userMessage(), GetParam().error.userMessage());
}

// Each of these ends the polling at the first poll. An unknown error name is passed on as the
// text. With status 200 the body is read as a token reply, so even authorization_pending ends the
// flow there instead of asking for another poll.
INSTANTIATE_TEST_SUITE_P(
    Replies, DevicePollEnds,
    ::testing::Values(PollEnd{"denied", 400, R"({"error":"access_denied"})", OAuthError::deviceCodeDenied()},
                      PollEnd{"expired", 400, R"({"error":"expired_token"})", OAuthError::deviceCodeExpired()},
                      PollEnd{"otherError", 400, R"({"error":"unsupported_grant_type"})",
                              OAuthError::tokenExchangeFailed(QStringLiteral("unsupported_grant_type"))},
                      PollEnd{"okWithError", 200, R"({"error":"authorization_pending"})",
                              OAuthError::tokenExchangeFailed(QStringLiteral("Invalid token response"))}),
    [](const auto &info) { return std::string(info.param.label); });

class DeviceBrokenTokenReplies : public DeviceSignIn, public ::testing::WithParamInterface<BrokenTokenReply>
{
};

TEST_P(DeviceBrokenTokenReplies, EndThePollingAsNetworkErrors)
{
    server.enqueue(deviceReply());
    server.enqueue(GetParam().response);
    // A transfer that breaks off ends the polling, whereas a whole 502 page that is not JSON lets
    // it go on.
    expectFailedTransfer(run().errorAs<OAuthError>(), GetParam());
    EXPECT_EQ(server.requestCount(), 2);
}

INSTANTIATE_TEST_SUITE_P(Transfers, DeviceBrokenTokenReplies, ::testing::ValuesIn(brokenTokenReplies()),
                         brokenTokenReplyName);

struct DeviceStart
{
    const char *label;
    int status;
    const char *body;
    const char *message;
};

class DeviceStartFailures : public DeviceSignIn, public ::testing::WithParamInterface<DeviceStart>
{
};

TEST_P(DeviceStartFailures, ReportTheirText)
{
    server.enqueue(json(GetParam().status, GetParam().body));
    const auto error = run().errorAs<OAuthError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->userMessage(), QString::fromUtf8(GetParam().message));
    // A failed start must not lead to polling, as there is no device code to poll with.
    EXPECT_EQ(server.requestCount(), 1);
}

// The texts are fixed and do not quote the reply. The incomplete row lacks verification_uri,
// without which the user has no page to visit, and a form-encoded reply is refused like other text
// that is not JSON.
INSTANTIATE_TEST_SUITE_P(
    Replies, DeviceStartFailures,
    ::testing::Values(DeviceStart{"serverError", 500, "{}", "Token exchange failed: Device code request failed"},
                      DeviceStart{"incomplete", 200, R"({"device_code":"dc","user_code":"U"})",
                                  "Token exchange failed: Invalid device code response"},
                      DeviceStart{"notJson", 200, "device_code=dc", "Token exchange failed: Invalid device code response"}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(DeviceSignIn, CancelStopsAPollInFlight)
{
    server.enqueue(deviceReply());
    // Keeps the poll open without a reply, so that cancelling is what ends it.
    server.enqueue(ReplayServer::Response::noAnswer());
    auto started = vesk::test::awaitTask(service->authorizeDeviceCode(config));
    ASSERT_TRUE(started.value);
    auto polling = vesk::test::startTask(std::move(started.value->token));
    // The second request is the poll; waiting for it makes sure that the cancel hits a transfer
    // under way and not the pause before it.
    ASSERT_TRUE(vesk::test::waitUntil([this] { return server.requestCount() == 2; }));
    service->cancel();
    EXPECT_EQ(polling.wait().errorAs<OAuthError>(), OAuthError::cancelled());
}

TEST_F(DeviceSignIn, ClosedPortIsATransportError)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    // The port number is read before closing, because a closed server reports 0. After close()
    // nothing listens there, and the connection is refused.
    config.deviceAuthURL = QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(probe.serverPort()));
    probe.close();
    const auto error = run().errorAs<OAuthError>();
    ASSERT_TRUE(error);
    // The failure comes from the first stage and reaches the test through run(), as a network
    // error and not as a refused exchange.
    EXPECT_EQ(error->code(), OAuthError::Code::Network);
}

} // namespace
