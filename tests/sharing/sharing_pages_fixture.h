/*
 * Runs pages signed in against the fake backend and lets a test read back the app action events
 * they sent. The constructor clears the telemetry state and installs the "/events" handler before
 * it signs in, so events sent from the sign-in on are kept. The handler appends to events_, and
 * propsOf flushes and then filters that list by name, with mutex_ guarding it between the two.
 */
#pragma once
// The sharing and share speed-limit pages headless against the fake backend, signed in, with the
// app action events they send collected from the fake's "/events".
#include <mutex>
#include <vector>

#include "fake/fake_platform.h"
#include "login/auth_pages_fixture.h"
#include "services/my_api/client_diagnostics.h"
#include "services/telemetry/telemetry_caps.h"
#include "services/telemetry/telemetry_switches.h"
#include "services/telemetry/trial_offer_analytics.h"

namespace quelvo::testing {

class SharingPagesTest : public AuthPagesTest {
 protected:
  SharingPagesTest() {
    TelemetryCaps::resetForTest();
    ClientDiagnostics::resetForTest();
    TrialOfferAnalytics::resetForTest(dir.str());
    backend->on("POST", "/events", [this](const fakes::FakeRequest& r) {
      const nlohmann::json batch = r.json().value("events", nlohmann::json::array());
      nlohmann::json ids = nlohmann::json::array();
      std::lock_guard<std::mutex> lock(mutex_);
      for (const auto& e : batch) {
        // Each id of the batch goes back as acknowledged; a body without "events" counts as an
        // empty batch and acknowledges nothing.
        ids.push_back(e["event_id"]);
        events_.push_back(e);
      }
      return fakes::FakeResponse::success({{"acknowledged_event_ids", ids}});
    });
    signIn(token("acc-1", "s1"), "refresh-1");
    MyAPI::_raiseAccountRevision();
  }
  ~SharingPagesTest() override {
    // An empty box replaces the page first, so no page is still mounted when the state it reports
    // to is reset.
    tester.pumpWidget(SizedBox(0, 0));
    TrialOfferAnalytics::resetForTest(dir.str());
    ClientDiagnostics::resetForTest();
    TelemetryCaps::resetForTest();
  }

  // The props of every event of that name so far, without the session id.
  std::vector<nlohmann::json> propsOf(const std::string& name) {
    Task<void> flushing = TrialOfferAnalytics::flushNow();
    until([&] { return flushing.done(); });
    // Taken after the wait, because the "/events" handler needs the same lock to finish the flush.
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<nlohmann::json> out;
    for (const auto& e : events_) {
      if (e.value("name", "") != name) continue;
      // A copy, so the stored event keeps its session id.
      nlohmann::json props = e["props"];
      props.erase("session_id");
      out.push_back(props);
    }
    return out;
  }
  // GET "/services/active" answering these services.
  void services(const nlohmann::json& list) {
    backend->on("GET", "/services/active",
                fakes::FakeResponse::json(200, {{"status", "success"}, {"data", list}}));
  }
  bool showsKey(const std::string& key) { return tester.exists(Key(key)); }
  bool untilKey(const std::string& key) {
    return until([&] { return tester.exists(Key(key)); });
  }

  // As members these are set before the constructor body runs, so the switches are already on at
  // the sign-in.
  TestModeSwitch::Force journal{TelemetrySwitches::journal, true};
  TestModeSwitch::Force anonymous{TelemetrySwitches::anonymous, true};
  TestModeSwitch::Force actions{TelemetrySwitches::appActions, true};

 private:
  std::mutex mutex_;
  std::vector<nlohmann::json> events_;
};

}  // namespace quelvo::testing
