// A single free city failing in the tunnel is retried as a pair through a domestic entry: the
// retry's allocation asks for the pair, which is saved unless the single city was the user's
// explicit choice; every retry records its attempt.
#include <stdexcept>

#include "free_connection/free_connection_fixture.h"
#include "services/free_vpn/free_analytics.h"
#include "services/free_vpn/free_pair_fallback.h"
#include "services/prefs/prefs.h"

namespace quelvo::testing {
namespace {

using json = nlohmann::json;
using fakes::FakeResponse;

// Runs FreePairFallback::retryOnHome against a fake backend whose saved route is the single city
// 102, and judges it by the session requests, the config saves and the recorded analytics events.
// The fixture's constructor installs a recorder that appends events to a file-level vector, adds
// two RU cities that can serve as entry, and serves the result. The retry helper drives the
// coroutine to its end and hands back its answer, after which the tests read the backend's request
// bodies and the vector. The recorder is shared by the whole process, so the destructor has to
// take it out again.
struct FreePairEvent {
  std::string name;
  TelemetryProps props;
};
// Kept at file level because the recorder is a free function and has no fixture to write to. The
// fixture's constructor clears it, or events of one test would be found by the next.
std::vector<FreePairEvent> gFreePairEvents;

// Takes its arguments by value, so the coroutine's frame owns them and can move them into the
// vector. The bare co_return is what makes this function a coroutine.
Task<void> keepFreePairEvent(std::string name, TelemetryProps props) {
  gFreePairEvents.push_back({std::move(name), std::move(props)});
  co_return;
}

class FreePairRetry : public FreeConnectionFixture {
 protected:
  FreePairRetry() {
    gFreePairEvents.clear();
    FreeAnalytics::setRecorderForTest(keepFreePairEvent);
    data.config = freeSavedConfig({102});
    data.locations.push_back({{"city_id", 201},
                              {"label", "Russia · Moscow"},
                              {"city_code", "mow1"},
                              {"available", true},
                              {"country_code", "RU"}});
    data.locations.push_back({{"city_id", 202},
                              {"label", "Russia · Saint Petersburg"},
                              {"city_code", "led1"},
                              {"available", true},
                              {"country_code", "RU"}});
    // Answers a config save with a new revision, so that a retry which decides to save the pair
    // can do so.
    serve({{"PUT config", FakeResponse::success({{"config_revision", "r2"}})}});
  }
  ~FreePairRetry() override { FreeAnalytics::setRecorderForTest({}); }

  std::string owner() { return MyAPI::_accessTokenOwner(MyAPI::_accessToken()); }

  // What home's retry does here: the engine's connect allocates from the saved route.
  static Task<bool> reconnectBySavedRoute() {
    // No route is passed in. The config still holds {102}, so a request for {201, 102} can come
    // only from state that retryOnHome set up before calling this.
    const auto allocating = FreeVpnConnection::allocateSavedDetailed([] { return true; });
    const FreeAllocationResult r = co_await allocating;
    co_return r.service.has_value();
  }

  // An empty result means that no retry was made, false that the reconnect ran and failed, true
  // that it connected. The default text is a tunnel failure that qualifies for a retry.
  std::optional<bool> retry(std::function<Task<bool>()> reconnect = reconnectBySavedRoute,
                            std::string text = "carrier failure: socket") {
    const auto running = FreePairFallback::retryOnHome(
        std::move(text), [] { return true; }, std::move(reconnect));
    // EXPECT and not ASSERT, since ASSERT needs a function returning void. Running the clock until
    // idle afterwards lets work queued behind the finished task complete before a test looks at
    // saves and events.
    EXPECT_TRUE(driveUntil([&] { return running.done(); }));
    clock.runUntilIdle();
    return running.get();
  }

  // A request without city_ids is kept as a null entry, so it still counts in the comparison and
  // isn't skipped unseen.
  std::vector<json> sessionRoutes() {
    std::vector<json> out;
    for (const auto& b : fakes::freeVpnBodies(*backend, "POST", "session"))
      out.push_back(b.value("city_ids", json()));
    return out;
  }

  // Points into the vector, so the result holds only until the next event is recorded. It is the
  // first matching event, or null if there is none.
  const TelemetryProps* attempt() {
    for (const auto& e : gFreePairEvents)
      if (e.name == "free_connect_attempt") return &e.props;
    return nullptr;
  }
};

// The entry comes first and the exit last: 102 becomes {201, 102}, with 201 taken although 202 is
// available too. The same order must appear in the allocation and in the save.
TEST_F(FreePairRetry, AConnectedPairIsSavedWhenTheSingleCityWasNotChosenExplicitly) {
  EXPECT_EQ(retry(), std::optional<bool>(true));
  EXPECT_EQ(sessionRoutes(), (std::vector<json>{{201, 102}}));
  const auto saves = fakes::freeVpnBodies(*backend, "PUT", "config");
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0]["city_ids"], json({201, 102}));
  const TelemetryProps* props = attempt();
  ASSERT_NE(props, nullptr);
  // Compares the whole set of properties, so an extra one fails as well as a missing one. The
  // failure text "carrier failure: socket" is recorded as "carrier_socket".
  EXPECT_EQ(*props, TelemetryProps({{"placement", "home"},
                                    {"route_points", 2},
                                    {"auto_pair_fallback", true},
                                    {"outcome", "connected"},
                                    {"persisted", true},
                                    {"explicit_single", false},
                                    {"after", "carrier_socket"}}));
}

TEST_F(FreePairRetry, AnExplicitSingleCityConnectsThroughThePairButStaysSaved) {
  // The marker must be stored before the retry, which reads it to decide whether the pair may
  // replace the saved city. It is kept per owner and city.
  await(FreePairFallback::rememberChoice({102}, true, owner()));
  EXPECT_TRUE(await(FreePairFallback::isExplicitSingle(owner(), 102)));
  EXPECT_EQ(retry(), std::optional<bool>(true));
  EXPECT_EQ(sessionRoutes(), (std::vector<json>{{201, 102}}));
  EXPECT_TRUE(fakes::freeVpnBodies(*backend, "PUT", "config").empty());
  const TelemetryProps* props = attempt();
  ASSERT_NE(props, nullptr);
  // The defaults are the opposite of the expected values here and in the next check, so a property
  // that was not recorded fails the test.
  EXPECT_EQ(props->value("explicit_single", false), true);
  EXPECT_EQ(props->value("persisted", true), false);
  EXPECT_TRUE(await(FreePairFallback::isExplicitSingle(owner(), 102)));
  // Saving a pair of one's own removes the marker; an empty owner stores nothing.
  await(FreePairFallback::rememberChoice({201, 102}, true, owner()));
  EXPECT_FALSE(await(FreePairFallback::isExplicitSingle(owner(), 102)));
  await(FreePairFallback::rememberChoice({102}, true, ""));
  EXPECT_FALSE(await(FreePairFallback::isExplicitSingle("", 102)));
}

TEST_F(FreePairRetry, AFailedOrThrowingReconnectSavesNothingAndLeavesNoOverride) {
  // The reconnect ran, so its false comes back as false and not as an empty result, and the
  // attempt is still recorded.
  EXPECT_EQ(retry([]() -> Task<bool> { co_return false; }), std::optional<bool>(false));
  const TelemetryProps* props = attempt();
  ASSERT_NE(props, nullptr);
  EXPECT_EQ(props->value("outcome", ""), "failed");
  EXPECT_EQ(props->value("persisted", true), false);

  // The lambda has no co_return, so it is no coroutine: it throws at the call itself, before any
  // Task exists. The exception must still surface from get(), and the route override must be gone
  // by then.
  const auto throwing = FreePairFallback::retryOnHome(
      "carrier failure: socket", [] { return true; },
      []() -> Task<bool> { throw std::runtime_error("engine gone"); });
  ASSERT_TRUE(driveUntil([&] { return throwing.done(); }));
  EXPECT_THROW(throwing.get(), std::runtime_error);
  // The next allocation uses the saved single city again.
  EXPECT_TRUE(allocate().service);
  // Neither lambda above allocates, so this is the one session request of the test. An override
  // left behind would make it {201, 102}.
  EXPECT_EQ(sessionRoutes(), (std::vector<json>{{102}}));
  EXPECT_TRUE(fakes::freeVpnBodies(*backend, "PUT", "config").empty());
}

TEST_F(FreePairRetry, OnlyTunnelFailuresOfAPairableSavedRouteAreRetried) {
  bool ran = false;
  auto reconnect = [&ran]() -> Task<bool> {
    ran = true;
    co_return true;
  };
  // An error reported by the free service is not a tunnel failure. The count of zero shows that
  // the text is turned down before the backend is asked for anything.
  EXPECT_EQ(retry(reconnect, "free_error:free_network"), std::nullopt);
  EXPECT_EQ(backend->requestCount(), 0u);
  data.config = freeSavedConfig({102});
  // Both added cities are in RU, so with DE as the domestic country neither can be the domestic
  // entry.
  data.config["domestic_country_code"] = "DE";
  serve();
  EXPECT_EQ(retry(reconnect), std::nullopt);
  data.config = freeSavedConfig({201});  // the exit lies at home
  serve();
  EXPECT_EQ(retry(reconnect), std::nullopt);
  EXPECT_FALSE(ran);
  // A retry that is declined is no attempt, so none of the three cases may leave an event.
  EXPECT_TRUE(gFreePairEvents.empty());
}

}  // namespace
}  // namespace quelvo::testing
