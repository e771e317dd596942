// The pair entry's home card: its texts per notice (reminder plurals in three languages, the
// speed fallback, an absent hold date), tone and bar, and as a view: compact without a body and
// with a 32-high button, a full bar for a switch past its preparation, no close control without a
// dismiss action, and one impression with the exit's id.
#include "features/pair_entry/pair_entry_cards.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fakes/pair_entry_routes.h"
#include "localization/translations.h"
#include "testing/widget_tester.h"
#include "widgets/basic.h"
#include "widgets/controls.h"
#include "widgets/ui_events.h"

namespace quelvo {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// 2026-03-01 12:00 UTC: far from midnight, so whole days do not depend on the zone.
const WallTime kPairEntryCardNow = WallTime(std::chrono::seconds(1772366400));

// Turns the fake backend's sample JSON into entry options, lets each test alter a few fields, and
// checks what the card makes of them. The first tests call the functions that pick the texts, tone
// and bar directly; the later ones pump the card itself and look at its parts, sizes, taps and
// events. All times are offsets from one fixed moment, so day counts and dates stay the same on
// every run. If parsing fails, this helper records a failure and returns default options.
EntryOptions pairEntryCardOptions(const json& body) {
  auto options = EntryOptions::fromJson(body);
  EXPECT_TRUE(options.has_value());
  return options.value_or(EntryOptions());
}

// A trial of the sample options ending `left` after now.
EntryOptions pairEntryCardTrial(std::chrono::hours left) {
  EntryOptions options = pairEntryCardOptions(fakes::pairEntrySampleOptions(12, ""));
  // Replaces the sample's trial end, so the number of days left depends on `left` alone.
  options.currentEntry->trial = EntryTrial{kPairEntryCardNow + left};
  return options;
}

// Fixes the time for all text checks; what remains to vary is the notice, the options and the
// language.
PairEntryCardTexts pairEntryCardTextsOf(PairEntryNotice notice, const EntryOptions& options,
                                        const std::string& language = "en") {
  return pairEntryCardTexts(notice, options, kPairEntryCardNow, language, "en");
}

// Zero or fewer days read as today and one as tomorrow; from two on, the language picks the plural
// form. Russian takes "few" for 2 and "many" for 5, where English has "other" for 2.
TEST(PairEntryCardTexts, RemindersCountDaysInTheLanguagesPluralForms) {
  EXPECT_EQ(pairEntryReminderKey(2, "en"), "pe_remind_days.other");
  EXPECT_EQ(pairEntryReminderKey(2, "ru"), "pe_remind_days.few");
  EXPECT_EQ(pairEntryReminderKey(2, "ar"), "pe_remind_days.two");
  EXPECT_EQ(pairEntryReminderKey(5, "ru"), "pe_remind_days.many");
  EXPECT_EQ(pairEntryReminderKey(1, "ru"), "pe_remind_tomorrow");
  EXPECT_EQ(pairEntryReminderKey(0, "en"), "pe_remind_today");
  EXPECT_EQ(pairEntryReminderKey(-3, "en"), "pe_remind_today");
  // Only Arabic offers "two" ("zero" likewise): another language's "two" reads "other".
  EXPECT_EQ(pairEntryReminderKey(2, "sl"), "pe_remind_days.other");

  const EntryOptions twoDays = pairEntryCardTrial(48h);
  EXPECT_EQ(pairEntryCardTextsOf(PairEntryNotice::trialRemind, twoDays).title,
            tr("pe_remind_days.other", {{"count", "2"}}));
  // The comparison above would also hold if the count were lost on both sides, so the digit is
  // looked for by itself.
  EXPECT_NE(pairEntryCardTextsOf(PairEntryNotice::trialRemind, twoDays).title.find('2'),
            std::string::npos);
  // Arabic's own "two" form, its count isolated as every value in a right-to-left text.
  const std::string arabic =
      pairEntryCardTextsOf(PairEntryNotice::trialRemind, twoDays, "ar").title;
  EXPECT_EQ(arabic, Translations::translate("ar", "pe_remind_days.two", {}, {{"count", "2"}}));
  EXPECT_NE(arabic.find(bidiIsolated("2")), std::string::npos);
  // Shows that the Arabic title is a text of its own and not the English one.
  EXPECT_NE(arabic, Translations::translate("en", "pe_remind_days.two", {}, {{"count", "2"}}));

  // Without a trial end there are no days to count: the title falls back to tomorrow's text and
  // the button stays.
  EntryOptions noTrial = twoDays;
  noTrial.currentEntry->trial.reset();
  EXPECT_EQ(pairEntryCardTextsOf(PairEntryNotice::trialRemind, noTrial).title,
            tr("pe_remind_tomorrow"));
  EXPECT_EQ(pairEntryCardTextsOf(PairEntryNotice::trialRemind, noTrial).button,
            tr("pe_trial_button"));
}

TEST(PairEntryCardTexts, SpeedHoldDateTrialDateAndButtons) {
  // The limit is looked up in steps. With none in the third option the title says 10, with 25
  // there it is 25, and a limit of 5 on the current entry wins over the option's 25.
  EntryOptions options = pairEntryCardOptions(fakes::pairEntrySampleOptions(12, ""));
  options.options[2].speedLimitMbps.reset();
  EXPECT_EQ(pairEntryCardTextsOf(PairEntryNotice::freeEntry, options).title,
            trArgs("pe_free_title", {"10"}));
  options.options[2].speedLimitMbps = 25;
  EXPECT_EQ(pairEntrySpeedLimit(options), 25);
  options.currentEntry->speedLimitMbps = 5;
  EXPECT_EQ(pairEntryCardTextsOf(PairEntryNotice::freeEntry, options).title,
            trArgs("pe_free_title", {"5"}));

  // No hold date is set yet, so the title is built with an empty argument; once a date 72 hours
  // ahead is set, the title must differ.
  EXPECT_EQ(pairEntryCardTextsOf(PairEntryNotice::grace, options).title,
            trArgs("pe_grace_title", {""}));
  options.currentEntry->holdUntil = kPairEntryCardNow + 72h;
  EXPECT_NE(pairEntryCardTextsOf(PairEntryNotice::grace, options).title,
            trArgs("pe_grace_title", {""}));
  EXPECT_EQ(pairEntryCardTextsOf(PairEntryNotice::grace, options).button, tr("pe_gone_button"));

  // The trial's end as month and day: "Mar 6" in English.
  const EntryOptions week = pairEntryCardTrial(120h);
  // 120 hours are five days, which takes March 1 at noon to March 6 at noon.
  EXPECT_EQ(pairEntryCardTextsOf(PairEntryNotice::trial, week).title,
            trArgs("pe_remind_date", {"Mar 6"}));
  EXPECT_EQ(pairEntryCardTextsOf(PairEntryNotice::switching, week).button, std::nullopt);
  // The trial in `week` still has five days to run, so this text follows from the notice and not
  // from the date.
  EXPECT_EQ(pairEntryCardTextsOf(PairEntryNotice::trialLastDay, week).title, tr("pe_remind_today"));
}

TEST(PairEntryCardTexts, ToneAndBar) {
  EXPECT_EQ(pairEntryCardTone(PairEntryNotice::grace), PairEntryCardTone::warning);
  EXPECT_EQ(pairEntryCardTone(PairEntryNotice::trialLastDay), PairEntryCardTone::warning);
  EXPECT_EQ(pairEntryCardTone(PairEntryNotice::directFallback), PairEntryCardTone::warning);
  EXPECT_EQ(pairEntryCardTone(PairEntryNotice::freeEntry), PairEntryCardTone::positive);
  EXPECT_EQ(pairEntryCardTone(PairEntryNotice::trialRemind), PairEntryCardTone::accent);

  // Starts with no switch at all, which counts as still moving, as does one in preparation; the
  // bar fills once the state is ready.
  EntryOptions options;
  EXPECT_EQ(pairEntryCardBar(PairEntryNotice::switching, options), PairEntryCardBar::moving);
  options.entrySwitch = EntrySwitch{.switchId = 4, .state = EntrySwitchState::preparing};
  EXPECT_EQ(pairEntryCardBar(PairEntryNotice::switching, options), PairEntryCardBar::moving);
  options.entrySwitch->state = EntrySwitchState::ready;
  EXPECT_EQ(pairEntryCardBar(PairEntryNotice::switching, options), PairEntryCardBar::full);
  // The switch is still ready here, yet these notices do not look at it: provisioning and free
  // switching keep a moving bar and grace has none.
  EXPECT_EQ(pairEntryCardBar(PairEntryNotice::provisioning, options), PairEntryCardBar::moving);
  EXPECT_EQ(pairEntryCardBar(PairEntryNotice::freeSwitching, options), PairEntryCardBar::moving);
  EXPECT_EQ(pairEntryCardBar(PairEntryNotice::grace, options), PairEntryCardBar::none);
}

// Pumps the card in a widget tester and collects the properties of each "ui_notice_shown" event in
// `shown`.
class PairEntryHomeCardView : public ::testing::Test {
 protected:
  PairEntryHomeCardView() {
    ui_events::setHookForTest([this](const std::string& name, const nlohmann::ordered_json& p) {
      if (name == "ui_notice_shown") shown.push_back(p);
    });
  }
  // The hook captures this fixture, so it is taken off before `shown` goes away.
  ~PairEntryHomeCardView() override { ui_events::setHookForTest(nullptr); }
  void show(PairEntryHomeCardArgs args) {
    // Overrides whatever time the caller passed, so the card counts from the same moment as the
    // text tests.
    args.now = kPairEntryCardNow;
    tester.pumpWidget(
        Align({.alignment = Alignment::topCenter(), .child = PairEntryHomeCard(args)}));
    tester.pump(Duration(150));
  }
  bool has(const std::string& key) const { return tester.exists(byKey(Key(key))); }

  WidgetTester tester;
  std::vector<nlohmann::ordered_json> shown;
};

TEST_F(PairEntryHomeCardView, CompactCardsLeaveOutTheBodyAndUseTheSmallButton) {
  // Both `show()` calls below share this object, so the second draws the same notice with the same
  // options.
  auto options = std::make_shared<const EntryOptions>(pairEntryCardTrial(48h));
  int opened = 0, closed = 0;
  show({.notice = PairEntryNotice::trialRemind,
        .options = options,
        .onAction = [&] { ++opened; },
        .onDismiss = [&] { ++closed; },
        .compact = true});
  EXPECT_TRUE(has("pair-entry-card"));
  EXPECT_FALSE(has("pair-entry-card-body"));
  EXPECT_FALSE(has("pair-entry-card-progress"));
  EXPECT_DOUBLE_EQ(tester.sizeOf(byKey(Key("pair-entry-card-button"))).height, 32);
  EXPECT_DOUBLE_EQ(tester.sizeOf(byKey(Key("pair-entry-card-button"))).width, 220);
  EXPECT_LE(tester.sizeOf(byKey(Key("pair-entry-card"))).width, kPairEntryCardMaxWidth);
  // Each control must run its own callback exactly once, hence the two separate counters.
  tester.tap(byKey(Key("pair-entry-card-button")));
  tester.tap(byKey(Key("pair-entry-card-close-button")));
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(closed, 1);

  // One impression, however often the card is drawn again.
  show({.notice = PairEntryNotice::trialRemind, .options = options, .compact = true});
  tester.pump(Duration(1000));
  // One event after two shows and a further second of frames means that drawing again does not
  // report again.
  ASSERT_EQ(shown.size(), 1u);
  // The reason carries the notice's name, and the exit's numeric id 12 is sent as a string.
  EXPECT_EQ(shown[0]["reason"], "pair_entry_trialRemind");
  EXPECT_EQ(shown[0]["service_id"], "12");
  EXPECT_EQ(shown[0]["presentation"], "banner");
  EXPECT_EQ(shown[0]["screen"], "HomePage");
}

TEST_F(PairEntryHomeCardView, ASwitchPastItsPreparationShowsAFullBarAndNoCloseWithoutDismiss) {
  EntryOptions switching = pairEntryCardOptions(fakes::pairEntrySampleOptions(12, ""));
  switching.entrySwitch = EntrySwitch{.switchId = 4, .state = EntrySwitchState::ready};
  show({.notice = PairEntryNotice::switching,
        .options = std::make_shared<const EntryOptions>(switching)});
  ASSERT_TRUE(has("pair-entry-card-progress"));
  // Reads the bar's value from the widget itself; 1.0 is a full bar. The cast gives null if the
  // key belongs to another kind of widget, which the check below catches.
  const auto* bar =
      tester.find(byKey(Key("pair-entry-card-progress")))->widget().as<ProgressBarWidget>();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->o.value, 1.0);
  EXPECT_TRUE(has("pair-entry-card-body"));
  EXPECT_FALSE(has("pair-entry-card-close"));
  EXPECT_FALSE(has("pair-entry-card-button"));

  // Keeps the ready switch and changes just the entry's state, then passes an action without a
  // dismiss: the button appears, the close control does not.
  EntryOptions grace = switching;
  grace.currentEntry->state = EntryState::grace;
  show({.notice = PairEntryNotice::grace,
        .options = std::make_shared<const EntryOptions>(grace),
        .onAction = [] {}});
  EXPECT_FALSE(has("pair-entry-card-close"));
  // Without `compact` the button is 44 high, against 32 on the compact card.
  EXPECT_DOUBLE_EQ(tester.sizeOf(byKey(Key("pair-entry-card-button"))).height, 44);
}

}  // namespace
}  // namespace quelvo
