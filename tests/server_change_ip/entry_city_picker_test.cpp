// The paired entry city picker on a page of the settings test's navigator, its backend and cache
// calls at seams: the cooldown on the fake clock and its wall clock, assigned cities, the hidden
// card, the order of a successful change's invalidations and reconnects, refusals.
#include <gtest/gtest.h>

#include "localization/translations.h"
#include "server_settings/server_settings_fixture.h"
#include "widgets/basic.h"
#include "widgets/settings/paired_entry_city_picker.h"
#include "widgets/snack_bar.h"

namespace quelvo::testing {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;
using State = DataOrFailure<ServiceEntryCitiesState>;
using Change = DataOrFailure<ChangeEntryCityResult>;

// Drives the paired entry city picker through replaced seams that record each request in one
// global log and answer from it, while a fake clock moves the countdown. A test sets the state or
// change reply, shows the picker on a new page, then reads the chips and the cooldown line or
// compares the recorded calls. A reply has to be set before the page is shown or the chip is
// tapped, because the seams read the log at that moment. The clock text and the option parser are
// checked without a page.
struct PickerLog {
  std::optional<State> state;
  std::optional<Change> change;
  std::vector<std::string> calls;
  std::vector<std::string> modes;
};
PickerLog picker;

// With no state set the load fails, so a test that sets nothing exercises the picker without
// loaded data.
Task<State> loadState(std::string id) {
  picker.calls.push_back("load:" + id);
  co_return picker.state.value_or(State::failure(UserText::of("offline")));
}
// Requested modes go to their own list, not to calls, so calls holds just loads, invalidations and
// reconnects and their order can be compared exactly.
Task<Change> changeCity(std::string, std::string mode) {
  picker.modes.push_back(mode);
  co_return picker.change.value_or(Change::failure(UserText::of("offline")));
}
Task<void> dropProfile(std::string id) {
  picker.calls.push_back("profile:" + id);
  co_return;
}
Task<void> dropServices(std::string id) {
  picker.calls.push_back("services:" + id);
  co_return;
}
Task<bool> reconnect(std::string id) {
  picker.calls.push_back("reconnect:" + id);
  co_return true;
}

// The entry is 9 and the exit is 7, the id of the service that show() opens. Of the three cities
// only "mow" keeps the default availability.
ServiceEntryCitiesState paired(int64_t cooldown = 0) {
  ServiceEntryCitiesState s;
  s.paired = true;
  s.entryServiceId = "9";
  s.exitServiceId = "7";
  s.cooldownRemainingSeconds = cooldown;
  s.cities = {
      {.code = "mow"}, {.code = "led", .available = false}, {.code = "ovb", .available = false}};
  return s;
}

class EntryCityPickerTest : public ServerSettingsTest {
 protected:
  EntryCityPickerTest() {
    // The log is global and outlives a test, so it starts empty here. The seams are reset before
    // they are replaced, as the reverse order would drop the replacements.
    picker = PickerLog{};
    PairedEntryCitySeams::resetForTest();
    auto& s = pairedEntryCitySeams();
    s.getServiceEntryCities.replace(loadState);
    s.changeServiceEntryCity.replace(changeCity);
    s.invalidateProfile.replace(dropProfile);
    s.invalidateServices.replace(dropServices);
    s.reconnect.replace(reconnect);
  }
  ~EntryCityPickerTest() override {
    // Takes the picker off the tree while its seams are still the fakes; only then are they reset.
    tester.pumpWidget(SizedBox(0, 0));
    PairedEntryCitySeams::resetForTest();
  }
  // Can be called several times in one test, and each call builds a new picker that loads again.
  // fill runs after the mode is set to "auto", so it can also clear that mode.
  void show(std::function<void(ActiveServiceFields&)> fill = {}, bool autoPair = false) {
    ActiveServicePtr service = serverService("7", [&](ActiveServiceFields& f) {
      f.entryCityMode = "auto";
      if (fill) fill(f);
    });
    navigatorOf(*home)->popUntilFirst();  // one picker at a time
    settle();
    (void)MyNavigator::pushToRightRaw(
        *home, "Picker",
        SnackBarHost(Column({MakePairedEntryCityPicker(
            {.service = service, .autoPairEntry = autoPair, .key = Key("picker")})})));
    settle();
    tester.pump();  // the picker's seams answer at once: one pass shows what it loaded
  }
  // Gives an empty string when no countdown is shown, so comparing it with a clock line fails
  // cleanly.
  std::string line() { return shows("entry-city-cooldown") ? textOf("entry-city-cooldown") : ""; }
  std::string clockLine(const char* clock) { return trArgs("entry_city_cooldown", {clock}); }
  // False both for a chip without a tap handler and for a chip that is not there, so a false
  // result alone does not prove that the chip is on screen.
  bool chipEnabled(const std::string& mode) {
    const Key key("entry-city-chip-" + mode);
    Element* e = tester.find(key);
    if (!e) return false;
    auto* w = dynamic_cast<const GestureDetectorWidget*>(e->widget().get());
    return w && w->o.onTap;
  }
};

// Minutes are not carried into hours: 125 is 2 * 60 + 5 and gives 2:05, while 3600 stays 60:00.
// Negative values are shown as zero.
TEST(EntryCityClock, MinutesAndTwoDigitSeconds) {
  for (const auto& [seconds, text] : std::vector<std::pair<int64_t, const char*>>{
           {125, "2:05"}, {3600, "60:00"}, {59, "0:59"}, {0, "0:00"}, {-4, "0:00"}}) {
    EXPECT_EQ(PairedEntryCityPicker::_clock(seconds), text) << seconds;
  }
}

// The code is trimmed and lowercased and the count is read from text. Writing the option back
// gives the normalized values, not the received ones.
TEST(EntryCityOptionRecord, ReadsLeniently) {
  const auto option = EntryCityOption::fromJson(
      RecordJson::parse(R"({"code":" MOW ","available":"false","ready_count":"3"})"));
  EXPECT_EQ(option.code, "mow");
  EXPECT_TRUE(option.available) << "only the JSON boolean false makes it unavailable";
  EXPECT_EQ(option.readyCount, 3);
  EXPECT_EQ(option.toJson().dump(), R"({"code":"mow","available":true,"ready_count":3})");
}

TEST_F(EntryCityPickerTest, ALoadedCooldownCountsDownAndThenFreesTheChips) {
  picker.state = State::data(paired(125));
  show();
  EXPECT_EQ(line(), clockLine("2:05"));
  EXPECT_FALSE(chipEnabled("mow"));
  clock.advance(1s);
  tester.pump();
  EXPECT_EQ(line(), clockLine("2:04"));
  // 124 seconds were left, so 123 more leave one: the line must still be there at 0:01 and go only
  // at zero.
  clock.advance(123s);
  tester.pump();
  EXPECT_EQ(line(), clockLine("0:01"));
  clock.advance(1s);
  tester.pump();
  EXPECT_FALSE(shows("entry-city-cooldown"));
  EXPECT_TRUE(chipEnabled("mow"));
}

TEST_F(EntryCityPickerTest, LateTicksNeverShowMoreThanTheWallClockLeaves) {
  picker.state = State::data(paired(125));
  show();
  clock.jumpWallClock(100s);  // the process slept: no tick ran
  // 100 seconds of jump and this one make 101, and 125 - 101 = 24. A countdown that took one
  // second off per tick would show 2:04 here.
  clock.advance(1s);
  tester.pump();
  EXPECT_EQ(line(), clockLine("0:24"));
  clock.jumpWallClock(60s);
  // Another 61 seconds pass with 24 left, so the remainder drops below zero and the cooldown has
  // to end instead of showing a negative time.
  clock.advance(1s);
  tester.pump();
  EXPECT_FALSE(shows("entry-city-cooldown"));
  EXPECT_TRUE(chipEnabled("mow"));
}

TEST_F(EntryCityPickerTest, ASeenCityStaysSelectableWhenTheBackendMarksItUnavailable) {
  picker.state = State::data(paired());
  // " LED " must match the code "led" despite its spaces and capitals. "ovb" is just as
  // unavailable but is not the service's city, so it stays disabled.
  show([](auto& f) { f.entryCity = " LED "; });
  EXPECT_TRUE(chipEnabled("led"));
  EXPECT_FALSE(chipEnabled("ovb"));
  EXPECT_TRUE(chipEnabled("mow"));
}

TEST_F(EntryCityPickerTest, TheLoadedPairedFlagDecidesWhetherTheCardShows) {
  show();
  EXPECT_TRUE(shows("entry-city-chip-auto")) << "the record's mode shows it before a load";
  ServiceEntryCitiesState single;
  // The service still has the mode "auto", so the loaded flag overrides what the record suggested.
  single.paired = false;
  picker.state = State::data(single);
  show();
  EXPECT_FALSE(shows("entry-city-chip-auto"));
  // The load fails again and the mode is cleared below, which leaves autoPairEntry as the one
  // reason to show the card.
  picker.state.reset();
  show([](auto& f) { f.entryCityMode.reset(); }, true);
  EXPECT_TRUE(shows("entry-city-chip-auto")) << "an automatic pair entry shows it at once";
}

TEST_F(EntryCityPickerTest, ASuccessInvalidatesAndReconnectsInOrderAndSelectsTheRequestedMode) {
  picker.state = State::data(paired());
  ChangeEntryCityResult changed;
  changed.entryServiceId = "9";
  changed.exitServiceId = "11";
  changed.currentCity = "mow";
  // Deliberately differs from the tapped "mow". If the picker selected the mode from the reply,
  // the second tap on "mow" would send another request and modes would hold two entries.
  changed.selectedMode = "kaz";
  picker.change = Change::data(changed);
  show();
  // Drops the load recorded by show(), so that the six expected calls are exactly those caused by
  // the change.
  picker.calls.clear();
  tester.tap(Key("entry-city-chip-mow"));
  ASSERT_TRUE(until([&] { return picker.calls.size() >= 6; }));
  // All profiles go before the services, and the reconnects come last. The new exit 11 is taken
  // from the reply; the entry 9 has its profile dropped but is not reconnected.
  EXPECT_EQ(picker.calls, (std::vector<std::string>{"profile:7", "profile:9", "profile:11",
                                                    "services:7", "reconnect:7", "reconnect:11"}));
  EXPECT_TRUE(shows("entry-city-updated-snackbar"));
  // "mow" is now the selected mode: tapping it again asks nothing.
  tester.tap(Key("entry-city-chip-mow"));
  drain();  // the selected mode must ask nothing, however long we wait
  EXPECT_EQ(picker.modes, (std::vector<std::string>{"mow"}));
  EXPECT_FALSE(shows("entry-city-cooldown")) << "a success starts no cooldown";
}

TEST_F(EntryCityPickerTest, ACooldownRefusalCountsDownSilentlyOtherRefusalsSayWhy) {
  picker.state = State::data(paired());
  // The seconds travel as std::any, whose cast needs the exact type, hence int64_t{45} and not a
  // plain 45.
  picker.change =
      Change::failure(UserText::of("Wait a bit"), {}, "entry_city_cooldown", std::any(int64_t{45}));
  show();
  tester.tap(Key("entry-city-chip-mow"));
  ASSERT_TRUE(until([&] { return shows("entry-city-cooldown"); }));
  EXPECT_EQ(line(), clockLine("0:45"));
  EXPECT_FALSE(shows("entry-city-failure-snackbar"));
  EXPECT_FALSE(chipEnabled("mow"));

  // The same error code without seconds leaves nothing to count down, so the message is shown
  // instead.
  picker.change = Change::failure(UserText::of("Wait a bit"), {}, "entry_city_cooldown");
  show();
  tester.tap(Key("entry-city-chip-mow"));
  ASSERT_TRUE(until([&] { return shows("entry-city-failure-snackbar"); }));
  EXPECT_TRUE(tester.exists(byText("Wait a bit")));
  // One load for each show() and nothing else: a refused change neither invalidates nor
  // reconnects.
  EXPECT_EQ(picker.calls, (std::vector<std::string>{"load:7", "load:7"}));
}

}  // namespace
}  // namespace quelvo::testing
