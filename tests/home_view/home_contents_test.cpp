// The location sheet's contents and home's notices on the mounted home page: the source filter,
// the free cards' arguments, the trial opening, the home error's close button, the split-exit
// notice, the trial offer's dismissal, the split-needs-Kestrix dialog and the suspended renewal.
#include <gtest/gtest.h>

#include "../home/home_harness.h"
#include "composition/free_vpn_wiring.h"
#include "localization/translations.h"
#include "pages/home/view/home_view_seams.h"
#include "pages/home/view/sheet_contents.h"
#include "widgets/controls.h"
#include "widgets/home/sheet/vpn_source_filter.h"
#include "widgets/navigator.h"
#include "widgets/suspended_services/suspended_renewal.h"

namespace quelvo::testing {
namespace {

using P = VPNProtocolType;

// Mounts home under a navigator and then writes services into its model directly, so a test
// chooses the state without a server answer. Most checks call HomeSheetContents or the notices on
// that state, with seams replaced to record what they are given.
class HomeContents : public HomeHarness {
 protected:
  HomeContents() {
    // Two separate sets of global seams are used here, and both are reset before and after each
    // test so that no replacement reaches the next one.
    HomeViewSeams::resetForTest();
    SuspendedRenewalSeams::resetForTest();
  }
  ~HomeContents() override {
    HomeViewSeams::resetForTest();
    SuspendedRenewalSeams::resetForTest();
  }
  // Home showing these services, as a load would leave it.
  // Under a navigator, so that its dialogs and sheets open.
  HomePageState& loaded(const std::vector<nlohmann::json>& services) {
    // The page mounts and settles first; the model is written afterwards, so what the page did at
    // launch doesn't overwrite the test's services.
    tester.pumpWidget(Navigator(
        {.routes = {{"/", [this](BuildContext&, const RouteSettings&) { return page(); }}},
         .root = true}));
    settle();
    HomePageState& home = state();
    ActiveServiceList list;
    for (const auto& j : services) list.push_back(serviceOf(j));
    // All fields change in one rebuild, so the page isn't built with the new list and the old
    // loading flag.
    home.rebuild([&] {
      home.model().services._services = list;
      home.model().services._servicesLoading = false;
      home._ensureSelectedService();
      // Steps in when home's own rule selected nothing, and takes the first service. With an empty
      // list the selection stays empty.
      if (!home.model().selection._selectedService && !list.empty()) {
        home.model().selection._selectedService = list.front();
      }
    });
    settle();
    return home;
  }
  // Gives the country as an object keyed by language. The split exit row test uses the other form,
  // a list of entries with "lang" and "name".
  static nlohmann::json named(const std::string& id, const std::string& country) {
    return serviceJson(id, {{"country_names", {{"en", country}}}, {"location", country}});
  }
};

TEST_F(HomeContents, OneSourceShowsEveryServiceWhateverTheFilterHolds) {
  HomePageState& home = loaded({serviceJson("a"), serviceJson("b")});
  // The stored filter asks for shared services, yet both services must come back: with a single
  // source there is nothing to filter by.
  home.rebuild([&] { home.model().trial._vpnSource = "shared"; });
  HomeSheetContents contents(&home);
  EXPECT_EQ(idsOf(contents.sourceServices()), (std::vector<std::string>{"a", "b"}));
}

TEST_F(HomeContents, TheListHeaderIsOneCompactFilterWithTheSavedFreeVpn) {
  HomePageState& home = loaded({serviceJson("a"), serviceJson("b")});
  home.rebuild([&] {
    home.model().trial._vpnSource = "shared";
    // A saved free VPN is enough to have the header offer the free source, although neither listed
    // service has the free tier.
    home.model().trial._hasSavedFree = true;
  });
  HomeSheetContents contents(&home);
  const Widgets header = contents._sheetListHeader();
  ASSERT_EQ(header.size(), 1u);
  const auto* filter = header.front().as<VpnSourceFilter>();
  // as() gives null for another widget type, so this check has to come before the options are
  // read.
  ASSERT_NE(filter, nullptr);
  EXPECT_TRUE(filter->o.compact);
  EXPECT_TRUE(filter->o.includeFree);
  EXPECT_EQ(filter->o.source, "shared");
}

// At file level so that the replaced card builders need no captures. It outlives each test, so a
// test has to clear it before counting.
std::vector<FreeCardArgs> gCards;
TEST_F(HomeContents, AFreeAccountWithAFirstHourDeadlineGetsTheBuiltInCode) {
  gCards.clear();
  homeViewSeams().freeFacts.replace([](const HomeTrialFields&) {
    HomeFreeFacts f;
    // A fixed time, one hour past the default value, so the result doesn't hang on the clock. What
    // is tested is that having a deadline brings the first-hour card.
    f.firstHourDeadline = WallTime{} + std::chrono::hours(1);
    f.usageUpsell = true;
    return std::optional<HomeFreeFacts>(f);
  });
  homeViewSeams().freeCard.replace([](FreeCardArgs a) {
    gCards.push_back(a);
    return Widget();
  });
  HomePageState& home = loaded({serviceJson("free:1", {{"vpn_tier", "free"}})});
  // Mounting home already builds cards through the same seam. Clearing here leaves just the two
  // from the direct call below.
  gCards.clear();
  HomeSheetContents contents(&home);
  (void)contents._sheetFreeCards();
  ASSERT_EQ(gCards.size(), 2u);
  EXPECT_EQ(gCards[0].kind, FreeCardKind::firstHour);
  EXPECT_EQ(gCards[0].code, "GLOWX35");
  EXPECT_EQ(gCards[0].discount, 20);
  EXPECT_EQ(gCards[1].kind, FreeCardKind::upsell);
  EXPECT_FALSE(gCards[1].onTrial);  // no trial offer loaded
}

TEST_F(HomeContents, ASplitExitRowNamesTheExitByItsCity) {
  // Wraps one English name in the list form that a service's country and city names can take.
  const auto names = [](const char* name) {
    return nlohmann::json::array({{{"lang", "en"}, {"name", name}}});
  };
  // "entry" is down and names "exit" as the service it goes through. The notice must find that
  // second service and take its city, "Frankfurt", not its whole location "Germany, Frankfurt".
  HomePageState& home = loaded(
      {serviceJson("entry", {{"split_exit", {{"state", "down"}, {"entry", "x"}, {"via", "exit"}}}}),
       serviceJson("exit", {{"country_names", names("Germany")},
                            {"city_names", names("Frankfurt")},
                            {"location", "Germany, Frankfurt"}})});
  std::vector<std::pair<std::string, std::string>> rows;
  homeViewSeams().splitExitRowNotice.replace([&](std::string place, std::string id) {
    rows.emplace_back(std::move(place), std::move(id));
    return Widget();
  });
  HomeSheetContents contents(&home);
  // The row is asked for by the service pointer from home's list; "entry" was given first and so
  // is at the front.
  const ActiveServicePtr entry = home.model().services._services.front();
  (void)contents._sheetRowNotice(entry);
  ASSERT_EQ(rows.size(), 1u);
  // The place belongs to the exit, the id to the row that shows the notice.
  EXPECT_EQ(rows[0], std::make_pair(std::string("Frankfurt"), std::string("entry")));
}

// Follows the limits from home's capabilities through the upsell card's compare callback to the
// comparison seam, where a rate of 7 must arrive.
TEST_F(HomeContents, TheUpsellCardsComparisonShowsTheFreeLimits) {
  auto caps = std::make_shared<FreeVpnCapabilities>();
  caps->limits = FreeVpnLimits{.rateMbps = 7};
  HomePageState& home = loaded({serviceJson("free:1", {{"vpn_tier", "free"}})});
  home.rebuild([&] { home.model().trial._freeCapabilities = caps; });
  gCards.clear();
  homeViewSeams().freeCard.replace([](FreeCardArgs a) {
    gCards.push_back(a);
    return Widget();
  });
  std::vector<std::optional<FreeVpnLimits>> shown;
  homeViewSeams().freeComparePlans.replace(
      [&](std::optional<FreeVpnLimits> limits, std::function<void()>, std::function<void()>) {
        shown.push_back(std::move(limits));
      });
  HomeSheetContents contents(&home);
  (void)contents._sheetFreeCards();
  ASSERT_FALSE(gCards.empty());
  // The upsell card is looked for at the end of the list, so cards before it don't matter.
  ASSERT_EQ(gCards.back().kind, FreeCardKind::upsell);
  // Calling an empty std::function throws, so the callback is checked first.
  ASSERT_TRUE(gCards.back().onCompare);
  gCards.back().onCompare();
  ASSERT_EQ(shown.size(), 1u);
  ASSERT_TRUE(shown[0]);
  EXPECT_EQ(shown[0]->rateMbps, 7);
}

// Optional, because each load makes a new completer in it. The test ends a load by completing it
// and must wait until one exists.
std::optional<Completer<std::optional<nlohmann::json>>> gOffer;
int gOfferLoads = 0;
// Counts the call at once, then stays suspended until the test completes gOffer. This holds the
// opening of the trial at the point where a second tap could come in.
Task<std::optional<nlohmann::json>> pendingOffer() {
  ++gOfferLoads;
  gOffer.emplace();
  const auto value = co_await gOffer->future();
  co_return value;
}

TEST_F(HomeContents, TheTrialOpensOneRunAtATimeAndReportsAMissingOffer) {
  // After the launch's own trial offer load.
  HomePageState& home = loaded({serviceJson("a")});
  // Set to zero after home has mounted, so loads made at launch are not counted.
  gOfferLoads = 0;
  homeViewSeams().loadWindowOffer.replace(pendingOffer);
  HomeSheetContents contents(&home);
  spawn(contents._openTrial(), "trial");
  // Started while the first run is still waiting for its offer, so it must return without loading:
  // the count stays at 1.
  spawn(contents._openTrial(), "trial again");
  settle();
  EXPECT_EQ(gOfferLoads, 1);
  EXPECT_TRUE(contents.trialOpening());
  // No offer ends the run. It must both free the opening state, so a later tap can work, and tell
  // the user.
  gOffer->complete(std::nullopt);
  settle();
  EXPECT_FALSE(contents.trialOpening());
  auto shown = notice();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->message, tr("store_offer_changed"));
  // A later tap works again.
  spawn(contents._openTrial(), "trial later");
  settle();
  EXPECT_EQ(gOfferLoads, 2);
  // The waiting run uses the local contents object, so it is finished before that object goes out
  // of scope.
  gOffer->complete(std::nullopt);
  settle();
}

std::vector<std::pair<std::string, nlohmann::ordered_json>> gActions;
TEST_F(HomeContents, TheHomeErrorCloseActsOnlyOnTheErrorItWasBuiltFor) {
  gActions.clear();
  homeSeams().sendAppAction.replace(
      [](std::string name, nlohmann::ordered_json props) { gActions.emplace_back(name, props); });
  HomePageState& home = loaded({serviceJson("a")});
  home._setHomeError("first", HomeErrorOrigin::capture());
  settle();
  ASSERT_TRUE(tester.exists(Key("home-error-dismiss")));
  // Serial and origin together identify the first error. The origin is a bare pointer that is
  // compared and not followed, so it may be passed on after the error was replaced.
  const int64_t serial = home.model().error._homeErrorSerial;
  const void* origin = home.model().error._homeErrorOrigin.get();
  home._setHomeError("second", HomeErrorOrigin::capture());
  settle();
  HomeSheetContents contents(&home);
  // Called directly with the old pair, because the button on screen by now belongs to the second
  // error. Neither the error nor the action log may change.
  contents._dismissHomeError(serial, origin);
  EXPECT_TRUE(gActions.empty());
  EXPECT_EQ(home.model().error._homeError, "second");

  tester.tap(Key("home-error-dismiss"));
  settle();
  // One action in all shows that the outdated call left no record and the real tap left exactly
  // one.
  ASSERT_EQ(gActions.size(), 1u);
  EXPECT_EQ(gActions[0].first, "ui_action");
  EXPECT_EQ(gActions[0].second["action"], "home_error_dismissed");
  // The id is that of the selected service, which loaded() set to the one service in the list.
  EXPECT_EQ(gActions[0].second["service_id"], "a");
  EXPECT_FALSE(home.model().error._homeError);
}

// Unavailable exits by service id. Reading an id that was not set adds an empty list, which means
// no exit is missing.
std::map<std::string, std::vector<std::string>> gUnavailable;
TEST_F(HomeContents, SplitExitNoticesDedupeByKeyAndWaitForTheTunnel) {
  gUnavailable.clear();
  homeViewSeams().splitExitUnavailable.replace([](std::string id) { return gUnavailable[id]; });
  HomePageState& home = loaded({serviceJson("s"), named("e1", "Finland"), named("e2", "Germany")});
  // The notice asks for the exits of the service the engine runs, so this id must match the key
  // used in gUnavailable.
  engine->activeService = "s";
  // Counts notices by their trace line. rfind with position 0 matches at the start of the text
  // alone, so the exit ids that follow don't matter.
  auto shows = [&] {
    return std::count_if(engine->traces.begin(), engine->traces.end(), [](const std::string& t) {
      return t.rfind("split: running without exit(s) ", 0) == 0;
    });
  };
  gUnavailable["s"] = {"e1", "e2"};
  // While connecting, the notice is held back and no key is stored; a stored key would suppress
  // the notice once the tunnel is up.
  home.setConnectState(ConnectState::connecting);
  home._showSplitExitNotice();
  EXPECT_EQ(shows(), 0);
  EXPECT_FALSE(home.notices().splitExitNoticeKey());

  home.setConnectState(ConnectState::connect);
  home._showSplitExitNotice();
  // Same service and same exits give the same key, so the second call must add nothing.
  home._showSplitExitNotice();
  EXPECT_EQ(shows(), 1);
  // The key is the service id, a colon and the exit ids joined by commas. The message uses the
  // exits' country names instead.
  EXPECT_EQ(home.notices().splitExitNoticeKey(), "s:e1,e2");
  ASSERT_TRUE(notice());
  EXPECT_EQ(notice()->message, trArgs("split_exit_unavailable_named", {"Finland, Germany"}));
  EXPECT_TRUE(engine->traced("split: running without exit(s) e1,e2"));

  // A third id changes the key, so the notice shows again. "gone" is not among home's services and
  // has no name, so the text without names is used for the whole list.
  gUnavailable["s"] = {"e1", "e2", "gone"};
  home._showSplitExitNotice();
  EXPECT_EQ(shows(), 2);
  EXPECT_EQ(notice()->message, tr("split_exit_unavailable"));

  // An empty list shows nothing but clears the key. That is why the same three exits count as news
  // again below and bring the count to 3.
  gUnavailable["s"] = {};
  home._showSplitExitNotice();
  EXPECT_FALSE(home.notices().splitExitNoticeKey());
  gUnavailable["s"] = {"e1", "e2", "gone"};
  home._showSplitExitNotice();
  EXPECT_EQ(shows(), 3);
}

std::vector<std::string> gTrialEvents;
int gDeferred = 0;
TEST_F(HomeContents, ThinkLaterDefersTheWelcomeAndRecordsOnce) {
  gTrialEvents.clear();
  gDeferred = 0;
  homeViewSeams().recordTrialOffer.replace(
      [](std::string name, nlohmann::json, std::optional<std::string>) {
        gTrialEvents.push_back(name);
      });
  homeViewSeams().markTrialDeferred.replace([] { ++gDeferred; });
  HomePageState& home = loaded({serviceJson("a")});
  home.rebuild([&] { home.model().trial._windowTrialOffer = nlohmann::json{{"product_id", "p"}}; });
  // The first dismissal wins: it records the deferral and closes the offer. The second finds the
  // offer already dismissed, so its reason leaves no event.
  home.notices()._dismissTrial("think_later");
  home.notices()._dismissTrial("close_button");
  EXPECT_TRUE(home.model().trial._trialDismissed);
  EXPECT_EQ(gTrialEvents, std::vector<std::string>{"trial_offer_deferred"});
  // The deferral is stored once as well, not once per call.
  EXPECT_EQ(gDeferred, 1);
}

int gSplitRoutes = 0;
TEST_F(HomeContents, SplitNeedsKestrixOpensTheRoutesOnlyOnItsButton) {
  gSplitRoutes = 0;
  homeViewSeams().openSplitRoutes.replace([](HomePageState*) { ++gSplitRoutes; });
  HomePageState& home = loaded({serviceJson("a")});
  // Spawned because the notice's task lasts until the dialog is answered, and the answer comes
  // from the taps below.
  spawn(home.notices()._showSplitNeedsKestrixNotice(P::wireguard), "kestrix");
  settle();
  ASSERT_TRUE(tester.exists(Key("split-kestrix-dialog")));
  EXPECT_TRUE(tester.exists(byText(tr("split_protocol_kestrix_only_body",
                                      {{"protocol", std::string(displayLabel(P::wireguard))}}))));
  tester.tap(Key("split-kestrix-ok"));
  settle();
  EXPECT_FALSE(tester.exists(Key("split-kestrix-dialog")));
  EXPECT_EQ(gSplitRoutes, 0);
  // The first dialog is closed, so a new one is opened to try the other button. The count was
  // still 0 after the plain confirmation.
  spawn(home.notices()._showSplitNeedsKestrixNotice(P::wireguard), "kestrix");
  settle();
  tester.tap(Key("split-kestrix-routes"));
  settle();
  EXPECT_EQ(gSplitRoutes, 1);
}

// Remade by each opened renewal page. Whether it holds a value tells the test that a page has been
// opened.
std::optional<Completer<void>> gRenewal;
// Ignores its arguments and stays open until the test completes gRenewal, which leaves time to
// change the account or the record while the page is up.
Task<void> pendingRenewal(BuildContext*, std::string, AccountRequestScope, std::function<bool()>) {
  gRenewal.emplace();
  co_await gRenewal->future();
}

TEST_F(HomeContents, ARenewalFinishedAfterAnAccountSwitchDoesNotReload) {
  suspendedRenewalSeams().openRenewalPage.replace(pendingRenewal);
  HomePageState& home = loaded({serviceJson("a")});
  // The reload callback is copied into each renewal task; the shared counter lets all copies add
  // to one number.
  auto reloads = std::make_shared<int>(0);
  auto reload = [reloads]() -> Task<void> {
    ++*reloads;
    return readyTask();
  };
  SuspendedService service;
  service.id = "old";
  spawn(renewSuspended(&home.context(), home.alive(), service, reload, std::nullopt, {}), "renew");
  settle();
  ASSERT_TRUE(gRenewal);
  gRenewal->complete();
  settle();
  // The plain case comes first: with the same account and no condition the reload runs once. The
  // later cases are read against this 1.
  EXPECT_EQ(*reloads, 1);

  // Emptied so that the check below proves a second page was opened, instead of passing on the
  // completer of the first.
  gRenewal.reset();
  spawn(renewSuspended(&home.context(), home.alive(), service, reload, std::nullopt, {}), "renew");
  settle();
  ASSERT_TRUE(gRenewal);
  // The account changes while the page is open. The renewal must notice this after the page
  // closes, since at its start the account was still the old one.
  signIn(token("acc-2", "s9"), "refresh-2");
  gRenewal->complete();
  settle();
  EXPECT_EQ(*reloads, 1);

  // Nor one whose record was replaced meanwhile.
  gRenewal.reset();
  // This run starts after the switch, under the new account, so the account stays the same
  // throughout and just the condition can stop the reload.
  bool relevant = true;
  spawn(renewSuspended(&home.context(), home.alive(), service, reload, std::nullopt,
                       [&relevant] { return relevant; }),
        "renew");
  settle();
  ASSERT_TRUE(gRenewal);
  // Changed after the page opened and before it closes, so an answer remembered from the start
  // would let the reload through.
  relevant = false;
  gRenewal->complete();
  settle();
  EXPECT_EQ(*reloads, 1);
}

std::vector<std::string> gFreeEvents;
int gTakeovers = 0;
TEST_F(HomeContents, TheFreeProblemSheetActsOnItsAnswer) {
  // Writes event, placement and target with colons between them. A missing property becomes empty
  // text, so a takeover reads "free_takeover_click:home:".
  homeViewSeams().freeTrack.replace([](std::string event, nlohmann::json props) {
    gFreeEvents.push_back(event + ":" + props.value("placement", "") + ":" +
                          props.value("target", ""));
  });
  homeViewSeams().requestFreeTakeover.replace([] { ++gTakeovers; });
  // Builds one button per known answer, with the answer in its key, so the loop below can tap any
  // of them. The arguments are captured by value because the tap comes after this builder has
  // returned.
  homeViewSeams().freeProblemCard.replace([](FreeProblemArgs a) {
    Widgets buttons;
    for (const char* answer : kFreeProblemAnswers) {
      buttons.push_back(TextButton({.key = Key(std::string("answer-") + answer),
                                    .label = answer,
                                    .onPressed = [a, answer] { a.onAnswer(answer); }}));
    }
    return Column(std::move(buttons), {.mainAxisSize = MainAxisSize::min});
  });
  HomePageState& home = loaded({serviceJson("free:1", {{"vpn_tier", "free"}})});
  struct Case {
    const char* answer;
    std::vector<std::string> events;
    int takeovers;
  };
  // Takeover is the one answer that asks for a takeover. Shared and compare are recorded as upsell
  // clicks with their target, and retry records nothing.
  const Case cases[] = {
      {"takeover", {"free_takeover_click:home:"}, 1},
      {"retry", {}, 0},
      {"shared", {"free_upsell_click:home_error:shared"}, 0},
      {"compare", {"free_upsell_click:home_error:compare"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    // Both recorders are at file level, so they are cleared for every case.
    gFreeEvents.clear();
    gTakeovers = 0;
    spawn(home.notices()._showFreeProblem("session_elsewhere", "",
                                          home.model().services._services[0]),
          "free problem");
    // Time for the sheet's opening movement to pass; without it a tap could miss a button still on
    // its way. The same wait follows the tap, for the closing.
    tester.pump(Duration(400));
    settle();
    ASSERT_TRUE(tester.exists(Key("free-problem-sheet")));
    tester.tap(Key(std::string("answer-") + c.answer));
    tester.pump(Duration(400));
    settle();
    EXPECT_FALSE(tester.exists(Key("free-problem-sheet")));
    EXPECT_EQ(gFreeEvents, c.events);
    EXPECT_EQ(gTakeovers, c.takeovers);
  }
}

TEST_F(HomeContents, TheFreeProblemSheetDescribesTheServersMessageWithHomesCapabilities) {
  // Left empty, because the test compares the pointer and not the contents: home must hand over
  // this very object.
  auto caps = std::make_shared<FreeVpnCapabilities>();
  HomePageState& home = loaded({serviceJson("free:1", {{"vpn_tier", "free"}})});
  home.rebuild([&] { home.model().trial._freeCapabilities = caps; });
  std::vector<std::tuple<std::string, std::string, FreeVpnCapabilitiesPtr>> asked;
  homeSeams().describeFreeError.replace(
      [&](std::string reason, std::string message, FreeVpnCapabilitiesPtr capabilities) {
        asked.emplace_back(reason, message, capabilities);
        return std::string("described");
      });
  // Shows the description as the button's label, so finding "described" on screen proves that the
  // text returned by the seam reached the card.
  homeViewSeams().freeProblemCard.replace([](FreeProblemArgs a) {
    return TextButton({.key = Key("answer-shared"), .label = a.description, .onPressed = [a] {
                         a.onAnswer("shared");
                       }});
  });
  spawn(home.notices()._showFreeProblem("pool_drained", "Seats are gone",
                                        home.model().services._services[0]),
        "free problem");
  tester.pump(Duration(400));
  settle();
  // Fatal before the entry is read, and it also requires that the text is asked for once per
  // sheet.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(std::get<0>(asked[0]), "pool_drained");
  EXPECT_EQ(std::get<1>(asked[0]), "Seats are gone");
  EXPECT_EQ(std::get<2>(asked[0]), caps);
  EXPECT_TRUE(tester.exists(byText("described")));
  tester.tap(Key("answer-shared"));
  tester.pump(Duration(400));
  settle();
  EXPECT_FALSE(tester.exists(Key("free-problem-sheet")));
}

// Goes the whole way, from the connect button through a refusal by the engine to the takeover
// button and a second connect.
TEST_F(HomeContents, AFreeConnectTakenElsewhereOffersToTakeItOverHere) {
  homeViewSeams().freeTrack.replace([](std::string event, nlohmann::json props) {
    gFreeEvents.push_back(event + ":" + props.value("placement", "") + ":" +
                          props.value("target", ""));
  });
  homeViewSeams().requestFreeTakeover.replace([] { ++gTakeovers; });
  // Uses the app's own card here, so the keys tapped below are those it gives its text and its
  // button.
  homeViewSeams().freeProblemCard.replace(freeHomeProblemCard);
  gFreeEvents.clear();
  gTakeovers = 0;
  HomePageState& home = loaded({serviceJson("free:1", {{"vpn_tier", "free"}})});
  home.model().connect._selectedProtocol = VPNProtocolType::wireguard;
  // The refusal comes as a message with the prefix "free_error:" followed by the reason, while the
  // result's own reason stays unknown.
  engine->connectResult =
      ConnectResult(ConnectResultReason::unknown, "free_error:free_session_other_device");
  spawn(home._pressConnectButton(), "tap");
  tester.pump(Duration(400));
  settle();
  ASSERT_TRUE(tester.exists(Key("free-problem-sheet")));
  EXPECT_EQ(tester.count(Key("free-problem-text")), 1u);
  ASSERT_TRUE(tester.exists(Key("free-takeover")));
  // The refused attempt is not repeated by itself; the next connect has to wait for the user's
  // answer.
  EXPECT_EQ(engine->connects.size(), 1u);

  // Set before the tap, because the takeover connects again at once and would otherwise be refused
  // a second time.
  engine->connectResult = ConnectResult::success();
  tester.tap(Key("free-takeover"));
  tester.pump(Duration(400));
  settle();
  EXPECT_FALSE(tester.exists(Key("free-problem-sheet")));
  EXPECT_EQ(gFreeEvents, std::vector<std::string>{"free_takeover_click:home:"});
  EXPECT_EQ(gTakeovers, 1);
  // The second attempt must go to the same service as the first.
  EXPECT_EQ(engine->connects, (std::vector<std::string>{"free:1", "free:1"}));
}

}  // namespace
}  // namespace quelvo::testing
