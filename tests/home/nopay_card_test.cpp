// The trial card's content table, the chip order, the protocol pill's width and the trial row's
// facts: pure answers from a view.
#include <gtest/gtest.h>

#include "features/nopay/flow_bc/nopay_bc_card.h"
#include "features/nopay/flow_bc/nopay_bc_events.h"
#include "features/nopay/flow_bc/nopay_bc_live.h"
#include "features/nopay/home/nopay_chip_order.h"
#include "features/nopay/home/nopay_home_elements.h"
#include "features/nopay/home/nopay_trial_card.h"
#include "features/nopay/ui/nopay_tr.h"

namespace quelvo::testing {
namespace {

// Builds a running-stage view for the tests to adjust; an empty left means no remaining time is
// known. A passed chip precedes the first failed one and a pending chip parts the two failures, so
// a wrong order or pick shows.
NopayHomeView running(std::optional<int64_t> left) {
  NopayHomeView v;
  v.stage = NopayHomeStage::running;
  v.remainingSeconds = left;
  v.exitPlace = {.country = "DE", .countryName = "Germany", .cityName = "Frankfurt"};
  v.chips = {{NopayCheckCategory::foreign, NopayChipState::ok},
             {NopayCheckCategory::video, NopayChipState::failed},
             {NopayCheckCategory::social, NopayChipState::pending},
             {NopayCheckCategory::messenger, NopayChipState::failed}};
  return v;
}

// Both messages could apply at once, as running() has failed chips. With 120 seconds left the
// status tells of the near end; with 121, or with no time known, it names the failed check.
TEST(NopayCardContent, TheNearEndWinsOverAFailedCheckUpTo120Seconds) {
  struct Case {
    std::optional<int64_t> left;
    const char* status;
  };
  for (const Case& c : {Case{120, "status_soon"}, Case{121, "status_check_failed"},
                        Case{std::nullopt, "status_check_failed"}}) {
    SCOPED_TRACE(c.left.value_or(-1));
    const NopayCardContent content = nopayCardContent(running(c.left), false);
    const std::string status = content.status.value_or("");
    if (std::string(c.status) == "status_soon") {
      EXPECT_EQ(status, npTr("status_soon"));
    } else {
      // The status names video, the first failed chip in the view's order, though messenger failed
      // too.
      EXPECT_EQ(status, npTr("status_check_failed",
                             {{"category", npCheckName(NopayCheckCategory::video, "")}}));
    }
  }
}

TEST(NopayCardContent, TheCompactSummaryCountsTheChecks) {
  NopayHomeView v = running(500);
  v.chips = {{NopayCheckCategory::foreign, NopayChipState::ok},
             {NopayCheckCategory::video, NopayChipState::applied},
             {NopayCheckCategory::social, NopayChipState::pending},
             {NopayCheckCategory::messenger, NopayChipState::pending},
             {NopayCheckCategory::localDirect, NopayChipState::pending}};
  // ok and applied both count as done, so 2 of 5 are, and the pending chips keep the summary at
  // checking.
  NopayCardContent c = nopayCardContent(v, true);
  EXPECT_EQ(c.status, npTr("compact_checking", {{"done", "2"}, {"total", "5"}}));
  EXPECT_TRUE(c.chips.empty());
  EXPECT_FALSE(c.detail.has_value());
  // unverified ends the checking without counting as done: with no pending chip left the text
  // changes to compact_ok, still at 2 of 5.
  for (auto& chip : v.chips) {
    if (chip.state == NopayChipState::pending) chip.state = NopayChipState::unverified;
  }
  c = nopayCardContent(v, true);
  EXPECT_EQ(c.status, npTr("compact_ok", {{"done", "2"}, {"total", "5"}}));
}

// The link shows with one switch left, or with none left when switches are unlimited.
TEST(NopayCardContent, TheFailureLinkNeedsASwitchLeft) {
  NopayHomeView v = running(500);
  v.switchesLeft = 0;
  EXPECT_FALSE(nopayCardContent(v, false).detailLink);
  v.switchesLeft = 1;
  EXPECT_TRUE(nopayCardContent(v, false).detailLink);
  v.switchesLeft = 0;
  v.switchesUnlimited = true;
  EXPECT_TRUE(nopayCardContent(v, false).detailLink);
}

// Failed chips move to the front and both groups keep their own order: foreign, video, social,
// messenger becomes video, messenger, foreign, social.
TEST(NopayCardContent, FailedChipsComeFirstInTheirOrder) {
  const auto ordered = nopayOrderedChips(running(500).chips);
  ASSERT_EQ(ordered.size(), 4u);
  EXPECT_EQ(ordered[0].category, NopayCheckCategory::video);
  EXPECT_EQ(ordered[1].category, NopayCheckCategory::messenger);
  EXPECT_EQ(ordered[2].category, NopayCheckCategory::foreign);
  EXPECT_EQ(ordered[3].category, NopayCheckCategory::social);
  EXPECT_EQ(nopayChipOrder(false).size(), 4u);
  EXPECT_EQ(nopayChipOrder(true).back(), NopayCheckCategory::localDirect);
}

TEST(NopayCardContent, TheReturnWindowJoinsThePriceAndTheBonus) {
  NopayHomeView v;
  v.stage = NopayHomeStage::returnWindow;
  v.bonusAvailable = true;
  v.exitPlace = {.country = "DE", .countryName = "Germany"};
  EXPECT_EQ(nopayCardContent(v, true).detail, npTr("return_bonus"));
  v.signedIn = true;
  // A signed-in user's detail is present but empty: an optional without a value would not equal
  // the empty string.
  EXPECT_EQ(nopayCardContent(v, true).detail, "");
  EXPECT_EQ(nopayCardContent(v, true).cta, npTr("cta_keep"));
}

TEST(NopayCardContent, EveryStageHasATitle) {
  // Walks the stages by number, which relies on them running from 0 without gaps and on
  // returnWindow being the last.
  for (int s = 0; s <= static_cast<int>(NopayHomeStage::returnWindow); ++s) {
    NopayHomeView v;
    v.stage = static_cast<NopayHomeStage>(s);
    EXPECT_FALSE(nopayCardContent(v, true).title.empty()) << s;
  }
}

// The home card's table asks flows B and C first, and keeps flow A's content where they say
// nothing.
TEST(NopayCardContent, FlowsBAndCTakeTheirOwnContentFirst) {
  for (const NopayFlow flow : {NopayFlow::b, NopayFlow::c}) {
    NopayHomeView v;
    v.flow = flow;
    v.stage = NopayHomeStage::offer;
    NopayBcView bc;
    bc.flow = flow;
    v.bc = std::make_shared<const NopayBcView>(bc);
    const auto own = nopayBcCardContent(v, true);
    ASSERT_TRUE(own);
    const NopayCardContent shown = nopayCardContent(v, true);
    EXPECT_EQ(shown.title, own->title);
    EXPECT_EQ(shown.cta, own->cta);
  }
  // With neither flow B nor C set, the flows' own table answers nothing and the card still gets a
  // title.
  NopayHomeView plain;
  plain.stage = NopayHomeStage::offer;
  EXPECT_FALSE(nopayBcCardContent(plain, true));
  EXPECT_FALSE(nopayCardContent(plain, true).title.empty());
}

TEST(NopayHomeElements, ThePillIsBoundByTheScreen) {
  // The third number is the screen's width: the same first two values get 284 on a screen of 1000
  // but 268, 32 less than the screen, on one of 300.
  EXPECT_EQ(nopayProtocolPillWidth(40, 40, 300), 268);
  EXPECT_EQ(nopayProtocolPillWidth(40, 40, 1000), 284);
  EXPECT_EQ(nopayProtocolPillWidth(200, 100, 1000), 406);
}

TEST(NopayHomeElements, TheTrialRowFacts) {
  NopayHomeView v;
  v.stage = NopayHomeStage::picking;
  v.minutes = 10;
  NopayTrialRowFacts f = nopayTrialRowFacts(v);
  EXPECT_EQ(f.title, npTr("row_picking_title"));
  EXPECT_FALSE(f.flag.has_value());
  EXPECT_EQ(f.note, npTr("row_minutes", {{"minutes", "10"}}));
  v.pick.singlePlace = NopayPlace{.country = "GB", .countryName = "United Kingdom"};
  f = nopayTrialRowFacts(v);
  EXPECT_EQ(f.title, "United Kingdom");
  EXPECT_EQ(f.flag, std::optional<std::string>("gb"));
  v.stage = NopayHomeStage::running;
  // A three-letter country gives no flag, where GB gave gb, and without endsAt the running row has
  // no note.
  v.exitPlace = {.country = "xyz", .countryName = "Somewhere"};
  f = nopayTrialRowFacts(v);
  EXPECT_FALSE(f.flag.has_value());
  EXPECT_FALSE(f.note.has_value());
}

TEST(NopayHomeElements, AFlowBPauseSaysSoInTheRowBeforeTheEndTime) {
  NopayHomeView v;
  v.stage = NopayHomeStage::running;
  v.flow = NopayFlow::b;
  v.exitPlace = {.country = "DE", .countryName = "Germany"};
  // endsAt is set throughout, so the paused note is seen to win over an end time that could be
  // shown.
  v.endsAt = WallTime(std::chrono::seconds(1700000000));
  NopayBcView bc{.flow = NopayFlow::b};
  bc.paused = true;
  v.bc = std::make_shared<const NopayBcView>(bc);
  EXPECT_EQ(nopayTrialRowFacts(v).note, npBcTr("b8_row_paused"));
  bc.paused = false;
  // The view holds a const copy made earlier, so changing bc alone would not reach it.
  v.bc = std::make_shared<const NopayBcView>(bc);
  EXPECT_EQ(nopayTrialRowFacts(v).note, npTr("row_until", {{"time", npClock(*v.endsAt)}}));
}

}  // namespace
}  // namespace quelvo::testing
