// The fixer's measurement on the fake clock and FakeBackend: what is measured with the tunnel up,
// down or stuck, the reach probes over a fake catalogue, an account switch during a wait, the
// raced connectivity fallback against a captive portal, and the device report.
#include "features/autofix/autofix_network.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fake/fake_platform.h"
#include "features/autofix/autofix_controller.h"
#include "features/autofix/autofix_device_report.h"
#include "features/autofix/autofix_trigger.h"
#include "records/account_calls_fixture.h"
#include "services/connection_check/check_endpoints.h"
#include "services/my_api/api_endpoint.h"
#include "services/my_api/package_list_api.h"

namespace quelvo {
namespace {

using fakes::FakeResponse;
using nlohmann::json;
using namespace std::chrono_literals;

// Answers each package's location from a table; a missing one did not answer.
class TableProber : public LocationProbe {
 public:
  // The table is taken by value, so changing the fixture's map affects only probers built
  // afterwards. The asked list is a pointer and must outlive the prober.
  explicit TableProber(std::map<std::string, int> rtts, std::vector<std::string>* asked)
      : rtts_(std::move(rtts)), asked_(asked) {}
  // The location is recorded before the lookup, so the asked list also holds places that gave no
  // answer. The extra 700 microseconds make rounding visible: an entry of 40 yields 40.7 ms, which
  // the facts must report as 40, not 41.
  Task<std::optional<ProbeDuration>> measure(const VpnPackage& package) override {
    asked_->push_back(*package.location);
    const auto it = rtts_.find(*package.location);
    if (it == rtts_.end()) return readyTask(std::optional<ProbeDuration>());
    return readyTask(
        std::optional<ProbeDuration>(std::chrono::microseconds(it->second * 1000 + 700)));
  }

 private:
  std::map<std::string, int> rtts_;
  std::vector<std::string>* asked_;
};

// Leaving out probe_url is what makes a package unprobeable; it stays in the catalogue as ready.
// The id doubles as the location, so expectations can name either.
json reachPackage(const std::string& id, bool probeable = true) {
  json p = {{"id", id}, {"location", id}, {"ready", 1}};
  if (probeable) p["probe_url"] = "https://" + id + ".probe.test/ping";
  return p;
}

json reachCountry(const std::string& id, json packages, bool home, bool recommended = false) {
  return {{"id", id},
          {"client_country", home},
          {"recommended", recommended},
          {"packages", std::move(packages)}};
}

// Three home packages (one not probeable) and six foreign countries, two recommended late.
json reachCatalogue() {
  // Order matters here. ru-1 has no probe URL and must be passed over, ru-4 lies beyond the home
  // limit, and de and nl come last although recommended, so a correct selection has to move them
  // ahead of fi, lv and pl. de-2 checks that a country gives one package only.
  return json::array({
      reachCountry("ru",
                   json::array({reachPackage("ru-1", false), reachPackage("ru-2"),
                                reachPackage("ru-3"), reachPackage("ru-4")}),
                   true),
      reachCountry("fi", json::array({reachPackage("fi-1")}), false),
      reachCountry("ee", json::array({reachPackage("ee-1", false)}), false),
      reachCountry("lv", json::array({reachPackage("lv-1")}), false),
      reachCountry("pl", json::array({reachPackage("pl-1")}), false),
      reachCountry("de", json::array({reachPackage("de-1"), reachPackage("de-2")}), false, true),
      reachCountry("nl", json::array({reachPackage("nl-1")}), false, true),
  });
}

// The switches apiUp, traceUp and disconnectFails start false, so a test that sets nothing sees a
// device with a link but no internet. The callbacks read them through the fixture when called, so
// a test may set them after SetUp.
class AutofixNetworkTest : public testing::AccountCallsTest {
 protected:
  void SetUp() override {
    AccountCallsTest::SetUp();
    ApiEndpoint::resetForTest();
    PackageListApi::resetForTest();
    AutofixNetwork::resetForTest();
    // The second interface is the physical link that the facts report; loopback is listed beside
    // it.
    platform.interfaces->interfaces = {{"lo", {"127.0.0.1"}, true, true, false},
                                       {"enp3s0", {"192.168.1.20"}, true, false, false}};
    ApiEndpoint::setProbeForTest([this](const std::string&) {
      ++apiProbes;
      return readyTask(apiUp);
    });
    backend->onSite("GET", "/cdn-cgi/trace", [this](const fakes::FakeRequest&) {
      return traceUp ? FakeResponse::text(200, "ip=203.0.113.7\n") : FakeResponse::text(500, "");
    });
    // The built-in set is the starting point, then every address the tests reach is pointed at the
    // fake backend. It has to be installed as current after the edits, since the local copy is
    // what was changed.
    endpoints = CheckEndpoints::builtIn();
    endpoints.traceUrls = {backend->origin(0) + "/cdn-cgi/trace"};
    endpoints.generate204Urls = {backend->origin(0) + "/generate_204",
                                 backend->origin(0) + "/generate_204_b"};
    endpoints.hotspotUrl = backend->origin(0) + "/hotspot-detect.html";
    endpoints.hotspotBody = "Success";
    CheckEndpoints::setCurrentForTest(endpoints);
    backend->on("GET", "/packages/full-list", FakeResponse::success(reachCatalogue()));
    // A new prober is built on each call, with the latency table as it stands then. All of them
    // append to the same list, which is how the tests see the order of probing.
    AutofixNetwork::proberFactory() = [this] {
      return std::unique_ptr<LocationProbe>(std::make_unique<TableProber>(rtts, &asked));
    };
  }
  // The static overrides hold lambdas that capture this fixture, so they are reset before the base
  // class tears down and the object goes away.
  void TearDown() override {
    AutofixNetwork::resetForTest();
    CheckEndpoints::resetForTest();
    PackageListApi::resetForTest();
    ApiEndpoint::resetForTest();
    AutofixTrigger::resetForTest();
    AccountCallsTest::TearDown();
  }
  // Drives a task to its end by running the fake clock's due work between turns of the main loop.
  // The result is fetched with get(), so a task that ended in an exception throws from here. The
  // check is an EXPECT because gtest's fatal ASSERT cannot be used in a function that returns a
  // value.
  template <class T>
  T settle(const Task<T>& task) {
    EXPECT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      return task.done();
    }));
    return task.get();
  }
  // Builds a measurement for the current account whose owner never cancels it and whose traffic is
  // not held. The account scope is captured at this call, so a later revision change makes it
  // stale.
  AutofixMeasureArgs args(bool up, bool connecting = false) {
    AutofixMeasureArgs a{MyAPI::captureAccountRequestScope()};
    a.isCurrent = [] { return true; };
    a.tunnelUp = up;
    a.tunnelConnecting = connecting;
    // The count rises before the throw, so a refused stop still shows as one attempt. The
    // exception leaves the callback directly, before any task is returned.
    a.disconnect = [this] {
      ++disconnects;
      if (disconnectFails) throw std::runtime_error("daemon refused");
      return readyTask();
    };
    a.trafficHeld = [] { return false; };
    return a;
  }

  fake::FakePlatform platform;
  CheckEndpoints endpoints;
  bool apiUp = false;
  bool traceUp = false;
  int apiProbes = 0;
  int disconnects = 0;
  bool disconnectFails = false;
  std::map<std::string, int> rtts{{"ru-2", 40}, {"fi-1", 55}, {"de-1", 30}};
  std::vector<std::string> asked;
};

// With no tunnel there is nothing to test through, so its result stays null; false is kept for a
// tunnel that was tested and carried nothing. The catalogue is not even requested, because neither
// the API nor the trace answered.
TEST_F(AutofixNetworkTest, ATunnelThatIsDownIsNeitherProbedNorStopped) {
  const auto facts = settle(AutofixNetwork::measure(args(false)));
  EXPECT_EQ(disconnects, 0);
  EXPECT_FALSE(facts.wasConnected);
  EXPECT_FALSE(facts.tunnel.has_value());
  EXPECT_FALSE(facts.direct);
  EXPECT_FALSE(facts.api);
  EXPECT_TRUE(facts.link) << "the device lists a physical link";
  EXPECT_TRUE(facts.reach.empty()) << "nothing answered: no location is probed";
  EXPECT_TRUE(facts.noInternet());
  EXPECT_TRUE(backend->requests("/packages/full-list").empty());
  EXPECT_EQ(facts.text(),
            "AutofixNetworkFacts(wasConnected: false, tunnel: null, direct: false, api: false, "
            "link: true)");
}

// A tunnel that is still connecting counts as connected and gets a stop request even though
// tunnelUp is false. When the stop fails, measuring ends there: apiUp is true, yet the API probe
// is never called, because a direct test would not be direct with the tunnel in place.
TEST_F(AutofixNetworkTest, ATunnelThatWillNotStopGivesTheStuckFactsWithoutDirectTests) {
  disconnectFails = true;
  apiUp = true;
  const auto facts = settle(AutofixNetwork::measure(args(false, true)));
  EXPECT_EQ(disconnects, 1);
  EXPECT_TRUE(facts.stuck);
  EXPECT_TRUE(facts.wasConnected);
  EXPECT_TRUE(facts.link);
  EXPECT_FALSE(facts.direct);
  EXPECT_EQ(apiProbes, 0);
  EXPECT_TRUE(backend->siteRequests("/cdn-cgi/trace").empty());
  EXPECT_TRUE(backend->requests("/packages/full-list").empty());
}

// The API stays silent, so the successful trace is the only evidence of direct internet, and it is
// enough to go on to the location probes.
TEST_F(AutofixNetworkTest, TheTraceAloneCountsAsDirectAndProbesTwoHomeAndFourForeignPlaces) {
  traceUp = true;
  const auto facts = settle(AutofixNetwork::measure(args(false)));
  EXPECT_TRUE(facts.direct);
  EXPECT_FALSE(facts.api);
  EXPECT_FALSE(facts.noInternet());
  // Home: the first two probeable; foreign: recommended first, one per country, four in all,
  // skipping a country without a probeable package.
  EXPECT_EQ(asked, (std::vector<std::string>{"ru-2", "ru-3", "de-1", "nl-1", "fi-1", "lv-1"}));
  ASSERT_EQ(facts.reach.size(), 6u);
  // ru-2 took 40.7 ms and is cut to 40. ru-3 is missing from the table, so it gives ok false with
  // a zero latency, and the JSON leaves rtt_ms out instead of sending the zero.
  EXPECT_EQ(facts.reach[0], (AutofixReachProbe{"ru-2", true, 40}));
  EXPECT_EQ(facts.reach[1], (AutofixReachProbe{"ru-3", false, 0}));
  EXPECT_EQ(facts.reach[0].toJson().dump(), R"({"region":"ru-2","ok":true,"rtt_ms":40})");
  EXPECT_EQ(facts.reach[1].toJson().dump(), R"({"region":"ru-3","ok":false})");
  EXPECT_EQ(facts.reach[1].text(), "ru-3:x");
}

// The trace is down here, so direct internet rests on the API alone, the mirror of the trace-only
// case. The tunnel result is kept from before the stop, and the reach probes run once the tunnel
// is down.
TEST_F(AutofixNetworkTest, AnUpTunnelIsProbedThenStoppedAndTheApiBaseIsSelectedAgain) {
  apiUp = true;
  const auto facts = settle(AutofixNetwork::measure(args(true)));
  EXPECT_EQ(facts.tunnel, std::optional<bool>(true));
  EXPECT_EQ(disconnects, 1);
  EXPECT_TRUE(facts.direct);
  EXPECT_TRUE(facts.api);
  EXPECT_EQ(facts.reach.size(), 6u);
}

// Clearing the flag on ru, the first entry, leaves no home country. The foreign places are then
// not probed either, although they are still probeable.
TEST_F(AutofixNetworkTest, ACatalogueWithoutTheClientsCountryGivesNoReachProbes) {
  json list = reachCatalogue();
  list[0]["client_country"] = false;
  backend->on("GET", "/packages/full-list", FakeResponse::success(list));
  const auto probes =
      settle(AutofixNetwork::reachProbes(MyAPI::captureAccountRequestScope(), [] { return true; }));
  EXPECT_TRUE(probes.empty());
  EXPECT_TRUE(asked.empty());
}

// The account revision rises inside the catalogue handler, so the change lands while the
// measurement is waiting for that answer. The trace must be up, or the catalogue would never be
// requested.
TEST_F(AutofixNetworkTest, AnAccountSwitchDuringTheCatalogueWaitSupersedesTheMeasurement) {
  traceUp = true;
  backend->on("GET", "/packages/full-list", [](const fakes::FakeRequest&) {
    MyAPI::_raiseAccountRevision();
    return FakeResponse::success(reachCatalogue());
  });
  // Waiting is done by hand instead of through settle(), so that the expected exception can come
  // only from the get() below.
  const Task<AutofixNetworkFacts> measuring = AutofixNetwork::measure(args(false));
  EXPECT_TRUE(runMainLoopUntil([&] {
    clock.runUntilIdle();
    return measuring.done();
  }));
  EXPECT_THROW(measuring.get(), AutofixNetworkSuperseded);
  EXPECT_TRUE(asked.empty());
}

// Each case sets the two generate-204 endpoints and the hotspot page. A generate-204 endpoint
// passes with 204 or 200, the hotspot with 200 only, and one pass is enough for the race. A
// redirect fails on both kinds, so a captive portal answering 302 does not look like internet.
TEST_F(AutofixNetworkTest, TheFallbackRaceAcceptsEachEndpointsOwnStatuses) {
  struct Case {
    const char* name;
    FakeResponse first, second, hotspot;
    bool online;
  };
  const Case cases[] = {
      {"a 204 from a generate-204 endpoint", FakeResponse::text(204, ""),
       FakeResponse::text(500, ""), FakeResponse::text(500, ""), true},
      {"a 200 on the hotspot, whatever its page", FakeResponse::text(500, ""),
       FakeResponse::text(500, ""), FakeResponse::text(200, "<html>Sign in</html>"), true},
      {"a 200 on generate-204", FakeResponse::text(500, ""), FakeResponse::text(200, ""),
       FakeResponse::text(500, ""), true},
      {"a 205 on generate-204", FakeResponse::text(205, ""), FakeResponse::text(500, ""),
       FakeResponse::text(500, ""), false},
      {"a portal's 302 on both kinds", FakeResponse::text(302, ""), FakeResponse::text(500, ""),
       FakeResponse::text(302, ""), false},
      {"a portal's 204 on the hotspot", FakeResponse::text(500, ""), FakeResponse::text(500, ""),
       FakeResponse::text(204, ""), false},
  };
  // All three routes are set again on each pass, so no answer from the previous case can decide
  // this one.
  for (const auto& c : cases) {
    backend->onSite("GET", "/generate_204", c.first);
    backend->onSite("GET", "/generate_204_b", c.second);
    backend->onSite("GET", "/hotspot-detect.html", c.hotspot);
    EXPECT_EQ(settle(AutofixNetwork::_raceConnectivityFallback(
                  AutofixNetwork::_defaultFallbackEndpoints())),
              c.online)
        << c.name;
  }
  // With nobody in the race the task must still finish, with false, and not wait for a winner.
  EXPECT_FALSE(settle(AutofixNetwork::_raceConnectivityFallback({})));
}

// The API and trace switches keep their false defaults, so the first two stages fail and the
// generate-204 answer decides the result. Changing that answer from 204 to 302 flips it.
TEST_F(AutofixNetworkTest, TheTrafficProbeFallsBackToTheRaceWhenApiAndTraceAreSilent) {
  backend->onSite("GET", "/generate_204", FakeResponse::text(204, ""));
  backend->onSite("GET", "/generate_204_b", FakeResponse::text(500, ""));
  backend->onSite("GET", "/hotspot-detect.html", FakeResponse::text(500, ""));
  EXPECT_TRUE(settle(AutofixNetwork::trafficProbe()));
  EXPECT_EQ(backend->siteRequests("/cdn-cgi/trace").size(), 1u);
  backend->onSite("GET", "/generate_204", FakeResponse::text(302, ""));
  EXPECT_FALSE(settle(AutofixNetwork::trafficProbe()));

  // With live probes: the current base, then their trace only.
  ConnectionProbes probes;
  int traces = 0;
  // The supplied trace finishes at once with no value, meaning it got no answer.
  probes.trace = [&traces] {
    ++traces;
    return readyTask(std::optional<ConnectionTrace>());
  };
  // The earlier calls already hit this route, so the check compares the count before and after. An
  // equal count shows that live probes do not fall through to the race.
  const size_t racedBefore = backend->siteRequests("/generate_204").size();
  EXPECT_FALSE(settle(AutofixNetwork::trafficProbe(probes)));
  EXPECT_EQ(traces, 1);
  EXPECT_EQ(backend->siteRequests("/generate_204").size(), racedBefore);
}

// The probe and the proxy both finish with false instead of throwing, while the list of allowed
// hosts is still filled and includes loopback.
TEST_F(AutofixNetworkTest, TheBypassIsNotAvailableHere) {
  EXPECT_FALSE(settle(AutofixBypass::probe(6s)));
  EXPECT_FALSE(settle(AutofixBypassProxy::start()));
  const auto hosts = AutofixBypassProxy::allowedHosts();
  EXPECT_NE(std::find(hosts.begin(), hosts.end(), "127.0.0.1"), hosts.end());
}

// The report starts with no recorded protocols, so the dead tunnel's outcome goes under the
// default protocol. It reads connected true with traffic false: the tunnel came up but carried
// nothing.
TEST(AutofixDeviceReportTest, ADeadTunnelPutsItsOutcomeFirst) {
  ScopedFakeScheduler clock;
  AutofixDeviceReport report;
  report.appVersion = "1.0.0";
  AutofixNetworkFacts dead;
  dead.wasConnected = true;
  dead.tunnel = false;
  dead.direct = true;
  const auto merged = report.withNetwork(dead);
  EXPECT_EQ(merged.currentProtocol, "quelvo-kestrix");
  ASSERT_EQ(merged.protocols.size(), 1u);
  EXPECT_EQ(merged.protocols[0].reason, "tunnel_dead");
  EXPECT_TRUE(merged.protocols[0].connected);
  EXPECT_EQ(merged.protocols[0].traffic, std::optional<bool>(false));
  const RecordJson j = merged.toJson();
  // The keys are compared as a sequence, so their order is checked along with their presence. No
  // reach probes were measured, and no key for them appears.
  std::vector<std::string> keys;
  for (const auto& [key, value] : j.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"platform", "app_version", "network_type",
                                            "current_protocol", "measured_at", "protocols",
                                            "direct_internet", "tunnel_internet"}));
  EXPECT_EQ(j["platform"], "linux");
  EXPECT_EQ(j["network_type"], "unknown");

  // A living tunnel keeps the outcomes; the recorded protocol leads.
  AutofixDeviceReport recorded;
  // The first recorded outcome names the current protocol, so vless leads although it failed and
  // wireguard worked.
  recorded.protocols = {{"vless", false, std::nullopt, "timeout", "", clock.wallNow()},
                        {"wireguard", true, true, "", "", clock.wallNow()}};
  AutofixNetworkFacts alive;
  alive.tunnel = true;
  alive.reach = {{"de-1", true, 30}};
  const auto kept = recorded.withNetwork(alive);
  EXPECT_EQ(kept.currentProtocol, "vless");
  EXPECT_EQ(kept.protocols.size(), 2u);
  EXPECT_EQ(kept.probes.size(), 1u);
  // Merging without a measurement leaves the measured time unset, so the report does not claim a
  // fresh one.
  EXPECT_FALSE(recorded.withNetwork(std::nullopt).measuredAt);

  // A dead tunnel on a recorded protocol replaces that protocol's outcome only.
  const auto replaced = recorded.withNetwork(dead);
  // The new outcome takes the place of the vless timeout instead of being added in front, so the
  // size stays 2 and wireguard keeps its position.
  ASSERT_EQ(replaced.protocols.size(), 2u);
  EXPECT_EQ(replaced.protocols[0].protocol, "vless");
  EXPECT_EQ(replaced.protocols[0].reason, "tunnel_dead");
  EXPECT_EQ(replaced.protocols[1].protocol, "wireguard");
}

// The trigger is reset first so that no outcome left by another test can name the protocol; the
// default then applies. Collecting does no network measurement, hence the unset time.
TEST(AutofixDeviceReportTest, CollectedReportsFallBackToThePremiumProtocol) {
  ScopedFakeScheduler clock;
  AutofixTrigger::resetForTest();
  const auto collecting = AutofixController::collectDevice("svc-1", "");
  ASSERT_TRUE(runMainLoopUntil([&] {
    // Time moves a second per turn, so work scheduled for later comes due as well as work that is
    // ready now.
    clock.advance(1s);
    return collecting.done();
  }));
  const auto report = collecting.get();
  EXPECT_EQ(report.currentProtocol, "quelvo-kestrix");
  EXPECT_EQ(report.platform, "linux");
  EXPECT_FALSE(report.networkType.empty());
  EXPECT_FALSE(report.measuredAt);
  AutofixTrigger::resetForTest();
}

}  // namespace
}  // namespace quelvo
