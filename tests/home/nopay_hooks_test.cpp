// The trial's home hooks behind a real home page, over the fake trial engine: attach and detach,
// the guest's ring, the flow's keep marks across a flow change, the one-shot prompts and the
// guest sheet's geometry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "features/nopay/home/nopay_end_tap.h"
#include "features/nopay/home/nopay_runtime.h"
#include "features/nopay/home/nopay_test_cart_link.h"
#include "features/nopay/screens/nopay_home_hooks.h"
#include "home_harness.h"
#include "pages/home/view/home_card_slot_view.h"
#include "services/my_api/my_api.h"
#include "support/nopay/fake_nopay_engine.h"

namespace quelvo::testing {
namespace {

// The offer check waits for the test.
class HeldOfferEngine : public FakeNopayEngine {
 public:
  // Stays open until a test completes it, which holds a guest's tap in the middle of its offer
  // check.
  Completer<bool> offer;
  int offerChecks = 0;
  Task<bool> offerAvailable() override {
    // Counted at the call, before any answer, so a second check started during the first one would
    // show at once.
    ++offerChecks;
    return offer.future();
  }
};

// Flow A with a record of what the hooks handed it.
class RecordingFlow : public NopayFlowA {
 public:
  using NopayFlowA::NopayFlowA;
  // The calls in the order they came; showEnd adds the end's reason, so a comparison also covers
  // which end was handed over.
  std::vector<std::string> got;
  Task<void> keep(NopayFlowContext, bool, NpRegisterReason) override {
    got.push_back("keep");
    return readyTask();
  }
  Task<void> showEnd(NopayFlowContext, NopayEndInfo end) override {
    got.push_back("showEnd " + end.reason);
    return readyTask();
  }
  Task<void> signIn(NopayFlowContext) override {
    got.push_back("signIn");
    return readyTask();
  }
};

// These are globals because the setup and tray lambdas capture nothing; the fixture's constructor
// clears them for each test.
std::vector<std::string> gLanguages;
int gTrayClears = 0;
int gTraySets = 0;

class NopayHooksTest : public HomeHarness {
 protected:
  // Puts the test's engine, setup and tray provider in place before a test mounts its page, since
  // attaching already uses them. The hooks are installed last, when everything they reach for is
  // there.
  NopayHooksTest() {
    gLanguages.clear();
    gTrayClears = gTraySets = 0;
    NopayRuntime::resetForTest();
    // A build that fails leaves the test's engine in the holder.
    NopayRuntime::setSetupForTest([](std::string language) -> Task<NopayTrialSetup> {
      gLanguages.push_back(language);
      // The co_return after the throw is not reached, but it makes the lambda a coroutine. Without
      // it the exception would leave the call itself instead of ending up in the task.
      throw std::runtime_error("no trial in this test");
      co_return NopayTrialSetup{};
    });
    // Saved before it is replaced, so that the destructor can put it back.
    savedTray_ = nopayTrayProviderSlot();
    nopayTrayProviderSlot() = {.set = [](std::function<NopayEngine&()>) { ++gTraySets; },
                               .clear = [] { ++gTrayClears; }};
    Nopay::setEngine(fake);
    NopayTrialHomeHooks::install();
  }
  ~NopayHooksTest() override {
    // The page goes first and the queued work is drained while the fake engine and the slots are
    // still in place. Only then are the globals reset; the other way round, a detach would run
    // against slots that were already cleared.
    tester.pumpWidget(SizedBox(0, 0));
    clock.runUntilIdle();
    nopayHomeHooksMaker() = nullptr;
    nopayTrayProviderSlot() = savedTray_;
    NopayEndTap::resetForTest();
    NopayTestCartLink::opener() = nullptr;
    Nopay::resetForTest();
    NopayRuntime::resetForTest();
  }
  // The hooks of a mounted page with a recording flow in place of flow A.
  RecordingFlow& recordingFlow(HomePageState& h) {
    // Sets the flow and its kind together, so the two agree. The hooks share ownership of the
    // flow, so the returned reference holds until they drop or replace it; a test that needs other
    // callbacks builds its flow by hand.
    auto& k = hooks(h);
    auto made = std::make_shared<RecordingFlow>(*fake, k.callbacks);
    k._flowKind = NopayFlow::a;
    k._flow = made;
    return *made;
  }
  NopayTrialHomeHooks& hooks(HomePageState& h) {
    // A cast to a reference throws std::bad_cast when the page has other hooks, so a wrong setup
    // fails here and not at a later member access.
    return dynamic_cast<NopayTrialHomeHooks&>(h._nopay());
  }
  // Drops the access token. The tests call it after mounting and settling, so the page starts with
  // the harness's own session and becomes a guest's afterwards.
  void guest() { MyAPI::_setAccessToken(std::nullopt); }
  static NopayHomeView viewAt(NopayHomeStage stage, bool signedIn = false) {
    NopayHomeView v;
    v.stage = stage;
    v.signedIn = signedIn;
    return v;
  }

  // Initialised before the constructor's body, which hands it to Nopay, and released after the
  // destructor's body has taken the page down.
  std::shared_ptr<HeldOfferEngine> fake = std::make_shared<HeldOfferEngine>();

 private:
  NopayTrayProviderSlot savedTray_;
};

TEST_F(NopayHooksTest, AttachEnsuresWithTheLanguageThenRefreshesAndDetachClearsOnlyItsOwn) {
  HomePageState& h = mount();
  settle();
  ASSERT_EQ(gLanguages, std::vector<std::string>{"en"});
  EXPECT_NE(std::find(fake->calls.begin(), fake->calls.end(), "refresh true"), fake->calls.end());
  EXPECT_EQ(gTraySets, 1);
  EXPECT_TRUE(hooks(h)._attached);
  EXPECT_TRUE(static_cast<bool>(NopayTestCartLink::opener()));
  // Another opener took the slot: detach leaves it, but always clears the tray provider.
  NopayTestCartLink::opener() = [](bool, std::string, NopayTestCartLink::Fallback) {
    return readyTask(true);
  };
  unmount();
  EXPECT_TRUE(static_cast<bool>(NopayTestCartLink::opener()));
  EXPECT_EQ(gTrayClears, 1);
}

TEST_F(NopayHooksTest, DetachClearsItsOwnOpener) {
  mount();
  settle();
  unmount();
  EXPECT_FALSE(static_cast<bool>(NopayTestCartLink::opener()));
}

// The first tap stays at connecting while its offer check is open, and a second tap ends at once
// without a check of its own. The answer frees the ring; only a refusal leads to the signup sheet.
TEST_F(NopayHooksTest, AGuestRingDrawsConnectingUntilTheOfferAnswersAndIsSingleFlight) {
  HomePageState& h = mount();
  settle();
  guest();
  auto& k = hooks(h);
  for (const bool available : {true, false}) {
    SCOPED_TRACE(available);
    // Each round needs a new completer, as the previous round has already completed its one.
    fake->offer = Completer<bool>();
    fake->recorded.events.clear();
    auto tap = k.guestRing();
    clock.runUntilIdle();
    EXPECT_EQ(k.ringLook(), std::optional<ConnectState>(ConnectState::connecting));
    EXPECT_FALSE(k.connectingLine(std::nullopt));
    // Read after the first tap has started its check, so any increase from here on would come from
    // the second tap.
    const int checks = fake->offerChecks;
    auto second = k.guestRing();
    clock.runUntilIdle();
    EXPECT_TRUE(second.done());
    EXPECT_EQ(fake->offerChecks, checks);
    fake->offer.complete(available);
    settle();
    EXPECT_EQ(k.ringLook(), std::nullopt);
    EXPECT_FALSE(k._guestBusy);
    const auto names = fake->recorded.names();
    // The name is looked for first, so back() is not called on an empty list when no event was
    // logged.
    const bool signup = std::find(names.begin(), names.end(), "nopay_tap") != names.end() &&
                        fake->recorded.events.back().props.value("target", "") == "sheet_signup";
    EXPECT_EQ(signup, !available);
  }
}

TEST_F(NopayHooksTest, ASpentEndShowsTheEndInsteadOfTheOfferCheck) {
  HomePageState& h = mount();
  settle();
  guest();
  // With a spent trial on record there is nothing to offer: the ring ends its work though the held
  // offer is never completed, and the check count stays at 0.
  fake->spent = NopayEndInfo{.reason = "expired"};
  auto tap = hooks(h).guestRing();
  settle();
  EXPECT_EQ(fake->offerChecks, 0);
  EXPECT_FALSE(hooks(h)._guestBusy);
}

TEST_F(NopayHooksTest, AFlowChangeWaitsForTheKeepAndCarriesItsMarks) {
  HomePageState& h = mount();
  settle();
  auto& k = hooks(h);
  // Kept to tell by address whether the hooks still hold the same flow object.
  NopayFlowA* a = &k.flow();
  a->keepFlow._setBusy(true);
  a->keepFlow.checkoutOpened = true;
  a->keepFlow.switched = true;
  a->keepFlow.pendingReason = NpRegisterReason::keep;
  // The view asks for flow B while A's keep is busy, so the hooks must stay with A for now.
  NopayHomeView v = viewAt(NopayHomeStage::running, true);
  v.flow = NopayFlow::b;
  fake->setView(v);
  settle();
  EXPECT_EQ(&k.flow(), a);
  a->keepFlow._setBusy(false);
  // The same view is sent again once the keep is free, which gives the hooks a new occasion to
  // change flows. The marks set on A must then be found on B's keep flow.
  fake->setView(v);
  settle();
  ASSERT_NE(&k.flow(), a);
  EXPECT_EQ(k.flow().kind(), NopayFlow::b);
  EXPECT_TRUE(k.flow().keepFlow.checkoutOpened);
  EXPECT_TRUE(k.flow().keepFlow.switched);
}

TEST_F(NopayHooksTest, OneKeepPromptPerGuestTrialAndOneBonusWarningPerArming) {
  HomePageState& h = mount();
  settle();
  auto& k = hooks(h);
  // A running guest trial sets the mark, and the same trial seen signed in uses it up. The third
  // view is signed in as well and must not set it again, or the prompt would come twice.
  fake->setView(viewAt(NopayHomeStage::running, false));
  settle();
  EXPECT_TRUE(k._guestTrialSeen);
  fake->setView(viewAt(NopayHomeStage::running, true));
  EXPECT_FALSE(k._guestTrialSeen);  // cleared as the prompt is queued
  fake->setView(viewAt(NopayHomeStage::running, true));
  EXPECT_FALSE(k._guestTrialSeen);

  NopayHomeView bonus = viewAt(NopayHomeStage::running, true);
  bonus.bonusGranted = true;
  // 900 seconds left arms the warning and 599 fires it, which disarms it. At 598 it must stay
  // disarmed, or each later tick would warn again. The marks are read without settling, so they
  // change within setView itself.
  bonus.remainingSeconds = 900;
  fake->setView(bonus);
  EXPECT_TRUE(k._bonusWarnArmed);
  bonus.remainingSeconds = 599;
  fake->setView(bonus);
  EXPECT_FALSE(k._bonusWarnArmed);
  bonus.remainingSeconds = 598;
  fake->setView(bonus);
  EXPECT_FALSE(k._bonusWarnArmed);
  settle();
}

TEST_F(NopayHooksTest, APageGoneBeforeAQueuedEndTouchesNothing) {
  HomePageState& h = mount();
  settle();
  NopayHomeView v = viewAt(NopayHomeStage::returnWindow);
  v.end = NopayEndInfo{.reason = "expired", .unseen = true};
  fake->setView(v);
  // Unmounted before settling, so the work queued for the unseen end gets its turn only after the
  // page is gone. Reaching the end of the test without a crash is the check.
  unmount();
  settle();
  (void)h;
  SUCCEED();
}

TEST_F(NopayHooksTest, TheGuestSheetAroundTheStartRow) {
  // The third value is the height that the fraction is a share of. At 699 the gap is 8 and the top
  // pad 10; from 700 on they are 12 and 14. A height of NAN takes the larger gap too.
  const NopayGuestSheet s = NopayGuestSheet::withRow(56, 24, 699, 56, 0);
  EXPECT_EQ(s.gap, 8);
  EXPECT_NEAR(s.fraction, 156.7 / 699, 1e-9);
  EXPECT_EQ(s.topPad, 10);
  EXPECT_EQ(s.bottomPad, 24);
  const NopayGuestSheet tall = NopayGuestSheet::withRow(56, 24, 700, 56, 0);
  EXPECT_EQ(tall.gap, 12);
  EXPECT_EQ(tall.topPad, 14);
  EXPECT_EQ(NopayGuestSheet::withRow(56, 24, NAN, 56, 0).gap, 12);

  HomePageState& h = mount();
  settle();
  guest();
  auto& k = hooks(h);
  fake->setView(viewAt(NopayHomeStage::offer));
  EXPECT_EQ(k.guestRowHeight(), std::optional<double>(56));
  NopayHomeView run = viewAt(NopayHomeStage::running);
  k._guestRowHeight.reset();
  fake->setView(run);
  // guestRowHeight() keeps its result, so it is dropped after the view has changed; otherwise a
  // height kept from an earlier look could be returned. The row is 56 at the offer, 55 while
  // running and 58 with ruDirect.
  k._guestRowHeight.reset();
  EXPECT_EQ(k.guestRowHeight(), std::optional<double>(55));
  run.ruDirect = true;
  fake->setView(run);
  k._guestRowHeight.reset();
  EXPECT_EQ(k.guestRowHeight(), std::optional<double>(58));
}

TEST_F(NopayHooksTest, TheConnectingLineAndTheStageTable) {
  HomePageState& h = mount();
  settle();
  auto& k = hooks(h);
  fake->setView(viewAt(NopayHomeStage::running, true));
  EXPECT_TRUE(k.cardVisible());
  // The limit itself is not enough: the line needs more than 120, so 120.0 gives none and 120.5
  // does.
  EXPECT_FALSE(k.connectingLine(120.0));
  EXPECT_TRUE(k.connectingLine(120.5));
  EXPECT_TRUE(k.active());
  EXPECT_TRUE(k.takesAutofixRoom());
  EXPECT_TRUE(k.protocolPill() != nullptr);
  fake->setView(viewAt(NopayHomeStage::returnWindow, true));
  // A false answer means the hooks leave the tap alone, as in a signed-in user's return window;
  // for a guest at the offer they take it, though no card is visible there.
  EXPECT_FALSE(k.ringTapped());
  EXPECT_FALSE(k.active());
  EXPECT_TRUE(k.protocolPill() == nullptr);
  fake->setView(viewAt(NopayHomeStage::offer, false));
  EXPECT_FALSE(k.cardVisible());
  EXPECT_TRUE(k.ringTapped());
  // The banner action logs its two events once per hooks object.
  fake->setView(viewAt(NopayHomeStage::offer, true));
  fake->recorded.events.clear();
  EXPECT_TRUE(k.bannerAction(nullptr) != nullptr);
  EXPECT_TRUE(k.bannerAction(nullptr) != nullptr);
  const auto names = fake->recorded.names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "nopay_cta_shown"), 1);
  settle();
}

// The trial's card fills home's card slot at every stage that shows it, but counts as a home card
// for the sheet and the ring only where it takes the automatic fixer's room.
TEST_F(NopayHooksTest, TheTrialCardCountsForTheLayoutOnlyWhereItTakesTheFixersRoom) {
  HomePageState& h = mount();
  settle();
  struct Case {
    NopayHomeStage stage;
    bool filled, shown;
  };
  // At the offer the card fills the slot without counting for the layout; while running it does
  // both. cardVisible() is asserted first, so the difference can't come from a hidden card.
  for (const Case& c :
       {Case{NopayHomeStage::offer, true, false}, Case{NopayHomeStage::running, true, true}}) {
    SCOPED_TRACE(static_cast<int>(c.stage));
    fake->setView(viewAt(c.stage, true));
    ASSERT_TRUE(hooks(h).cardVisible());
    const HomeCardArgs args{.home = &h, .context = &h.context()};
    EXPECT_EQ(homeCardSlotFilled(args), c.filled);
    EXPECT_EQ(homeCardShown(args), c.shown);
  }
}

TEST_F(NopayHooksTest, ANoticeTapReachesTheEngineAndOnlyItsStageOpensTheKeep) {
  struct Case {
    const char* kind;
    NopayHomeStage stage;
    bool keeps;
    bool extend;
  };
  // Some kinds appear with a fitting and an unfitting stage: warn opens the keep at running and
  // vpnOff but not at the offer, remind_1d in the return window but not while running. end_extend
  // only leaves its mark, and end_keep opens no keep from here.
  const Case cases[] = {
      {"warn", NopayHomeStage::running, true, false},
      {"warn", NopayHomeStage::vpnOff, true, false},
      {"warn", NopayHomeStage::offer, false, false},
      {"remind_2h", NopayHomeStage::returnWindow, true, false},
      {"remind_1d", NopayHomeStage::returnWindow, true, false},
      {"remind_1d", NopayHomeStage::running, false, false},
      {"end_extend", NopayHomeStage::vpnOff, false, true},
      {"end_keep", NopayHomeStage::returnWindow, false, false},
  };
  HomePageState& h = mount();
  settle();
  RecordingFlow& flow = recordingFlow(h);
  auto& k = hooks(h);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + toString(c.stage));
    flow.got.clear();
    fake->calls.clear();
    // The mark outlasts a tap until an end uses it, so one left by an earlier case would spoil the
    // next.
    k._extendTapped = false;
    fake->setView(viewAt(c.stage, true));
    NopayEndTap::tapped(c.kind);
    settle();
    // The pending tap is used up in every case, also where the stage doesn't fit; left pending, it
    // could act later at another stage.
    EXPECT_FALSE(NopayEndTap::pending().value());
    EXPECT_NE(
        std::find(fake->calls.begin(), fake->calls.end(), std::string("noticeTapped ") + c.kind),
        fake->calls.end());
    // The whole list is compared, so a second keep or a stray showEnd or signIn fails as well.
    EXPECT_EQ(flow.got, c.keeps ? std::vector<std::string>{"keep"} : std::vector<std::string>{});
    EXPECT_EQ(k._extendTapped, c.extend);
  }
}

TEST_F(NopayHooksTest, AnExtendTapTurnsAGuestsEndIntoTheBonusSignIn) {
  HomePageState& h = mount();
  settle();
  RecordingFlow& flow = recordingFlow(h);
  for (const bool signedIn : {false, true}) {
    SCOPED_TRACE(signedIn);
    flow.got.clear();
    fake->calls.clear();
    fake->setView(viewAt(NopayHomeStage::vpnOff, signedIn));
    // The tap comes while the trial still stands at vpnOff, so the hooks have to remember it until
    // the end arrives.
    NopayEndTap::tapped("end_extend");
    settle();
    NopayHomeView ended = viewAt(NopayHomeStage::returnWindow, signedIn);
    ended.bonusAvailable = true;
    ended.end = NopayEndInfo{.reason = "expired", .unseen = true};
    fake->setView(ended);
    settle();
    const bool seen =
        std::find(fake->calls.begin(), fake->calls.end(), "endSeen") != fake->calls.end();
    // A guest's end is marked as seen and replaced by the sign-in. A signed-in user still gets the
    // end itself, and the hooks don't mark it seen on that path.
    EXPECT_EQ(seen, !signedIn);
    ASSERT_FALSE(flow.got.empty());
    EXPECT_EQ(flow.got.front(), signedIn ? "showEnd expired" : "signIn");
    // The end uses the mark up on both paths, so a later end isn't taken for one with an extend
    // tap.
    EXPECT_FALSE(hooks(h)._extendTapped);
  }
}

TEST_F(NopayHooksTest, TheNoticeRequestWaitsFourConnectedSecondsAndEndsOncePerSpell) {
  HomePageState& h = mount();
  settle();
  auto& k = hooks(h);
  const auto connectedWith = [](int64_t left) {
    NopayHomeView v = viewAt(NopayHomeStage::running);
    v.tunnelLook = NopayTunnelLook::connected;
    v.remainingSeconds = left;
    return v;
  };
  for (const auto& [left, asks] : {std::pair{500, true}, std::pair{150, false}}) {
    SCOPED_TRACE(left);
    // Leaving the connection clears the start time, so the second round begins a new spell and
    // _askDone has to be false again after the first round set it.
    fake->setView(viewAt(NopayHomeStage::vpnOff));
    EXPECT_FALSE(k._connectedSince);
    fake->setView(connectedWith(left));
    settle();
    EXPECT_FALSE(k._askDone);  // not yet four seconds connected
    // Time alone doesn't decide it here: the clock moves on and another connected view follows,
    // with four seconds less left. With 496 seconds remaining the request is made, with 146 it is
    // not.
    clock.advance(std::chrono::seconds(4));
    fake->setView(connectedWith(left - 4));
    settle();
    EXPECT_EQ(k._askDone, asks);
    EXPECT_FALSE(k._asking);
  }
}

TEST_F(NopayHooksTest, ATestCartGoesToTheKeepFlowWithTheSavedFreeService) {
  HomePageState& h = mount();
  settle();
  std::vector<nlohmann::ordered_json> opened;
  nopayKeepSeams().appEvent.replace(
      [&opened](const std::string& name, nlohmann::ordered_json props) {
        // Other events pass through the same seam, so only the one under test is kept.
        if (name == "purchase_entry_opened") opened.push_back(std::move(props));
      });
  fake->setView(viewAt(NopayHomeStage::offer, true));
  // No tested route: the keep flow answers false and tells why.
  auto cart = hooks(h).openTestCart(&h.context(), {.source = "free_home_strip", .oneTime = true});
  settle();
  ASSERT_TRUE(cart.done());
  EXPECT_FALSE(cart.get());
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0]["reason"], "free_entry");
  EXPECT_EQ(opened[0]["one_time"], true);
  // From a notice: the shared tab asks no trial.
  opened.clear();
  // Goes through the shared slot as a notice would, which also shows that attaching the page
  // filled it with an opener that reaches this keep flow.
  auto notice = NopayTestCartLink::opener()(true, "notice", nullptr);
  settle();
  ASSERT_TRUE(notice.done());
  EXPECT_FALSE(notice.get());
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0]["reason"], "no_test");
  EXPECT_EQ(opened[0]["tab"], "shared");
  EXPECT_EQ(opened[0]["trial"], false);
  // The recorder refers to the local list, so it must be taken out before the test returns.
  nopayKeepSeams().appEvent.replace(nullptr);
}

// A service found while the trial runs: after the trial's own checkout it takes the tunnel over,
// otherwise the engine is told and the list reloads.
TEST_F(NopayHooksTest, AnOwnServiceAfterTheTrialsCheckoutTakesTheTunnelOver) {
  for (const bool checkoutOpened : {false, true}) {
    SCOPED_TRACE(checkoutOpened ? "after the checkout" : "found on its own");
    HomePageState& h = mount();
    settle();
    auto& k = hooks(h);
    int connects = 0;
    // A copy of the hooks' callbacks with only connectOwn replaced. The flow gets it in its
    // constructor, which is why recordingFlow(), which passes the hooks' own, isn't used here.
    NopayHomeCallbacks callbacks = k.callbacks;
    callbacks.connectOwn = [&connects] {
      ++connects;
      return readyTask(true);
    };
    auto made = std::make_shared<RecordingFlow>(*fake, callbacks);
    k._flowKind = NopayFlow::a;
    k._flow = made;
    RecordingFlow& flow = *made;
    flow.keepFlow.checkoutOpened = checkoutOpened;
    fake->calls.clear();
    fake->setView(viewAt(NopayHomeStage::running, true));
    settle();
    k.ownVpnSeen(1);
    // The reload is a real request to the fake backend.
    ASSERT_TRUE(until([&k] { return !k._ownVpnBusy; }));
    const auto has = [this](const std::string& call) {
      return std::count(fake->calls.begin(), fake->calls.end(), call);
    };
    // The two paths exclude each other: after the checkout there is one handover, one paid and one
    // connect, and ownVpnFound is not called; without it only ownVpnFound is.
    EXPECT_EQ(has("handOverTunnel"), checkoutOpened ? 1 : 0);
    EXPECT_EQ(has("paid"), checkoutOpened ? 1 : 0);
    EXPECT_EQ(has("ownVpnFound"), checkoutOpened ? 0 : 1);
    EXPECT_EQ(connects, checkoutOpened ? 1 : 0);
    // Each round mounts a page of its own, so this one is detached and its remaining work drained
    // before the next begins.
    unmount();
    settle();
  }
}

}  // namespace
}  // namespace quelvo::testing
