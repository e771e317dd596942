// The trial's binding headers on the main client's sign-in requests, against the fake backend
// with a scripted provider, and the carry-over session that proves a checkout's trial.
#include "features/nopay/checkout/nopay_binding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fakes/fake_backend.h"
#include "features/nopay/boot/nopay_boot.h"
#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "foundation/test_mode.h"
#include "services/my_api/api_backoff.h"
#include "services/my_api/client_diagnostics.h"
#include "services/my_api/my_api.h"
#include "services/my_api/trial_analytics_owner.h"
#include "services/prefs/prefs.h"
#include "services/telemetry/telemetry_caps.h"
#include "services/telemetry/telemetry_switches.h"
#include "services/telemetry/trial_offer_analytics.h"
#include "support/event_capture.h"
#include "support/temp_dir.h"

namespace quelvo {
namespace {

using Headers = NopayAuthBinding::Headers;

// The 43 characters include both '-' and '_', and the refusal table derives its 42-character,
// 44-character and '+' variants from this value, so a change of length or alphabet here changes
// what those rows test.
const std::string kSecret = "AbKrHsZdEuUrWoLdQjMyGcUuPp8703207080-_YlEgZ";  // 43
const std::string kDeviceKey =
    "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";  // 64

// Accepted rows come with and without the /api prefix and with trailing slashes, so
// "/api/sign-in///" still reads as emailLogin. The near misses show that whole segments must
// match: "/api/sign-in-help" and "/api/xsign-in" contain the word but give nullopt, as do
// "sign-in" without its leading slash and a path of slashes alone.
TEST(NopayAuthMethodOf, OnlySignInPathsAreRecognised) {
  struct Case {
    const char* path;
    std::optional<NopayAuthMethod> method;
  };
  const std::vector<Case> cases = {
      {"/api/sign-in", NopayAuthMethod::emailLogin},
      {"/api/sign-in///", NopayAuthMethod::emailLogin},
      {"/sign-in", NopayAuthMethod::emailLogin},
      {"/api/signup/", NopayAuthMethod::emailSignup},
      {"/api/oauth/google/desktop", NopayAuthMethod::google},
      {"/api/oauth/google/mobile/", NopayAuthMethod::google},
      {"/api/oauth/apple/desktop", NopayAuthMethod::apple},
      {"/oauth/apple/mobile", NopayAuthMethod::apple},
      {"/api/signin", std::nullopt},
      {"/api/sign-in-help", std::nullopt},
      {"/api/xsign-in", std::nullopt},
      {"sign-in", std::nullopt},
      {"/api/oauth/google/web", std::nullopt},
      {"/api/oauth/github/desktop", std::nullopt},
      {"/api/xoauth/google/desktop", std::nullopt},
      {"/api/oauth/google", std::nullopt},
      {"/api/services/active", std::nullopt},
      {"/api/orders", std::nullopt},
      {"", std::nullopt},
      {"///", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(NopayAuthBinding::methodOf(c.path), c.method);
  }
  // The wire names are compared as literals, so renaming an enumerator cannot silently change the
  // text that is sent.
  EXPECT_EQ(nopayAuthMethodWire(NopayAuthMethod::emailSignup), "email_signup");
  EXPECT_EQ(nopayAuthMethodWire(NopayAuthMethod::emailLogin), "email_login");
}

TEST(NopayCarryoverSessionCapture, RefusesAnythingButTheRightTrialAndWellShapedSecrets) {
  // Valid on its own, so each row that uses it is refused for the other argument: the device key
  // or the trial id.
  const NopayTrialCredentials good{42, kSecret};
  std::string upperKey = kDeviceKey;
  // Index 10 is the 'a' after the ten digits, the first character that has an upper case at all.
  upperKey[10] = 'A';
  struct Case {
    const char* name;
    std::optional<NopayTrialCredentials> credentials;
    std::string deviceKey;
    std::optional<int64_t> trialId;
  };
  // Each row breaks one condition and keeps the rest valid. The ids 0 and -3 appear on both sides,
  // so they are refused for not being positive and not for a mismatch. The '+' row replaces the
  // first character and keeps the length at 43, and the row of 64 'g's has the right length but
  // the wrong alphabet.
  const std::vector<Case> refused = {
      {"trial id 0", NopayTrialCredentials{0, kSecret}, kDeviceKey, 0},
      {"a negative id", NopayTrialCredentials{-3, kSecret}, kDeviceKey, -3},
      {"another trial's credentials", good, kDeviceKey, 43},
      {"no trial id", good, kDeviceKey, std::nullopt},
      {"no credentials", std::nullopt, kDeviceKey, 42},
      {"a 42-character secret", NopayTrialCredentials{42, kSecret.substr(1)}, kDeviceKey, 42},
      {"a 44-character secret", NopayTrialCredentials{42, kSecret + "x"}, kDeviceKey, 42},
      {"standard base64", NopayTrialCredentials{42, "+" + kSecret.substr(1)}, kDeviceKey, 42},
      {"an upper-case key", good, upperKey, 42},
      {"a short key", good, kDeviceKey.substr(2), 42},
      {"a key that is not hex", good, std::string(64, 'g'), 42},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(NopayCarryoverSession::capture(c.credentials, c.deviceKey, c.trialId));
  }

  // The same inputs with nothing broken must pass, otherwise the refusals above would prove
  // nothing. The header value is the id, a colon and the secret.
  const auto session = NopayCarryoverSession::capture(good, kDeviceKey, 42);
  ASSERT_TRUE(session);
  EXPECT_EQ(session->trialHeader, "42:" + kSecret);
  EXPECT_EQ(session->deviceKey, kDeviceKey);
  // Comparing whole vectors also pins the order and the number of the headers.
  const std::vector<std::pair<std::string, std::string>> headers = {
      {"X-Nopay-Trial", "42:" + kSecret}, {"X-Nopay-Device-Key", kDeviceKey}};
  EXPECT_EQ(session->headers(), headers);
  const SplitIntentCarryover carry = session->carryover();
  EXPECT_EQ(carry.trial, "42:" + kSecret);
  EXPECT_EQ(carry.deviceKey, kDeviceKey);
  // The text is fixed and holds neither the trial id nor a secret, so a session can be printed.
  EXPECT_EQ(session->toString(), "NopayCarryoverSession(redacted)");
}

// Every telemetry behaviour on, whatever the test environment says.
struct NopayBindingTelemetryOn {
  TestModeSwitch::Force journal{TelemetrySwitches::journal, true};
  TestModeSwitch::Force anonymous{TelemetrySwitches::anonymous, true};
  TestModeSwitch::Force actions{TelemetrySwitches::appActions, true};
  TestModeSwitch::Force diagnostics{TelemetrySwitches::diagnostics, true};
};

// MyAPI's shared client on the fake backend with the trial's interceptor installed as the app
// does, request diagnostics and telemetry delivered to the same backend, and fake time.
class NopayBindingAtBackend : public ::testing::Test {
 protected:
  // The backend has to exist before the event capture, which takes a reference to it, and before
  // any request, since the base address is read through the pointer.
  void SetUp() override {
    Prefs::resetForTest();
    MyAPI::resetForTest();
    // A constant in place of a random draw gives the same backoff on every run.
    ApiBackoff::resetInstanceForTest([] { return 0.5; });
    TelemetryCaps::resetForTest();
    resetTrialOfferOwnerForTest();
    ClientDiagnostics::resetForTest();
    ClientDiagnostics::install();
    TrialOfferAnalytics::resetForTest(dir.str());
    NopayBoot::resetForTest();
    backend = fakes::FakeBackend::started();
    // Evaluated at each call and not once here, so the backend pointer must be set whenever a
    // request asks for its base.
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(); };
    events = std::make_unique<testing::EventCapture>(*backend);
    // Paths without a scripted answer succeed, so a test only scripts the responses it cares
    // about.
    backend->setFallback([](const fakes::FakeRequest&) { return fakes::FakeResponse::success(); });
    NopayAuthBinding::install();
    // The hook is a slot that is assigned by reference. The provider counts the call first, which
    // lets a test wait for asked to change while the answer itself is still held back.
    NopayBoot::signInBindingHook() = [this] {
      ++asked;
      if (pending) return pending->future();
      return readyTask(Headers(answer));
    };
  }
  void TearDown() override {
    backend.reset();
    NopayBoot::resetForTest();
    TrialOfferAnalytics::resetForTest(dir.str());
    ClientDiagnostics::resetForTest();
    MyAPI::resetForTest();
    ApiBackoff::resetInstanceForTest();
    TelemetryCaps::resetForTest();
    Prefs::resetForTest();
  }

  // Runs what is due on the fake scheduler before each check, while the main loop serves the real
  // backend traffic. It does not move fake time forward; a test that wants a timeout must call
  // clock.advance itself.
  bool until(const std::function<bool()>& done) {
    return runMainLoopUntil([&] {
      clock.runUntilIdle();
      return done();
    });
  }
  // Sends a GET to the API path and waits for its answer; the request the backend received
  // (telemetry deliveries of the same time aside).
  fakes::FakeRequest send(const std::string& path, Options options = {}) {
    // Forgets earlier requests so that the count below covers this call alone. A test that still
    // needs the older ones must copy them first.
    backend->clearRequests();
    auto sending = MyAPI::_client().get(backend->apiBase() + path, std::move(options));
    EXPECT_TRUE(until([&] { return sending.done(); })) << path;
    const auto sent = sentRequests();
    // Exactly one request also rules out a repeat. If none arrived, an empty request is returned,
    // so the caller's checks fail instead of reading past the list.
    EXPECT_EQ(sent.size(), 1u) << path;
    return sent.empty() ? fakes::FakeRequest{} : sent.front();
  }
  std::vector<fakes::FakeRequest> sentRequests() const {
    std::vector<fakes::FakeRequest> sent;
    for (auto& r : backend->requests()) {
      // Diagnostics and telemetry post to /events on the same backend at moments the tests do not
      // control, so counting them would make the totals unstable.
      if (r.path != "/events") sent.push_back(std::move(r));
    }
    return sent;
  }

  // Declared as a member, so the switches are already forced when SetUp installs diagnostics and
  // telemetry.
  NopayBindingTelemetryOn on;
  ScopedFakeScheduler clock;
  testing::TempDir dir;
  std::unique_ptr<fakes::FakeBackend> backend;
  std::unique_ptr<testing::EventCapture> events;
  Headers answer = {{"X-Nopay-Trial", "42:" + kSecret},
                    {"X-Device-ID", "device-1"},
                    {"X-Nopay-Device-Key", kDeviceKey}};
  // Empty means the provider answers at once with the headers above. A test that emplaces it
  // before sending decides itself when, and whether, the provider answers or fails.
  std::optional<Completer<Headers>> pending;
  int asked = 0;
};

TEST_F(NopayBindingAtBackend, SignInRequestsCarryTheHeadersAndOthersDoNot) {
  struct Case {
    const char* path;
    bool bound;
  };
  // The row with "?next=/sign-in" shows that the query is not searched, and "/sign-in//" that
  // trailing slashes do not hide a sign-in path.
  const std::vector<Case> cases = {
      {"/sign-in//", true},
      {"/oauth/google/desktop", true},
      {"/oauth/apple/mobile", true},
      {"/signup", true},
      {"/sign-in-help", false},
      {"/services/active", false},
      {"/services/active?next=/sign-in", false},
      {"/orders", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto request = send(c.path);
    // The three headers must be present together or absent together, which is why each is compared
    // with the same flag.
    EXPECT_EQ(request.header("X-Nopay-Trial").has_value(), c.bound);
    EXPECT_EQ(request.header("X-Nopay-Device-Key").has_value(), c.bound);
    EXPECT_EQ(request.header("X-Device-ID").has_value(), c.bound);
    if (c.bound) {
      EXPECT_EQ(request.header("X-Nopay-Trial"), "42:" + kSecret);
      EXPECT_EQ(request.header("X-Nopay-Device-Key"), kDeviceKey);
    }
  }
  // Four rows are bound and four are not, so a count above 4 would mean that an ordinary request
  // had also asked for the secrets.
  EXPECT_EQ(asked, 4);  // only sign-in paths ask the provider

  // Before the boot fills the slot, a sign-in request passes as it is.
  NopayBoot::signInBindingHook() = {};
  const auto early = send("/sign-in");
  EXPECT_FALSE(early.header("X-Nopay-Trial"));
  EXPECT_EQ(asked, 4);
}

TEST_F(NopayBindingAtBackend, AHeaderTheCallerSetKeepsItsValue) {
  Options options;
  options.headers.set("X-Device-ID", "callers-own");
  const auto request = send("/sign-in", std::move(options));
  // All values are read, so a second X-Device-ID added beside the caller's would fail here. The
  // next two checks show that the rule works header by header: one set by the caller does not stop
  // the others from being added.
  EXPECT_EQ(request.headerValues("X-Device-ID"), std::vector<std::string>{"callers-own"});
  EXPECT_EQ(request.header("X-Nopay-Trial"), "42:" + kSecret);
  EXPECT_EQ(request.header("X-Nopay-Device-Key"), kDeviceKey);
}

TEST_F(NopayBindingAtBackend, ASlowProviderHoldsTheRequestTwoSecondsAtMost) {
  pending.emplace();
  auto sending = MyAPI::_client().get(backend->apiBase() + "/oauth/google/desktop");
  // The clock may only move once the provider has been asked; otherwise the wait would begin after
  // the advance and the deadline would fall later than this test assumes.
  ASSERT_TRUE(until([&] { return asked == 1; }));
  // One millisecond short of the limit the request must still be held; the single millisecond
  // added below reaches the limit exactly.
  clock.advance(kNopayBindingWait - std::chrono::milliseconds(1));
  // The interceptor has not handed the request on, so nothing can have left yet.
  EXPECT_FALSE(sending.done());
  EXPECT_TRUE(sentRequests().empty());
  clock.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(until([&] { return sending.done(); }));
  ASSERT_EQ(sentRequests().size(), 1u);
  // After the timeout the request goes out without the trial's headers instead of failing.
  EXPECT_FALSE(sentRequests().at(0).header("X-Nopay-Trial"));
  EXPECT_FALSE(sentRequests().at(0).header("X-Device-ID"));
  // A late answer changes nothing.
  pending->complete(answer);
  // Runs whatever the late answer may have queued, so that a second send would show in the count.
  clock.runUntilIdle();
  EXPECT_EQ(sentRequests().size(), 1u);
}

TEST_F(NopayBindingAtBackend, AFailingProviderLetsTheRequestGoAtOnce) {
  pending.emplace();
  auto sending = MyAPI::_client().get(backend->apiBase() + "/signup");
  ASSERT_TRUE(until([&] { return asked == 1; }));
  // Fake time is not advanced in this test, so the request can only finish because the error ends
  // the wait, not because the limit ran out.
  pending->completeError(std::make_exception_ptr(std::runtime_error("keyring gone")));
  ASSERT_TRUE(until([&] { return sending.done(); }));
  ASSERT_EQ(sentRequests().size(), 1u);
  EXPECT_FALSE(sentRequests().at(0).header("X-Nopay-Trial"));
}

TEST_F(NopayBindingAtBackend, TheSecretsReachNoLogLineAndNoTelemetry) {
  LogCapture log;
  backend->on("POST", "/sign-in", fakes::FakeResponse::refusal(401, "nope"));
  auto refused = MyAPI::signIn(MyAPI::beginAuthenticationAttempt(), "a@b.test", "pw");
  ASSERT_TRUE(until([&] { return refused.done(); }));
  EXPECT_FALSE(refused.get().isSuccess());
  const auto signIns = backend->requests("POST", "/sign-in");
  ASSERT_EQ(signIns.size(), 1u);
  // Confirms that the refused sign-in really carried the key; without that, searching for it
  // afterwards would pass for no reason.
  EXPECT_EQ(signIns[0].header("X-Nopay-Device-Key"), kDeviceKey);
  // Copied now because send() clears the recorded requests, and the traffic of the refused sign-in
  // must be searched too.
  std::vector<fakes::FakeRequest> seen = backend->requests();
  const auto provider = send("/oauth/apple/desktop");
  EXPECT_EQ(provider.header("X-Nopay-Trial"), "42:" + kSecret);
  // Pushes out telemetry that is still queued, so that it is among the requests searched below.
  auto flushing = TrialOfferAnalytics::flushNow();
  ASSERT_TRUE(until([&] { return flushing.done(); }));
  for (const auto& r : backend->requests()) seen.push_back(r);

  // At least one delivery must have arrived, or the search for leaks would have no telemetry to
  // look at.
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(),
                          [](const fakes::FakeRequest& r) { return r.path == "/events"; }));
  // Only bodies are searched, since the sign-in requests carry both values in their headers on
  // purpose.
  for (const auto& request : seen) {
    EXPECT_EQ(request.body.find(kSecret), std::string::npos) << request.path;
    EXPECT_EQ(request.body.find(kDeviceKey), std::string::npos) << request.path;
  }
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.find(kSecret), std::string::npos) << line;
    EXPECT_EQ(line.find(kDeviceKey), std::string::npos) << line;
  }
  const auto session =
      NopayCarryoverSession::capture(NopayTrialCredentials{42, kSecret}, kDeviceKey, 42);
  ASSERT_TRUE(session);
  EXPECT_EQ(session->toString().find(kSecret), std::string::npos);
}

}  // namespace
}  // namespace quelvo
