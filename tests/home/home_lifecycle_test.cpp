// The home page's wiring and life cycle: what initState connects and dispose undoes, the hooks
// a newer page keeps, and the moves between background and foreground.
#include "home_harness.h"
#include "services/my_api/api_backoff.h"
#include "services/update/app_updater.h"
#include "widgets/lifecycle.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;

// The process-wide notifiers home follows, and whether each has listeners.
std::vector<bool> followed() {
  // The dispose test compares this list whole with an earlier snapshot, so the position tells
  // which notifier differs when it fails. A notifier that home starts to follow belongs here too,
  // or a listener left on it goes unnoticed.
  return {MyAPI::accountRevision().hasListeners(),
          ApiBackoff::instance().changes().hasListeners(),
          MyVPN::connectionRevision().hasListeners(),
          VpnConnectionHistory::instance().hasListeners(),
          PurchasedServiceIntent::instance().hasListeners(),
          HomeCardDismissals::instance().revision().hasListeners(),
          ActiveServicesCacheService::refreshRequests().hasListeners(),
          AppUpdater::instance().reconnectRequests().hasListeners()};
}

// Seams that count the listeners they handed out and still hold.
int gSeamListeners = 0;
// The callback is dropped, so no event from these seams reaches the page. What counts is the
// balance: plus one when a seam is asked to listen, minus one when the Subscription runs its
// closure.
Subscription countedListener(HomeListener) {
  ++gSeamListeners;
  return Subscription([] { --gSeamListeners; });
}

class HomeLifecycleTest : public HomeHarness {};

TEST(HomePageConstants, WatchdogFollowsTheSplitTunnel) {
  // The same 30 and 90 seconds are lived through on the test clock in
  // TheWatchdogStopsAStuckConnectAndRetriesOnce, so a changed limit has to be carried over there.
  EXPECT_EQ(HomePage::watchdogTimeoutFor(false), 30s);
  EXPECT_EQ(HomePage::watchdogTimeoutFor(true), 90s);
  // ARunningConnectCallHoldsTheWatchdogUpTo45Seconds steps to just before and just after this cap,
  // and the stop tests advance by the 500 ms poll below. Both break if the values here move alone.
  EXPECT_EQ(HomePage::connectMaxInFlightWait, 45s);
  EXPECT_EQ(HomePage::disconnectReleasePollInterval, 500ms);
  EXPECT_EQ(HomePage::autofixRestoreLimit, 35s);
}

// With own at 4, seeing 5 is one step ahead and both rules adopt it. Seeing 4 is accepted for an
// intent and refused for an operation, and both refuse a jump to 6 or a step back to 3. A refusal
// leaves the held number as it was.
TEST(HomeOwnershipRules, AdoptersTakeOnlyTheirOwnStep) {
  struct Case {
    int64_t own;
    int64_t seen;
    bool intent;
    bool operation;
  };
  const Case cases[] = {
      {4, 4, true, false}, {4, 5, true, true}, {4, 6, false, false}, {4, 3, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seen);
    // Both adopters write to their first argument, so they need separate copies. With one shared
    // variable and seen at 5, the first call would raise it to 5 and the second would then refuse
    // 5 as no step at all.
    int64_t intent = c.own, operation = c.own;
    EXPECT_EQ(adoptIntent(intent, c.seen), c.intent);
    EXPECT_EQ(intent, c.intent ? c.seen : c.own);
    EXPECT_EQ(adoptOperation(operation, c.seen), c.operation);
    EXPECT_EQ(operation, c.operation ? c.seen : c.own);
  }
}

TEST_F(HomeLifecycleTest, AnOwnedOperationEndsWhenAnythingItCapturedMoves) {
  auto& home = mount();
  const auto selected = serviceOf(serviceJson("svc-a"));
  home.model().selection._selectedService = selected;
  // Each row changes one captured value and leaves the rest alone, so a failure names the value
  // that ownership stopped watching. The protocol row needs a page that does not start on
  // WireGuard, since setting the same value again would move nothing.
  const std::vector<std::pair<const char*, std::function<void()>>> moves = {
      {"connect operation", [&] { ++home.model().connect._connectOperation; }},
      {"engine generation", [&] { ++engine->generation; }},
      {"protocol", [&] { home.model().connect._selectedProtocol = VPNProtocolType::wireguard; }},
      {"tunnel change", [&] { ++home.model().connect._tunnelChangeSerial; }},
      {"selection", [&] { home.model().selection._selectedService = nullptr; }},
      {"account", [] { MyAPI::_raiseAccountRevision(); }},
  };
  for (const auto& [name, move] : moves) {
    SCOPED_TRACE(name);
    // The capture is taken anew for each row because the counters moved by earlier rows stay
    // moved. An owner from before the loop would already be out of date and the later rows would
    // prove nothing.
    const auto owner = HomeOwnership::capture(home);
    EXPECT_TRUE(owner.current(home));
    move();
    EXPECT_FALSE(owner.current(home));
    // Puts the selection back after the row that cleared it, so that the account row captures a
    // page with a selected service like the others.
    home.model().selection._selectedService = selected;
  }
  const auto owner = HomeOwnership::capture(home);
  unmount();
  EXPECT_FALSE(owner.accountCurrent());  // the page is gone: nothing of it is touched
}

TEST_F(HomeLifecycleTest, MountThenDisposeLeavesNothingBehind) {
  // The counter is a global of the test process, so it starts from zero here and not from whatever
  // an earlier test left.
  gSeamListeners = 0;
  auto& seams = homeSeams();
  for (auto* s :
       {&seams.listenStatusDesign, &seams.listenNetworkOrWake, &seams.listenBusinessState,
        &seams.listenCorporateKeyRevoked, &seams.listenSplitExitUnavailable,
        &seams.listenAutofixTrigger, &seams.listenSplitDismissals, &seams.listenSplitMissingExits,
        &seams.listenPairEntryWatch, &seams.listenSuspendedNoticeDismissals}) {
    // The seams have to be replaced before the first mount, because the page subscribes while it
    // is being set up.
    s->replace(countedListener);
  }
  // The account lists no services, which is why the push for "svc-1" further down finds nothing to
  // select.
  answerServices(nlohmann::json::array());
  // Other services start listening on first use; take the state after one page came and went.
  mount();
  unmount();
  const auto before = followed();
  auto& home = mount();
  // Ten seams are replaced above and each is asked once. The first page must have given its ten
  // back on unmount, or the count would be 20 here.
  EXPECT_EQ(gSeamListeners, 10);
  for (bool listened : followed()) EXPECT_TRUE(listened);
  auto& slots = HomeHookSlots::instance();
  EXPECT_TRUE(slots.pushSelectVpnHook.fn && slots.pushSelectOwnedVpnHook.fn &&
              slots.oskelSwitchProtocolHook.fn && slots.oskelSelectedServiceIdHook.fn);
  ASSERT_TRUE(engine->hook);
  // The owner is compared as a HomeContext address. A base class may lie at another address than
  // the whole object, so the cast keeps both sides on the same pointer.
  EXPECT_EQ(slots.trayOwner, static_cast<HomeContext*>(&home));
  // A push naming a service the account does not have selects nothing.
  const auto push = slots.pushSelectVpnHook.fn("svc-1");
  EXPECT_FALSE(await(push));

  // A fetch waiting for its answer at dispose fails with "disposed".
  // The launch's own load first.
  ASSERT_TRUE(until([&] { return !home.model().services._servicesLoading; }));
  settle();
  // The baseline is taken after the launch's own load has ended and settled. A late read of the
  // launch would otherwise be counted as the background fetch below.
  const size_t launched = activeReads();
  // An answer that hangs keeps the fetch open, so that the unmount falls in the middle of it.
  backend->on("GET", "/services/active", fakes::FakeResponse::hang());
  spawn(home._revalidateActiveServersInBackground());
  ASSERT_TRUE(until([&] { return activeReads() == launched + 1; }));
  ASSERT_TRUE(home.model().services._servicesFetch);
  // The future has to be taken before the unmount, because the page's model must not be touched
  // through home afterwards.
  const auto pending = home.model().services._servicesFetch->future();
  unmount();
  // This assertion carries the try block below: if the future had not failed, get() would not
  // throw and the block would pass without checking the text.
  ASSERT_TRUE(pending.failed());
  try {
    (void)pending.get();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "disposed");
  }

  EXPECT_EQ(gSeamListeners, 0);
  // Compared with the snapshot and not with all false, since other services may keep listeners of
  // their own on these notifiers.
  EXPECT_EQ(followed(), before);
  EXPECT_FALSE(slots.pushSelectVpnHook.fn || slots.pushSelectOwnedVpnHook.fn ||
               slots.oskelSwitchProtocolHook.fn || slots.oskelSelectedServiceIdHook.fn);
  EXPECT_FALSE(engine->hook);
  EXPECT_EQ(slots.trayOwner, nullptr);
  // The poll timer went with the page.
  advance(Duration(60'000));
  // The one read above the baseline is the hanging fetch itself. A minute on the test clock must
  // add no other.
  EXPECT_EQ(activeReads(), launched + 1);
}

TEST_F(HomeLifecycleTest, ANewerPageKeepsItsHooksWhenTheOlderGoes) {
  // The two pages differ by key, so when the column shrinks from two children to one it is the
  // older page that is disposed. Both share one engine, which makes its hook contested in the same
  // way as the slots.
  const auto keyed = [this](const char* key) {
    auto p = std::make_shared<HomePage>(HomePageOptions{.engine = engine});
    p->key = Key(key);
    return Widget(p);
  };
  tester.pumpWidget(Column({keyed("older")}));
  settle();
  tester.pumpWidget(Column({keyed("older"), keyed("newer")}));
  settle();
  auto pages = tester.findAll(byType<HomePage>());
  ASSERT_EQ(pages.size(), 2u);
  auto& slots = HomeHookSlots::instance();
  // Kept as a bare address because it is used for nothing but comparing owners after the older
  // page is gone.
  const void* newer = slots.trayOwner;
  // The older page goes; the newer stays at its place.
  tester.pumpWidget(Column({keyed("newer")}));
  settle();
  ASSERT_EQ(tester.findAll(byType<HomePage>()).size(), 1u);
  EXPECT_EQ(slots.trayOwner, newer);
  EXPECT_EQ(slots.pushSelectVpnHook.owner, newer);
  EXPECT_EQ(slots.pushSelectOwnedVpnHook.owner, newer);
  EXPECT_EQ(slots.oskelSwitchProtocolHook.owner, newer);
  EXPECT_EQ(slots.oskelSelectedServiceIdHook.owner, newer);
  EXPECT_EQ(slots.homeSelectedServiceOwner, newer);
  // If the older page cleared the hook on dispose without asking whose it was, the engine would be
  // left with none although a page is still there.
  EXPECT_TRUE(engine->hook);
}

TEST_F(HomeLifecycleTest, BackgroundTwiceDropsTheTrialOfferOnceOnResume) {
  auto& home = mount();
  auto& trial = home.model().trial;
  trial._windowTrialOffer = nlohmann::json{{"id", "offer"}};
  // Both trial values are set by hand, so that the resume has something to clear and the two false
  // results at its end mean something.
  trial._trialDismissed = true;
  spawn(home.didChangeAppLifecycleState(LifecycleState::paused));
  spawn(home.didChangeAppLifecycleState(LifecycleState::hidden));
  settle();
  EXPECT_TRUE(home.model().lifecycle._inBackground);
  // Going to the background leaves the offer in place, even when reported twice. It is the resume
  // that drops it.
  EXPECT_TRUE(trial._windowTrialOffer);
  spawn(home.didChangeAppLifecycleState(LifecycleState::resumed));
  settle();
  EXPECT_FALSE(home.model().lifecycle._inBackground);
  EXPECT_FALSE(trial._windowTrialOffer);
  EXPECT_FALSE(trial._trialDismissed);
  // A second resume without a trip to the background keeps a new offer (with a paid service
  // listed, the resume reloads no trial offer either).
  home.model().services._services = {serviceOf(serviceJson("paid-1"))};
  trial._windowTrialOffer = nlohmann::json{{"id", "offer-2"}};
  spawn(home.didChangeAppLifecycleState(LifecycleState::resumed));
  settle();
  EXPECT_TRUE(trial._windowTrialOffer);
  // Inactive is remembered, and only while it lasts.
  spawn(home.didChangeAppLifecycleState(LifecycleState::inactive));
  settle();
  EXPECT_TRUE(home.model().lifecycle._appInactive);
  // Inactive has its own flag and does not count as a trip to the background.
  EXPECT_FALSE(home.model().lifecycle._inBackground);
}

TEST_F(HomeLifecycleTest, ResumeShowsTheTunnelUnlessSomethingElseOwnsTheControl) {
  // The field shown is the state before the resume and expected the one after it. With
  // operationMoves set, a connect begins while the status read is open; status is what that read
  // then answers.
  struct Case {
    const char* name;
    bool switching;
    bool connectInFlight;
    ConnectState shown;
    bool operationMoves;
    TunnelStatus status;
    ConnectState expected;
  };
  const Case cases[] = {
      {"plain resume", false, false, ConnectState::disconnect, false, TunnelStatus::connected,
       ConnectState::connect},
      {"protocol switch", true, false, ConnectState::disconnect, false, TunnelStatus::connected,
       ConnectState::disconnect},
      {"disconnecting", false, false, ConnectState::disconnecting, false, TunnelStatus::connected,
       ConnectState::disconnecting},
      {"connect during the read", false, false, ConnectState::disconnect, true,
       TunnelStatus::connected, ConnectState::disconnect},
      // A connect of this page still runs: a tunnel not up yet stays shown as coming up.
      {"connect in flight", false, true, ConnectState::connecting, false,
       TunnelStatus::disconnected, ConnectState::connecting},
      {"unknown status", false, false, ConnectState::connecting, false, TunnelStatus::unknown,
       ConnectState::connecting},
  };
  auto& home = mount();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto& connect = home.model().connect;
    connect._switching = c.switching;
    connect._connectInFlight = c.connectInFlight;
    home.setConnectState(c.shown);
    engine->tunnelStatus = c.status;
    engine->protocol = VPNProtocolType::wireguard;
    // Holding the status read stops the resume halfway, which gives the test a moment between the
    // question and the answer in which to change the page.
    engine->holdStatus = true;
    const auto resumed = home.didChangeAppLifecycleState(LifecycleState::resumed);
    settle();
    ASSERT_TRUE(engine->heldStatus);
    // The step makes the answer belong to an older operation. In that row the engine reports
    // connected, yet the control stays at disconnect because the newer connect owns it.
    if (c.operationMoves) ++connect._connectOperation;
    engine->releaseStatus(c.status);
    settle();
    EXPECT_EQ(connect.connectState, c.expected);
    // When the resume takes over a running tunnel it takes the engine's protocol with it. The
    // other rows leave the control as it was, so there is nothing to adopt.
    if (c.expected == ConnectState::connect) {
      EXPECT_EQ(connect._selectedProtocol, VPNProtocolType::wireguard);
    }
    // One page serves the whole table, so the flags are put back or a row would inherit the switch
    // or the running connect of the one before.
    connect._switching = false;
    connect._connectInFlight = false;
    home.setConnectState(ConnectState::disconnect);
  }
}

TEST_F(HomeLifecycleTest, ResumeReloadsTheTrialOfferOnlyWhileHomeIsOnTop) {
  int loads = 0;
  HomePageOptions options{
      .windowTrialOfferLoader = [&loads]() -> Task<std::optional<nlohmann::json>> {
        ++loads;
        return readyTask(std::optional<nlohmann::json>());
      },
      .engine = engine};
  // Home sits on a route of a root navigator here, because the second row has to push another page
  // above it.
  tester.pumpWidget(Navigator({.routes = {{"/",
                                           [&](BuildContext&, const RouteSettings&) {
                                             return Widget(SnackBarHost(MakeHomePage(options)));
                                           }}},
                               .root = true}));
  settle();
  auto& home = state();
  // The list must be empty for the first row to count a load: with a paid service listed, a resume
  // asks for no trial offer.
  ASSERT_TRUE(home.model().services._services.empty());
  struct Case {
    const char* name;
    bool covered;
    int loads;
  };
  // The order matters, since the page pushed for the second row is not popped again and would
  // cover home in a row after it.
  const Case cases[] = {{"home on top", false, 1}, {"a page above home", true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.covered) {
      (void)rootNavigator()->pushRoute(
          std::make_shared<Route>(RouteSettings{.name = "above"}, RouteKind::page,
                                  [](BuildContext&) { return Widget(SizedBox(1, 1)); }));
      settle();
    }
    // Loads made while mounting, or by the row before, are not the resume's and are wiped first.
    loads = 0;
    spawn(home.didChangeAppLifecycleState(LifecycleState::resumed));
    settle();
    EXPECT_EQ(loads, c.loads);
  }
}

TEST_F(HomeLifecycleTest, ResumeNudgesTheAutoResumeOnlyForARememberedWish) {
  auto& home = mount();
  spawn(home.didChangeAppLifecycleState(LifecycleState::resumed));
  settle();
  // The first resume is the counter-check: without a remembered service nothing may be scheduled,
  // so the timer seen later comes from the wish.
  EXPECT_FALSE(home._autoResume().timerPending());
  auto remember = VpnDesiredState::remember("svc-1", VPNProtocolType::wireguard);
  settle();
  spawn(home.didChangeAppLifecycleState(LifecycleState::resumed));
  settle();
  // Either state proves the nudge, as settling may already have carried the timer over into its
  // run.
  EXPECT_TRUE(home._autoResume().timerPending() || home._autoResume().running());
}

}  // namespace
}  // namespace quelvo::testing
