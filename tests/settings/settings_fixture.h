#pragma once
// The settings hub on a navigator of its own, headless, against the fake backend and daemon (real
// HTTP on loopback, fake time), the fake platform (native alerts) and the telemetry pipeline,
// whose deliveries to the fake backend tell what the hub recorded.
#include <algorithm>
#include <any>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fake/fake_platform.h"
#include "localization/translations.h"
#include "pages/settings/settings_seams.h"
#include "pages/settings_page.h"
#include "services/my_api/client_diagnostics.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "services/prefs/prefs.h"
#include "services/startup/client_identity.h"
#include "services/telemetry/telemetry_caps.h"
#include "services/telemetry/telemetry_switches.h"
#include "services/telemetry/trial_offer_analytics.h"
#include "session/session_harness.h"
#include "testing/nav_tester.h"
#include "testing/widget_tester.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"
#include "utils/tv_device.h"
#include "widgets/builders.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"

namespace quelvo::testing {

inline nlohmann::json demoAccountInfo(const std::string& email = "user@quelvovpn.test") {
  return {
      {"client_id", "C-1001"}, {"email", email}, {"currency", "USD"}, {"total_credits", "12.50"}};
}

class SettingsTest : public SessionTest {
 protected:
  SettingsTest() : tester(&clock) {
    SettingsSeams::resetForTest();
    PageRegistry::resetForTest();
    SettingsPage::resetForTest();
    Prefs::resetForTest();
    ActiveServicesCacheService::resetForTest();
    ClientIdentity::resetForTest();
    TvDevice::resetForTest();
    TelemetryCaps::resetForTest();
    ClientDiagnostics::resetForTest();
    ClientDiagnostics::install();
    TrialOfferAnalytics::resetForTest(dir.str());
    backend->on("POST", "/events", [this](const fakes::FakeRequest& r) {
      const nlohmann::json batch = r.json().value("events", nlohmann::json::array());
      nlohmann::json ids = nlohmann::json::array();
      std::lock_guard<std::mutex> lock(mutex_);
      for (const auto& e : batch) {
        ids.push_back(e["event_id"]);
        // A batch sent again after a late acknowledgement repeats its ids: count each event once.
        const nlohmann::json id = e.value("event_id", nlohmann::json());
        const bool seen =
            !id.is_null() && std::any_of(events_.begin(), events_.end(), [&](const auto& x) {
              return x.value("event_id", nlohmann::json()) == id;
            });
        if (!seen) events_.push_back(e);
      }
      return fakes::FakeResponse::success({{"acknowledged_event_ids", ids}});
    });
    backend->on("GET", "/account/info", fakes::FakeResponse::success(demoAccountInfo()));
    // The hub's real e-mail change state load: an address that may change with its password.
    backend->on("GET", "/account/email-change",
                fakes::FakeResponse::success({{"email", "demo@quelvovpn.test"},
                                              {"provider", "regular"},
                                              {"confirm", "password"},
                                              {"typo_fix", false},
                                              {"email_verified", true}}));
    tester.setSize({480, 2600});
    tester.pumpWidget(homeNavigator());
  }
  Widget homeNavigator() {
    return Navigator({.routes = {{"/",
                                  [this](BuildContext&, const RouteSettings&) {
                                    return Builder([this](BuildContext& c) {
                                      home = &c;
                                      return Widget(SizedBox(0, 0));
                                    });
                                  }}},
                      .root = true});
  }
  // The shell's root messenger above the navigator, for the pages that have none of their own.
  void withRootMessenger() { tester.pumpWidget(SnackBarHost(homeNavigator(), true)); }
  ~SettingsTest() override {
    tester.pumpWidget(SizedBox(0, 0));
    TrialOfferAnalytics::resetForTest(dir.str());
    ClientDiagnostics::resetForTest();
    TelemetryCaps::resetForTest();
    SettingsSeams::resetForTest();
    PageRegistry::resetForTest();
    SettingsPage::resetForTest();
    TvDevice::resetForTest();
    ActiveServicesCacheService::resetForTest();
  }

  void signInAs(const std::string& client, const std::string& email = "user@quelvovpn.test") {
    signIn(token(client, "s-" + client, 3600, email), "R-" + client);
    MyAPI::_raiseAccountRevision();
  }
  // Pushes the hub as the home does and lets its transition finish.
  void openHub() {
    hubResult = MyNavigator::pushToRightRaw(*home, kSettingsPageRoute,
                                            MakeSettingsPage([this] { ++loggedOut; }));
    settle();
  }
  void settle() { tester.pump(Duration(600)); }
  bool until(const std::function<bool()>& done,
             std::chrono::milliseconds realLimit = std::chrono::seconds(10)) {
    return runMainLoopUntil(
        [&] {
          tester.pump();
          return done();
        },
        realLimit);
  }
  // Real I/O and frames until nothing is on its way, where a test checks that nothing more
  // happens: what a test expects to happen it waits for with until().
  void drain() {
    ASSERT_TRUE(quiet->wait(clock, [this] { tester.pump(); })) << "the app did not come to rest";
  }
  bool shows(const char* key) { return tester.exists(Key(key)); }
  std::string topRoute() { return navigatorOf(*home)->current()->name(); }
  size_t accountRequests() { return backend->requests("GET", "/account/info").size(); }

  // The properties of every delivered event called name, with only the given keys.
  std::vector<nlohmann::json> propsOf(const std::string& name, std::vector<std::string> keys) {
    std::vector<nlohmann::json> out;
    for (const auto& p : propsOf(name)) {
      nlohmann::json picked = nlohmann::json::object();
      for (const auto& k : keys) {
        if (p.contains(k)) picked[k] = p[k];
      }
      out.push_back(picked);
    }
    return out;
  }
  // The properties of every delivered event called name.
  std::vector<nlohmann::json> propsOf(const std::string& name) {
    Task<void> flushing = TrialOfferAnalytics::flushNow();
    until([&] { return flushing.done(); });
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<nlohmann::json> out;
    for (const auto& e : events_) {
      if (e.value("name", "") == name) out.push_back(e["props"]);
    }
    return out;
  }

  TestModeSwitch::Force journal{TelemetrySwitches::journal, true};
  TestModeSwitch::Force anonymous{TelemetrySwitches::anonymous, true};
  TestModeSwitch::Force actions{TelemetrySwitches::appActions, true};
  fake::FakePlatform platform;
  WidgetTester tester;
  BuildContext* home = nullptr;
  Task<std::any> hubResult;
  int loggedOut = 0;

 private:
  std::mutex mutex_;
  std::vector<nlohmann::json> events_;
};

}  // namespace quelvo::testing
