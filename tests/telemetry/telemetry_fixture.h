#pragma once
// The pipeline against the fake backend: fake time, fresh MyAPI and preferences, every telemetry
// switch on, the journal in a temporary folder, and a POST "/events" route whose answer the test
// decides (by default every event is acknowledged).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "fakes/fake_backend.h"
#include "fakes/unsigned_jwt.h"
#include "foundation/scheduler.h"
#include "services/my_api/account_calls_state.h"
#include "services/my_api/api_backoff.h"
#include "services/my_api/client_diagnostics.h"
#include "services/my_api/my_api.h"
#include "services/my_api/trial_analytics_owner.h"
#include "services/prefs/prefs.h"
#include "services/telemetry/telemetry_caps.h"
#include "services/telemetry/telemetry_switches.h"
#include "services/telemetry/trial_offer_analytics.h"
#include "support/app_quiet.h"
#include "temp_dir.h"

namespace quelvo::testing {

// Every telemetry behaviour on, whatever the test environment says.
struct TelemetryOn {
  TestModeSwitch::Force journal{TelemetrySwitches::journal, true};
  TestModeSwitch::Force anonymous{TelemetrySwitches::anonymous, true};
  TestModeSwitch::Force periodic{TelemetrySwitches::periodicFlush, true};
  TestModeSwitch::Force coalesce{TelemetrySwitches::coalesce, true};
  TestModeSwitch::Force actions{TelemetrySwitches::appActions, true};
  TestModeSwitch::Force diagnostics{TelemetrySwitches::diagnostics, true};
};

class TelemetryTest : public ::testing::Test {
 protected:
  using Answer = std::function<fakes::FakeResponse(const nlohmann::json& events)>;

  void SetUp() override {
    Prefs::resetForTest();
    MyAPI::resetForTest();
    ApiBackoff::resetInstanceForTest([] { return 0.5; });
    TelemetryCaps::resetForTest();
    resetTrialOfferOwnerForTest();
    resetAccountCallsForTest();
    ClientDiagnostics::resetForTest();
    ClientDiagnostics::install();
    TrialOfferAnalytics::resetForTest(dir.str());
    backend = fakes::FakeBackend::started();
    base = backend->apiBase();
    MyAPI::hooks().endpoint.currentBase = [this] { return base; };
    quiet = std::make_unique<AppQuiet>();
    quiet->allowHeld([this] { return backend->heldCount(); });
    quiet->alsoWaitFor([] { return TrialOfferAnalytics::_deliveryInFlight(); });
    answer([](const nlohmann::json& events) { return ackAll(events); });
    backend->on("POST", "/events", [this](const fakes::FakeRequest& r) {
      std::lock_guard<std::mutex> lock(mutex_);
      return answer_(r.json().value("events", nlohmann::json::array()));
    });
  }
  void TearDown() override {
    quiet.reset();
    backend.reset();
    TrialOfferAnalytics::resetForTest(dir.str());
    ClientDiagnostics::resetForTest();
    MyAPI::resetForTest();
    ApiBackoff::resetInstanceForTest();
    TelemetryCaps::resetForTest();
  }

  static fakes::FakeResponse ackAll(const nlohmann::json& events) {
    nlohmann::json ids = nlohmann::json::array();
    for (const auto& e : events) ids.push_back(e["event_id"]);
    return fakes::FakeResponse::success({{"acknowledged_event_ids", ids}});
  }
  void answer(Answer a) {
    std::lock_guard<std::mutex> lock(mutex_);
    answer_ = std::move(a);
  }

  void signIn(const std::string& clientId) {
    MyAPI::_setAccessToken(fakes::makeUnsignedJwt({.exp = 4102444800, .clientId = clientId}));
    MyAPI::_raiseAccountRevision();
  }
  void signOut() {
    MyAPI::_setAccessToken(std::nullopt);
    MyAPI::_raiseAccountRevision();
  }

  // Runs the loop (real sockets) and the timers due now (never moves the fake clock).
  bool until(const std::function<bool()>& pred,
             std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    return runMainLoopUntil(
        [&] {
          clock.runUntilIdle();
          return pred();
        },
        limit);
  }
  template <class T>
  void await(const Task<T>& t) {
    ASSERT_TRUE(until([&] { return t.done(); })) << "task did not finish";
  }
  std::vector<fakes::FakeRequest> posts() const { return backend->requests("POST", "/events"); }
  // Waits for the n-th POST and for the pass that sent it to finish.
  bool delivered(size_t n) {
    return until([&] { return posts().size() >= n && !TrialOfferAnalytics::_deliveryInFlight(); });
  }
  // Runs until the app has nothing on its way, so that a request that should not come would have
  // arrived.
  void settle() { ASSERT_TRUE(quiet->wait(clock)) << "the app did not come to rest"; }
  nlohmann::json eventsOf(size_t i) const { return posts().at(i).json()["events"]; }
  // Every event the backend received, in order, each once: a batch sent again after a late
  // acknowledgement (a slow loop) repeats its events under the same ids.
  std::vector<nlohmann::json> receivedEvents() const {
    std::vector<nlohmann::json> out;
    std::set<std::string> seen;
    for (size_t i = 0; i < posts().size(); ++i) {
      for (const auto& e : eventsOf(i)) {
        const auto id = e.find("event_id");
        if (id != e.end() && id->is_string() && !seen.insert(id->get<std::string>()).second)
          continue;
        out.push_back(e);
      }
    }
    return out;
  }
  std::vector<std::string> namesOf(size_t i) const {
    std::vector<std::string> names;
    for (const auto& e : eventsOf(i)) names.push_back(e["name"]);
    return names;
  }
  void record(const std::string& name,
              nlohmann::ordered_json props = nlohmann::ordered_json::object()) {
    await(TrialOfferAnalytics::recordAnywhere(name, std::move(props)));
  }

  TelemetryOn on;
  ScopedFakeScheduler clock;
  std::unique_ptr<AppQuiet> quiet;
  TempDir dir;
  std::unique_ptr<fakes::FakeBackend> backend;
  std::string base;

 private:
  std::mutex mutex_;
  Answer answer_;
};

}  // namespace quelvo::testing
