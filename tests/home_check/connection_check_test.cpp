// The connection check as home opens it: what the page is given for the selected service, which
// of its callbacks still act once the opening is superseded or the services list was replaced,
// the reconnect advice's own guard and its refusal trace, and the advice home carries out.
#include <gtest/gtest.h>

#include "../home/home_harness.h"
#include "localization/translations.h"
#include "pages/change_location/change_location_page.h"
#include "pages/change_location/change_location_page_state.h"
#include "pages/connection_check_page.h"
#include "pages/home/autofix_owner.h"
#include "pages/home/connection_check_opener.h"
#include "pages/home/view/home_view_seams.h"
#include "services/assistant_draft.h"
#include "utils/page_registry.h"
#include "widgets/controls.h"
#include "widgets/navigator.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using json = nlohmann::json;
using P = VPNProtocolType;
using A = ConnectionCheckAdvice;

// Argument sets the page builder was handed, newest last. The globals outlive a fixture, so the
// constructor empties them before a test starts.
std::vector<ConnectionCheckPageArgs> gPages;
std::vector<std::string> gDrafts;
int gSplitRoutes = 0;

// Serves two sides: ready() copies it into home's model, and listedRead answers with it. Changing
// it between the two makes a revalidation find something new.
ActiveServiceList gListed;
// Ignores the scope and the owner test and is done at once, so a revalidation gets this list
// whichever account is signed in.
Task<ServicesRead> listedRead(AccountRequestScope, OwnerTest) {
  return readyTask(ServicesRead::data(gListed));
}

// Takes what serviceJson gives and appends one more protocol entry, so the entries already there
// stay usable and a test can still select WireGuard on it.
json kestrixService(const std::string& id, const json& extra = json::object()) {
  json s = serviceJson(id, extra);
  s["protocols"].push_back({{"id", "quelvo-kestrix"}, {"name", "KESTRIX"}, {"artefacts", {}}});
  return s;
}

class ConnectionCheckTest : public HomeHarness {
 protected:
  // Resets the seams before replacing them, since a reset afterwards would drop the replacements.
  // The page route gets a bare box, so an opening runs no real check and a test reads just the
  // arguments it was given.
  ConnectionCheckTest() {
    gPages.clear();
    gDrafts.clear();
    gSplitRoutes = 0;
    gListed.clear();
    AssistantDraftSeams::resetForTest();
    HomeViewSeams::resetForTest();
    pages().add<ConnectionCheckPageArgs>(kConnectionCheckRoute,
                                         [](const ConnectionCheckPageArgs& a) {
                                           gPages.push_back(a);
                                           return Widget(SizedBox(1, 1));
                                         });
    assistantDraftSeams().openWithDraft.replace([](std::string d) { gDrafts.push_back(d); });
    homeViewSeams().openSplitRoutes.replace([](HomePageState*) { ++gSplitRoutes; });
    homeSeams().performActiveServicesRead.replace(listedRead);
    // The engine reports both protocols as available by default. A test that needs fewer has to
    // narrow this before it calls ready().
    engine->available = std::vector<P>{P::wireguard, P::quelvoKestrix};
  }
  ~ConnectionCheckTest() override {
    AssistantDraftSeams::resetForTest();
    HomeViewSeams::resetForTest();
  }

  // Home under a navigator with these services listed and the first selected on `protocol`.
  HomePageState& ready(const std::vector<json>& services, P protocol = P::wireguard) {
    gListed.clear();
    for (const auto& s : services) gListed.push_back(serviceOf(s));
    // The route builder returns the harness page, so home sits at the bottom of a real route
    // stack. The check and the location page can then be pushed over it and popped with
    // backButton().
    tester.pumpWidget(Navigator(
        {.routes = {{"/", [this](BuildContext&, const RouteSettings&) { return page(); }}},
         .root = true}));
    settle();
    auto& home = state();
    // Written after the first settle, so whatever home put here while starting is replaced. The
    // selection must be the same object as the one in the list, because some guards compare
    // pointers and not ids.
    home.model().services._services = gListed;
    home.model().services._servicesLoading = false;
    home.model().selection._selectedService = gListed.empty() ? nullptr : gListed[0];
    home.model().connect._selectedProtocol = protocol;
    return home;
  }
  // Opens the check and answers what its page was given.
  const ConnectionCheckPageArgs& open(HomePageState& home) {
    // Spawned and not awaited, so the test goes on while the page is still up. The reference
    // returned points into gPages and may dangle after the next opening. A caller that opens twice
    // must copy the arguments or take the new reference.
    spawn(home._openConnectionCheck(), "check");
    settle();
    EXPECT_FALSE(gPages.empty());
    return gPages.back();
  }
  // A revalidation that answers fresh objects for the same ids.
  void revalidate(HomePageState& home) {
    // Each entry becomes a new object with the old id and a changed label. Comparing by pointer
    // now sees another service, while comparing by id sees the same one.
    for (auto& s : gListed) {
      ActiveServiceFields changed = *s;
      changed.label = changed.label + " (renamed)";
      s = std::make_shared<const ActiveService>(changed);
    }
    await(home._revalidateActiveServersInBackground(true));
    settle();
  }
  // Runs a reconnect to its end on fake time.
  void finish(const Task<void>& run) {
    // Steps at most 400 fake seconds and stops as soon as the task is done. The assertion ends
    // this helper and not the calling test, which carries on with its own checks.
    for (int i = 0; i < 400 && !run.done(); ++i) advance(std::chrono::seconds(1));
    ASSERT_TRUE(run.done());
  }
  size_t changeLocationPages() { return tester.count(byType<ChangeLocationPage>()); }
  const ChangeLocationArgs& changeLocationArgs() {
    // Looks at the mounted page, so call it while exactly that page is shown. The reference
    // belongs to the page's widget and must not be used after it is popped.
    return tester.stateOf<ChangeLocationPageState>(byType<ChangeLocationPage>()).widget().args;
  }
  // Tells a reconnect turned down by its guard from the other advices, which are dropped without
  // leaving this trace.
  bool refused() const { return engine->traced("check reconnect: refused"); }
};

// Addresses are collected as selected v4, selected v6, resolved v4, resolved v6, and a repeat
// keeps its first place. Nothing here needs a home, so these are plain tests without the fixture.
TEST(ConnectionCheckRules, ExpectedExitAddressesAreTrimmedDistinctAndInOrder) {
  struct Case {
    const char* name;
    std::optional<std::string> v4, v6, rv4, rv6;
    std::vector<std::string> expected;
  };
  // In "the first place wins" the same address comes three times, once with a leading space and
  // once in a v6 field. Trimming happens before comparing and the family does not matter, so one
  // entry is left. In the last case the resolved service holds the selected one's two addresses
  // swapped, and the selected order stands.
  const Case cases[] = {
      {"all four",
       "203.0.113.7",
       "2001:db8::7",
       "198.51.100.2",
       "2001:db8::2",
       {"203.0.113.7", "2001:db8::7", "198.51.100.2", "2001:db8::2"}},
      {"trimmed, blanks left out",
       " 203.0.113.7\n",
       "  ",
       std::nullopt,
       "\t2001:db8::2 ",
       {"203.0.113.7", "2001:db8::2"}},
      {"the first place wins",
       "198.51.100.2",
       std::nullopt,
       " 198.51.100.2",
       "198.51.100.2",
       {"198.51.100.2"}},
      {"the resolved one repeats the selected",
       "203.0.113.7",
       "2001:db8::7",
       "2001:db8::7",
       "203.0.113.7",
       {"203.0.113.7", "2001:db8::7"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ActiveServiceFields s;
    s.id = "a";
    s.ipv4 = c.v4;
    s.ipv6 = c.v6;
    ActiveServiceFields r;
    r.id = "b";
    r.ipv4 = c.rv4;
    r.ipv6 = c.rv6;
    const ActiveService selected(s), resolved(r);
    EXPECT_EQ(expectedExitIps(&selected, &resolved), c.expected);
  }
  // Both pointers may be null, which gives an empty list.
  EXPECT_TRUE(expectedExitIps(nullptr, nullptr).empty());
}

// The split rule needs an object whose entry is the asked service and whose others is "direct".
// The intro rule needs a whole line that reads as the no-VPN verdict.
TEST(ConnectionCheckRules, SplitProbeAndSupportIntro) {
  const json direct = {{"entry_service_id", "7"}, {"others", "direct"}};
  // The entry id may come as a number: 7 has to match the service id "7" just as the string does.
  const json numeric = {{"entry_service_id", 7}, {"others", "direct"}};
  const json elsewhere = {{"entry_service_id", "7"}, {"others", "9"}};
  const json list = json::array({direct});
  const json noEntry = {{"others", "direct"}};
  EXPECT_TRUE(splitSendsOthersDirect(&direct, "7"));
  EXPECT_TRUE(splitSendsOthersDirect(&numeric, "7"));
  EXPECT_FALSE(splitSendsOthersDirect(&direct, "8"));
  // An empty service id matches nothing. The last case of this group, an object without an entry
  // asked for "", makes sure a missing entry is not taken for an equal empty one.
  EXPECT_FALSE(splitSendsOthersDirect(&direct, ""));
  EXPECT_FALSE(splitSendsOthersDirect(&elsewhere, "7"));
  EXPECT_FALSE(splitSendsOthersDirect(&list, "7"));
  EXPECT_FALSE(splitSendsOthersDirect(nullptr, "7"));
  EXPECT_FALSE(splitSendsOthersDirect(&noEntry, ""));

  // The verdict may stand on any line, first or later, and its line may end in a carriage return.
  // A longer word that starts the same, or text before "verdict:", falls back to the general
  // intro.
  EXPECT_EQ(connectionCheckSupportIntroKey("step: dns ok\nverdict: noVpnSelected\n"),
            "connection_check_support_intro_no_vpn");
  EXPECT_EQ(connectionCheckSupportIntroKey("verdict: noVpnSelected\r\nadvice: chooseVpn"),
            "connection_check_support_intro_no_vpn");
  EXPECT_EQ(connectionCheckSupportIntroKey("verdict: noVpnSelectedSoon"),
            "connection_check_support_intro");
  EXPECT_EQ(connectionCheckSupportIntroKey("note verdict: noVpnSelected"),
            "connection_check_support_intro");
  EXPECT_EQ(connectionCheckSupportIntroKey(""), "connection_check_support_intro");
}

TEST_F(ConnectionCheckTest, ThePageGetsTheSelectedServicesFacts) {
  auto& home = ready({serviceJson("svc-a", {{"location", "Helsinki"},
                                            {"ipv4", " 203.0.113.7 "},
                                            {"ipv6", "2001:db8::7"},
                                            {"relay_enabled", true}})});
  const auto& a = open(home);
  // Home stays mounted under the check, which is why the callbacks can still reach it later.
  EXPECT_EQ(tester.count(byType<HomePage>()), 1u);
  // The first opening moves the serial to 1. A later opening moves it on, and callbacks of the
  // earlier one can tell from this that they are superseded.
  EXPECT_EQ(home.model().check._connectionCheckSerial, 1);
  EXPECT_TRUE(a.vpnSelected);
  EXPECT_TRUE(a.locationChangeOffered);
  EXPECT_TRUE(a.relayEnabled);
  EXPECT_EQ(a.serviceId, "svc-a");
  EXPECT_EQ(a.location, "Helsinki");
  EXPECT_EQ(a.expectedExitIps, (std::vector<std::string>{"203.0.113.7", "2001:db8::7"}));
  EXPECT_TRUE(a.openAutofix);
  // The draft for support: the intro, a line break and the report, with no secret in it.
  const std::string secret = "token=" + std::string(40, 'a');
  a.openSupport("verdict: tunnelDown\n" + secret);
  ASSERT_EQ(gDrafts.size(), 1u);
  // Position 0 means the draft starts with the intro, followed directly by the line break and the
  // report. The check below looks for the secret's value alone, so it does not settle what stands
  // in its place.
  EXPECT_EQ(gDrafts[0].find(tr("connection_check_support_intro") + "\nverdict: tunnelDown\n"), 0u);
  EXPECT_EQ(gDrafts[0].find(std::string(40, 'a')), std::string::npos);
}

TEST_F(ConnectionCheckTest, WithoutASelectionThePageKnowsNoServiceAndOffersNoFixer) {
  auto& home = ready({serviceJson("svc-a")});
  home.model().selection._selectedService = nullptr;
  const auto& a = open(home);
  EXPECT_FALSE(a.vpnSelected);
  EXPECT_FALSE(a.locationChangeOffered);
  EXPECT_EQ(a.serviceId, "");
  EXPECT_EQ(a.location, "");
  EXPECT_TRUE(a.expectedExitIps.empty());
  // The fixer is an empty function and not one that does nothing, so the page can test it to
  // decide whether to offer it.
  EXPECT_FALSE(a.openAutofix);
  a.openSupport("verdict: noVpnSelected");
  ASSERT_EQ(gDrafts.size(), 1u);
  // Compared as a whole: a report with nothing secret in it reaches the draft unchanged. The
  // verdict line picks the other intro.
  EXPECT_EQ(gDrafts[0], tr("connection_check_support_intro_no_vpn") + "\nverdict: noVpnSelected");
}

TEST_F(ConnectionCheckTest, GuestExternalAndSharedServicesGetWhatTheyMayUse) {
  struct Case {
    const char* name;
    json extra;
    bool fixer, locationChange;
  };
  // The two rights do not depend on each other. Guest and external access take away the fixer but
  // leave the location change, while the shared tier does the opposite.
  const Case cases[] = {
      {"own", json::object(), true, true},
      {"guest", {{"access", "guest"}}, false, true},
      {"external", {{"access", "external"}}, false, true},
      {"shared", {{"vpn_tier", "shared"}}, true, false},
  };
  auto& home = ready({serviceJson("svc-a")});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The services are immutable, so each case builds a new object and puts it in the list, in the
    // model and in the selection.
    gListed = {serviceOf(serviceJson("svc-a", c.extra))};
    home.model().services._services = gListed;
    home.model().selection._selectedService = gListed[0];
    const auto& a = open(home);
    EXPECT_EQ(bool(a.openAutofix), c.fixer);
    EXPECT_EQ(a.locationChangeOffered, c.locationChange);
    // Closes the page so that the next case opens over home and not over an earlier check.
    tester.backButton();
    settle();
  }
}

TEST_F(ConnectionCheckTest, PremiumProbesOnlyForACheckOnKestrix) {
  struct Case {
    const char* name;
    json service;
    P protocol;
    bool kestrix;
  };
  // The first case has WireGuard selected and still expects Kestrix: with split tunnelling on, the
  // check goes by the protocol that carries it and not by the one selected.
  const Case cases[] = {
      {"split tunnelling is checked on Kestrix",
       kestrixService("svc-s", {{"split_tunneling", true}}), P::wireguard, true},
      {"Kestrix selected", kestrixService("svc-k"), P::quelvoKestrix, true},
      {"a plain service on WireGuard", serviceJson("svc-w"), P::wireguard, false},
  };
  auto& home = ready({serviceJson("svc-a")});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gListed = {serviceOf(c.service)};
    home.model().services._services = gListed;
    home.model().selection._selectedService = gListed[0];
    home.model().connect._selectedProtocol = c.protocol;
    const auto& a = open(home);
    EXPECT_EQ(a.usingKestrix, c.kestrix);
    EXPECT_EQ(a.protocol, c.kestrix ? "quelvoKestrix" : "wireguard");
    // The two premium probes are left empty off Kestrix, so the page can skip them. The status and
    // split probes are given in every case of the table.
    EXPECT_EQ(bool(a.probes.routesCaptured), c.kestrix);
    EXPECT_EQ(bool(a.probes.tunnelAdapter), c.kestrix);
    EXPECT_TRUE(a.probes.status);
    EXPECT_TRUE(a.probes.splitOthersDirect);
    EXPECT_TRUE(a.kestrixOffered);
    tester.backButton();
    settle();
  }
}

TEST_F(ConnectionCheckTest, TheSplitProbeReadsTheConfigurationWhileTheOpeningHolds) {
  backend->on("GET", "/split-tunneling",
              FakeResponse::success({{"entry_service_id", "svc-a"}, {"others", "direct"}}));
  auto& home = ready({serviceJson("svc-a")});
  const auto& a = open(home);
  // The probe reads the configuration anew on each call. With others as "direct" it answers true,
  // and once the backend names svc-b the same probe answers false.
  EXPECT_TRUE(await(a.probes.splitOthersDirect()));
  backend->on("GET", "/split-tunneling",
              FakeResponse::success({{"entry_service_id", "svc-a"}, {"others", "svc-b"}}));
  EXPECT_FALSE(await(a.probes.splitOthersDirect()));
  // A failed read fails the probe; the check reports it.
  backend->on("GET", "/split-tunneling", FakeResponse::refusal(500, "down"));
  auto failing = a.probes.splitOthersDirect();
  // Run to its end without await, so the failure stays on the task and can be looked at.
  ASSERT_TRUE(until([&] { return failing.done(); }));
  EXPECT_TRUE(failing.failed());
  // A read cut off because the engine moved on answers false: the opening is over.
  auto stale = a.probes.splitOthersDirect();
  // Moved on after the read has started. The backend still answers 500 here, so false instead of a
  // failure shows that the superseded opening is looked at before the error is passed on.
  ++engine->generation;
  EXPECT_FALSE(await(stale));
  // Once the engine moved on, it reads nothing and answers false.
  const size_t reads = backend->requests("GET", "/split-tunneling").size();
  ++engine->generation;
  EXPECT_FALSE(await(a.probes.splitOthersDirect()));
  // The unchanged request count shows that the guard stands before the read and not just after it.
  EXPECT_EQ(backend->requests("GET", "/split-tunneling").size(), reads);
}

TEST_F(ConnectionCheckTest, ARevalidationSilencesEveryOpenerButTheReconnectAdvice) {
  backend->on("GET", "/split-tunneling",
              FakeResponse::success({{"entry_service_id", "svc-a"}, {"others", "direct"}}));
  engine->preferred = P::wireguard;  // the revalidation keeps the protocol
  auto& home = ready({kestrixService("svc-a"), serviceJson("svc-b")});
  const auto& a = open(home);
  // Holding the old object keeps its address from being used again, so the pointer comparison
  // below really tells old from new.
  const ActiveServicePtr before = home.model().selection._selectedService;
  revalidate(home);
  ASSERT_TRUE(home.model().selection._selectedService);
  ASSERT_NE(home.model().selection._selectedService, before);  // a fresh object, the same id
  ASSERT_EQ(home.model().selection._selectedService->id, "svc-a");

  a.openSupport("verdict: tunnelDown");
  EXPECT_TRUE(gDrafts.empty());
  EXPECT_FALSE(a.readConnectResult());
  const size_t reads = backend->requests("GET", "/split-tunneling").size();
  EXPECT_FALSE(await(a.probes.splitOthersDirect()));
  EXPECT_EQ(backend->requests("GET", "/split-tunneling").size(), reads);
  // Counted before the loop, because the silenced advices must start no connect. The reconnect
  // comes last in this test since it does act on the engine and would spoil these checks.
  const size_t connects = engine->connects.size();
  for (const A advice :
       {A::switchToKestrix, A::fixSplitTunneling, A::chooseVpn, A::changeLocation}) {
    await(a.onAdvice(advice));
  }
  settle();
  EXPECT_EQ(engine->connects.size(), connects);
  EXPECT_EQ(home.model().connect._selectedProtocol, P::wireguard);
  EXPECT_EQ(gSplitRoutes, 0);
  EXPECT_EQ(changeLocationPages(), 0u);
  EXPECT_FALSE(refused());

  // The reconnect advice compares the selection by id: it is carried out.
  auto reconnect = a.onAdvice(A::reconnect);
  finish(reconnect);
  EXPECT_FALSE(refused());
  EXPECT_TRUE(engine->traced("check reconnect: result="));
}

TEST_F(ConnectionCheckTest, TheReconnectAdviceTakesTheScreenFromAFixerRun) {
  auto& home = ready({serviceJson("svc-a")});
  const auto& a = open(home);
  // The run is created after the opening and is current at first. The reconnect has to end that,
  // or two flows would drive the same screen.
  const auto fixer = HomeAutofixOwner::create(home);
  ASSERT_TRUE(fixer->contextCurrent());
  auto reconnect = a.onAdvice(A::reconnect);
  finish(reconnect);
  EXPECT_FALSE(fixer->contextCurrent());
  EXPECT_TRUE(engine->traced("check reconnect: result="));
  // Without a selection there is nothing to reconnect.
  home.model().selection._selectedService = nullptr;
  // Called on home directly, past the callback the page was given, so the branch for a missing
  // selection is reached and leaves its own trace instead of a refusal.
  await(home._applyConnectionCheckAdvice(A::reconnect));
  EXPECT_TRUE(engine->traced("check reconnect: no selected VPN"));
}

TEST_F(ConnectionCheckTest, TheReconnectNoticeReadsOkOnlyForTrue) {
  enum class After { nothing, otherService, otherAccount };
  struct Case {
    std::optional<bool> answer;
    After after;
    std::optional<std::string> key;  // none: no notice
  };
  // A definite true or false is reported even if the selection or the account has changed since. A
  // missing answer reads as failed while both still match, and gives no notice once either has
  // changed.
  const Case cases[] = {
      {true, After::nothing, "connection_check_reconnect_ok"},
      {false, After::nothing, "connection_check_reconnect_failed"},
      {std::nullopt, After::nothing, "connection_check_reconnect_failed"},
      {true, After::otherService, "connection_check_reconnect_ok"},
      {false, After::otherAccount, "connection_check_reconnect_failed"},
      {std::nullopt, After::otherService, std::nullopt},
      {std::nullopt, After::otherAccount, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.answer) + " " +
                 std::to_string(static_cast<int>(c.after)));
    // Signed in again for each case, because a case with another account leaves acc-2 behind.
    signIn(token("acc-1", "s1"), "refresh-1");
    auto& home = ready({serviceJson("svc-a"), serviceJson("svc-b")});
    // Captured before the change below, as the reconnect would have done at its start. Taken
    // afterwards it would match the new account and the case would prove nothing.
    const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
    if (c.after == After::otherService) home.model().selection._selectedService = gListed[1];
    if (c.after == After::otherAccount) signIn(token("acc-2", "s1"), "refresh-2");
    ConnectionCheckOpener::answerCheckReconnect(home, "svc-a", scope, c.answer);
    settle();
    const auto shown = notice();
    if (!c.key) {
      EXPECT_FALSE(shown);
    } else {
      ASSERT_TRUE(shown);
      // Success and failure share one notice key, so the message is what tells them apart.
      EXPECT_EQ(shown->key, Key(kConnectionCheckResultKey));
      EXPECT_EQ(shown->message, tr(*c.key));
    }
    // The result is traced even when no notice is shown, with "none" for a missing answer.
    EXPECT_TRUE(engine->traced("check reconnect: result=" +
                               (c.answer ? std::string(*c.answer ? "true" : "false") : "none")));
    advance(std::chrono::seconds(5));  // a notice that does not stay
    EXPECT_FALSE(notice());
  }
}

// Read at each probe, so a test can cut the traffic in the middle of a run.
bool gTrafficFlows = true;
Task<bool> scriptedProbe() { return readyTask(gTrafficFlows); }
// The same network on every read, so the health check sees no network change that could explain
// the dead tunnel.
Task<std::optional<std::string>> fixedFingerprint() {
  return readyTask(std::optional<std::string>("eth0=192.168.1.2"));
}

TEST_F(ConnectionCheckTest, TheGiveUpNoticeOfAGuestsTunnelOpensTheCheck) {
  using namespace std::chrono_literals;
  gTrafficFlows = true;
  homeSeams().trafficProbe.replace(scriptedProbe);
  homeSeams().readNetworkFingerprint.replace(fixedFingerprint);
  // A fixed value in place of chance keeps the fake time steps below repeatable.
  homeSeams().resumeRandom.replace([] { return 0.5; });
  engine->protocol = P::wireguard;
  engine->preferred = P::wireguard;
  engine->available = std::vector<P>{P::wireguard};
  engine->tunnelStatus = TunnelStatus::connected;
  engine->activeService = "svc-g";
  auto& home = ready({serviceJson("svc-g", {{"access", "guest"}})});
  settle();
  ASSERT_EQ(home.model().connect.connectState, ConnectState::connect);
  // Dead, and still dead after the recovery's reconnect.
  gTrafficFlows = false;
  // The recovery's reconnect is left at connecting, so it does not finish at once. The test moves
  // it to connected after six seconds, and the probe that still fails during the next ten brings
  // the give-up notice.
  engine->statusAfterConnect = TunnelStatus::connecting;
  home._tunnelHealth().sessionStarted();
  spawn(home._verifyTunnelHealth(), "verify");
  advance(6s);
  engine->tunnelStatus = TunnelStatus::connected;
  engine->statusAfterConnect = TunnelStatus::connected;
  advance(10s);
  const auto shown = notice();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->message, tr("tunnel_dead_gave_up"));
  ASSERT_TRUE(shown->action);
  EXPECT_EQ(shown->action->label, tr("connection_check"));
  shown->action->onPressed();
  settle();
  ASSERT_EQ(gPages.size(), 1u);
  EXPECT_EQ(gPages[0].serviceId, "svc-g");
  EXPECT_FALSE(gPages[0].openAutofix);  // a guest's service gets no fixer
}

TEST_F(ConnectionCheckTest, HomesButtonOpensTheCheckWhenSignedIn) {
  ready({serviceJson("svc-a")});
  // The location sheet lies over the lower window here: press the button itself.
  Element* button = tester.find(byKey(Key("home-connection-check")));
  ASSERT_TRUE(button);
  EXPECT_EQ(tester.textOf(byKey(Key("home-connection-check"))), tr("connection_check"));
  // Runs the handler without a tap, so nothing lying over the button can catch it.
  button->widget().as<ButtonWidget>()->o.onPressed();
  settle();
  ASSERT_EQ(gPages.size(), 1u);
  EXPECT_EQ(gPages[0].serviceId, "svc-a");
  tester.backButton();
  settle();
  // Signed out, home offers no check.
  MyAPI::_setAccessToken(std::nullopt);
  // The token was dropped without telling home, so a rebuild is asked for before looking for the
  // button.
  state().rebuild();
  settle();
  EXPECT_FALSE(tester.exists(byKey(Key("home-connection-check"))));
}

// The registered check page itself, over probes that know nothing: home's button opens it.
ConnectionProbes homeCheckSilentProbes(ConnectionCheckProbes) {
  ConnectionProbes p;
  // An empty optional means the probe does not know, which is not the same as a tunnel that is
  // down. The check can therefore reach no more than an inconclusive verdict.
  p.tunnelUp = [] { return readyTask(std::optional<bool>()); };
  return p;
}

TEST_F(ConnectionCheckTest, HomesButtonOpensTheRegisteredCheckPage) {
  // Takes over the route from the fixture's stub box, so gPages stays empty here and the test
  // looks at the page's own state.
  installConnectionCheckPages(pages());
  connectionCheckPageSeams().probes.replace(homeCheckSilentProbes);
  ready({serviceJson("svc-a")});
  Element* button = tester.find(byKey(Key("home-connection-check")));
  ASSERT_TRUE(button);
  button->widget().as<ButtonWidget>()->o.onPressed();
  settle();
  ASSERT_TRUE(tester.exists(byType<ConnectionCheckPage>()));
  auto& page = tester.stateOf<ConnectionCheckPageState>(byType<ConnectionCheckPage>());
  ASSERT_TRUE(page.result);
  EXPECT_EQ(page.result->serviceId, "svc-a");
  EXPECT_EQ(page.result->outcome.verdict, ConnectionVerdict::inconclusive);
  tester.backButton();
  settle();
  // The fixture does not reset this seam, so the test does it to keep the silent probes out of
  // later ones.
  ConnectionCheckPageSeams::resetForTest();
}

TEST_F(ConnectionCheckTest, TheReconnectAdviceRefusesWithItsFlags) {
  enum class Change { newerOpening, otherService, otherProtocol, otherAccount };
  struct Case {
    Change change;
    const char* trace;
  };
  // Each change turns exactly one flag false and leaves the others true, so a guard that mixes up
  // two conditions shows in the trace.
  const Case cases[] = {
      {Change::newerOpening,
       "check reconnect: refused, mounted=true session=true check=false vpn=true protocol=true"},
      {Change::otherService,
       "check reconnect: refused, mounted=true session=true check=true vpn=false protocol=true"},
      {Change::otherProtocol,
       "check reconnect: refused, mounted=true session=true check=true vpn=true protocol=false"},
      {Change::otherAccount,
       "check reconnect: refused, mounted=true session=false check=true vpn=true protocol=true"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.trace);
    signIn(token("acc-1", "s1"), "refresh-1");
    auto& home = ready({serviceJson("svc-a"), serviceJson("svc-b")});
    // Cleared for each case, so a trace from an earlier one can neither satisfy nor break the
    // checks below.
    engine->traces.clear();
    // A copy, because the newer opening adds to gPages and may move its elements.
    const ConnectionCheckPageArgs a = open(home);
    switch (c.change) {
      case Change::newerOpening:
        tester.backButton();
        open(home);
        break;
      case Change::otherService:
        home.model().selection._selectedService = gListed[1];
        break;
      case Change::otherProtocol:
        // Changes home's selected protocol alone. The service stays the same, so vpn remains true
        // in the trace.
        home.model().connect._selectedProtocol = P::quelvoKestrix;
        break;
      case Change::otherAccount:
        signIn(token("acc-2", "s1"), "refresh-2");
        break;
    }
    await(a.onAdvice(A::reconnect));
    EXPECT_TRUE(engine->traced(c.trace)) << ::testing::PrintToString(engine->traces);
    EXPECT_FALSE(engine->traced("check reconnect: start"));
  }
}

TEST_F(ConnectionCheckTest, AGoneHomeRefusesTheReconnectAndDropsTheRest) {
  auto& home = ready({serviceJson("svc-a")});
  const ConnectionCheckPageArgs a = open(home);
  // Keeps the engine at hand after unmounting, as its traces are read below. The home reference
  // must not be used from there on.
  const auto engineKept = engine;
  unmount();
  await(a.onAdvice(A::reconnect));
  // The account is still signed in, so session stays true, while the flags that are read from home
  // are all false.
  EXPECT_TRUE(engineKept->traced(
      "check reconnect: refused, mounted=false session=true check=false vpn=false "
      "protocol=false"));
  await(a.onAdvice(A::switchToKestrix));
  a.openSupport("verdict: tunnelDown");
  // Called just when given. With home gone it has to return without touching it.
  if (a.openAutofix) a.openAutofix();
  EXPECT_TRUE(gDrafts.empty());
  EXPECT_FALSE(a.readConnectResult());
}

TEST_F(ConnectionCheckTest, ChooseVpnOpensTheLocationPageOnlyWithoutServices) {
  auto& home = ready({serviceJson("svc-a")});
  // With a service still listed the advice opens nothing, so the list and the selection are both
  // emptied before the second try.
  await(home._applyConnectionCheckAdvice(A::chooseVpn));
  settle();
  EXPECT_EQ(changeLocationPages(), 0u);
  home.model().services._services.clear();
  home.model().selection._selectedService = nullptr;
  // Kept as a task because it lasts as long as the page it opened. It is done once the page is
  // popped, which the last line checks.
  auto adding = home._applyConnectionCheckAdvice(A::chooseVpn);
  settle();
  ASSERT_EQ(changeLocationPages(), 1u);
  const auto& page = changeLocationArgs();
  EXPECT_FALSE(page.service);  // a new location, not a move
  ASSERT_TRUE(page.accountScope);
  EXPECT_TRUE(page.accountScope->isCurrent());
  tester.backButton();
  settle();
  EXPECT_TRUE(adding.done());
}

TEST_F(ConnectionCheckTest, ChangeLocationNeedsAnOwnCurrentScope) {
  auto& home = ready({serviceJson("svc-a"), serviceJson("svc-s", {{"vpn_tier", "shared"}})});
  // Scopes are recorded per object and not per id, so a copy of svc-a starts without one.
  auto& scopes = home.model().selection._serviceScopes;
  // No scope recorded for this object, though one is for another object of the same id.
  home.model().selection._selectedService = std::make_shared<const ActiveService>(*gListed[0]);
  await(home._applyConnectionCheckAdvice(A::changeLocation));
  settle();
  EXPECT_EQ(changeLocationPages(), 0u);
  // A scope of an account that is gone.
  scopes.set(home.model().selection._selectedService, MyAPI::captureAccountRequestScope());
  // The scope was captured under the earlier account, so signing in as another one makes it stale
  // and the move is refused.
  signIn(token("acc-2", "s1"), "refresh-2");
  await(home._applyConnectionCheckAdvice(A::changeLocation));
  settle();
  EXPECT_EQ(changeLocationPages(), 0u);
  signIn(token("acc-1", "s1"), "refresh-1");
  // A shared service is never moved, even with its scope.
  scopes.set(gListed[1], MyAPI::captureAccountRequestScope());
  // Selection and scope are both in order here, so the shared tier alone is what stops the move.
  home.model().selection._selectedService = gListed[1];
  await(home._applyConnectionCheckAdvice(A::changeLocation));
  settle();
  EXPECT_EQ(changeLocationPages(), 0u);
  // The own service with its scope moves.
  home.model().selection._serviceScopes.set(gListed[0], MyAPI::captureAccountRequestScope());
  home.model().selection._selectedService = gListed[0];
  auto moving = home._applyConnectionCheckAdvice(A::changeLocation);
  settle();
  ASSERT_EQ(changeLocationPages(), 1u);
  // Compares pointers: the page must get the very object that was selected.
  EXPECT_EQ(changeLocationArgs().service, gListed[0]);
  tester.backButton();
  settle();
  EXPECT_TRUE(moving.done());
}

TEST_F(ConnectionCheckTest, TheOtherAdvicesActOnHome) {
  auto& home = ready({kestrixService("svc-a")}, P::wireguard);
  await(home._applyConnectionCheckAdvice(A::fixSplitTunneling));
  EXPECT_EQ(gSplitRoutes, 1);
  // These four advices ask nothing of home, so neither the split routes count nor the selected
  // protocol may change.
  for (const A nothing : {A::none, A::checkDeviceNetwork, A::connect, A::contactSupport}) {
    await(home._applyConnectionCheckAdvice(nothing));
  }
  EXPECT_EQ(gSplitRoutes, 1);
  EXPECT_EQ(home.model().connect._selectedProtocol, P::wireguard);
  auto switching = home._applyConnectionCheckAdvice(A::switchToKestrix);
  // Polled until done, since switching takes more steps than a plain call. The protocol is read
  // just after it has finished.
  ASSERT_TRUE(until([&] { return switching.done(); }));
  EXPECT_EQ(home.model().connect._selectedProtocol, P::quelvoKestrix);
}

}  // namespace
}  // namespace quelvo::testing
