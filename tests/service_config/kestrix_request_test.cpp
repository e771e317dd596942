#include "config_fixture.h"
#include "fakes/unsigned_jwt.h"
#include "features/business/corporate_activity_notice.h"
#include "foundation/sha256.h"
#include "services/my_api/http/http_client.h"

namespace quelvo::testing {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using namespace std::chrono_literals;
using nlohmann::json;

constexpr const char* kChallenge = "/services/42/kestrix/challenge";
constexpr const char* kEnroll = "/services/42/kestrix/enroll";

// Fails the first `failures` sends before they reach the wire, as a connect time-out.
class FailingFirstTransport : public HttpTransport {
 public:
  FailingFirstTransport(std::shared_ptr<HttpTransport> inner, int failures)
      : inner_(std::move(inner)), failures_(failures) {}
  Task<HttpResponse> send(RequestPtr request) override {
    if (failures_-- > 0) {
      Completer<HttpResponse> failed;
      failed.completeError(std::make_exception_ptr(
          HttpClientError(HttpErrorKind::connectionTimeout, request, {}, "connect timed out")));
      return failed.future();
    }
    return inner_->send(std::move(request));
  }

 private:
  std::shared_ptr<HttpTransport> inner_;
  int failures_;
};

class KestrixRequestTest : public ConfigCallsTest {
 protected:
  void SetUp() override {
    ConfigCallsTest::SetUp();
    CorporateActivityNotice::resetForTest();
  }
  void TearDown() override {
    CorporateActivityNotice::resetForTest();
    ConfigCallsTest::TearDown();
  }
  Task<KestrixRequestResult> request(
      const std::string& action, std::function<bool()> isCurrent = [] { return true; }) {
    return KestrixApi::kestrixRequest("42", action, {{"key_id", "k1"}},
                                      MyAPI::accountRevision().value(), std::move(isCurrent));
  }
  // Waits (in real time) until the request sleeps its pause, then lets the pause pass.
  void pauseOf(Duration pause) {
    ASSERT_TRUE(runMainLoopUntil([&] { return clock.nextTimerIn() == pause; }));
    clock.advance(pause - 1ms);
    const size_t before = backend->requestCount();
    clock.advance(1ms);
    EXPECT_TRUE(runMainLoopUntil([&] { return backend->requestCount() > before; }));
  }
};

TEST_F(KestrixRequestTest, AChallengeRetriesServerErrorsAfterGrowingPausesAndSendsItsHeaders) {
  backend->onSequence("POST", kChallenge,
                      {FakeResponse::refusal(503, "busy"), FakeResponse::refusal(503, "busy"),
                       FakeResponse::success({{"challenge_id", "c1"}})});
  KestrixApi::setKestrixPortOverride("42", "8443");
  auto call = request("challenge");
  ASSERT_TRUE(arrived(kChallenge));
  pauseOf(250ms);
  pauseOf(500ms);
  const auto result = await(call);
  ASSERT_TRUE(result.isSuccess()) << result.failure;
  EXPECT_EQ(*result.data, (json{{"challenge_id", "c1"}}));
  const auto sent = backend->requests(kChallenge).at(0);
  EXPECT_EQ(sent.json(), (json{{"key_id", "k1"}}));
  EXPECT_EQ(sent.bearer(), kTokenA);
  EXPECT_EQ(sent.header("X-Quelvo-Capabilities"), "kestrix_extra_port");
  EXPECT_EQ(sent.header("X-Quelvo-Kestrix-Port"), "8443");
  EXPECT_FALSE(sent.header("X-Corporate-Activity-Version"));
  EXPECT_EQ(backend->privateMarkerLeaks(), "");
}

TEST_F(KestrixRequestTest, RepliesWithoutDataEndAsAResponseErrorNamingWhatCame) {
  backend->on("POST", kChallenge, FakeResponse::json(200, {{"status", "success"}}));
  auto call = request("challenge");
  ASSERT_TRUE(arrived(kChallenge));
  pauseOf(250ms);
  pauseOf(500ms);
  const auto challenge = await(call);
  EXPECT_EQ(challenge.failure, "KESTRIX response");
  EXPECT_EQ(challenge.source, "HTTP 200 application/json map without data");
  EXPECT_EQ(backend->requests(kChallenge).size(), 3u);

  const std::string html = "<html>" + std::string(300, 'x') + "</html>";
  struct Case {
    const char* what;
    FakeResponse answer;
    std::string source;
  };
  const Case cases[] = {
      {"a long page", FakeResponse::text(200, "  " + html, "text/html"),
       "HTTP 200 text/html " + html.substr(0, 200)},
      {"nothing", FakeResponse::text(200, ""), "HTTP 200 text/plain no body"},
      {"a list as text", FakeResponse::text(200, " [1,2]"),
       "HTTP 200 text/plain json text 6 chars"},
  };
  for (const auto& c : cases) {
    backend->on("POST", kEnroll, c.answer);
    const auto result = await(request("enroll"));
    EXPECT_EQ(result.failure, "KESTRIX response") << c.what;
    EXPECT_EQ(result.source, c.source) << c.what;
  }

  // A JSON object sent as text, after blanks, is read.
  backend->on("POST", kEnroll, FakeResponse::text(200, "\n  {\"data\":{\"profile\":\"p\"}}"));
  EXPECT_TRUE(await(request("enroll")).isSuccess());
}

TEST_F(KestrixRequestTest, AnEnrolmentIsRetriedOnlyWhenNothingWasTransmitted) {
  MyAPI::_client().setTransport(
      std::make_shared<FailingFirstTransport>(MyAPI::_client().transport(), 1));
  backend->on("POST", kEnroll, FakeResponse::success({{"profile", "p"}}));
  auto call = request("enroll");
  ASSERT_TRUE(runMainLoopUntil([&] { return clock.nextTimerIn() == 250ms; }));
  clock.advance(250ms);
  EXPECT_TRUE(await(call).isSuccess());

  backend->clearRequests();
  backend->on("POST", kEnroll, FakeResponse::refusal(502, "bad gateway"));
  const auto refused = await(request("enroll"));
  ASSERT_TRUE(refused.transportError);
  EXPECT_EQ(refused.transportError->status(), 502);
  EXPECT_EQ(backend->requests(kEnroll).size(), 1u);

  EXPECT_EQ(await(request("recover")).failure, "KESTRIX action");
}

TEST_F(KestrixRequestTest, A401RefreshesOnceAndResendsWithoutTheRetryMarker) {
  backend->on("POST", kEnroll, [](const FakeRequest& r) {
    return r.bearer() == kTokenB ? FakeResponse::success({{"profile", "p"}})
                                 : FakeResponse::refusal(401, "expired");
  });
  EXPECT_TRUE(await(request("enroll")).isSuccess());
  EXPECT_EQ(refreshes, 1);

  // Already rotated since the request was sent: no refresh, one resend.
  MyAPI::hooks().session.alreadyRotatedSince = [](const std::string&) { return true; };
  MyAPI::_setAccessToken(kTokenA);
  backend->clearRequests();
  EXPECT_FALSE(await(request("enroll")).isSuccess()) << "the resend still carries token A";
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(backend->requests(kEnroll).size(), 2u);
  MyAPI::hooks().session.alreadyRotatedSince = nullptr;

  // The resend's own 401 is the answer; only the first try left its diagnostics open.
  deferred = 0;
  backend->on("POST", kEnroll, FakeResponse::refusal(401, "expired"));
  const auto twice = await(request("enroll"));
  ASSERT_TRUE(twice.transportError);
  EXPECT_EQ(twice.transportError->status(), 401);
  EXPECT_EQ(deferred, 1);
}

TEST_F(KestrixRequestTest, AnUnreachableRefreshIsTriedAfterOneAndThreeSecondsThenGivesUp) {
  backend->on("POST", kEnroll, FakeResponse::refusal(401, "expired"));
  TokenRefreshOutcome outcome = TokenRefreshOutcome::unreachable;
  MyAPI::hooks().session.refreshToken = [&](std::function<bool()>) {
    ++refreshes;
    return readyTask(RefreshOutcome{false, std::nullopt, outcome});
  };
  auto call = request("enroll");
  ASSERT_TRUE(runMainLoopUntil([&] { return refreshes == 1; }));
  clock.advance(999ms);
  EXPECT_EQ(refreshes, 1);
  clock.advance(1ms);
  EXPECT_EQ(refreshes, 2);
  clock.advance(3s);
  EXPECT_EQ(refreshes, 3);
  const auto result = await(call);
  EXPECT_EQ(result.failure, "SessionRefreshFailed(unreachable)");

  outcome = TokenRefreshOutcome::sessionEnded;
  refreshes = 0;
  EXPECT_EQ(await(request("enroll")).failure, "SessionRefreshFailed(sessionEnded)");
  EXPECT_EQ(refreshes, 1);
}

TEST_F(KestrixRequestTest, ANearlyExpiredTokenIsRefreshedFirstAndOwnershipIsCheckedThroughout) {
  backend->on("POST", kChallenge, FakeResponse::success({{"challenge_id", "c1"}}));
  const auto expiring = [&](std::chrono::seconds in) {
    const auto exp =
        std::chrono::duration_cast<std::chrono::seconds>((clock.wallNow() + in).time_since_epoch())
            .count();
    return fakes::makeUnsignedJwt(fakes::JwtClaims{.exp = exp, .clientId = "acc-1"});
  };
  MyAPI::_setAccessToken(expiring(120s));
  ASSERT_TRUE(await(request("challenge")).isSuccess());
  EXPECT_EQ(refreshes, 0);
  MyAPI::_setAccessToken(expiring(30s));
  ASSERT_TRUE(await(request("challenge")).isSuccess());
  EXPECT_EQ(refreshes, 1);

  backend->on("POST", kEnroll, FakeResponse::success({{"profile", "p"}}).after(200ms));
  auto signedOut = request("enroll");
  ASSERT_TRUE(arrived(kEnroll));
  MyAPI::_setAccessToken(std::nullopt);
  EXPECT_EQ(await(signedOut).failure, "Account request superseded");

  MyAPI::_setAccessToken(kTokenA);
  bool wanted = true;
  backend->clearRequests();
  auto dropped = request("enroll", [&] { return wanted; });
  ASSERT_TRUE(arrived(kEnroll));
  wanted = false;
  EXPECT_EQ(await(dropped).failure, "KESTRIX request superseded");
}

TEST_F(KestrixRequestTest, AnAcceptedEnrolmentReportsItsFactsAndCompanyVersion) {
  std::vector<std::string> calls;
  auto& hooks = KestrixApi::enrolmentHooks();
  hooks.rememberEnrolled = [&](const std::string& id, const json& data) {
    calls.push_back("enrolled:" + id + ":" + data.value("profile", ""));
  };
  hooks.recordEntryCandidates = [&](const std::string& id, const json& candidates) {
    calls.push_back("candidates:" + id + ":" + candidates.dump());
  };
  hooks.parseSplitExitHeader = [](const std::string& header) {
    return std::vector<std::string>{header};
  };
  hooks.reportSplitExits = [&](const std::string& id, const std::vector<std::string>& exits) {
    calls.push_back("exits:" + id + ":" + exits.at(0));
  };
  FakeResponse enrolled = FakeResponse::json(
      200, {{"status", "success"}, {"data", {{"profile", "p"}}}, {"entry_candidates", {"e1"}}});
  enrolled.headers.emplace_back("X-Quelvo-Split-Unavailable", "1486,1487");
  backend->on("POST", kEnroll, enrolled);
  backend->on("POST", kChallenge, enrolled);

  CorporateActivityNotice::setPresenter([](CorporateNoticeContent) { return readyTask(true); });
  const auto corporate = std::make_shared<const ActiveService>(
      ActiveService::fromJson(json{{"id", "42"}, {"corporate_organization_id", "org-1"}}));
  const json policy = {{"activity_audit", {{"enabled", true}, {"notice_version", 3}}}};
  ASSERT_TRUE(
      await(CorporateActivityNotice::ensure(corporate, policy, MyAPI::accountRevision().value())));

  ASSERT_TRUE(await(request("challenge")).isSuccess());
  EXPECT_TRUE(calls.empty()) << "a challenge has no side effects";
  ASSERT_TRUE(await(request("enroll")).isSuccess());
  EXPECT_EQ(calls, (std::vector<std::string>{"enrolled:42:p", R"(candidates:42:["e1"])",
                                             "exits:42:1486,1487"}));
  EXPECT_EQ(backend->requests(kEnroll).at(0).header("X-Corporate-Activity-Version"), "3");
}

TEST_F(KestrixRequestTest, TheNoticeBindingNeedsACanonicalPrincipalThatIsTheScopesOwner) {
  const auto bindingFor = [](const std::string& owner) {
    MyAPI::_setAccessToken(fakes::makeUnsignedJwt(fakes::JwtClaims{.clientId = owner}));
    return MyAPI::captureBlockedNoticeAuthBinding(MyAPI::captureAccountRequestScope());
  };
  const auto digest = bindingFor("9223372036854775807");
  ASSERT_TRUE(digest);
  EXPECT_EQ(digest->size(), 64u);
  EXPECT_EQ(*digest, sha256Hex("Bearer " + *MyAPI::_accessToken()));
  for (const char* owner :
       {"9223372036854775808", "99999999999999999999", "0123", "0", "12a", "acc-1", ""}) {
    EXPECT_EQ(bindingFor(owner), std::nullopt) << owner;
  }
  // A scope of an earlier token no longer binds.
  MyAPI::_setAccessToken(fakes::makeUnsignedJwt(fakes::JwtClaims{.clientId = "77"}));
  const auto scope = MyAPI::captureAccountRequestScope();
  MyAPI::_setAccessToken(fakes::makeUnsignedJwt(fakes::JwtClaims{.clientId = "77", .sid = "s2"}));
  EXPECT_EQ(MyAPI::captureBlockedNoticeAuthBinding(scope), std::nullopt);
}

}  // namespace
}  // namespace quelvo::testing
