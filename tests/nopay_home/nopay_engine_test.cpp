/*
 * Checks the holder of the current engine, the inert engine it falls back to, the values that home
 * views derive from their parts, and the fake engine that other tests rely on. The holder is
 * static, so the fixture resets it around each test; after a reset it hands out the inert engine.
 * Tasks are awaited by turning the main loop until they are done. The view tests need no engine
 * and work on plain values.
 */
#include "features/nopay/home/nopay_engine.h"

#include <gtest/gtest.h>

#include "features/nopay/events/nopay_events.h"
#include "foundation/scheduler.h"
#include "services/prefs/prefs.h"
#include "support/nopay/fake_nopay_engine.h"

namespace quelvo {
namespace {

class NopayEngineTest : public ::testing::Test {
 protected:
  // Resetting on both sides keeps an engine set by one test from reaching the next, whatever ran
  // before.
  NopayEngineTest() { Nopay::resetForTest(); }
  ~NopayEngineTest() override { Nopay::resetForTest(); }

  template <class T>
  T await(const Task<T>& task) {
    // The main loop has to turn for a task to move on. If the loop gives up first, the expectation
    // marks the test as failed.
    EXPECT_TRUE(runMainLoopUntil([&] { return task.done(); }));
    return task.get();
  }
  void await(const Task<void>& task) {
    EXPECT_TRUE(runMainLoopUntil([&] { return task.done(); }));
    task.get();
  }
};

TEST_F(NopayEngineTest, SettingTheHeldEngineChangesNothingAnotherRaisesChangedByOne) {
  int told = 0;
  auto sub = Nopay::changed().addListener([&] { ++told; });
  auto fake = std::make_shared<testing::FakeNopayEngine>();
  Nopay::setEngine(fake);
  // The value counts engine changes since the reset, and listeners are told once for each.
  EXPECT_EQ(Nopay::changed().value(), 1);
  EXPECT_EQ(&Nopay::engine(), fake.get());
  // Setting the same engine again must be silent: neither the count nor the listeners move.
  Nopay::setEngine(fake);
  EXPECT_EQ(Nopay::changed().value(), 1);
  Nopay::setEngine(std::make_shared<testing::FakeNopayEngine>());
  EXPECT_EQ(Nopay::changed().value(), 2);
  EXPECT_EQ(told, 2);
}

TEST_F(NopayEngineTest, InertEngineAnswersItsTableAndDropsEvents) {
  NopayEngine& off = Nopay::engine();
  // The cast proves that the reset holder gives the inert engine, so the answers below are its
  // own.
  ASSERT_NE(dynamic_cast<NopayEngineOff*>(&off), nullptr);
  auto started = await(off.start("a-1", false));
  // A start is answered with busy instead of an error, so callers need no special case for the
  // inert engine.
  EXPECT_EQ(started.kind, NopayStartResultKind::busy);
  EXPECT_FALSE(started.pair);
  EXPECT_FALSE(await(off.turnOn()));
  EXPECT_FALSE(await(off.switchTo(NopayLocationOption{})));
  EXPECT_TRUE(await(off.locationOptions()).empty());
  EXPECT_FALSE(await(off.ensureOffer()).has_value());
  // The one call here that reports success: keeping the sign-in is ok even though nothing is done.
  EXPECT_EQ(await(off.keepSignedIn()), NopayKeepResult::ok);
  EXPECT_FALSE(await(off.testCart()).has_value());
  EXPECT_FALSE(await(off.carryover()).has_value());
  EXPECT_FALSE(await(off.carryoverSnapshot()).session);
  EXPECT_FALSE(off.spentEnd().has_value());
  // The operations the hooks call before the trial is built complete without effect.
  await(off.refresh(true));
  EXPECT_FALSE(await(off.offerAvailable()));
  await(off.turnOff());
  await(off.endSeen());
  // Addresses are compared, because the inert engine must return the one shared hidden view and
  // not a copy of it.
  EXPECT_EQ(&off.view(), &nopayHiddenView());
}

TEST_F(NopayEngineTest, TheInertEnginesEventsReachNoOutbox) {
  Prefs::resetForTest();
  (void)await(Prefs::instance());
  NopayEngine& off = Nopay::engine();
  // Events can leave by two ways, straight through the sink and through the ui helper; both must
  // end in nothing.
  off.sink().log("nopay_tap", NopayJson::object());
  off.ui().tap(NpTarget::start);
  Prefs* prefs = await(Prefs::instance());  // a turn of the loop for any write on its way
  EXPECT_FALSE(prefs->containsKey(kNopayEventOutboxKey)) << "nothing queued for later either";
  // Stronger than the check above: no key of any name may have been written.
  EXPECT_TRUE(prefs->getKeys().empty());
}

TEST_F(NopayEngineTest, HiddenViewDefaults) {
  const NopayHomeView& v = nopayHiddenView();
  EXPECT_EQ(v.stage, NopayHomeStage::hidden);
  EXPECT_EQ(v.tunnelLook, NopayTunnelLook::idle);
  EXPECT_EQ(v.flow, NopayFlow::a);
  EXPECT_TRUE(v.exitPlace.isEmpty());
  EXPECT_EQ(v.switchesLeft, 2);
  EXPECT_EQ(v.minutes, 10);
  EXPECT_EQ(v.singlesTried, 0);
  EXPECT_TRUE(v.chips.empty());
  // One expectation covers all the optional parts: a single one that is set makes the whole
  // expression true.
  EXPECT_FALSE(v.isPair() || v.entryPlace || v.prices || v.end || v.bc || v.remainingSeconds);
  // Flows compare stage positions.
  EXPECT_LT(NopayHomeStage::hidden, NopayHomeStage::offer);
  EXPECT_LT(NopayHomeStage::running, NopayHomeStage::vpnOff);
  EXPECT_LT(NopayHomeStage::apiDown, NopayHomeStage::returnWindow);
  EXPECT_EQ(toString(NopayHomeStage::returnWindow), "NopayHomeStage.returnWindow");
  EXPECT_EQ(toString(NopayStartResultKind::pickFailed), "NopayStartResultKind.pickFailed");
}

// The label joins country name and city with a dot and leaves out whichever is empty. The country
// code is never shown and doesn't count: a place with only "de" is still empty.
TEST_F(NopayEngineTest, PlaceLabelAndEmptiness) {
  struct Case {
    NopayPlace place;
    std::string label;
    bool empty;
  };
  const Case cases[] = {
      {{"de", "Germany", "Berlin"}, "Germany · Berlin", false},
      {{"de", "", "Berlin"}, "Berlin", false},
      {{"de", "Germany", ""}, "Germany", false},
      {{"de", "", ""}, "", true},
      {{}, "", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.place.label(), c.label) << c.place.country << c.place.cityName;
    EXPECT_EQ(c.place.isEmpty(), c.empty) << c.label;
  }
  NopayHomeView view;
  // A pair needs an entry place with a name in it. One that is set but holds only a code doesn't
  // make a pair, while a city alone does.
  view.entryPlace = NopayPlace{"de", "", ""};
  EXPECT_FALSE(view.isPair());
  view.entryPlace = NopayPlace{"", "", "Riga"};
  EXPECT_TRUE(view.isPair());
}

TEST_F(NopayEngineTest, ChipAndProbeCounts) {
  NopayHomeView view;
  using S = NopayChipState;
  using C = NopayCheckCategory;
  // Ok and applied both count as good, which gives 2. Every state but pending counts as done,
  // which gives 5 of the 6. Two chips have failed, and the first in list order, video, is the one
  // returned.
  view.chips = {{C::foreign, S::ok},        {C::video, S::failed},       {C::social, S::applied},
                {C::messenger, S::pending}, {C::localDirect, S::failed}, {C::speed, S::unverified}};
  EXPECT_EQ(view.chipsOk(), 2);
  EXPECT_EQ(view.chipsDone(), 5);
  ASSERT_NE(view.firstFailed(), nullptr);
  EXPECT_EQ(view.firstFailed()->category, C::video);
  // Three probes have an answer, yes or no, and the last has none, so 3 are checked. Only the
  // first is a single that answered yes: the second said no and the third is an entry, so the
  // singles come to 1.
  view.pick.probes = {{{}, "single", true, 40},
                      {{}, "single", false, {}},
                      {{}, "entry", true, 30},
                      {{}, "single", {}, {}}};
  EXPECT_EQ(view.pick.checked(), 3);
  EXPECT_EQ(view.pick.singlesAnswered(), 1);
}

TEST_F(NopayEngineTest, FakeEngineRecordsCallsAndEventsAndTellsListeners) {
  testing::FakeNopayEngine fake;
  int told = 0;
  auto sub = fake.addListener([&] { ++told; });
  NopayHomeView view;
  view.stage = NopayHomeStage::running;
  fake.setView(view);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(fake.view().stage, NopayHomeStage::running);
  // The fake's answer can be set beforehand, and start returns it as it stands.
  fake.startResult.kind = NopayStartResultKind::refused;
  EXPECT_EQ(await(fake.start("a-2", true)).kind, NopayStartResultKind::refused);
  await(fake.refresh(false));
  fake.ui().tap(NpTarget::start);
  // Calls and events are kept apart: the tap is missing from the calls and shows up only among the
  // recorded events.
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"start a-2 true", "refresh false"}));
  EXPECT_EQ(fake.recorded.names(), std::vector<std::string>{"nopay_tap"});
}

}  // namespace
}  // namespace quelvo
