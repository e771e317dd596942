/*
 * Runs the connect page with answers and checkout seams that a test controls. The constructor
 * resets the policy, puts local functions in its checkout seams and signs in. A test then
 * registers answers with services() and linkFor() and calls openPage(), in that order, because
 * openPage() waits for the first load to end. After that it reads the page through state(),
 * shownUrl() and banner(). Checkouts land in one static list that outlives a test, so the
 * constructor empties it.
 */
#pragma once
// The Happ connect page on the settings test's navigator: fake backend on loopback (services and
// the sub-link routes), fake clock, fake platform (clipboard, URL launcher), telemetry read from
// the fake backend's "/events", and the policy's checkout recorded instead of opened.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pages/happ/happ_connect_page.h"
#include "pages/happ/happ_connect_state.h"
#include "services/happ_connect_policy.h"
#include "settings/settings_fixture.h"

namespace quelvo::testing {

inline constexpr const char* kHappRoute = "Happ Connect Page";
inline constexpr const char* kLinkPath = "/services/{id}/sub-link";

// A paid service in Germany unless changed.
inline nlohmann::json happService(std::string id, nlohmann::json extra = nlohmann::json::object()) {
  // The extra braces make country_names and city_names arrays holding one object each, not plain
  // objects.
  nlohmann::json s = {{"id", id},
                      {"vpn_tier", "personal"},
                      {"service_tier", "personal"},
                      {"location", "Frankfurt, Germany"},
                      {"flag", "de"},
                      {"country_names", {{{"lang", "en"}, {"name", "Germany"}}}},
                      {"city_names", {{{"lang", "en"}, {"name", "Frankfurt"}}}}};
  // A key in extra replaces the whole default value: a new country_names drops the English entry
  // instead of adding to it.
  for (auto& [k, v] : extra.items()) s[k] = v;
  return s;
}

// The "data" of a sub-link answer for the service; url names the link.
inline nlohmann::json happLink(const std::string& serviceId, const std::string& url,
                               nlohmann::json extra = nlohmann::json::object()) {
  // With url "a" the token is "tok-a" and happ_url ends in "/a", so two links can be told apart by
  // either field.
  nlohmann::json l = {{"service_id", serviceId},
                      {"token", "tok-" + url},
                      {"happ_url", "https://sub.example/" + url},
                      {"multi_route_x2", false},
                      {"hwid_limit", 3},
                      {"devices", nlohmann::json::array()}};
  for (auto& [k, v] : extra.items()) l[k] = v;
  return l;
}

struct RecordedCheckout {
  std::string url;
  std::string source;
};

class HappPageTest : public SettingsTest {
 protected:
  HappPageTest() {
    HappConnectPolicy::resetForTest();
    checkouts().clear();
    // Put in after the reset above, so the recorder is what the policy holds when the test starts.
    HappConnectPolicy::checkoutSeams().openPayment.replace(recordCheckout);
    HappConnectPolicy::checkoutSeams().buildOrderHandoffUrl.replace(
        [](std::string lang, std::string tier) {
          return "https://site.example/" + lang + "/order?vpn_tier=" + tier;
        });
    signInAs("C-1001");
  }
  ~HappPageTest() override {
    // This body runs before the members and bases are destroyed, so the page is unmounted while
    // the tester and the backend still exist.
    tester.pumpWidget(SizedBox(0, 0));
    HappConnectPolicy::resetForTest();
  }

  static std::vector<RecordedCheckout>& checkouts() {
    static std::vector<RecordedCheckout> all;
    return all;
  }
  // Strings come by value because a coroutine can outlive the caller's arguments; the third one is
  // not recorded.
  static Task<CheckoutOutcome> recordCheckout(std::string url, std::string source, std::string) {
    checkouts().push_back({std::move(url), std::move(source)});
    co_return CheckoutOutcome::external;
  }

  void services(const nlohmann::json& list) {
    backend->on("GET", "/services/active", fakes::FakeResponse::success(list));
  }
  void linkFor(const std::string& id, const nlohmann::json& data) {
    backend->on("GET", "/services/" + id + "/sub-link", fakes::FakeResponse::success(data));
  }
  size_t linkRequests(const std::string& id) {
    return backend->requests("GET", "/services/" + id + "/sub-link").size();
  }

  // Pushes the page and waits until its first load has ended.
  void openPage(std::optional<std::string> serviceId = std::nullopt) {
    pushPage(std::move(serviceId));
    // A failed assertion returns from openPage() only; the test body goes on.
    ASSERT_TRUE(until([&] { return !state().loading(); }));
    tester.pump();
  }
  void pushPage(std::optional<std::string> serviceId = std::nullopt) {
    pageResult =
        MyNavigator::pushToRightRaw(*home, kHappRoute, MakeHappConnectPage(std::move(serviceId)));
    settle();
  }
  HappConnectPageState& state() {
    return tester.stateOf<HappConnectPageState>(byType<HappConnectPage>());
  }
  // Empty both when there is no link and when the link's own address is empty.
  std::string shownUrl() { return state().link() ? state().link()->happUrl : std::string(); }
  std::string banner() {
    return shows("happ-feedback-text") ? tester.textOf(Key("happ-feedback-text")) : "";
  }
  void tapAndSettle(const std::string& key) {
    tester.tap(Key(key));
    settle();
  }

  // Held as a member so the pushed page's result outlives openPage(); it is destroyed after the
  // destructor has unmounted the tree.
  Task<std::any> pageResult;
};

}  // namespace quelvo::testing
