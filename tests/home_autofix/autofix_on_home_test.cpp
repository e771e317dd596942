// The fixer opened from home: who may open it and what it reports, the owner that a later user
// action makes stale, the forced stop, the return of the VPN, the resolved report, the purchase,
// the location label, and the check window against a hold that carries a gate.
#include "autofix_harness.h"
#include "pages/home/connection_check_opener.h"
#include "services/assistant_draft.h"
#include "services/my_vpn/stores/vpn_desired_state.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

// The fixer's seams are replaced by recorders that write into the globals below, so a test opens
// the fixer from a mounted home and then calls the callbacks its controller holds. The page counts
// as open until the test completes gPageOpen. Each run has an owner, and a newer owner or a user
// action makes the callbacks of the older run stale. The window tests at the end start from a
// network check that stops an up tunnel and follow the window it leaves open until something
// closes it.
struct SentEvent {
  std::string name;
  nlohmann::ordered_json properties;
  std::string serviceId;
};
// The replaced seams are lambdas without captures, so they record into globals, which the
// fixture's constructor empties for each test.
std::vector<SentEvent> gEvents;
std::optional<AutofixPageArgs> gPage;
// Completing this stands for the user leaving the fixer's page.
std::optional<Completer<void>> gPageOpen;
// Holds the device collection open, so that a test can act between its start and its result.
std::optional<Completer<std::optional<AutofixDeviceReport>>> gDevice;
std::vector<std::string> gResolved;
std::vector<std::string> gDrafts;
int gPairChoices = 0;
int gChangeLocations = 0;

Task<void> openPage(BuildContext*, AutofixPageArgs args) {
  // The arguments are kept because they carry the controller and the page's callbacks, which are
  // the tests' way into the run.
  gPage = std::move(args);
  gPageOpen.emplace();
  return gPageOpen->future();
}

class AutofixOnHomeTest : public AutofixHarness {
 protected:
  AutofixOnHomeTest() {
    gEvents.clear();
    gPage.reset();
    gPageOpen.reset();
    gDevice.reset();
    gResolved.clear();
    gDrafts.clear();
    gPairChoices = 0;
    gChangeLocations = 0;
    auto& seams = autofixSeams();
    seams.sendEvent.replace([](std::string name, nlohmann::ordered_json p, std::string id) {
      gEvents.push_back({name, p, id});
    });
    seams.openAutofixPage.replace(openPage);
    seams.triggerResolved.replace([](std::string id) { gResolved.push_back(id); });
    assistantDraftSeams().openWithDraft.replace(
        [](std::string draft) { gDrafts.push_back(draft); });
  }
  ~AutofixOnHomeTest() override {
    if (gPageOpen) gPageOpen->complete();
  }
  // Opens the fixer for the selected service and answers its controller.
  HomeAutofixControllerPtr open(HomePageState& home, const std::string& entry = "card") {
    // The opening is spawned and not awaited, because its task waits for the page to close. A null
    // answer means that no page has been opened in this test so far: gPage keeps its value between
    // calls, which is why the refused cases run ahead of the accepted ones.
    spawn(home._openAutofix(entry), "open");
    settle();
    return gPage ? gPage->controller : nullptr;
  }
  // The owner the controller's callbacks hold, through a window-free callback.
  const AutofixCallbacks& callbacks(const HomeAutofixControllerPtr& c) { return c->callbacks(); }
};

TEST_F(AutofixOnHomeTest, OnlyAServiceOfTheCustomersOwnOpensTheFixer) {
  struct Case {
    const char* name;
    std::optional<json> service;
  };
  const Case refused[] = {
      {"no selection", std::nullopt},
      {"guest", serviceJson("svc-g", {{"access", "guest"}})},
      {"external", serviceJson("svc-x", {{"access", "external"}})},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    auto& home = ready({c.service.value_or(serviceJson("svc-a"))});
    // The case without a service still lists "svc-a" and drops just the selection, so the refusal
    // comes from the missing selection and not from an empty list.
    if (!c.service) home.model().selection._selectedService.reset();
    // A notice is put up first to show that even a refused opening takes it away.
    home._showTunnelHealthNotice("the tunnel gave up");
    settle();
    ASSERT_TRUE(notice());
    EXPECT_FALSE(open(home));
    EXPECT_FALSE(notice());
    EXPECT_TRUE(gEvents.empty());
    unmount();
  }
  for (const char* entry : {"card", "snackbar", "connection_check"}) {
    // Earlier entries have left their event here, and the count below is for this entry alone.
    gEvents.clear();
    auto& home = ready();
    EXPECT_TRUE(open(home, entry));
    ASSERT_EQ(gEvents.size(), 1u);
    EXPECT_EQ(gEvents[0].name, "autofix_opened");
    EXPECT_EQ(gEvents[0].properties, (nlohmann::ordered_json{{"entry", entry}}));
    EXPECT_EQ(gEvents[0].serviceId, "svc-a");
    gPageOpen->complete();
    settle();
    unmount();
  }
}

TEST_F(AutofixOnHomeTest, TheTunnelNoticeOpensTheFixerAsSnackbar) {
  auto& home = ready();
  // The action comes through homeSeams and not from the page object, but ready() must have mounted
  // a home for it to open the fixer from.
  const auto action = homeSeams().giveUpNoticeOpener(true);
  ASSERT_TRUE(action);
  action();
  settle();
  ASSERT_EQ(gEvents.size(), 1u);
  EXPECT_EQ(gEvents[0].properties["entry"], "snackbar");
  EXPECT_TRUE(gPage);
  (void)home;
}

TEST_F(AutofixOnHomeTest, TheAssistantDraftIsScrubbedBeforeItOpens) {
  auto& home = ready();
  ASSERT_TRUE(open(home));
  gPage->openAssistantWithDraft(
      "intro\nreport: token=abcdefghijklmnopqrstuvwxyz0123456789 at 10.0.0.1");
  ASSERT_EQ(gDrafts.size(), 1u);
  // The scrub is selective: the 36 characters of the token must be gone, while the address on the
  // same line stays readable.
  EXPECT_EQ(gDrafts[0].find("abcdefghijklmnopqrstuvwxyz0123456789"), std::string::npos);
  EXPECT_NE(gDrafts[0].find("10.0.0.1"), std::string::npos);
}

// The fixer page's way to the connection check is home's own opening, for the same selection.
TEST_F(AutofixOnHomeTest, TheFixerPageOpensHomesConnectionCheck) {
  // Static, so that the route's builder can write to it without a capture. It outlives the test
  // body, hence the reset on the next line.
  static std::optional<ConnectionCheckPageArgs> checked;
  checked.reset();
  pages().add<ConnectionCheckPageArgs>(kConnectionCheckRoute,
                                       [](const ConnectionCheckPageArgs& args) {
                                         checked = args;
                                         return Widget(SizedBox(1, 1));
                                       });
  auto& home = ready();
  ASSERT_TRUE(open(home));
  ASSERT_TRUE(gPage->openConnectionCheck);
  gPage->openConnectionCheck();
  settle();
  ASSERT_TRUE(checked);
  // The id is compared with home's current selection, so the check is about the service the user
  // sees.
  EXPECT_EQ(checked->serviceId, home.model().selection._selectedService->id);
}

TEST_F(AutofixOnHomeTest, AUserActionWhileARunWaitsMakesItsCallbacksStale) {
  auto& home = ready();
  auto controller = open(home);
  ASSERT_TRUE(controller);
  // With the collection pending, the tap below falls between the start of the callback and its
  // result.
  autofixSeams().collectDevice.replace([](std::string, std::string) {
    gDevice.emplace();
    return gDevice->future();
  });
  const auto report = callbacks(controller).collectDevice();
  settle();
  ASSERT_TRUE(gDevice);

  // A tap on the main control: a connect the user issues without an owner.
  spawn(home._pressConnectButton(), "tap");
  settle();
  // The report does arrive, yet the callback answers nothing: ownership is looked at again after
  // the wait, not just before it.
  gDevice->complete(AutofixDeviceReport{});
  settle();
  ASSERT_TRUE(report.done());
  EXPECT_EQ(report.get(), std::nullopt);

  const auto check = callbacks(controller).networkCheck();
  settle();
  ASSERT_TRUE(check.done());
  // A stale run ends in two ways: collectDevice answers an empty value, while networkCheck throws,
  // and the text of the exception is part of what is checked.
  try {
    check.get();
    ADD_FAILURE() << "the network check went on";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Autofix ownership changed");
  }
  // The return of the VPN does nothing for a stale run.
  const size_t connects = engine->connects.size();
  // Home is set to disconnected so that a tunnel that is already up can't be the reason why
  // restore does nothing.
  home.setConnectState(ConnectState::disconnect);
  const auto restore = callbacks(controller).restore();
  settle();
  EXPECT_TRUE(restore.done());
  EXPECT_EQ(engine->connects.size(), connects);
}

TEST_F(AutofixOnHomeTest, ASecondFixerMakesTheFirstStale) {
  auto& home = ready();
  auto first = open(home);
  // The first page is closed before the second opening. Its controller is still held here, so its
  // callbacks can be called after the newer owner has taken over.
  gPageOpen->complete();
  settle();
  auto second = open(home);
  ASSERT_TRUE(first && second);
  // State and active service both say that the tunnel of "svc-a" is up, so the two answers can
  // differ through ownership alone.
  home.setConnectState(ConnectState::connect);
  engine->activeService = "svc-a";
  const auto stale = callbacks(first).aliveNow();
  const auto fresh = callbacks(second).aliveNow();
  settle();
  // A stale run answers false and not an empty value, even though the tunnel is up.
  EXPECT_EQ(answerOf(stale), std::optional<bool>(false));
  EXPECT_EQ(answerOf(fresh), std::optional<bool>(true));
}

TEST_F(AutofixOnHomeTest, TheForcedStop) {
  struct Case {
    const char* name;
    std::optional<std::string> active;
    int dropsAtStop;  // 0: never
    // Read 19 s after the call (1 s + 18 s). An empty value means that the stop is still running
    // then.
    std::optional<bool> answerBy20s;
    // Read 31 s after the call, when both stops have had their time.
    std::optional<bool> answer;
    size_t stops;
  };
  const Case cases[] = {
      {"another VPN is up", "svc-other", 1, false, false, 0},
      {"down at the first stop", "svc-a", 1, true, true, 1},
      {"down after the second stop", "svc-a", 2, std::nullopt, true, 2},
      {"never down", "svc-a", 0, std::nullopt, false, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine->stops.clear();
    engine->traces.clear();
    auto& home = ready();
    tunnelUp(home, "svc-a");
    // This overrides the service that tunnelUp set, which is how the first case gets a foreign VPN
    // under a home that believes itself connected.
    engine->activeService = c.active;
    // For the third case the first stop fails with the tunnel still up, the switch below lets the
    // next stop drop it, and the answer is empty at 19 s and true at 31 s, with two stops counted.
    engine->stopDropsTunnel = c.dropsAtStop == 1;
    // A stop that fails ends the home stop at once; the engine's status decides.
    engine->stopError = c.dropsAtStop != 1;
    auto owner = HomeAutofixOwner::create(home);
    const auto stopping = home._autofixForceStop(owner, DisconnectSource::autofix);
    advance(1s);
    // One second in, the first stop is over and the second has not come yet, so the change affects
    // the second one alone.
    if (c.dropsAtStop == 2) engine->stopDropsTunnel = true;
    advance(18s);
    EXPECT_EQ(answerOf(stopping), c.answerBy20s);
    advance(12s);
    ASSERT_TRUE(stopping.done());
    EXPECT_EQ(stopping.get(), c.answer);
    EXPECT_EQ(engine->stops.size(), c.stops);
    // The tunnel belongs to another service, so the run answers false without sending a stop at
    // all.
    if (c.stops == 0) {
      EXPECT_TRUE(engine->traced("autofix: force stop refused, another VPN is up"));
    }
    // Home's own state must follow a confirmed stop; the cases that answer false make no claim
    // about it.
    if (*c.answer) {
      EXPECT_EQ(home.model().connect.connectState, ConnectState::disconnect);
      EXPECT_TRUE(engine->traced("autofix: force stop done, down=true"));
    }
    unmount();
    // The engine outlives the page and serves the next case too, so its switches go back to a stop
    // that works.
    engine->stopDropsTunnel = true;
    engine->stopError = false;
    engine->tunnelStatus = TunnelStatus::disconnected;
  }
}

TEST_F(AutofixOnHomeTest, TheReturnOfTheVpn) {
  // Up already: nothing to bring back.
  auto& home = ready();
  auto controller = open(home);
  tunnelUp(home);
  // Counted after tunnelUp, so that nothing done to bring the tunnel up is taken for a return.
  const size_t connects = engine->connects.size();
  spawn(callbacks(controller).restore(), "restore");
  settle();
  // The trace shows that restore looked at the state and decided; the unchanged count alone would
  // also fit a run that was stale.
  EXPECT_TRUE(engine->traced("autofix: no return of the VPN needed, state=connect"));
  EXPECT_EQ(engine->connects.size(), connects);
  gPageOpen->complete();
  settle();
  unmount();

  // A run on "free:saved" that the list no longer holds returns to the saved free service.
  auto& again = ready({serviceJson("free:saved", {{"service_tier", "free"}})});
  auto saved = serviceOf(serviceJson("free:saved", {{"service_tier", "free"}, {"location", "nl"}}));
  auto fresh = open(again);
  // The list changes after the opening: the run began on "free:saved", and now just "svc-b" is
  // listed, so the target can't be found there.
  gAutofixListed = {serviceOf(serviceJson("svc-b"))};
  again.model().services._services = gAutofixListed;
  again.model().trial._savedFreeService = saved;
  spawn(callbacks(fresh).restore(), "restore");
  advance(5s);
  ASSERT_FALSE(engine->connects.empty());
  EXPECT_EQ(engine->connects.back(), "free:saved");
  // The saved service shares its id with the one listed earlier but also has a location, so this
  // tells which of the two was selected.
  EXPECT_EQ(again.model().selection._selectedService, saved);
}

// The measurement's stop: confirmed, refused with the tunnel already off, or refused and stuck.
TEST_F(AutofixOnHomeTest, TheNetworkChecksStopOfTheTunnel) {
  // stopFails decides what the stop reports, tunnelFalls what happens to the tunnel; the cases
  // show that the second decides whether the check goes on.
  struct Case {
    const char* name;
    bool stopFails;
    bool tunnelFalls;
    const char* trace;
    std::optional<std::string> failure;
  };
  const Case cases[] = {
      {"confirmed", false, true, "autofix: VPN stopped for the check", std::nullopt},
      {"refused, already off", true, true, "), but the VPN is already off", std::nullopt},
      {"refused, stuck", true, false, "), VPN connected: stopping the current tunnel",
       "Autofix: the VPN does not stop"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine->traces.clear();
    auto& home = ready();
    tunnelUp(home);
    engine->stopError = c.stopFails;
    engine->stopDropsTunnel = c.tunnelFalls;
    auto controller = open(home);
    const auto check = callbacks(controller).networkCheck();
    // Long enough for the stuck case as well, where the callback has to give up waiting for the
    // tunnel.
    advance(60s);
    ASSERT_TRUE(check.done());
    EXPECT_TRUE(engine->traced(c.trace));
    std::optional<std::string> failure;
    try {
      const AutofixNetworkFacts facts = check.get();
      // The facts tell how things stood before the stop, so this is true although the tunnel is
      // down by now.
      EXPECT_TRUE(facts.wasConnected);
    } catch (const std::exception& e) {
      failure = e.what();
    }
    // Compares both ways: an unexpected exception fails the cases without a failure, and a missing
    // one fails the stuck case.
    EXPECT_EQ(failure, c.failure);
    if (!c.failure) {
      EXPECT_EQ(home.model().connect.connectState, ConnectState::disconnect);
    }
    gPageOpen->complete();
    settle();
    unmount();
    engine->stopError = false;
    engine->stopDropsTunnel = true;
    engine->tunnelStatus = TunnelStatus::disconnected;
  }
}

TEST_F(AutofixOnHomeTest, AFreeRunsResolvedReportAlsoResolvesTheHomeService) {
  auto& home = ready({serviceJson("free:saved", {{"service_tier", "free"}})});
  engine->freeSessionId = "free:session-7";
  auto controller = open(home);
  ASSERT_TRUE(controller);
  // The controller runs under the id of the free session, while home's selection is "free:saved".
  EXPECT_EQ(controller->serviceId(), "free:session-7");
  // The report has to be carried over to the id home knows, otherwise the home service would keep
  // its trouble after a good run.
  callbacks(controller).reportedAllOk();
  EXPECT_EQ(gResolved, std::vector<std::string>{"free:saved"});
}

TEST_F(AutofixOnHomeTest, APurchaseWithPairedEntryOptionsOpensThePairChoice) {
  for (const bool enabled : {true, false}) {
    gPairChoices = 0;
    gChangeLocations = 0;
    auto& home = ready();
    auto& seams = autofixSeams();
    seams.pairEntryExitIdFor.replace(
        [](std::string) { return std::optional<std::string>("exit"); });
    if (enabled) {
      seams.pairEntryOptionsEnabled.replace([](std::string id) { return id == "exit"; });
    } else {
      // Replacing with nullptr leaves the seam empty, which has to count as switched off: the
      // purchase then goes to the location choice.
      seams.pairEntryOptionsEnabled.replace(nullptr);
    }
    seams.openPairEntryChoice.replace([](BuildContext*, std::string exit, AccountRequestScope) {
      EXPECT_EQ(exit, "exit");
      ++gPairChoices;
      return readyTask();
    });
    seams.openChangeLocation.replace([](BuildContext*, AccountRequestScope, std::string package) {
      EXPECT_EQ(package, "RU");
      ++gChangeLocations;
      return readyTask();
    });
    auto controller = open(home);
    // An empty purchase is enough, since the way taken depends on the paired exit and the seam
    // above.
    spawn(callbacks(controller).checkout(AutofixPurchase{}), "checkout");
    settle();
    // Both counters are checked in both rounds, so opening the two choices together would fail as
    // well.
    EXPECT_EQ(gPairChoices, enabled ? 1 : 0);
    EXPECT_EQ(gChangeLocations, enabled ? 0 : 1);
    gPageOpen->complete();
    settle();
    unmount();
  }
}

TEST_F(AutofixOnHomeTest, TheLocationLabelOfAMissingServiceIsEmpty) {
  auto& home = ready({serviceJson("svc-a", {{"location", "de-fra"}})});
  auto other = serviceOf(serviceJson("svc-z", {{"location", "nl-ams"}}));
  // "svc-z" has a location of its own but is not listed. The empty label shows that the service
  // must be found in home's list first.
  EXPECT_EQ(home.autofix()._autofixLocationLabel(*other, "en"), "");
  EXPECT_FALSE(home.autofix()._autofixLocationLabel(*gAutofixListed[0], "en").empty());
}

// ---- the check window, with a hold that carries a gate ----

// A controller whose phase and facts the test sets.
class ScriptedAutofixController : public AutofixController {
 public:
  using AutofixController::AutofixController;
  AutofixPhase phase() const override { return scriptedPhase; }
  std::optional<AutofixNetworkFacts> facts() const override { return scriptedFacts; }
  // Both values are set before the listeners are told, because a listener that reads the
  // controller at once must see a phase and facts that belong together.
  void script(AutofixPhase phase, std::optional<AutofixNetworkFacts> facts) {
    scriptedPhase = phase;
    scriptedFacts = std::move(facts);
    notifyListeners();
  }

 private:
  AutofixPhase scriptedPhase = AutofixPhase::idle;
  std::optional<AutofixNetworkFacts> scriptedFacts;
};

class AutofixWindowTest : public AutofixOnHomeTest {
 protected:
  // Set before a test can start a check, since the hold is taken during the check.
  AutofixWindowTest() { engine->checkHoldGated = true; }
  // The fixer's network check on an up tunnel: it stops the tunnel and opens the window.
  std::pair<HomeAutofixControllerPtr, AutofixOffWindowPtr> measured(HomePageState& home) {
    tunnelUp(home);
    auto controller = open(home);
    const auto check = callbacks(controller).networkCheck();
    advance(2s);
    EXPECT_TRUE(check.done());
    // The window comes from home's model and may be null, so the tests assert it before use. Their
    // own pointer lets them read closed after the model has dropped the window.
    return {controller, home.model().autofix._autofixWindow};
  }
};

TEST_F(AutofixWindowTest, TheWindowClosesWithTheReturnOfTheVpnAt110s) {
  auto& home = ready();
  auto [controller, window] = measured(home);
  ASSERT_TRUE(window);
  EXPECT_TRUE(callbacks(controller).offForCheck());
  EXPECT_TRUE(homeSeams().autofixWindowOpen());
  EXPECT_EQ(home.model().connect.connectState, ConnectState::disconnect);
  const size_t connects = engine->connects.size();
  // With the 2 s spent in measured(), this is about 102 s, still short of the limit of 110 s; the
  // next step reaches 117 s and passes it.
  advance(100s);
  EXPECT_FALSE(window->closed);
  advance(15s);
  EXPECT_TRUE(engine->traced("autofix: the check ran out of time, bringing the VPN back"));
  EXPECT_TRUE(window->closed);
  EXPECT_FALSE(home.model().autofix._autofixWindow);
  // The hold has to end together with the window and exactly once.
  EXPECT_EQ(engine->checkHoldsEnded, 1);
  EXPECT_EQ(engine->connects.size(), connects + 1);
}

TEST_F(AutofixWindowTest, TwoRequestsShareOneClosing) {
  auto& home = ready();
  auto [controller, window] = measured(home);
  ASSERT_TRUE(window);
  engine->holdConnect = true;  // the return takes its time
  // The two requests differ in their second argument and still share one closing: neither is done
  // while the held connect is pending, and both are done after the wait runs out.
  const auto first = home._autofixCloseWindow(window, true, true);
  const auto second = home._autofixCloseWindow(window, false, true);
  settle();
  EXPECT_FALSE(first.done());
  EXPECT_FALSE(second.done());
  // The return is waited for at most 35 s.
  advance(36s);
  EXPECT_TRUE(first.done());
  EXPECT_TRUE(second.done());
  EXPECT_TRUE(engine->traced("autofix: the VPN did not come back in time (timeout)"));
  EXPECT_EQ(engine->checkHoldsEnded, 1);
  int closings = 0;
  // Each comparison adds 0 or 1, so the sum is the number of closings begun.
  for (const auto& t : engine->traces) closings += t.starts_with("autofix: closing the window");
  EXPECT_EQ(closings, 1);
  // The held connect is answered after the timeout so that its task can finish before the page is
  // torn down.
  engine->heldConnect->complete(ConnectResult::success());
  settle();
}

TEST_F(AutofixWindowTest, ADeadTunnelClosesWithoutReturnAndForgetsTheWish) {
  auto& home = ready();
  // The wish is stored before the check, so that its absence at the end is the work of the
  // closing.
  spawn(VpnDesiredState::remember("svc-a", P::wireguard), "wish");
  settle();
  ASSERT_EQ(VpnDesiredState::serviceId(), std::optional<std::string>("svc-a"));
  // Must be in place before measured(), because the controller is created when the fixer opens.
  autofixSeams().createController.replace([](std::string id, AutofixCallbacks callbacks) {
    return HomeAutofixControllerPtr(
        std::make_shared<ScriptedAutofixController>(std::move(id), std::move(callbacks)));
  });
  auto [controller, window] = measured(home);
  ASSERT_TRUE(window);
  AutofixNetworkFacts facts;
  // These facts say that the tunnel itself carries nothing. That outweighs the finished phase, so
  // the closing starts no connect.
  facts.tunnel = false;
  const size_t connects = engine->connects.size();
  // The phase rule asks for the return.
  std::static_pointer_cast<ScriptedAutofixController>(controller)
      ->script(AutofixPhase::done, facts);
  advance(1s);
  EXPECT_TRUE(window->closed);
  EXPECT_EQ(engine->connects.size(), connects);
  EXPECT_TRUE(engine->traced("autofix: closing the window, restore=false"));
  // With the wish left in place, the dead service would still be the one wanted after the window
  // has closed.
  EXPECT_EQ(VpnDesiredState::serviceId(), std::nullopt);
}

TEST_F(AutofixWindowTest, AReconnectTakesTheWindowOverAndClosesItWhenItEnds) {
  auto& home = ready();
  auto [controller, window] = measured(home);
  ASSERT_TRUE(window);
  // Called while the window is still open, so from here on the reconnect decides when it closes.
  const auto run = callbacks(controller).reconnectWhenReady();
  // This goes past the 110 s of the window. The missing timeout trace below shows that the limit
  // no longer applied once the reconnect had taken over.
  advance(120s);
  ASSERT_TRUE(run.done());
  EXPECT_EQ(run.get(), std::optional<bool>(true));
  EXPECT_FALSE(engine->traced("autofix: the check ran out of time"));
  EXPECT_TRUE(engine->traced("autofix: reconnect over, state=connect"));
  EXPECT_TRUE(window->closed);
  EXPECT_EQ(engine->checkHoldsEnded, 1);
}

TEST_F(AutofixWindowTest, ThePageGoingClosesTheWindowWithoutWaiting) {
  auto& home = ready();
  auto [controller, window] = measured(home);
  ASSERT_TRUE(window);
  gPageOpen->complete();
  // No time is advanced between the page's end and the checks, so a closing that waited for the
  // VPN would not be finished here.
  unmount();
  EXPECT_TRUE(window->closed);
  EXPECT_EQ(engine->checkHoldsEnded, 1);
}

}  // namespace
}  // namespace quelvo::testing
