// The kill switch page over the real preferences (a store whose writes the test holds or refuses)
// and the telemetry pipeline; the engine's on-demand connect is counted through its seam.
#include "pages/settings/kill_switch_page.h"

#include <gtest/gtest.h>

#include "pages/settings/vpn_settings_seams.h"
#include "services/my_vpn/kill_switch_settings.h"
#include "services/prefs/prefs_backend.h"
#include "settings_fixture.h"
#include "widgets/controls.h"

namespace quelvo::testing {
namespace {

int onDemandConnects = 0;
Task<bool> countOnDemandConnect() {
  ++onDemandConnects;
  co_return true;
}

// Writes of the kill switch wait until the test answers them, in any order; reads can be held too.
class HeldPrefsBackend : public InMemoryPrefsBackend {
 public:
  Task<bool> setValue(std::string type, std::string key, PrefValue value) override {
    const bool held = key.ends_with(kKillSwitchPreference);
    Task<bool> storing = InMemoryPrefsBackend::setValue(std::move(type), std::move(key), value);
    if (!held) return storing;
    writes.emplace_back();
    return writes.back().future();
  }
  Task<PrefsEntries> getAllWithParameters(PrefsFilter filter) override {
    if (!holdReads) return InMemoryPrefsBackend::getAllWithParameters(std::move(filter));
    return read.future();
  }
  std::vector<Completer<bool>> writes;
  bool holdReads = false;
  Completer<PrefsEntries> read;
};

class KillSwitchPageTest : public SettingsTest {
 protected:
  KillSwitchPageTest() {
    VpnSettingsSeams::resetForTest();
    onDemandConnects = 0;
    vpnSettingsSeams().connectForOnDemand.replace(countOnDemandConnect);
  }
  ~KillSwitchPageTest() override {
    tester.pumpWidget(SizedBox(0, 0));
    VpnSettingsSeams::resetForTest();
    Prefs::resetForTest();
  }
  // Opens the page and, unless told otherwise, waits for its read of the stored choice.
  void openPage(bool loaded = true) {
    (void)MyNavigator::pushToRightRaw(*home, kKillSwitchPageRoute, MakeKillSwitchPage());
    settle();
    if (loaded) {
      ASSERT_TRUE(until([&] { return !shows("kill-switch-loading"); }));
    }
  }
  void useBackend(std::shared_ptr<PrefsBackend> backend) {
    PrefsBackend::install(std::move(backend));
    Prefs::closeForTest();
  }
  bool switchOn() {
    Element* e = tester.find(Key("kill-switch-toggle"));
    EXPECT_NE(e, nullptr);
    auto* w = e ? dynamic_cast<const SwitchWidget*>(e->widget().get()) : nullptr;
    return w && w->o.value;
  }
  std::optional<bool> stored() { return Prefs::current()->getBool(kKillSwitchPreference); }
};

TEST_F(KillSwitchPageTest, OpensOffWithoutAStoredChoiceAndTheRowAndTheSwitchToggleAlike) {
  openPage();
  EXPECT_TRUE(shows("kill-switch-enforcement-note"));
  EXPECT_FALSE(switchOn());
  tester.tap(Key("kill-switch-tile"));
  ASSERT_TRUE(until([&] { return switchOn() && stored() == true && onDemandConnects == 1; }));
  EXPECT_TRUE(switchOn());
  EXPECT_EQ(stored(), std::optional<bool>(true));
  EXPECT_EQ(onDemandConnects, 1);
  tester.tap(Key("kill-switch-toggle"));
  ASSERT_TRUE(until([&] { return !switchOn() && stored() == false; }));
  EXPECT_FALSE(switchOn());
  EXPECT_EQ(stored(), std::optional<bool>(false));
  EXPECT_EQ(onDemandConnects, 1);  // off starts nothing
  EXPECT_EQ(propsOf("setting_changed", {"setting", "value"}),
            (std::vector<nlohmann::json>{{{"setting", "kill_switch"}, {"value", true}},
                                         {{"setting", "kill_switch"}, {"value", false}}}));
}

TEST_F(KillSwitchPageTest, ShowsTheStoredChoiceAndTheColumnStartsClearOfTheBar) {
  Prefs::resetForTest({{kKillSwitchPreference, true}});
  tester.setInsets(EdgeInsets::only(0, 24, 0, 0));
  openPage();
  EXPECT_TRUE(switchOn());
  EXPECT_NEAR(tester.rectOf(Key("kill-switch-title")).y, 24 + 80, 0.5);
}

TEST_F(KillSwitchPageTest, AFailedSaveTurnsTheSwitchBackAndRecordsNothing) {
  class Refusing : public InMemoryPrefsBackend {
   public:
    Task<bool> setValue(std::string type, std::string key, PrefValue value) override {
      if (key.ends_with(kKillSwitchPreference)) return readyTask(false);
      return InMemoryPrefsBackend::setValue(std::move(type), std::move(key), std::move(value));
    }
  };
  useBackend(std::make_shared<Refusing>());
  openPage();
  tester.tap(Key("kill-switch-tile"));
  drain();  // a refused save must start and record nothing, however long we wait
  EXPECT_FALSE(switchOn());
  EXPECT_EQ(onDemandConnects, 0);
  EXPECT_TRUE(propsOf("setting_changed").empty());
}

// Toggles are not serialised: each save answers for itself, and a failed one shows the opposite
// of the value it tried, whatever was toggled since. On, then off, both saves held.
struct Interleaving {
  bool onSaved, offSaved;
  bool shownAfter;
  std::vector<nlohmann::json> recorded;
  int connects;
};

class InterleavedToggles : public KillSwitchPageTest,
                           public ::testing::WithParamInterface<Interleaving> {};

TEST_P(InterleavedToggles, EachSaveAnswersForItself) {
  const Interleaving& c = GetParam();
  auto backend = std::make_shared<HeldPrefsBackend>();
  useBackend(backend);
  openPage();
  tester.tap(Key("kill-switch-tile"));
  tester.pump();
  tester.tap(Key("kill-switch-toggle"));
  tester.pump();
  ASSERT_EQ(backend->writes.size(), 2u);
  EXPECT_FALSE(switchOn());  // the last toggle shows while both saves run
  backend->writes[0].complete(c.onSaved);
  tester.pump();  // the first answer resumes its save before the second comes
  backend->writes[1].complete(c.offSaved);
  ASSERT_TRUE(until([&] { return switchOn() == c.shownAfter && onDemandConnects == c.connects; }));
  EXPECT_EQ(switchOn(), c.shownAfter);
  EXPECT_EQ(onDemandConnects, c.connects);
  EXPECT_EQ(propsOf("setting_changed", {"setting", "value"}), c.recorded);
}

INSTANTIATE_TEST_SUITE_P(
    KillSwitchPage, InterleavedToggles,
    ::testing::Values(
        Interleaving{false, true, false, {{{"setting", "kill_switch"}, {"value", false}}}, 0},
        Interleaving{true, false, true, {{{"setting", "kill_switch"}, {"value", true}}}, 1},
        Interleaving{false, false, true, {}, 0}));

TEST_F(KillSwitchPageTest, SaysItConnectsWhileTheOnDemandConnectRunsAndNothingAfter) {
  static Completer<bool>* held = nullptr;
  Completer<bool> connect;
  held = &connect;
  vpnSettingsSeams().connectForOnDemand.replace([]() -> Task<bool> { return held->future(); });
  openPage();
  EXPECT_FALSE(shows("kill-switch-connecting"));
  tester.tap(Key("kill-switch-tile"));
  ASSERT_TRUE(until([&] { return shows("kill-switch-connecting"); }));
  EXPECT_EQ(tester.textOf(Key("kill-switch-connecting")), tr("kill_switch_connecting"));
  connect.complete(false);  // a failed connect is home's to tell, not this page's
  ASSERT_TRUE(until([&] { return !shows("kill-switch-connecting"); }));
  EXPECT_TRUE(switchOn());
  held = nullptr;
}

TEST_F(KillSwitchPageTest, LeavingBeforeTheReadEndsLeavesNothingToUpdate) {
  auto backend = std::make_shared<HeldPrefsBackend>();
  backend->holdReads = true;
  useBackend(backend);
  openPage(/*loaded=*/false);
  EXPECT_TRUE(shows("kill-switch-loading"));
  tester.tap(Key("kill-switch-back"));
  settle();
  EXPECT_FALSE(shows("kill-switch-page"));
  backend->read.complete(PrefsEntries{});
  drain();  // a late read must bring back no page, however long we wait
  EXPECT_FALSE(shows("kill-switch-page"));
}

}  // namespace
}  // namespace quelvo::testing
