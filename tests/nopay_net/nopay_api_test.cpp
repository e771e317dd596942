/*
 * Puts the trial API client through its calls against the harness's fake backend and checks the
 * result code together with the number of requests received. That number is what shows a retry, a
 * new race for a base, or a call stopped before sending. Waits run on the fake clock, so a test
 * first pumps until the expected timer is pending and then advances by exactly that much.
 * Credentials, token and sender belong to the harness and can be changed between calls, while the
 * remembered base lives in the client and carries over from one call to the next.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "fakes/http_exchange.h"
#include "features/nopay/api/nopay_observed_api.h"
#include "foundation/log.h"
#include "nopay_net/nopay_api_harness.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using std::chrono::milliseconds;
using std::chrono::seconds;

class NopayApiTest : public NopayApiHarness {};

TEST_F(NopayApiTest, TrialCallsCarryTheirHeadersAndNoSecretReachesALog) {
  // Capturing starts before the first call, so the search at the end covers everything logged by
  // both.
  LogCapture logs;
  trial->setState("active");
  Task<TrialStatus> status = api().status();
  ASSERT_TRUE(finish(status));
  EXPECT_EQ(codeOf(status), "ok");
  EXPECT_EQ(status.get().trialId, 42);
  const auto seen = backend.requests("/nopay/status");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("X-Nopay-Trial"), "42:trial-secret-7f3a");
  EXPECT_EQ(seen[0].bearer(), "bearer-token-abc");
  EXPECT_EQ(seen[0].header("X-Client-Version"), "1.2.3+57");
  EXPECT_EQ(seen[0].header("X-Client-Platform"), "linux");
  EXPECT_EQ(seen[0].header("X-Client-Install"), "deb");
  EXPECT_EQ(seen[0].header("Accept-Language"), "en");
  EXPECT_FALSE(seen[0].header("X-Nopay-Api-Via"));
  // The server's time re-anchored the trial clock.
  EXPECT_TRUE(nopayClock.synced());

  // The offer goes without the trial's credentials, with the base it went through.
  token.reset();
  Task<NopayOffer> offer = api().fetchOffer({});
  ASSERT_TRUE(finish(offer));
  EXPECT_EQ(codeOf(offer), "ok");
  const auto asked = backend.requests("/nopay/offer");
  ASSERT_EQ(asked.size(), 1u);
  // The credentials are still set at this point, so the missing header shows that the offer call
  // leaves them out by itself. The bearer is gone only because the token was reset.
  EXPECT_FALSE(asked[0].header("X-Nopay-Trial"));
  EXPECT_FALSE(asked[0].header("Authorization"));
  EXPECT_EQ(asked[0].header("X-Nopay-Api-Via"), "primary");
  // The build is the part after the plus sign in "1.2.3+57"; the version header carries the whole
  // text.
  EXPECT_EQ(asked[0].param("build"), "57");
  EXPECT_EQ(asked[0].param("platform"), "linux");

  for (const auto& line : logs.lines()) {
    EXPECT_EQ(line.find("trial-secret-7f3a"), std::string::npos) << line;
    EXPECT_EQ(line.find("bearer-token-abc"), std::string::npos) << line;
  }
}

TEST_F(NopayApiTest, ACallNeedingCredentialsWithoutThemSendsNothing) {
  credentials.reset();
  Task<TrialStatus> status = api().status();
  ASSERT_TRUE(finish(status));
  EXPECT_EQ(codeOf(status), "unauthorized");
  Task<NopayConnect> connect = api().connect(NopayConnectRequest{});
  ASSERT_TRUE(finish(connect));
  EXPECT_EQ(codeOf(connect), "unauthorized");
  // The count covers all paths, so not even a health probe went out: credentials are checked
  // before a base is looked for.
  EXPECT_EQ(backend.requestCount(), 0u);
}

TEST_F(NopayApiTest, AnswersThatAreNotSuccessesFailWithTheirCode) {
  trial->setState("active");
  struct Case {
    const char* name;
    FakeResponse answer;
    const char* code;
  };
  // HTTP 200 alone is no success: the body's "status" decides, and its "error_code" becomes the
  // result. A failure without a code, a body that is not JSON and a "status" of the wrong type all
  // become "bad_response".
  const Case cases[] = {
      {"busy error", FakeResponse::json(200, {{"status", "fail"}, {"error_code", "busy"}}), "busy"},
      {"2xx without a code", FakeResponse::json(200, {{"status", "fail"}}), "bad_response"},
      {"text body", FakeResponse::text(200, "hello"), "bad_response"},
      {"status not an object", FakeResponse::success({{"status", "active"}}), "bad_response"},
      {"refusal", FakeResponse::refusal(409, "over", "wrong_state"), "wrong_state"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend.on("GET", "/nopay/status", c.answer);
    // Clearing the requests per row makes the count of 1 below mean that this answer was not
    // retried.
    backend.clearRequests();
    Task<TrialStatus> status = api().status();
    ASSERT_TRUE(finish(status));
    EXPECT_EQ(codeOf(status), c.code);
    EXPECT_EQ(requestsTo("/nopay/status"), 1u);
  }

  // A success without data is an empty result and leaves the clock alone.
  backend.on("POST", "/nopay/end-seen", FakeResponse::json(200, {{"status", "success"}}));
  Task<TrialStatus> seen = api().endSeen();
  ASSERT_TRUE(finish(seen));
  EXPECT_EQ(codeOf(seen), "bad_response");  // the empty result has no "status"
  try {
    seen.get();
  } catch (const NopayError& e) {
    EXPECT_EQ(e.message(), "status: object expected");
  }
  // None of the answers in this test has set the trial clock, the bare success included.
  EXPECT_FALSE(nopayClock.synced());
}

TEST_F(NopayApiTest, RateLimitsWaitTheServersLongerWaitAndGiveUpAfterThreeRetries) {
  trial->setState("active");
  FakeResponse limited = FakeResponse::json(429, {{"status", "error"}});
  limited.retryAfter(7);
  backend.on("GET", "/nopay/status", limited);
  Task<TrialStatus> status = api().status();
  // The computed 2, 4 and 8 s give way to the server's 7 s where that is longer.
  const milliseconds waits[] = {seconds(7), seconds(7), seconds(8)};
  // The loop stops one millisecond short of each wait to show that no request leaves early. The
  // last millisecond then releases the next one.
  for (size_t i = 0; i < 3; ++i) {
    // While a request is in flight the only timer is its 12 s limit.
    ASSERT_TRUE(pump([&] { return clock.nextTimerIn() == waits[i]; }));
    EXPECT_EQ(requestsTo("/nopay/status"), i + 1);
    clock.advance(waits[i] - milliseconds(1));
    EXPECT_EQ(requestsTo("/nopay/status"), i + 1);
    clock.advance(milliseconds(1));
  }
  ASSERT_TRUE(finish(status));
  EXPECT_EQ(codeOf(status), "rate_limited");
  // The first request and its three retries.
  EXPECT_EQ(requestsTo("/nopay/status"), 4u);

  // A switch the user asked for is not retried.
  backend.on("POST", "/nopay/switch", limited);
  Task<NopaySwitchResult> user = api().switchRoute(NopaySwitchRequest::userExit(2), seconds(10));
  ASSERT_TRUE(finish(user));
  EXPECT_EQ(codeOf(user), "rate_limited");
  EXPECT_EQ(requestsTo("/nopay/switch"), 1u);

  // One the picker asks for waits while its budget holds: 7 s plus 1 fits into 10 s once.
  backend.clearRequests();
  Task<NopaySwitchResult> picked =
      api().switchRoute(NopaySwitchRequest::checkFailedExit(2, "key-1", "pub-1"), seconds(10));
  ASSERT_TRUE(pump([&] { return clock.nextTimerIn() == seconds(7); }));
  clock.advance(seconds(7));
  ASSERT_TRUE(finish(picked));
  EXPECT_EQ(codeOf(picked), "rate_limited");
  // After the first wait 3 s of the 10 s budget are left. Another 7 s plus 1 would not fit, so the
  // second refusal is final.
  EXPECT_EQ(requestsTo("/nopay/switch"), 2u);
}

TEST_F(NopayApiTest, AServerErrorIsRetriedOnceAfterASecond) {
  trial->setState("active");
  FakeResponse broken;
  broken.status = 503;
  backend.on("GET", "/nopay/status", broken);
  Task<TrialStatus> status = api().status();
  ASSERT_TRUE(pump([&] { return clock.nextTimerIn() == milliseconds(1000); }));
  EXPECT_EQ(requestsTo("/nopay/status"), 1u);
  clock.advance(milliseconds(1000));
  // Finishing does not move the clock, so a second retry that waited would leave the task hanging
  // here. Two requests are therefore the limit, fewer than for a 429.
  ASSERT_TRUE(finish(status));
  EXPECT_EQ(codeOf(status), "server_error");
  EXPECT_EQ(requestsTo("/nopay/status"), 2u);
}

TEST(NopayApiWaits, TheServersWaitIsBoundedBeforeItIsConverted) {
  // Turning this many seconds into milliseconds would overflow 64 bits, so the limit has to be
  // applied while the value is still in seconds.
  const seconds longest = seconds::max();
  // Without a hint the busy wait is 2000 ms, which is also its ceiling: 1 s is taken as given, the
  // huge value is cut to 2000. The rate-limit wait has a ceiling of 60000 ms.
  EXPECT_EQ(NopayApi::busyWait(std::nullopt), milliseconds(2000));
  EXPECT_EQ(NopayApi::busyWait(seconds(1)), milliseconds(1000));
  EXPECT_EQ(NopayApi::busyWait(longest), milliseconds(2000));
  EXPECT_EQ(NopayApi::rateLimitBackoff(0, longest), milliseconds(60000));
  EXPECT_EQ(NopayApi::rateLimitBackoff(0, std::nullopt), milliseconds(2000));
}

TEST_F(NopayApiTest, BusyOnARequestNeverResentGoesToTheCallerAtOnce) {
  trial->setState("connecting");
  backend.on("POST", "/nopay/confirm", FakeResponse::refusal(409, "busy", "busy").retryAfter(1));
  Task<NopayConfirm> confirm = api().confirm(NopayConfirmRequest{"req-1"});
  // The answer names a wait of 1 s, yet the call must end without the clock being advanced, so the
  // hint is not followed here.
  ASSERT_TRUE(finish(confirm));
  EXPECT_EQ(codeOf(confirm), "busy");
  EXPECT_EQ(requestsTo("/nopay/confirm"), 1u);
}

TEST_F(NopayApiTest, ATimedConnectFailingLateGivesNetworkWithoutARace) {
  trial->setState("started");
  // Racing beforehand leaves a remembered base, so the connect below starts without probing. With
  // both probes counted first, an unchanged total of 2 at the end proves that no second race took
  // place.
  Task<NopayRaceResult> race = api().raceBases();
  ASSERT_TRUE(finish(race));
  // The losing probe may arrive after the race is decided.
  ASSERT_TRUE(pump([&] { return requestsTo("/health") == 2; }));
  sender->heldPath = "/nopay/connect";
  Task<NopayConnect> connect = api().connect(NopayConnectRequest{}, seconds(3));
  ASSERT_TRUE(pump([&] { return sender->held.has_value(); }));
  // The failure comes 2.5 s into a limit of 3 s, which leaves only 500 ms.
  clock.advance(milliseconds(2500));
  sender->held->completeError(
      std::make_exception_ptr(NopayTransportException(NopayTransportKind::refused)));
  ASSERT_TRUE(finish(connect));
  EXPECT_EQ(codeOf(connect), "network");
  EXPECT_EQ(requestsTo("/health"), 2u);
}

TEST_F(NopayApiTest, ACallWhoseClientWentWhileItsRequestWaitedEndsAsANetworkFailure) {
  // Answered and failed alike: the resumed call must not touch the client it outlived.
  for (const bool answered : {false, true}) {
    SCOPED_TRACE(answered ? "answered" : "failed");
    // An old completer would satisfy the wait below at once, so it is cleared before each round.
    // The client itself was dropped in the round before, and `api()` builds a new one.
    sender->held.reset();
    sender->heldPath = "/events";
    Task<NopayEventsResult> posting = api().postEvents("device-1", NopayJson::array());
    ASSERT_TRUE(pump([&] { return sender->held.has_value(); }));
    // The client may go only after the request is held. The sender belongs to the harness too, so
    // the pending request outlives the client and can still be completed.
    dropApi();
    if (answered) {
      NopayHttpResponse ok;
      ok.status = 200;
      sender->held->complete(std::move(ok));
    } else {
      sender->held->completeError(
          std::make_exception_ptr(NopayTransportException(NopayTransportKind::refused)));
    }
    ASSERT_TRUE(finish(posting));
    // Even the answer with status 200 is reported as a network failure, since no client is left to
    // handle it.
    EXPECT_EQ(codeOf(posting), "network");
  }
}

TEST_F(NopayApiTest, WithTheRememberedBaseDownTheRoundTripSwitchesOnce) {
  trial->setState("active");
  // Shared with the health handler, so changing the flag later also changes what an installed
  // handler answers.
  auto primaryOnly = std::make_shared<std::atomic<bool>>(true);
  backend.on("GET", "/health", [primaryOnly](const fakes::FakeRequest& r) {
    if (*primaryOnly && r.base != 0) return FakeResponse::json(503, {{"status", "error"}});
    return FakeResponse::success();
  });
  Task<TrialStatus> first = api().status();
  ASSERT_TRUE(finish(first));
  ASSERT_EQ(codeOf(first), "ok");
  ASSERT_TRUE(api().rememberedBase());
  EXPECT_EQ(api().rememberedBase()->via, NopayVia::primary);

  *primaryOnly = false;
  // The primary goes down only after it has been remembered. The second status call thus begins
  // with a dead base, and since the fallback now passes its health check, the call can move there.
  backend.setBaseDown(0, true);
  Task<TrialStatus> second = api().status();
  ASSERT_TRUE(finish(second));
  EXPECT_EQ(codeOf(second), "ok");
  ASSERT_TRUE(api().rememberedBase());
  EXPECT_EQ(api().rememberedBase()->via, NopayVia::fallback);
  const auto seen = backend.requests("/nopay/status");
  ASSERT_FALSE(seen.empty());
  // The status request that succeeded is the last one, and it arrived at base 1, the fallback.
  EXPECT_EQ(seen.back().base, 1);
}

TEST_F(NopayApiTest, APinFailureForgetsTheBaseWithoutTryingAnother) {
  trial->setState("active");
  Task<NopayRaceResult> race = api().raceBases();
  ASSERT_TRUE(finish(race));
  ASSERT_TRUE(api().rememberedBase());
  ASSERT_TRUE(pump([&] { return requestsTo("/health") == 2; }));
  // Only requests to the remembered base fail. A probe sent to the other one would still reach the
  // backend, so an unchanged count of 2 below shows that no other base was tried.
  sender->failing = {{api().rememberedBase()->url, NopayTransportKind::pin}};
  Task<TrialStatus> status = api().status();
  ASSERT_TRUE(finish(status));
  EXPECT_EQ(codeOf(status), "door_pin_mismatch");
  EXPECT_FALSE(api().rememberedBase());
  EXPECT_EQ(requestsTo("/health"), 2u);
}

// Has the backend demand a device key for the offer. The override works because the harness asks
// for the options in SetUp, when the object is fully built; a call from the base constructor would
// not reach it.
class NopayApiKeyTest : public NopayApiHarness {
  fakes::FakeNopayOptions trialOptions() override {
    fakes::FakeNopayOptions o;
    o.needKey = true;
    return o;
  }
};

TEST_F(NopayApiKeyTest, AnOfferNeedingTheKeyIsAskedAgainWithIt) {
  int resolved = 0;
  Task<NopayOffer> offer = api().fetchOffer([&] {
    ++resolved;
    return readyTask(NopayDeviceIdentity{NopayInstallKey::deviceKeyOf("dev-1"),
                                         NopayKeyKind::analyticsDevice, "dev-1"});
  });
  ASSERT_TRUE(finish(offer));
  ASSERT_EQ(codeOf(offer), "ok");
  EXPECT_TRUE(offer.get().eligible);
  // The key is resolved once, and only the second request carries it. The first goes out without a
  // key kind, so a device identity is not sent until it is asked for.
  EXPECT_EQ(resolved, 1);
  const auto asked = backend.requests("/nopay/offer");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_FALSE(asked[0].param("key_kind"));
  EXPECT_EQ(asked[1].param("key_kind"), "analytics_device");
  EXPECT_EQ(asked[1].param("analytics_device_id"), "dev-1");
  EXPECT_EQ(asked[1].header("X-Nopay-Device-Key"), NopayInstallKey::deviceKeyOf("dev-1"));
}

TEST_F(NopayApiTest, AnotherMajorContractIsRefused) {
  const struct {
    const char* contract;
    // Only the major number counts: "nopay-1.4" is accepted despite its minor part, "nopay-2" is
    // refused.
    const char* code;
  } cases[] = {{"nopay-1.4", "ok"}, {"nopay-2", "contract_mismatch"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.contract);
    nlohmann::json answer = trial->offer(true);
    answer["contract"] = c.contract;
    backend.on("GET", "/nopay/offer", FakeResponse::success(answer));
    Task<NopayOffer> offer = api().fetchOffer({});
    ASSERT_TRUE(finish(offer));
    EXPECT_EQ(codeOf(offer), c.code);
  }
}

// Keeps the ids in the order they are reported, so a missing, doubled or unexpected report shows
// up in the comparison.
struct NopayRecordingFeed : NopayRouteObserver {
  void onStart(const NopayStart& start) override { starts.push_back(start.trialId); }
  void onConnect(const NopayConnect& connect) override { connects.push_back(connect.requestId); }
  std::vector<int64_t> starts;
  std::vector<std::string> connects;
};

TEST_F(NopayApiTest, TheObservedApiReportsStartConnectAndSwitchAnswers) {
  auto feed = std::make_shared<NopayRecordingFeed>();
  // The harness already owns the client through a unique_ptr. The shared_ptr below must not delete
  // it as well, hence a deleter that does nothing.
  struct NoDelete {
    void operator()(NopayApi*) const {}
  };
  NopayObservedApi observed(std::shared_ptr<NopayApi>(&api(), NoDelete{}), feed);

  Task<NopayStart> start = observed.start(NopayStartRequest{}, std::nullopt);
  ASSERT_TRUE(finish(start));
  ASSERT_EQ(codeOf(start), "ok");
  NopayConnectRequest request;
  request.requestId = "req-a";
  Task<NopayConnect> connect = observed.connect(request, seconds(6));
  ASSERT_TRUE(finish(connect));
  ASSERT_EQ(codeOf(connect), "ok");
  NopaySwitchRequest change = NopaySwitchRequest::userExit(1);
  change.requestId = "req-b";
  Task<NopaySwitchResult> switched = observed.switchRoute(change, seconds(10));
  ASSERT_TRUE(finish(switched));
  ASSERT_EQ(codeOf(switched), "ok");
  // The refusal is installed only after the successful calls, and the refused connect reuses
  // "req-a". Were failures reported too, that id would appear a second time.
  backend.on("POST", "/nopay/connect", FakeResponse::refusal(409, "no", "wrong_state"));
  Task<NopayConnect> refused = observed.connect(request, seconds(6));
  ASSERT_TRUE(finish(refused));
  EXPECT_EQ(codeOf(refused), "wrong_state");

  EXPECT_EQ(feed->starts, std::vector<int64_t>{42});
  // A route switch is reported through `onConnect` like a connect, which is where "req-b" comes
  // from.
  EXPECT_EQ(feed->connects, (std::vector<std::string>{"req-a", "req-b"}));
  EXPECT_EQ(backend.requests("/nopay/connect")[0].header("X-Nopay-Trial"), "42:trial-secret-7f3a");
}

}  // namespace
}  // namespace quelvo::testing
