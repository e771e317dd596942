/*
 * Keeps one JSON list of rules in memory that the backend handlers and the test both use under one
 * mutex, so a change sent by the page shows up in its next load. A test sets services and rules,
 * calls open, then taps by key, and each tap pumps until the traffic has ended. Services and rules
 * should be set before open, because the page reads them when it loads. Seams and VPN state
 * outlive a test, so they are reset both before and after it.
 */
#pragma once
// The relay rules page on a root navigator under the headless tester, signed in, against the fake
// backend: "/services/active" and "/routing-rules" answer what the test sets, and the rule calls
// keep a list the way the backend does. The engine's split connect is the test's to answer.
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "location_split/location_split_fixture.h"
#include "pages/settings/split_tunneling_page.h"
#include "pages/settings/split_tunneling_page_state.h"
#include "pages/split/location_split_install.h"
#include "services/my_vpn/my_vpn.h"
#include "services/split_routing/split_prefs.h"

namespace quelvo::testing {

// The defaults give a direct domain rule of service 11. The action is "relay" only for the relay
// destination, so a rule sent to another service still has the action "direct" and names that
// service in destination_service_id. An empty via leaves that key out instead of storing an empty
// string.
inline nlohmann::json ruleJson(const std::string& id, const std::string& target,
                               const std::string& destination = "direct",
                               const std::string& type = "domain", const std::string& via = "") {
  nlohmann::json r = {{"id", id},
                      {"service_id", "11"},
                      {"target", target},
                      {"target_type", type},
                      {"action", destination == "relay" ? "relay" : "direct"},
                      {"destination_type", destination}};
  if (!via.empty()) r["destination_service_id"] = via;
  return r;
}

class RelayRulesTest : public SplitTest {
 protected:
  void SetUp() override {
    SplitTest::SetUp();
    // The resets come before the install below, so that they clear what an earlier test replaced
    // without undoing the banners.
    SplitTunnelingSeams::resetForTest();
    LocationSplitSeams::resetForTest();
    installLocationSplitNeighbours();  // the page's banners, as the program installs them
    signIn("acc-1");
    // MyVPN::state() is reached through a static call and is not rebuilt for a test, so the values
    // the page reads are set here. Tests that need another protocol overwrite xray.
    MyVPN::state().splitTunnelActive = false;
    MyVPN::state()._selectedProtocol = VPNProtocolType::xray;
    tester = std::make_unique<WidgetTester>(&clock);
    tester->pumpWidget(Navigator({.routes = {{"/",
                                              [this](BuildContext&, const RouteSettings&) {
                                                return Builder([this](BuildContext& c) {
                                                  // Keeps the context of the root route, from which
                                                  // open and the dialog tests push. It is set when the
                                                  // builder runs, so the pumpWidget call has to come
                                                  // before them.
                                                  home = &c;
                                                  return SizedBox(1, 1);
                                                });
                                              }}},
                                  .root = true}));
    tester->setSize({420, 2600});
    // The rules belong to service 11, and 12 is the one left over as a destination. Tests that
    // need other services call serveServices again before open.
    serveServices({makeService({.id = "11", .country = "Netherlands"}),
                   makeService({.id = "12", .country = "Germany"})});
    backend->on("GET", "/routing-rules", [this](const fakes::FakeRequest&) {
      std::lock_guard lock(mu);
      return fakes::FakeResponse::success(rules);
    });
    backend->on("POST", "/services/{id}/relay-addon/routing-rules",
                [this](const fakes::FakeRequest& r) {
                  std::lock_guard lock(mu);
                  nlohmann::json stored = r.json();
                  // Numbers start at 100, so the first added rule is rr_100 and does not clash
                  // with the rr_1 and rr_2 that tests put in the list themselves.
                  stored["id"] = "rr_" + std::to_string(next++);
                  stored["service_id"] = r.pathParam("id").value_or("");
                  rules.push_back(stored);
                  return fakes::FakeResponse::success(stored);
                });
    backend->on("PUT", "/services/{id}/relay-addon/routing-rules/{rule}",
                [this](const fakes::FakeRequest& r) {
                  std::lock_guard lock(mu);
                  for (auto& stored : rules) {
                    if (stored["id"] != r.pathParam("rule").value_or("")) continue;
                    // Copied before the next line replaces the whole record with the request body,
                    // which would lose the id. The service id is put back from the path for the
                    // same reason.
                    const auto id = stored["id"];
                    stored = r.json();
                    stored["id"] = id;
                    stored["service_id"] = r.pathParam("id").value_or("");
                    return fakes::FakeResponse::success(stored);
                  }
                  return fakes::FakeResponse::refusal(404, "Rule not found", "not_found");
                });
    backend->on("DELETE", "/services/{id}/relay-addon/routing-rules/{rule}",
                [this](const fakes::FakeRequest& r) {
                  std::lock_guard lock(mu);
                  for (auto it = rules.begin(); it != rules.end(); ++it) {
                    if ((*it)["id"] != r.pathParam("rule").value_or("")) continue;
                    // erase invalidates the iterator, so the handler returns at once instead of
                    // going on with the loop.
                    rules.erase(it);
                    return fakes::FakeResponse::success();
                  }
                  return fakes::FakeResponse::refusal(404, "Rule not found", "not_found");
                });
  }
  void TearDown() override {
    // An empty widget replaces the page first, so the page is torn down while the tester, seams
    // and backend it may use still exist.
    tester->pumpWidget(SizedBox(0, 0));
    tester.reset();
    SplitTunnelingSeams::resetForTest();
    LocationSplitSeams::resetForTest();
    MyVPN::state().splitTunnelActive = false;
    SplitTest::TearDown();
  }

  // Takes the place of the earlier answer for this route. The list is turned into JSON now, so
  // later changes to the services do not reach it.
  void serveServices(const ActiveServiceList& services) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& s : services) list.push_back(record_json::plain(s->toJson()));
    backend->on("GET", "/services/active", fakes::FakeResponse::success(list));
  }
  // An open page does not notice this by itself: the new list is seen with its next GET.
  void setRules(nlohmann::json list) {
    std::lock_guard lock(mu);
    rules = std::move(list);
  }

  // The reference is good only while the page is on the navigator. After backButton a test has to
  // call open again and use the new one.
  SplitTunnelingPageState& open() {
    (void)MyNavigator::pushToRightRaw(*home, kSplitTunnelingRoute, MakeSplitTunnelingPage());
    pump();
    return state();
  }
  // Real sockets under a fake clock: runs until every request has its answer, the page is not
  // loading and its animations have ended.
  void pump() {
    const auto loading = [this] {
      // The page is looked for first because state() needs it: pump also runs with only a dialog
      // open, or after the page was closed.
      return tester->exists(byType<SplitTunnelingPage>()) && state()._loading;
    };
    // Settling the animations can start new requests, and an answer can start new animations, so
    // one pass may not be enough. A failed ASSERT leaves only this function, and the calling test
    // goes on.
    for (int round = 0; round < 10; ++round) {
      ASSERT_TRUE(quiet->wait(clock, [this] { tester->pump(); }))
          << "the page did not come to rest";
      tester->pumpAndSettle();
      if (!loading() && quiet->quiet(clock)) return;
    }
    ASSERT_FALSE(loading()) << "the page is still loading";
  }
  SplitTunnelingPageState& state() {
    return tester->stateOf<SplitTunnelingPageState>(byType<SplitTunnelingPage>());
  }
  bool shown(const std::string& key) { return tester->exists(byKey(Key(key))); }
  bool shownText(const std::string& text) { return tester->exists(byText(text)); }
  void tapKey(const std::string& key) {
    tester->tap(byKey(Key(key)));
    pump();
  }
  // Rule calls sent so far (POST, PUT and DELETE).
  size_t ruleCalls() {
    size_t n = 0;
    for (const auto& r : backend->requests()) {
      // The list is loaded from "/routing-rules", without the relay-addon part, so reloads are not
      // counted.
      if (r.path.find("/relay-addon/routing-rules") != std::string::npos) ++n;
    }
    return n;
  }
  // The local list is kept per account, and the owner comes from the current access token, so the
  // test must be signed in. With nothing stored the answer is "", which json::parse rejects.
  std::string storedLocal() {
    const std::string owner = MyAPI::_accessTokenOwner(MyAPI::_accessToken());
    return readLocalRelayRulesRaw(prefs(), owner).value_or("");
  }

  std::unique_ptr<WidgetTester> tester;
  BuildContext* home = nullptr;
  // Guards rules and next, which the handlers and setRules change. A new helper that touches them
  // has to take it too.
  std::mutex mu;
  nlohmann::json rules = nlohmann::json::array();
  int next = 100;
};

}  // namespace quelvo::testing
