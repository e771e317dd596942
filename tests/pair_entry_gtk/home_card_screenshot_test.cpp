// The pair entry's home card in a 400 x 720 window: saves pair_entry_card_trial_remind.png,
// pair_entry_card_switching.png, pair_entry_card_free_entry.png and pair_entry_card_grace.png in
// the build folder, each read as a screen reader would.
#include <gtest/gtest.h>

#include "fakes/iso_time.h"
#include "fakes/pair_entry_routes.h"
#include "features/pair_entry/pair_entry_cards.h"
#include "localization/translations.h"
#include "support/screen_shots.h"
#include "widgets/basic.h"

namespace quelvo {
namespace {

using json = nlohmann::json;

// Draws PairEntryHomeCard alone on a plain backdrop, with no home page or watch behind it. Each
// state starts as the sample options, edited as JSON, parsed into shared options and passed on
// with the notice that picks the card. shot() then fills in the time and a default action, opens
// the page, saves the picture and goes back so that the next state can open.
constexpr uint32_t kPairEntryCardShotBackdrop = 0xFF0A1220;

class PairEntryCardScreens : public testing::ScreenTest {
 protected:
  // A failed parse fails the test but still yields default options, so the card is never handed a
  // null pointer.
  std::shared_ptr<const EntryOptions> options(const json& body) {
    auto read = EntryOptions::fromJson(body);
    EXPECT_TRUE(read.has_value());
    return std::make_shared<const EntryOptions>(read.value_or(EntryOptions()));
  }
  void shot(const char* name, PairEntryHomeCardArgs args) {
    // Replaces whatever time the caller set. The card then counts from the same scheduler clock
    // that the trial's end is computed from.
    args.now = scheduler().wallNow();
    // Only a missing action is filled in; one given by the caller is kept.
    if (!args.onAction) args.onAction = [] {};
    // The backdrop has to stay visible around the card, because its colour is what the picture is
    // checked for below.
    Widget page =
        Container({.decoration = BoxDecoration{.color = Color::argb(kPairEntryCardShotBackdrop)},
                   .child = Padding(EdgeInsets::only(16, 120, 16, 16),
                                    Align({.alignment = Alignment::topCenter(),
                                           .child = PairEntryHomeCard(std::move(args))}))});
    open("Pair Entry Card Shot", page);
    ASSERT_TRUE(settleOn("pair-entry-card"));
    EXPECT_GT(shoot(name, kPairEntryCardShotBackdrop, 3), 0.3) << name;
    backToFirst();
  }
  // The sample options whose current entry is `entry`.
  json withEntry(const json& entry) {
    json body = fakes::pairEntrySampleOptions(12, "");
    body["current_entry"] = entry;
    return body;
  }
};

TEST_F(PairEntryCardScreens, SavesTheCardStates) {
  // Cut to whole seconds before being written as an ISO time. Counting 48 hours from the
  // scheduler's now keeps the trial's end ahead whenever the test runs.
  const auto soon =
      std::chrono::floor<std::chrono::seconds>(scheduler().wallNow() + std::chrono::hours(48));
  const std::string until = fakes::isoTime(soon);
  shot("pair_entry_card_trial_remind.png",
       {.notice = PairEntryNotice::trialRemind,
        .options = options(fakes::pairEntrySampleOptions(12, until)),
        .onDismiss = [] {},
        .compact = true});

  // The switch is a member of the body itself, beside the current entry, so it is set directly and
  // not through withEntry().
  json switching = fakes::pairEntrySampleOptions(12, "");
  switching["switch"] = {{"switch_id", 4}, {"state", "ready"}};
  shot("pair_entry_card_switching.png",
       {.notice = PairEntryNotice::switching, .options = options(switching)});

  shot("pair_entry_card_free_entry.png",
       {.notice = PairEntryNotice::freeEntry,
        .options = options(withEntry({{"kind", "free"}, {"state", "free_entry"}})),
        .onDismiss = [] {}});

  shot("pair_entry_card_grace.png",
       {.notice = PairEntryNotice::grace,
        .options = options(withEntry(
            {{"kind", "personal"}, {"state", "grace"}, {"hold_until", "2026-04-10T00:00:00Z"}})),
        .compact = true});
}

}  // namespace
}  // namespace quelvo
