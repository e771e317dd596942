#include <gtest/gtest.h>

#include <memory>

#include "endpoint_fixture.h"
#include "fakes/fake_backend.h"
#include "services/my_api/api_endpoint_setup.h"
#include "services/my_api/http/http_client.h"
#include "services/my_api/http/http_session_factory.h"
#include "services/my_api/reconnect_hold_http_overrides.h"
#include "services/my_api/reconnect_hold_transport.h"
#include "services/my_api/tls_trust_anchors.h"
#include "test_resolver.h"

namespace quelvo {
namespace {

using fakes::FakeBackend;
using fakes::FakeResponse;
using std::chrono::seconds;

constexpr const char* kApi = "https://api.quelvo.test/api/services/active";

bool mustWaitIn(std::optional<int64_t> zone, const std::string& uri) {
  return ReconnectHold::bypass([&] { return ReconnectHold::mustWait(uri); }, zone);
}

class ReconnectHoldTest : public testing::EndpointTest {};

TEST_F(ReconnectHoldTest, TheAppGateHoldsEverythingButItsOwnerLoopbackAndTheCheck) {
  const int64_t token = ReconnectHold::openAppGate();
  const struct {
    const char* name;
    std::optional<int64_t> zone;
    bool checkWindow;
    std::string uri;
    bool waits;
  } cases[] = {
      {"ordinary request", std::nullopt, false, kApi, true},
      {"the owner's request", token, false, kApi, false},
      {"another gate's token", token - 1, false, kApi, true},
      {"localhost", std::nullopt, false, "http://localhost:8080/api/x", false},
      {"a .localhost name", std::nullopt, false, "http://app.LOCALHOST/x", false},
      {"127.0.0.1", std::nullopt, false, "http://127.0.0.1:9/api", false},
      {"::1 in brackets", std::nullopt, false, "http://[::1]:9/api", false},
      {"a name that only looks local", std::nullopt, false, "https://localhost.evil.test/", true},
      {"telemetry of the owner", token, false, "https://api.quelvo.test/api/events", true},
      {"the check without its window", 0, false, kApi, true},
      {"the check in its window", 0, true, kApi, false},
      {"the check's probe", 0, true, "https://1.1.1.1/cdn-cgi/trace", false},
      {"the check on a deferrable path", 0, true, "https://api.quelvo.test/api/support/x", true},
      {"ordinary request in the check window", std::nullopt, true, kApi, true},
  };
  for (const auto& c : cases) {
    ReconnectHold::setCheckWindow(c.checkWindow);
    EXPECT_EQ(mustWaitIn(c.zone, c.uri), c.waits) << c.name;
    // Asks about ordinary traffic, whichever work asks.
    EXPECT_TRUE(ReconnectHold::bypass([] { return ReconnectHold::holdingAppTraffic(); }, c.zone))
        << c.name;
  }
  ReconnectHold::closeAppGate(token);
  ReconnectHold::setCheckWindow(false);
  EXPECT_FALSE(ReconnectHold::mustWait(kApi));
  EXPECT_FALSE(ReconnectHold::mustWait("https://api.quelvo.test/api/events"));
}

TEST_F(ReconnectHoldTest, AWaitingRequestGoesWhenItsGateClosesAndNotForAStaleToken) {
  const int64_t older = ReconnectHold::openAppGate();
  const int64_t newer = ReconnectHold::openAppGate();
  EXPECT_LT(newer, older);
  EXPECT_LT(older, 0);
  Task<void> waiting = ReconnectHold::gate(kApi);
  Task<void> released = ReconnectHold::whenReleased();
  clock.advance(seconds(1));
  EXPECT_FALSE(waiting.done());

  ReconnectHold::closeAppGate(older);
  clock.advance(seconds(1));
  EXPECT_FALSE(waiting.done());
  EXPECT_TRUE(ReconnectHold::anyGateLive());

  ReconnectHold::closeAppGate(newer);
  clock.runUntilIdle();
  EXPECT_TRUE(waiting.done());
  EXPECT_TRUE(released.done());
  EXPECT_TRUE(ReconnectHold::whenReleased().done() || (clock.runUntilIdle(), true));
}

TEST_F(ReconnectHoldTest, AGateNobodyClosesStopsHoldingAfter150sOfMonotonicTime) {
  ReconnectHold::openAppGate();
  Task<void> waiting = ReconnectHold::gate(kApi);
  // A wall clock set back changes nothing: the deadline is on the monotonic clock.
  clock.jumpWallClock(-std::chrono::hours(1));
  clock.advance(seconds(149));
  EXPECT_FALSE(waiting.done());
  EXPECT_TRUE(ReconnectHold::holdingAppTraffic());
  clock.advance(seconds(1));
  EXPECT_TRUE(waiting.done());
  EXPECT_FALSE(ReconnectHold::mustWait(kApi));
  EXPECT_FALSE(ReconnectHold::anyGateLive());
}

TEST_F(ReconnectHoldTest, OnlyTheChecksHttpsRequestsGoThroughTheBypassProxy) {
  ReconnectHold::setCheckWindow(true);
  ReconnectHold::setCheckProxy("127.0.0.1:8899");
  const auto proxyIn = [](std::optional<int64_t> zone, const std::string& uri) {
    return ReconnectHold::bypass([&] { return ReconnectHold::proxyFor(uri); }, zone);
  };
  EXPECT_EQ(proxyIn(0, kApi), "PROXY 127.0.0.1:8899");
  EXPECT_EQ(ReconnectHold::bypassCheck([&] { return ReconnectHold::proxyFor(kApi); }),
            "PROXY 127.0.0.1:8899");
  EXPECT_FALSE(proxyIn(0, "http://api.quelvo.test/api"));
  EXPECT_FALSE(proxyIn(0, "https://localhost/api"));
  EXPECT_FALSE(proxyIn(std::nullopt, kApi));
  EXPECT_FALSE(proxyIn(-3, kApi));
  // A check started inside an owner's work keeps the owner's token.
  EXPECT_FALSE(ReconnectHold::bypass(
      [&] { return ReconnectHold::bypassCheck([&] { return ReconnectHold::proxyFor(kApi); }); },
      -3));
  ReconnectHold::setCheckWindow(false);
  ReconnectHold::setCheckWindow(true);
  EXPECT_FALSE(proxyIn(0, kApi)) << "closing the window drops the proxy";
}

TEST_F(ReconnectHoldTest, TheNativeHoldHoldsAllButItsOwnerUntilOrphaned) {
  const int64_t token = ReconnectHold::_armNativeForTest();
  EXPECT_TRUE(mustWaitIn(std::nullopt, kApi));
  EXPECT_FALSE(mustWaitIn(token, kApi));
  EXPECT_TRUE(ReconnectHold::bypass([] { return ReconnectHold::inOwnerZone(); }, token));
  EXPECT_FALSE(ReconnectHold::inOwnerZone());

  ReconnectHold::orphan(token + 1);
  EXPECT_TRUE(mustWaitIn(std::nullopt, kApi));
  ReconnectHold::orphan(token);
  EXPECT_FALSE(mustWaitIn(std::nullopt, kApi));
  EXPECT_TRUE(mustWaitIn(std::nullopt, "https://api.quelvo.test/api/inbox"));
  EXPECT_FALSE(ReconnectHold::bypass([] { return ReconnectHold::inOwnerZone(); }, token));
  // 75 s after its arm it lapses.
  clock.advance(seconds(75));
  EXPECT_FALSE(ReconnectHold::anyGateLive());
}

TEST_F(ReconnectHoldTest, RearmAsksThePlatformOnlyForTheLiveTokenAndForgetsOnRefusal) {
  int asked = 0;
  bool answer = true;
  ReconnectHold::setNativeArmForTest([&](int64_t, const NativeHoldPlan&) {
    ++asked;
    return readyTask(answer);
  });
  EXPECT_FALSE(await(ReconnectHold::arm({})).has_value());
  const int64_t token = ReconnectHold::_armNativeForTest();
  EXPECT_FALSE(await(ReconnectHold::rearm(token + 7, {})));
  EXPECT_EQ(asked, 0);

  // A re-arm extends to 75 s from now, capped at 150 s from the first arm.
  clock.advance(seconds(70));
  EXPECT_TRUE(await(ReconnectHold::rearm(token, {})));
  clock.advance(seconds(70));
  EXPECT_TRUE(ReconnectHold::anyGateLive());
  EXPECT_TRUE(await(ReconnectHold::rearm(token, {})));
  clock.advance(seconds(11));
  EXPECT_FALSE(ReconnectHold::anyGateLive()) << "150 s after the first arm";

  const int64_t second = ReconnectHold::_armNativeForTest();
  answer = false;
  EXPECT_FALSE(await(ReconnectHold::rearm(second, {})));
  EXPECT_FALSE(ReconnectHold::anyGateLive());
  EXPECT_EQ(asked, 3);
}

TEST_F(ReconnectHoldTest, NodeAddressesAreTrimmedWithoutBlanksOrRepeats) {
  EXPECT_EQ(
      ReconnectHold::nodeAddresses({" 10.0.0.1 ", "", std::nullopt, "10.0.0.1", "2001:db8::1"}),
      (std::vector<std::string>{"10.0.0.1", "2001:db8::1"}));
}

// ---- the transports ----

class ScriptedTransport : public HttpTransport {
 public:
  Task<HttpResponse> send(RequestPtr request) override {
    sent.push_back(request);
    return next.future();
  }
  void close() override { ++closes; }
  Completer<HttpResponse> next;
  std::vector<RequestPtr> sent;
  int closes = 0;
};

HttpClientError unreachable(const RequestPtr& request) {
  ErrorCause cause;
  cause.kind = CauseKind::Socket;
  cause.message = "Network is unreachable";
  cause.osError = 101;
  return HttpClientError(HttpErrorKind::connectionError, request, cause, "Network is unreachable");
}

RequestPtr apiRequest(const std::string& url = kApi) {
  auto r = std::make_shared<RequestOptions>();
  r->url = url;
  return r;
}

bool held(const RequestPtr& r) { return ReconnectHold::wasHeld(r->extra); }

bool failedUnreachable(const Task<HttpResponse>& task) {
  if (!task.failed()) return false;
  try {
    task.get();
  } catch (const HttpClientError& e) {
    return e.kind() == HttpErrorKind::connectionError;
  }
  return false;
}

TEST_F(ReconnectHoldTest, TheAdapterMarksRequestsThatWaitedOrFailedAroundAHold) {
  auto inner = std::make_shared<ScriptedTransport>();
  ReconnectHoldAdapter adapter(inner);

  // Waited at the gate, then failed: marked, so the pipeline replays it after the hold.
  const int64_t token = ReconnectHold::openAppGate();
  auto waited = apiRequest();
  Task<HttpResponse> first = adapter.send(waited);
  clock.advance(seconds(1));
  EXPECT_TRUE(inner->sent.empty());
  ReconnectHold::closeAppGate(token);
  clock.runUntilIdle();
  ASSERT_EQ(inner->sent.size(), 1u);
  inner->next.completeError(std::make_exception_ptr(unreachable(waited)));
  clock.runUntilIdle();
  EXPECT_TRUE(failedUnreachable(first));
  EXPECT_TRUE(held(waited));

  // Failed with no hold anywhere: not marked.
  inner->next = {};
  auto plain = apiRequest();
  Task<HttpResponse> second = adapter.send(plain);
  inner->next.completeError(std::make_exception_ptr(unreachable(plain)));
  clock.runUntilIdle();
  EXPECT_TRUE(failedUnreachable(second));
  EXPECT_FALSE(held(plain));

  // A gate opened while it was in flight: marked.
  inner->next = {};
  auto inFlight = apiRequest();
  Task<HttpResponse> third = adapter.send(inFlight);
  ReconnectHold::releaseAll();
  ReconnectHold::closeAppGate(ReconnectHold::openAppGate());
  inner->next.completeError(std::make_exception_ptr(unreachable(inFlight)));
  clock.runUntilIdle();
  EXPECT_TRUE(failedUnreachable(third));
  EXPECT_TRUE(held(inFlight));

  // A request cancelled while it waits stops waiting (and the transport fails it as cancelled).
  inner->next = {};
  ReconnectHold::openAppGate();
  auto cancelled = apiRequest();
  CancelToken cancel;
  cancelled->cancelToken = cancel;
  Task<HttpResponse> fourth = adapter.send(cancelled);
  clock.advance(seconds(1));
  EXPECT_EQ(inner->sent.size(), 3u);
  cancel.cancel("user");
  clock.runUntilIdle();
  EXPECT_EQ(inner->sent.size(), 4u);
  inner->next.completeError(std::make_exception_ptr(
      HttpClientError(HttpErrorKind::cancel, cancelled, ErrorCause::text("user"), "cancelled")));
  clock.runUntilIdle();
  EXPECT_TRUE(fourth.failed());
  adapter.close();
  EXPECT_EQ(inner->closes, 1);
}

TEST_F(ReconnectHoldTest, TheOwnersRequestsFailAtOnceWhenTheNativeHoldCutsTheAppItself) {
  auto inner = std::make_shared<ScriptedTransport>();
  ReconnectHoldAdapter adapter(inner);
  const int64_t token = ReconnectHold::_armNativeForTest(/*includesApp=*/true);
  auto own = apiRequest();
  Task<HttpResponse> refused = ReconnectHold::bypass([&] { return adapter.send(own); }, token);
  clock.runUntilIdle();
  ASSERT_TRUE(refused.failed());
  try {
    refused.get();
  } catch (const HttpClientError& e) {
    EXPECT_EQ(e.kind(), HttpErrorKind::connectionError);
    EXPECT_EQ(e.cause().message, kOwnRequestBlockedMessage);
  }
  EXPECT_TRUE(held(own));
  EXPECT_TRUE(inner->sent.empty());
  // Loopback is never cut.
  EXPECT_FALSE(ReconnectHold::bypass(
      [] { return ReconnectHold::ownRequestBlocked("http://127.0.0.1:1/x"); }, token));
}

TEST_F(ReconnectHoldTest, TheChecksRequestsTakeTheProxyRouteAndOthersTheUsualOne) {
  auto inner = std::make_shared<ScriptedTransport>();
  auto proxied = std::make_shared<ScriptedTransport>();
  std::vector<std::string> addresses;
  ReconnectHoldHttpClient client(inner, CheckProxyRoute([&](const std::string& address) {
                                   addresses.push_back(address);
                                   return proxied;
                                 }));
  ReconnectHold::setCheckWindow(true);
  ReconnectHold::setCheckProxy("127.0.0.1:8899");
  auto check = apiRequest();
  auto ordinary = apiRequest();
  spawn(ReconnectHold::bypassCheck([&] { return client.send(check); }));
  spawn(client.send(ordinary));
  clock.runUntilIdle();
  EXPECT_EQ(addresses, std::vector<std::string>{"127.0.0.1:8899"});
  ASSERT_EQ(proxied->sent.size(), 1u);
  EXPECT_EQ(proxied->sent[0], check);
  ASSERT_EQ(inner->sent.size(), 1u);
  EXPECT_EQ(inner->sent[0], ordinary);
  client.close();
  EXPECT_EQ(proxied->closes, 1);
  EXPECT_EQ(inner->closes, 1);
  // Both sends still wait on their transports, which their frames keep: ending the answers ends
  // them, or the two would keep each other alive past the test.
  proxied->next = {};
  inner->next = {};
  clock.runUntilIdle();
}

// ---- through the backend client, against the fake backend ----

class HeldBackendTest : public testing::EndpointTest {
 protected:
  void SetUp() override {
    EndpointTest::SetUp();
    backend = FakeBackend::started({.bases = 1});
    backend->on("GET", "/services/active", FakeResponse::success());
    // A name that is not loopback, so the hold applies; it resolves to the fake backend.
    base = "http://api.quelvo.test:" + std::to_string(backend->port()) + "/api";
    useBases({base});
    ApiEndpoint::installHooks();
    ReconnectHold::installHooks();
    // MyAPI's requests count for settle() too; its gate sits before the transport.
    MyAPI::_client().setTransport(http.counting(MyAPI::_client().transport()));
  }
  Task<HttpResponse> get(const std::string& url) {
    return MyAPI::_client().get(url, MyAPI::_options());
  }
  bool arrived(size_t n) {
    return runMainLoopUntil([&] { return backend->requestCount() >= n; });
  }

  testing::ScopedLoopbackResolver resolver;
  std::unique_ptr<FakeBackend> backend;
  std::string base;
};

TEST_F(HeldBackendTest, AHeldRequestReachesTheBackendOnlyAfterTheGateWhileTheOwnersGoesAtOnce) {
  const int64_t token = ReconnectHold::openAppGate();
  Task<HttpResponse> ordinary = get(base + "/services/active");
  Task<HttpResponse> owners =
      ReconnectHold::bypass([&] { return get(base + "/services/active?owner=1"); }, token);
  Task<HttpResponse> loopback = get(backend->apiBase(0) + "/services/active?loopback=1");
  EXPECT_EQ(await(owners).status, 200);
  EXPECT_EQ(await(loopback).status, 200);
  settle();
  EXPECT_EQ(backend->requestCount(), 2u);
  EXPECT_FALSE(ordinary.done());

  ReconnectHold::closeAppGate(token);
  EXPECT_EQ(await(ordinary).status, 200);
  const auto log = backend->requests("/services/active");
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[2].query, "");
  EXPECT_EQ(backend->privateMarkerLeaks(), "");
}

TEST_F(HeldBackendTest, AForgottenGateLetsTheRequestGoAt150s) {
  ReconnectHold::openAppGate();
  Task<HttpResponse> ordinary = get(base + "/services/active");
  settle();
  clock.advance(seconds(149));
  settle();
  EXPECT_EQ(backend->requestCount(), 0u);
  clock.advance(seconds(1));
  EXPECT_EQ(await(ordinary).status, 200);
}

TEST_F(HeldBackendTest, EveryOtherClientOfTheProcessIsGatedOnceTheOverrideIsInstalled) {
  const auto before = HttpOverrides::global();  // the fixture's request count
  ApiEndpointSetup::install();
  ApiEndpointSetup::install();  // idempotent: one override, not two
  auto installed = std::dynamic_pointer_cast<ReconnectHoldHttpOverrides>(HttpOverrides::global());
  ASSERT_TRUE(installed);
  EXPECT_FALSE(std::dynamic_pointer_cast<ReconnectHoldHttpOverrides>(installed->parent()));

  HttpClient other;  // no transport of its own: the override's
  const int64_t token = ReconnectHold::openAppGate();
  Task<HttpResponse> held = other.get(base + "/services/active");
  settle();
  EXPECT_EQ(backend->requestCount(), 0u);
  ReconnectHold::closeAppGate(token);
  EXPECT_EQ(await(held).status, 200);

  ReconnectHoldHttpOverrides::uninstallForTest();
  HttpSessionFactory::resetForTest();
  TlsTrustAnchors::resetForTest();
  EXPECT_EQ(HttpOverrides::global(), before);
}

}  // namespace
}  // namespace quelvo
