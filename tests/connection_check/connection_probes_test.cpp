// The connection probes: the trace answer and its race over FakeBackend, the device-link test and
// the offline test with scripted lookups, API probes and interfaces on the fake clock.
#include "services/connection_check/connection_probes.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fake/fake_platform.h"
#include "fakes/fake_backend.h"
#include "foundation/scheduler.h"
#include "services/connection_check/check_endpoints.h"
#include "services/connection_check/host_resolver.h"
#include "services/my_api/api_endpoint.h"
#include "services/my_api/my_api.h"
#include "services/my_api/reconnect_hold.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;

TEST(ConnectionTraceParse, Lines) {
  const auto trace = ConnectionTrace::parse("fl=1\nip=203.0.113.7\nloc=DE\n");
  ASSERT_TRUE(trace);
  EXPECT_EQ(trace->ip, "203.0.113.7");
  EXPECT_EQ(trace->country, "DE");
  // Input with an empty key, a line without "=", spaces around key and value, and a carriage
  // return. None of it stops the parse: the last ip line replaces the IPv6 one, and without a loc
  // line the country is an empty string.
  const auto blanks =
      ConnectionTrace::parse("=x\nnothing\n  ip =  2001:db8::1 \r\nip=198.51.100.1");
  ASSERT_TRUE(blanks);
  EXPECT_EQ(blanks->ip, "198.51.100.1") << "a later line wins";
  EXPECT_EQ(blanks->country, "");
  // The address is what makes a trace. An empty ip value, a missing ip line and an empty body each
  // give no result, even when loc=DE is there.
  EXPECT_FALSE(ConnectionTrace::parse("fl=1\nip=\nloc=DE"));
  EXPECT_FALSE(ConnectionTrace::parse("loc=DE"));
  EXPECT_FALSE(ConnectionTrace::parse(""));
}

TEST(ConnectionCheckEndpoints, ThreePublicDnsHostsUnlessTheEnvironmentNamesOthers) {
  const auto hosts = CheckEndpoints::builtIn().dnsTestHosts;
  EXPECT_EQ(hosts.size(), 3u);
  EXPECT_EQ(std::set<std::string>(hosts.begin(), hosts.end()).size(), 3u) << "all distinct";
  // The getter answers for one variable and gives nullopt for the rest. The one named host
  // replaces the whole built-in list; it is not appended to the three.
  const auto named = CheckEndpoints::fromEnvironment([](const char* name) {
    return std::string(name) == "QUELVO_CHECK_DNS_HOSTS" ? std::optional<std::string>("a.test")
                                                         : std::nullopt;
  });
  EXPECT_EQ(named.dnsTestHosts, std::vector<std::string>{"a.test"});
}

TEST(ConnectionCheckLink, OnlyPhysicalNamesCount) {
  EXPECT_FALSE(ConnectionCheck::hasDeviceLink({"lo", "wg0", "tun0"}));
  // The upper-case LO shows that the loopback name is matched without regard to case. Tunnel names
  // with different numbers at the end are refused as well, so the test goes by the kind of name.
  EXPECT_FALSE(ConnectionCheck::hasDeviceLink({"LO", "utun3", "tap1", "ipsec0"}));
  EXPECT_TRUE(ConnectionCheck::hasDeviceLink({"LO", "eth0"}));
  EXPECT_FALSE(ConnectionCheck::hasDeviceLink({}));
}

// Gives each test one physical interface, two fake backend bases as the two trace hosts, and
// cleared service state. A test then takes links or hosts away to reach the case it needs.
class ConnectionProbesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MyAPI::resetForTest();
    ApiEndpoint::resetForTest();
    HostResolver::resetForTest();
    // Loopback alone would count as no link, so enp3s0 is what makes the device look connected by
    // default.
    platform.interfaces->interfaces = {{"lo", {"127.0.0.1"}, true, true, false},
                                       {"enp3s0", {"192.168.1.20"}, true, false, false}};
    backend = fakes::FakeBackend::started({.bases = 2});
    backend->onSite("GET", "/cdn-cgi/trace",
                    fakes::FakeResponse::text(200, "fl=1\nip=203.0.113.7\nloc=DE\n"));
    endpoints = CheckEndpoints::builtIn();
    // The order matters: trace URL 0 points at base 0 and URL 1 at base 1, so setBaseDown(0, true)
    // takes down exactly the first trace host.
    endpoints.traceUrls = {backend->origin(0) + "/cdn-cgi/trace",
                           backend->origin(1) + "/cdn-cgi/trace"};
    endpoints.apiHost = "api.example.test";
    endpoints.mirrorDomain = "mirror.example.test";
    CheckEndpoints::setCurrentForTest(endpoints);
  }
  void TearDown() override {
    // These services keep process-wide state, so holds, endpoints, the lookup and the API probe
    // are put back here. Otherwise one test's scripted lookup would answer in the next.
    ReconnectHold::releaseAll();
    CheckEndpoints::resetForTest();
    HostResolver::resetForTest();
    ApiEndpoint::resetForTest();
    MyAPI::resetForTest();
    backend.reset();
  }
  // Runs a task to its end by turning two wheels at once: the main loop carries the fake backend's
  // traffic, and runUntilIdle runs the work queued on the fake clock. The result is returned by
  // value, so it doesn't depend on the task's lifetime.
  template <class T>
  T await(const Task<T>& task) {
    EXPECT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      return task.done();
    }));
    return T(task.get());
  }

  // Declared first, so it is built before the platform and the backend and destroyed after them.
  ScopedFakeScheduler clock;
  fake::FakePlatform platform;
  std::unique_ptr<fakes::FakeBackend> backend;
  CheckEndpoints endpoints;
};

TEST_F(ConnectionProbesTest, TheTraceRaceTakesTheFirstAnswerAndSendsNoCredentials) {
  // A signed-in state is needed here: without a token the missing Authorization header below would
  // prove nothing.
  MyAPI::_setAccessToken(std::string("secret-token"));
  const auto trace = await(ConnectionCheck::traceRace());
  ASSERT_TRUE(trace);
  EXPECT_EQ(trace->ip, "203.0.113.7");
  for (const auto& r : backend->requests("/cdn-cgi/trace")) {
    EXPECT_FALSE(r.header("Authorization")) << "a public probe host never gets the bearer";
  }

  // The primary failing leaves the secondary's answer.
  backend->setBaseDown(0, true);
  backend->onSite("GET", "/cdn-cgi/trace", [](const fakes::FakeRequest& r) {
    return fakes::FakeResponse::text(200, r.base == 1 ? "ip=198.51.100.9\n" : "ip=192.0.2.1\n");
  });
  const auto second = await(ConnectionCheck::traceRace());
  ASSERT_TRUE(second);
  EXPECT_EQ(second->ip, "198.51.100.9");

  // The body holds a valid ip line, so it is the status 500 that rules the answer out. Base 0 is
  // still down, which leaves the race without a winner.
  backend->onSite("GET", "/cdn-cgi/trace", fakes::FakeResponse::text(500, "ip=192.0.2.1"));
  EXPECT_FALSE(await(ConnectionCheck::traceRace())) << "nothing after both ended";
}

TEST_F(ConnectionProbesTest, TunnelUpIsOnlyConnectedOrDisconnected) {
  // Static, so the lambda can read it without a capture and the probes, built once, see each later
  // change.
  static TunnelStatus gStatus = TunnelStatus::connecting;
  const auto probes =
      ConnectionCheck::liveProbes([]() -> Task<TunnelStatus> { return readyTask(gStatus); });
  // False here means an empty optional: connecting is neither up nor down. The next checks compare
  // with a full optional so that "down" can't be mistaken for "unknown".
  EXPECT_FALSE(await(probes.tunnelUp()));
  gStatus = TunnelStatus::connected;
  EXPECT_EQ(await(probes.tunnelUp()), std::optional<bool>(true));
  gStatus = TunnelStatus::disconnected;
  EXPECT_EQ(await(probes.tunnelUp()), std::optional<bool>(false));
  EXPECT_TRUE(await(probes.deviceLinkUp()));
}

int gLookups = 0;
// Not owned. While it is set, each lookup waits on this completer instead of failing; the test
// that sets it must clear it before the completer goes out of scope.
Completer<bool>* gHangingLookup = nullptr;

// Counts before it hangs or throws, so a lookup is counted however it ends.
Task<bool> failingLookup(std::string) {
  ++gLookups;
  if (gHangingLookup) return gHangingLookup->future();
  throw HostLookupFailed("Failed host lookup");
}

TEST_F(ConnectionProbesTest, OfflineOnlyWithoutAnyLinkOrAnswer) {
  gLookups = 0;
  HostResolver::lookup() = &failingLookup;
  int apiProbes = 0;
  ApiEndpoint::setProbeForTest([&apiProbes](const std::string&) {
    ++apiProbes;
    return readyTask(true);
  });

  // A live hold answers online at once, without probing.
  const int64_t gate = ReconnectHold::openAppGate();
  // False means "not known to be offline". The gate must be closed again before the next steps, or
  // it would go on answering for them.
  EXPECT_FALSE(await(ConnectionCheck::definitelyOffline()));
  ReconnectHold::closeAppGate(gate);
  EXPECT_EQ(gLookups + apiProbes, 0);

  // Only loopback and tunnels: offline without a network probe.
  platform.interfaces->interfaces = {{"lo", {"127.0.0.1"}, true, true, false},
                                     {"wg0", {"10.8.0.2"}, true, false, false},
                                     {"tun0", {"10.9.0.2"}, true, false, false}};
  // wg0 and tun0 are up and have addresses, yet they don't count as a way out of the device, so
  // the answer is offline with no lookup, API probe or trace request.
  EXPECT_TRUE(await(ConnectionCheck::definitelyOffline()));
  EXPECT_EQ(gLookups + apiProbes, 0);
  EXPECT_TRUE(backend->requests("/cdn-cgi/trace").empty());

  // A link and a reachable API base: online although both lookups fail.
  platform.interfaces->interfaces.push_back({"eth0", {"192.168.1.2"}, true, false, false});
  backend->setBaseDown(0, true);
  backend->setBaseDown(1, true);
  EXPECT_FALSE(await(ConnectionCheck::definitelyOffline()));
  // The two earlier questions made no lookup, so both counted lookups belong to this one.
  EXPECT_EQ(gLookups, 2);

  // Everything failing: offline.
  ApiEndpoint::setProbeForTest([](const std::string&) { return readyTask(false); });
  // Only the API probe's answer changed since the last question, so that probe alone had kept the
  // device online.
  EXPECT_TRUE(await(ConnectionCheck::definitelyOffline()));
}

TEST_F(ConnectionProbesTest, HangingProbesAnswerOnlineAtSixSeconds) {
  Completer<bool> hanging;
  gHangingLookup = &hanging;
  HostResolver::lookup() = &failingLookup;
  Completer<bool> api;
  ApiEndpoint::setProbeForTest([api](const std::string&) { return api.future(); });
  backend->setBaseDown(0, true);
  backend->setBaseDown(1, true);
  // Not awaited at once, because the test has to look at the task between two moves of the clock.
  const Task<bool> asking = ConnectionCheck::definitelyOffline();
  // At 5 s the question is still open and at 5 + 1 = 6 s it ends. Probes that never answered are
  // no proof of being offline, so the result is false.
  clock.advance(5s);
  EXPECT_FALSE(asking.done());
  clock.advance(1s);
  EXPECT_TRUE(runMainLoopUntil([&] {
    clock.runUntilIdle();
    return asking.done();
  }));
  EXPECT_FALSE(asking.get());
  // Cleared before the local completer dies. The waiting lookups and API probe are then completed
  // so that none is left pending.
  gHangingLookup = nullptr;
  hanging.complete(false);
  api.complete(false);
}

}  // namespace
}  // namespace quelvo
