// The relay rules page against the fake backend: which block it shows, the per-device list, the
// rule form, presets with their conflicts and counts, and the split connect with its plan and
// limit.
#include <gtest/gtest.h>

#include "localization/translations.h"
#include "pages/settings/split_tunneling_dialogs.h"
#include "relay_rules/relay_rules_fixture.h"
#include "widgets/dialogs/app_confirm_dialog.h"
#include "widgets/notice_impression.h"

namespace quelvo::testing {
namespace {

using nlohmann::json;

// A service that offers one protocol (its summary announces it).
ActiveServicePtr serviceWith(const std::string& id, const std::string& protocol,
                             const std::string& country = "Germany",
                             const std::string& access = "owner") {
  ActiveServiceFields f;
  f.id = id;
  // The flag stays "de" whatever country is passed. Tests that depend on the flag build their
  // services with makeService instead.
  f.flag = "de";
  f.location = country;
  f.access = access;
  f.vpnTier = "personal";
  f.configurationSummary = true;
  ServiceProtocol p;
  p.id = protocol + "-main";
  p.name = protocol;
  // The kind of artefact goes with the protocol: peer_conf for wireguard and client_url_txt for
  // the rest, except shadowsocks, which the next line changes to client_key_txt.
  p.artefactKinds = {protocol == "wireguard" ? "peer_conf" : "client_url_txt"};
  if (protocol == "shadowsocks") p.artefactKinds = {"client_key_txt"};
  f.protocols = {p};
  return std::make_shared<ActiveService>(f);
}

class SplitTunnelingPageTest : public RelayRulesTest {
 protected:
  // One line for each engine call: the service ids, a bar, then the rule targets, as in "11 12 |
  // relay.example". The number of lines is the number of connects.
  std::vector<std::string> connectCalls;
  // Every split connect answers this (a completer the test finishes, or true at once).
  std::optional<Completer<bool>> pendingConnect;

  void answerConnects() {
    // The replacement lambda captures nothing and reaches the running test through this pointer,
    // which is set anew on each call. TearDown resets the seams, so the lambda is not left in
    // place after its test object is gone.
    static SplitTunnelingPageTest* self = nullptr;
    self = this;
    splitTunnelingSeams().connectSplitTunnel.replace(
        [](ActiveServiceList services, std::vector<RelayRoutingRule> rules) -> Task<bool> {
          std::string line;
          for (const auto& s : services) line += s->id + " ";
          line += "|";
          for (const auto& r : rules) line += " " + r.target;
          self->connectCalls.push_back(line);
          // While a completer is set, a connect stays open until the test finishes it. Without one
          // it succeeds at once.
          if (self->pendingConnect) return self->pendingConnect->future();
          return readyTask(true);
        });
  }
  // Counts from the oldest request of that method, so the default gives the first one sent and not
  // the latest. With too few requests the result is "", and json::parse then fails the test.
  std::string requestBody(const std::string& method, size_t i = 0) {
    std::vector<fakes::FakeRequest> sent;
    for (const auto& r : backend->requests()) {
      if (r.method == method && r.path.find("/relay-addon/routing-rules") != std::string::npos)
        sent.push_back(r);
    }
    return i < sent.size() ? sent[i].body : std::string();
  }
  // Reads the first notice in the tree and gives "" when there is none. The rule form shows its
  // field error with the same widget type, so this is meant for moments when the form is closed.
  std::string snackReason() {
    auto* e = tester->find(byType<NoticeImpressionWidget>());
    if (!e) return {};
    return e->widget().as<NoticeImpressionWidget>()->o.reason;
  }
};

TEST_F(SplitTunnelingPageTest, ShowsTheBlockThatFitsTheServices) {
  struct Case {
    const char* name;
    std::optional<ActiveServiceList> services;  // none: the request fails
    bool rules, shared, noService, oneService, error;
  };
  const Case cases[] = {
      {"two owned", ActiveServiceList{serviceWith("11", "vless"), serviceWith("12", "vless")}, true,
       false, false, false, false},
      {"one owned", ActiveServiceList{serviceWith("11", "vless")}, true, false, false, true, false},
      {"guests only", ActiveServiceList{serviceWith("21", "vless", "Spain", "guest")}, false, true,
       false, false, false},
      {"none", ActiveServiceList{}, false, false, true, false, false},
      {"services failed", std::nullopt, true, false, false, false, true},
  };
  // A box with a known key stands in for the notice, so the case with guest services can be told
  // by key alone.
  splitTunnelingSeams().sharedSplitNotice.replace(
      [] { return SizedBox({.key = Key("shared-split-notice"), .width = 10, .height = 10}); });
  for (const auto& c : cases) {
    // The backend keeps its last answer, so each case sets its own. The refusal is the last case
    // and needs no undoing.
    if (c.services) {
      serveServices(*c.services);
    } else {
      backend->on("GET", "/services/active",
                  fakes::FakeResponse::refusal(400, "Services are hidden", "bad_request"));
    }
    open();
    // The flags are not exclusive. One owned service shows the rule button together with the hint
    // about a single service, and a failed request keeps the button beside the error.
    EXPECT_EQ(shown("split-tunnel-add-rule"), c.rules) << c.name;
    EXPECT_EQ(shown("shared-split-notice"), c.shared) << c.name;
    EXPECT_EQ(shown("split-tunnel-no-service"), c.noService) << c.name;
    EXPECT_EQ(shown("split-tunnel-one-service"), c.oneService) << c.name;
    EXPECT_EQ(shown("split-tunnel-error"), c.error) << c.name;
    EXPECT_EQ(shownText(tr("split_tunnel_description")), !c.shared) << c.name;
    // Leaves the page so that the next open loads the services afresh, instead of putting a second
    // page on top.
    tester->backButton();
    pump();
  }
}

TEST_F(SplitTunnelingPageTest, RelayRulesAreNotListedYetEnableConnectAndGoToTheEngine) {
  answerConnects();
  serveServices({serviceWith("11", "xray"), serviceWith("12", "xray")});
  // The only rule goes to the relay. The page must show its empty text, and yet the rule is enough
  // to enable the connect button and must be handed to the engine.
  setRules(json::array({ruleJson("rr_1", "relay.example", "relay")}));
  open();
  EXPECT_FALSE(shown("split-tunnel-rule-rr_1"));
  EXPECT_TRUE(shown("split-tunnel-empty"));
  ASSERT_TRUE(tester->isEnabled(byKey(Key("split-tunnel-connect"))));
  tapKey("split-tunnel-connect");
  ASSERT_EQ(connectCalls.size(), 1u);
  // Both services go to the engine, in the order in which the backend listed them.
  EXPECT_EQ(connectCalls[0], "11 12 | relay.example");
  EXPECT_EQ(tester->textOf(byKey(Key("split-tunnel-connect-status"))),
            tr("split_tunnel_connected"));
}

TEST_F(SplitTunnelingPageTest, PerDeviceOnlyCopiesTheShownListAndThenSendsNothing) {
  setRules(json::array(
      {ruleJson("rr_1", "example.org"), ruleJson("rr_2", "1.2.3.0/24", "service", "ip", "12")}));
  auto& page = open();
  ASSERT_TRUE(shown("split-tunnel-rule-rr_1"));
  tapKey("split-per-device-toggle");
  EXPECT_TRUE(page._perDeviceOnly);
  const json local = json::parse(storedLocal());
  ASSERT_EQ(local.size(), 2u);
  // The copy keeps the backend's id and service_id. The rule to service 12 has the action
  // "direct", as in ruleJson, and its destination is told by the two destination fields.
  EXPECT_EQ(local[1], json::parse(R"({"id":"rr_2","target":"1.2.3.0/24","target_type":"ip",
      "action":"direct","destination_type":"service","destination_service_id":"12",
      "service_id":"11"})"));

  // Fixes the start of the numbers used for local ids. The clock may move on while the page pumps,
  // so the checks below ask for at least this value and not for equality.
  clock.setWallClock(WallTime(std::chrono::microseconds(1767225600123456)));
  tapKey("split-tunnel-add-rule");
  tester->enterText(byKey(Key("split-tunnel-rule-target-field")), "Shop.Example.com");
  tapKey("split-tunnel-rule-save");
  // This quick preset adds two rules in one change. With the two copied rules, the one from the
  // form and the deletion of rr_1, the list ends at 2 + 1 + 2 - 1 = 4.
  tapKey("split-quick-preset-gosuslugi");
  tapKey("split-tunnel-rule-rr_1-delete");
  tapKey("split-tunnel-delete-confirm");
  // Adding, applying a preset and deleting must all stay on the device. The count takes in POST,
  // PUT and DELETE, so a stray call of one of these kinds is caught.
  EXPECT_EQ(ruleCalls(), 0u);
  const json after = json::parse(storedLocal());
  std::vector<std::string> ids, targets;
  for (const auto& r : after) {
    ids.push_back(r["id"]);
    targets.push_back(r["target"]);
  }
  // One number per change, taken from the wall clock; a preset raises it by one per rule.
  ASSERT_EQ(ids.size(), 4u);
  EXPECT_EQ(ids[0], "rr_2");
  auto number = [](const std::string& id) {
    EXPECT_EQ(id.rfind("local_", 0), 0u) << id;
    // Skips the six characters of "local_". The prefix check above does not stop the function, so
    // an id of another form can still make stoll throw.
    return std::stoll(id.substr(6));
  };
  EXPECT_GE(number(ids[1]), 1767225600123456);
  EXPECT_GE(number(ids[2]), number(ids[1]));
  // Two rules made in one change would otherwise share a number, and with it an id.
  EXPECT_EQ(number(ids[3]), number(ids[2]) + 1);
  EXPECT_EQ(targets, (std::vector<std::string>{"1.2.3.0/24", "shop.example.com", "gosuslugi.ru",
                                               "gu-st.ru"}));
  // Changes kept on this device are not reported. The next test shows that the same form does
  // report them when the rule goes to the backend.
  EXPECT_TRUE(eventsNamed("split_rule_changed").empty());

  // A fresh open shows the local list; switching off shows the backend's again.
  tester->backButton();
  pump();
  // The choice and the list must both survive closing the page, because nothing is toggled before
  // the local rule is looked for.
  open();
  EXPECT_TRUE(shown("split-tunnel-rule-" + ids[3]));
  // Switching off shows rr_1 again although it was deleted locally: the backend's list was not
  // touched.
  tapKey("split-per-device-toggle");
  EXPECT_TRUE(shown("split-tunnel-rule-rr_1"));
  EXPECT_FALSE(shown("split-tunnel-rule-" + ids[3]));
}

TEST_F(SplitTunnelingPageTest, TheRuleFormSendsTheNormalisedTargetAndReloads) {
  open();
  tapKey("split-tunnel-add-rule");
  EXPECT_TRUE(shown("split-tunnel-destination-12"));
  EXPECT_FALSE(shown("split-tunnel-destination-11"));  // the rule's own service
  tester->enterText(byKey(Key("split-tunnel-rule-target-field")), "FTP://Example.com:8080/");
  tapKey("split-tunnel-destination-12");
  tapKey("split-tunnel-rule-save");
  // The form's choice of service 12 is sent as destination_type "service" with its id, while the
  // action stays "direct". The rule has no id yet, since the backend gives it one.
  ASSERT_EQ(json::parse(requestBody("POST")),
            json::parse(R"({"target":"example.com","target_type":"domain","action":"direct",
                "destination_type":"service","destination_service_id":"12"})"));
  // rr_100 is the first id the fixture hands out, so finding it shows that the page loaded the
  // list again after saving.
  EXPECT_TRUE(shown("split-tunnel-rule-rr_100"));
  EXPECT_EQ(snackReason(), "snackbar_message");
  const auto events = eventsNamed("split_rule_changed");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["props"]["action"], "added");
  EXPECT_EQ(events[0]["props"]["destination"], "service");

  // A failed update shows the backend's message and keeps the list.
  backend->on("PUT", "/services/{id}/relay-addon/routing-rules/{rule}",
              fakes::FakeResponse::refusal(400, "Rule refused", "bad_request"));
  tapKey("split-tunnel-rule-rr_100");
  // The form opens with the stored, normalised target and not with the text typed before.
  EXPECT_EQ(tester->textOf(byKey(Key("split-tunnel-rule-target-field"))), "example.com");
  tapKey("split-tunnel-rule-save");
  EXPECT_EQ(snackReason(), "operation_failed");
  EXPECT_TRUE(shown("split-tunnel-rule-rr_100"));
}

TEST_F(SplitTunnelingPageTest, TheSamePresetTwiceSendsNothingTheSecondTime) {
  open();
  tapKey("split-tunnel-apply-preset");
  // The dialog is confirmed as it opens, which applies the streaming preset with the direct
  // destination.
  tapKey("split-tunnel-preset-apply");
  EXPECT_EQ(backend->requests("POST", "/services/11/relay-addon/routing-rules").size(), 5u);
  EXPECT_EQ(snackReason(), "split_preset_applied");
  // Counts the three kinds of rule call together, so the second round may not even update rules
  // that are already right.
  const size_t before = ruleCalls();
  tapKey("split-tunnel-apply-preset");
  tapKey("split-tunnel-preset-apply");
  EXPECT_EQ(ruleCalls(), before);
  EXPECT_TRUE(shownText(tr("split_tunnel_preset_applied")));
  const auto events = eventsNamed("split_rule_changed");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["props"]["count"], 5);
  // The second round is still reported as an event, with a count of 0: the count tells how many
  // rules changed and not how many the preset holds.
  EXPECT_EQ(events[1]["props"]["count"], 0);
  EXPECT_EQ(events[1]["props"]["preset_id"], "streaming");
}

TEST_F(SplitTunnelingPageTest, ARelayConflictAsksAndACancelCountsAsASkip) {
  // The LAN preset: 10.0.0.0/8 matches no relay rule by text, 192.168.0.0/16 does.
  setRules(json::array({ruleJson("rr_1", "10.0.0.1/8", "relay", "ip"),
                        ruleJson("rr_2", "192.168.0.0/16", "relay", "ip")}));
  open();
  tapKey("split-preset-chip-lan_corporate_direct");
  ASSERT_TRUE(
      shownText(tr("split_tunnel_preset_relay_conflict_body", {{"target", "192.168.0.0/16"}})));
  // Cancel refuses just this target. The rest of the preset is still added in its order, which the
  // list of POST targets below shows.
  tapKey(kConfirmDialogCancelKey);
  const auto added = backend->requests("POST", "/services/11/relay-addon/routing-rules");
  std::vector<std::string> targets;
  for (const auto& r : added) targets.push_back(r.json()["target"]);
  EXPECT_EQ(targets,
            (std::vector<std::string>{"10.0.0.0/8", "172.16.0.0/12", "*.local", "es.tsu"}));
  // The relay rule must stay untouched. Accepting the conflict is what would change it.
  EXPECT_TRUE(backend->requests("PUT", "/services/11/relay-addon/routing-rules/rr_2").empty());
  EXPECT_TRUE(shownText(tr("split_tunnel_preset_applied_with_skips", {{"count", "1"}})));
}

TEST_F(SplitTunnelingPageTest, TheActiveRussianCardOnlyRemovesTheListKeptOnThisDevice) {
  // A single rule from the preset is enough for the card to count as active. rr_2 is outside the
  // preset and must survive what follows.
  setRules(json::array({ruleJson("rr_1", "ozon.ru"), ruleJson("rr_2", "example.org")}));
  auto& page = open();
  ASSERT_TRUE(page._isRuDirectPresetActive());
  const size_t before = ruleCalls();
  tapKey("split-ru-direct-preset-card");
  // With the backend's list a tap on the active card does not delete. It sends the preset once
  // more, which adds the rules still missing.
  EXPECT_EQ(backend->requests("DELETE", "/services/11/relay-addon/routing-rules/rr_1").size(), 0u);
  EXPECT_GT(ruleCalls(), before) << "the backend path applies the preset again";

  // Copies the list as it is now, including what the first tap added. The next tap removes the
  // preset's rules from that copy, and only example.org is left.
  tapKey("split-per-device-toggle");
  ASSERT_TRUE(page._isRuDirectPresetActive());
  const size_t sent = ruleCalls();
  tapKey("split-ru-direct-preset-card");
  EXPECT_EQ(ruleCalls(), sent);
  EXPECT_FALSE(page._isRuDirectPresetActive());
  const json local = json::parse(storedLocal());
  ASSERT_EQ(local.size(), 1u);
  EXPECT_EQ(local[0]["id"], "rr_2");
}

TEST_F(SplitTunnelingPageTest, OneClickAndRussianChipsPickTheirDestinations) {
  // 11 owns the rules, so 12 and 13 are the possible destinations. They differ in flag, which is
  // what the one-click preset goes by: it passes over 12, flagged "ru", and takes 13.
  serveServices({serviceWith("11", "vless"), makeService({.id = "12", .flag = "ru"}),
                 makeService({.id = "13", .flag = "nl"})});
  open();
  tapKey("split-preset-chip-blocked_media_ai_vpn");
  // requestBody gives the first POST, which belongs to the chip just tapped. The later presets add
  // their own requests behind it.
  EXPECT_EQ(json::parse(requestBody("POST"))["destination_service_id"], "13");  // not domestic
  tapKey("split-quick-preset-youtube");
  // youtube.com already goes to 13 now: it is moved to the first destination, 12.
  EXPECT_EQ(json::parse(requestBody("PUT"))["destination_service_id"], "12");
  tapKey("split-tunnel-preset-android-auto");
  // Starts false, so the test also fails when no request for this app is sent. The rule must have
  // the type "app" and go direct.
  bool androidAuto = false;
  for (const auto& r : backend->requests("POST", "/services/11/relay-addon/routing-rules")) {
    if (r.json()["target"] == "com.google.android.projection.gearhead") {
      androidAuto = r.json()["target_type"] == "app" && r.json()["destination_type"] == "direct";
    }
  }
  EXPECT_TRUE(androidAuto);
}

TEST_F(SplitTunnelingPageTest, TheConnectFollowsThePlan) {
  answerConnects();
  struct Case {
    const char* name;
    // Without a value the case marks a split tunnel as running and leaves the selected protocol at
    // the xray of SetUp. No dialog may come then, although the exits offer vless.
    std::optional<VPNProtocolType> selected;  // none: a split tunnel runs
    std::string exitProtocol;
    bool dialog;
    bool suffix;
  } cases[] = {
      {"split tunnel running", std::nullopt, "vless", false, false},
      {"WireGuard to a vless exit", VPNProtocolType::wireguard, "vless", true, true},
      {"xray to a shadowsocks exit", VPNProtocolType::xray, "shadowsocks", true, false},
      {"vless to vless", VPNProtocolType::vless, "vless", false, false},
  };
  for (const auto& c : cases) {
    connectCalls.clear();
    MyVPN::state().splitTunnelActive = !c.selected;
    if (c.selected) MyVPN::state()._selectedProtocol = *c.selected;
    serveServices({serviceWith("11", c.exitProtocol), serviceWith("12", c.exitProtocol)});
    // The rule sends its traffic to service 12, which makes 12 the exit whose protocol counts for
    // the plan.
    setRules(json::array({ruleJson("rr_1", "a.example", "service", "domain", "12")}));
    auto& page = open();
    tapKey("split-tunnel-connect");
    EXPECT_EQ(shown("split-tunnel-protocol-switch-dialog"), c.dialog) << c.name;
    if (c.dialog) {
      // The plan is read while the dialog is open, since continuing may change the state it is
      // worked out from. The page reference ends with the backButton below.
      const std::string body = splitTunnelProtocolSwitchText(page._protocolPlan());
      EXPECT_TRUE(shownText(body)) << c.name;
      const std::string suffix =
          " " + tr("split_tunnel_protocol_not_supported", {{"current", "WireGuard"}});
      // Tests whether the body ends with the suffix. The size check must come first: with a
      // shorter body the unsigned subtraction would wrap, and compare would throw.
      EXPECT_EQ(body.size() > suffix.size() &&
                    body.compare(body.size() - suffix.size(), suffix.size(), suffix) == 0,
                c.suffix)
          << c.name << ": " << body;
      tapKey("split-tunnel-protocol-switch-continue");
    }
    // The list is cleared at the start of each round, so this asks for exactly one engine call,
    // with or without the dialog.
    EXPECT_EQ(connectCalls.size(), 1u) << c.name;
    tester->backButton();
    pump();
  }

  // An exit without any of the five protocols: the unavailable text, and no engine call.
  connectCalls.clear();
  // The rule to 12 from the last round is still stored, so the exit is now a service with
  // wireguard alone. That the other service offers vless does not help.
  serveServices({serviceWith("11", "vless"), serviceWith("12", "wireguard")});
  open();
  tapKey("split-tunnel-connect");
  EXPECT_TRUE(connectCalls.empty());
  EXPECT_EQ(tester->textOf(byKey(Key("split-tunnel-connect-status"))),
            splitTunnelUnavailableText());
}

TEST_F(SplitTunnelingPageTest, AConnectPastTheLimitFailsEvenIfTheTunnelComesUpLater) {
  answerConnects();
  Completer<bool> slow;
  // slow is completed further down, so the copy stored here has to share its state with it. The
  // engine's answer then stays open until the test gives it.
  pendingConnect = slow;
  MyVPN::state()._selectedProtocol = VPNProtocolType::vless;
  serveServices({serviceWith("11", "vless"), serviceWith("12", "vless")});
  setRules(json::array({ruleJson("rr_1", "a.example", "service", "domain", "12")}));
  open();
  tapKey("split-tunnel-connect");
  EXPECT_NE(tester->textOf(byKey(Key("split-tunnel-connect"))).find(tr("connecting")),
            std::string::npos);
  // The button is disabled while the connect runs, which keeps a second tap from starting another
  // one.
  EXPECT_FALSE(tester->isEnabled(byKey(Key("split-tunnel-connect"))));
  // The limit is 35 seconds: after 34 no status may be shown, and one more second brings the
  // failure. Advancing in two steps pins the limit from both sides.
  clock.advance(std::chrono::seconds(34));
  pump();
  EXPECT_FALSE(shown("split-tunnel-connect-status"));
  clock.advance(std::chrono::seconds(1));
  pump();
  EXPECT_EQ(tester->textOf(byKey(Key("split-tunnel-connect-status"))),
            tr("split_tunnel_connect_failed"));
  // The engine's success arrives after the failure was shown. It must be ignored, or the text
  // would change long after the attempt was given up.
  slow.complete(true);
  pump();
  EXPECT_EQ(tester->textOf(byKey(Key("split-tunnel-connect-status"))),
            tr("split_tunnel_connect_failed"));
  // Neither the limit nor the late answer may start the connect again.
  EXPECT_EQ(connectCalls.size(), 1u);
}

}  // namespace
}  // namespace quelvo::testing
