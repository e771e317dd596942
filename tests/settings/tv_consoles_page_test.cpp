// The TV consoles page headless against the fake backend: the LAN proxy switch over the real
// service on loopback, and smart DNS binding with what it shows and stores.
#include "pages/settings/tv_consoles_page.h"

#include <gtest/gtest.h>

#include <future>

#include "pages/settings/settings_seams.h"
#include "services/lan_proxy_hotspot_service/lan_proxy_hotspot_service.h"
#include "settings_fixture.h"
#include "testing/nav_tester.h"
#include "widgets/controls.h"

namespace quelvo::testing {
namespace {

// The proxy service is static and outlives any page, so each test starts it from fresh options and
// the destructor stops it again.
class TvConsolesPageTest : public SettingsTest {
 protected:
  TvConsolesPageTest() { useLan({{"eth0", {"127.0.0.2"}, true, false, false, {8}}}, "127.0.0.2"); }
  ~TvConsolesPageTest() override {
    // The page goes first, so that it is not there to react when the service is reset. The loop
    // then runs for up to two seconds to let open connections finish; the result is ignored, so a
    // slow close does not fail the test.
    tester.pumpWidget(SizedBox(0, 0));
    LanProxyHotspotService::resetForTest();
    runMainLoopUntil([] { return LanProxyHotspotService::liveConnectionsForTest() == 0; },
                     std::chrono::seconds(2));
  }
  // Sets what the machine's network looks like and resets the service with matching options.
  // Without `bind` the service gets no address and has to work one out from the interfaces.
  void useLan(std::vector<NetworkInterface> interfaces, std::optional<std::string> bind) {
    platform.interfaces->interfaces = std::move(interfaces);
    LanProxyOptions o;
    o.bindAddress = std::move(bind);
    // Port 0 asks for no particular port, so runs side by side do not compete for one. The tests
    // read the real one back from `boundPort()`.
    o.preferredPort = 0;
    LanProxyHotspotService::resetForTest(std::move(o));
  }
  // A failed assertion in here returns only from this helper; the calling test carries on and
  // fails at its own checks.
  void openPage() {
    (void)MyNavigator::pushToRightRaw(*home, kTvConsolesPageRoute, MakeTvConsolesPage());
    settle();
    // The page's load reads the preferences; once they are open it has shown what it read.
    ASSERT_TRUE(until([] { return Prefs::current() != nullptr; }));
    tester.pump();
  }
  // Goes back to the home and leaves the service alone, which lets a test open a second page over
  // a proxy that is still running.
  void closePage() {
    navigatorOf(*home)->popUntilFirst();
    settle();
  }
  // Reads the value the switch was built with. A missing key or another kind of widget also gives
  // false, so a false answer alone does not prove that the switch is on the page.
  bool switchOn(const char* key) {
    Element* e = tester.find(Key(key));
    auto* w = e ? dynamic_cast<const SwitchWidget*>(e->widget().get()) : nullptr;
    return w && w->o.value;
  }
  // An absent text reads as empty, so a comparison fails with a readable difference.
  std::string text(const char* key) { return shows(key) ? tester.textOf(Key(key)) : ""; }
};

TEST_F(TvConsolesPageTest, TheProxySwitchShowsStartsResultAndTheReopenedPageShowsItRunning) {
  openPage();
  EXPECT_EQ(topRoute(), kTvConsolesPageRoute);
  EXPECT_FALSE(switchOn("lan-proxy-toggle"));
  tester.tap(Key("lan-proxy-toggle"));
  ASSERT_TRUE(until([&] { return switchOn("lan-proxy-toggle"); }));
  ASSERT_TRUE(switchOn("lan-proxy-toggle"));
  // The port is known only once the proxy has started, so the expected address is put together
  // after the wait.
  const std::string address = "127.0.0.2:" + std::to_string(LanProxyHotspotService::boundPort());
  EXPECT_EQ(text("lan-proxy-address"), address);
  closePage();
  EXPECT_TRUE(LanProxyHotspotService::running());  // the proxy outlives the page
  openPage();
  EXPECT_TRUE(switchOn("lan-proxy-toggle"));
  EXPECT_EQ(text("lan-proxy-address"), address);
  tester.tap(Key("lan-proxy-address-copy"));
  ASSERT_TRUE(until([&] { return platform.clipboard->text.has_value(); }));
  EXPECT_EQ(platform.clipboard->text, std::optional<std::string>(address));
  EXPECT_EQ(snackBarMessage(tester), tr("copied_to_clipboard"));
  tester.tap(Key("lan-proxy-toggle"));
  // The switch and the service are awaited together, since one may change a moment before the
  // other.
  ASSERT_TRUE(
      until([&] { return !switchOn("lan-proxy-toggle") && !LanProxyHotspotService::running(); }));
  EXPECT_FALSE(switchOn("lan-proxy-toggle"));
  EXPECT_FALSE(LanProxyHotspotService::running());

  // Only a tunnel: the switch falls back to off without a message; the address shown is the
  // tunnel's, from the second pass, with the port last bound.
  useLan({{"tun0", {"10.8.0.2"}, true, false, true, {24}}}, std::nullopt);
  // The page opened before the network changed is replaced, so what is checked next comes from a
  // fresh load.
  closePage();
  openPage();
  const std::string tunnelAddress =
      "10.8.0.2:" + std::to_string(LanProxyHotspotService::boundPort());
  EXPECT_EQ(text("lan-proxy-address"), tunnelAddress);
  // Counted before the tap, with the address line already present, so that only something added by
  // the failed start could change the number.
  const size_t lines = tester.count(byText("", true));
  tester.tap(Key("lan-proxy-toggle"));
  // The switch ends where it began, so its state cannot tell when the attempt is over. The third
  // event can: one came from the start, one from the stop, and this one from the failed start.
  ASSERT_TRUE(until([&] { return propsOf("setting_changed", {"setting", "value"}).size() == 3; }));
  EXPECT_FALSE(switchOn("lan-proxy-toggle"));
  EXPECT_EQ(tester.count(byText("", true)), lines);  // no line was added under the switch
  EXPECT_EQ(text("lan-proxy-address"), tunnelAddress);
  // The last entry has the value false although the tap asked for on: the event carries the
  // outcome and not the request.
  EXPECT_EQ(propsOf("setting_changed", {"setting", "value"}),
            (std::vector<nlohmann::json>{{{"setting", "lan_proxy_hotspot"}, {"value", true}},
                                         {{"setting", "lan_proxy_hotspot"}, {"value", false}},
                                         {{"setting", "lan_proxy_hotspot"}, {"value", false}}}));
}

TEST_F(TvConsolesPageTest, ABindShowsAndStoresTheAddressOrTheMappedError) {
  signInAs("C-1");
  // The cases pin the order in which an error is explained: a known code first, with the outer one
  // before the one inside `data`, then the trimmed message, then the general text. So "weird" with
  // "  Backend says no " shows "Backend says no", and "weird" alone shows the general error.
  const struct {
    const char* name;
    // The HTTP status does not settle the result by itself: a 200 whose body says "ERROR " still
    // counts as a failure, as the word is compared without regard to case or the space after it.
    int status;
    nlohmann::json body;
    std::string message;  // the status line
    bool ok;
    std::string bound;  // shown and stored afterwards
  } cases[] = {
      {"bound_ip alone",
       200,
       {{"status", "success"}, {"data", {{"bound_ip", "203.0.113.9"}}}},
       tr("smartdns_bind_success"),
       true,
       "203.0.113.9"},
      {"ip over bound_ip",
       200,
       {{"data", {{"ip", "203.0.113.10"}, {"bound_ip", "x"}}}},
       tr("smartdns_bind_success"),
       true,
       "203.0.113.10"},
      {"no address keeps the old one",
       200,
       {{"status", "success"}, {"data", nlohmann::json::object()}},
       tr("smartdns_bind_success"),
       true,
       "198.51.100.1"},
      {"an error word in capitals",
       200,
       {{"status", "ERROR "}, {"message", " Not now "}},
       "Not now",
       false,
       "198.51.100.1"},
      {"a known code only inside data",
       403,
       {{"status", "error"}, {"data", {{"code", "smartdns_no_subscription"}}}},
       tr("smartdns_error_no_subscription"),
       false,
       "198.51.100.1"},
      {"an outer error_code before the inner code",
       400,
       {{"error_code", "smartdns_not_public"}, {"data", {{"code", "smartdns_no_client_addr"}}}},
       tr("smartdns_error_not_public"),
       false,
       "198.51.100.1"},
      {"an unknown code with a message",
       400,
       {{"code", "weird"}, {"message", "  Backend says no "}},
       "Backend says no",
       false,
       "198.51.100.1"},
      {"an unknown code alone",
       400,
       {{"code", "weird"}},
       tr("unexpected_error"),
       false,
       "198.51.100.1"},
      {"no object", 502, "oops", tr("unexpected_error"), false, "198.51.100.1"},
  };
  for (const auto& c : cases) {
    // The stored address is put back before the page opens, because the page reads it while
    // loading. Without this the address bound in one case would be the old one of the next.
    Prefs::resetForTest({{kSmartDnsBoundIpPreference, std::string("198.51.100.1")}});
    backend->on("POST", "/smartdns/bind", fakes::FakeResponse::json(c.status, c.body));
    openPage();
    tester.tap(Key("smartdns-bind-button"));
    ASSERT_TRUE(until([&] { return shows("smartdns-status-message"); })) << c.name;
    EXPECT_EQ(text("smartdns-status-message"), c.message) << c.name;
    // Success is told by colour: the message then has the same colour as the bound address line,
    // and a failure has another. The stored address makes sure that line is there to compare with.
    EXPECT_EQ(
        tester.colorOf(Key("smartdns-status-message")) == tester.colorOf(Key("smartdns-bound-ip")),
        c.ok)
        << c.name;
    EXPECT_EQ(text("smartdns-bound-ip"), tr("smartdns_bound_ip_label") + ": " + c.bound) << c.name;
    EXPECT_EQ(Prefs::current()->getString(kSmartDnsBoundIpPreference), std::optional(c.bound))
        << c.name;
    closePage();
  }
  // The requests of all cases are alike, so looking at the last one is enough for the headers and
  // the empty body.
  const auto sent = backend->requests("POST", "/smartdns/bind");
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().header("Accept"), std::optional<std::string>("application/json"));
  // A missing header turns into an empty text and fails the prefix check. The token itself is not
  // compared.
  EXPECT_TRUE(sent.back().header("Authorization").value_or("").starts_with("Bearer "));
  EXPECT_TRUE(sent.back().body.empty());
}

TEST_F(TvConsolesPageTest, ThePageBindsSilentlyOnceWhenAutoBindIsOnAndNothingIsStored) {
  // Both conditions of the silent bind are set up here: the switch is stored as on, and no bound
  // address is stored.
  Prefs::resetForTest({{kSmartDnsAutoWifiPreference, true}});
  std::promise<void> release;
  // The future is shared so that the handler can be copied along with it. If an assertion ends the
  // test early, the destroyed promise also ends the wait, so the handler is not left hanging.
  std::shared_future<void> released = release.get_future().share();
  backend->on("POST", "/smartdns/bind", [released](const fakes::FakeRequest&) {
    // Holds the reply back until the test has pressed the button, which keeps the silent bind
    // under way for as long as the test needs.
    released.wait();
    return fakes::FakeResponse::success({{"ip", "203.0.113.7"}});
  });
  openPage();
  EXPECT_TRUE(switchOn("smartdns-auto-wifi-toggle"));
  // The press must come after the request has reached the backend; an earlier one could itself be
  // the request that is counted.
  ASSERT_TRUE(until([&] { return backend->requests("POST", "/smartdns/bind").size() == 1; }));
  tester.tap(Key("smartdns-bind-button"));  // a press during the silent bind does nothing
  release.set_value();
  ASSERT_TRUE(until([&] { return shows("smartdns-bound-ip"); }));
  drain();  // the press during the bind must send no second one, however long we wait
  EXPECT_EQ(backend->requests("POST", "/smartdns/bind").size(), 1u);
  EXPECT_EQ(Prefs::current()->getString(kSmartDnsBoundIpPreference),
            std::optional<std::string>("203.0.113.7"));
  tester.tap(Key("smartdns-auto-wifi-toggle"));
  // Waits for the stored value as well as the switch, since the two need not change in the same
  // frame.
  ASSERT_TRUE(until([&] {
    return !switchOn("smartdns-auto-wifi-toggle") &&
           Prefs::current()->getBool(kSmartDnsAutoWifiPreference) == std::optional<bool>(false);
  }));
  EXPECT_FALSE(switchOn("smartdns-auto-wifi-toggle"));
  EXPECT_EQ(Prefs::current()->getBool(kSmartDnsAutoWifiPreference), std::optional<bool>(false));
  // A single event is expected: opening the page with the switch already on and binding silently
  // are not changes of a setting.
  EXPECT_EQ(propsOf("setting_changed", {"setting", "value"}),
            (std::vector<nlohmann::json>{{{"setting", "smartdns_auto_wifi"}, {"value", false}}}));
}

}  // namespace
}  // namespace quelvo::testing
