// The B/C content of the home trial card, its start row and row tail, as pure content.
#include "features/nopay/flow_bc/nopay_bc_card.h"

#include <gtest/gtest.h>

#include "features/nopay/flow_bc/nopay_bc_events.h"
#include "features/nopay/flow_bc/nopay_bc_live.h"
#include "features/nopay/ui/nopay_tr.h"
#include "support/nopay/fake_nopay_engine.h"

namespace quelvo::testing {
namespace {

// The view block arrives by value and gets the home view's flow stamped on it, so both carry the
// same flow. The result is a const shared copy: changing the caller's bc later doesn't reach a
// view already built, which is why the tests call viewOf again after each such change. The exit
// place is fixed here, and the "Germany" in the expected texts below comes from it.
NopayHomeView viewOf(NopayFlow flow, NopayHomeStage stage, NopayBcView bc = {}) {
  NopayHomeView v;
  v.flow = flow;
  v.stage = stage;
  bc.flow = flow;
  v.bc = std::make_shared<const NopayBcView>(bc);
  v.exitPlace = NopayPlace{"DE", "Germany", "Frankfurt"};
  return v;
}

TEST(NopayBcCardTest, FlowAOrNoBcViewGivesNothing) {
  NopayHomeView plain;
  // The stage is a real one, so what makes every builder return nothing is the flow and the
  // missing B/C view, not an idle stage.
  plain.stage = NopayHomeStage::offer;
  EXPECT_FALSE(nopayBcCardContent(plain, false));
  EXPECT_FALSE(nopayBcStartTitle(plain));
  EXPECT_FALSE(nopayBcStartCaption(plain));
  EXPECT_FALSE(nopayBcRowTail(plain));
  FakeNopayEngine engine;
  EXPECT_FALSE(nopayBcLogStage(engine, plain, false));
}

TEST(NopayBcCardTest, FlowBRunningFallsBackToFlowAAtTwoMinutes) {
  NopayHomeView v = viewOf(NopayFlow::b, NopayHomeStage::running);
  // 120 s is the last value that belongs to flow A and 121 s the first that belongs to flow B, so
  // the pair pins the limit from both sides.
  v.remainingSeconds = 120;
  EXPECT_FALSE(nopayBcCardContent(v, false));
  v.remainingSeconds = 121;
  const auto content = nopayBcCardContent(v, false);
  ASSERT_TRUE(content);
  EXPECT_EQ(content->title, npTr("card_free_left", {{"time", "02:01"}}));
  EXPECT_EQ(content->detail, npBcTr("b8_detail"));
  EXPECT_EQ(content->statusColor, kNopayBcGreen);
  // The home card is compact, a route change or a failed check hands over to flow A too.
  EXPECT_FALSE(nopayBcCardContent(v, true));
  // The clock still reads 121 s and the second argument is false again, so the failed chip alone
  // takes the card away.
  v.chips = {{NopayCheckCategory::foreign, NopayChipState::failed}};
  EXPECT_FALSE(nopayBcCardContent(v, false));
}

TEST(NopayBcCardTest, FlowBPausedByTheServerAloneSaysCheckout) {
  NopayBcView bc;
  // Just the flag is set, with no pause cause: this is what the app knows when the pause comes
  // from the server's status.
  bc.paused = true;
  NopayHomeView v = viewOf(NopayFlow::b, NopayHomeStage::running, bc);
  // 245 s is 4 minutes and 5 seconds, hence "04:05" in the title.
  v.remainingSeconds = 245;
  const auto content = nopayBcCardContent(v, true);
  ASSERT_TRUE(content);
  EXPECT_EQ(content->title, npBcTr("b8_paused_title", {{"time", "04:05"}}));
  EXPECT_EQ(content->status, npBcTr("b8_paused_checkout"));
  EXPECT_TRUE(content->chips.empty());  // compact
  EXPECT_EQ(nopayBcRowTail(v), npBcTr("b8_row_paused"));
}

TEST(NopayBcCardTest, BChipsFollowThePurposeAndLocalDirect) {
  NopayBcView bc;
  // The answers are optional and must be given a value before a field is written through the
  // arrow.
  bc.answers = NopayQuizAnswers{};
  bc.answers->purpose = NopayQuizPurpose::speed;
  NopayHomeView v = viewOf(NopayFlow::b, NopayHomeStage::running, bc);
  v.ruDirect = true;
  v.chips = {{NopayCheckCategory::localDirect, NopayChipState::applied},
             {NopayCheckCategory::foreign, NopayChipState::ok}};
  // The comparison covers order as well as content. The foreign result keeps its state, the video
  // chip has no result yet and so is pending, and the local direct chip moves to the end although
  // it came first in the input.
  const std::vector<NopayChip> want = {{NopayCheckCategory::foreign, NopayChipState::ok},
                                       {NopayCheckCategory::video, NopayChipState::pending},
                                       {NopayCheckCategory::localDirect, NopayChipState::applied}};
  EXPECT_EQ(nopayBChips(v), want);
}

TEST(NopayBcCardTest, FlowBStartCaptionNeedsThePairAndTheEntryAtHome) {
  NopayBcView bc;
  bc.pairAvailable = true;
  NopayHomeView v = viewOf(NopayFlow::b, NopayHomeStage::offer, bc);
  // With the pair available but the entry not at home, the caption names just the minutes; setting
  // entryHome below switches to the entry wording with the same number.
  v.minutes = 10;
  EXPECT_EQ(nopayBcStartCaption(v), npBcTr("b_start_caption", {{"minutes", "10"}}));
  v.entryHome = true;
  EXPECT_EQ(nopayBcStartCaption(v), npBcTr("b_start_caption_entry", {{"minutes", "10"}}));
  EXPECT_EQ(nopayBcStartTitle(v), npBcTr("b_start_title"));
  const auto offer = nopayBcCardContent(v, true);
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->cta, npBcTr("b_cta_start"));
}

TEST(NopayBcCardTest, FlowBPickingCases) {
  NopayBcView bc;
  bc.answers = NopayQuizAnswers{};
  bc.answers->entry = NopayQuizEntry::yes;
  bc.pairPicking = true;
  NopayHomeView v = viewOf(NopayFlow::b, NopayHomeStage::picking, bc);
  // The entry place has no city, and the status names the two countries only, so Frankfurt doesn't
  // appear either.
  v.pick.entryPlace = NopayPlace{"RU", "Russia", ""};
  auto content = nopayBcCardContent(v, true);
  ASSERT_TRUE(content);
  EXPECT_TRUE(content->busy);
  EXPECT_EQ(content->status,
            npBcTr("b7_pair_chosen", {{"entry", "Russia"}, {"country", "Germany"}}));

  // The pair is still being picked, but the quiz answer is now no and the rebuilt view has no
  // entry place. The card then names the exit country alone and turns orange.
  bc.answers->entry = NopayQuizEntry::no;
  v = viewOf(NopayFlow::b, NopayHomeStage::picking, bc);
  content = nopayBcCardContent(v, true);
  ASSERT_TRUE(content);
  EXPECT_EQ(content->status, npBcTr("b7_fallback", {{"country", "Germany"}}));
  EXPECT_EQ(content->statusColor, kNopayBcOrange);

  bc.pairPicking = false;
  v = viewOf(NopayFlow::b, NopayHomeStage::picking, bc);
  // Germany is still the view's exit place here, yet the single pick wins, and its country and
  // city are joined with a middle dot.
  v.pick.singlePlace = NopayPlace{"NL", "Netherlands", "Amsterdam"};
  content = nopayBcCardContent(v, true);
  ASSERT_TRUE(content);
  EXPECT_EQ(content->status, "Netherlands \u00b7 Amsterdam");
  EXPECT_EQ(content->detail, npBcTr("b7_detail"));
}

TEST(NopayBcCardTest, FlowCEndingStage1ForAGuestAndTheReturnWindow) {
  NopayBcView bc;
  bc.step = 1;
  bc.stageSeconds = 300;
  NopayHomeView v = viewOf(NopayFlow::c, NopayHomeStage::running, bc);
  // 90 s left of a 300 s stage is the ending phase, where a guest is offered the sign-in link. The
  // same view with signedIn set gives no content.
  v.remainingSeconds = 90;
  auto content = nopayBcCardContent(v, false);
  ASSERT_TRUE(content);
  EXPECT_EQ(content->status, npBcTr("c4_status"));
  EXPECT_EQ(content->accent, kNopayBcOrange);
  EXPECT_TRUE(content->detailLink);
  EXPECT_EQ(content->linkLabel, npBcTr("c4_signin"));
  v.signedIn = true;
  EXPECT_FALSE(nopayBcCardContent(v, false));
  v.signedIn = false;
  // At 200 s the ordinary card is back with the drive link, and its title counts 03:20 of the
  // stage's 05:00.
  v.remainingSeconds = 200;
  content = nopayBcCardContent(v, false);
  ASSERT_TRUE(content);
  EXPECT_EQ(content->linkLabel, npBcTr("c_open_drive"));
  EXPECT_EQ(content->title,
            npBcTr("c_card_title",
                   {{"left", npBcTr("c_left_of", {{"left", "03:20"}, {"total", "05:00"}})}}));

  // The return window is built from the same block with stage 2 open; its 25 minutes end up in the
  // detail text.
  bc.stage2Open = true;
  bc.stage2Minutes = 25;
  NopayHomeView window = viewOf(NopayFlow::c, NopayHomeStage::returnWindow, bc);
  content = nopayBcCardContent(window, true);
  ASSERT_TRUE(content);
  EXPECT_EQ(content->title, npBcTr("c_paused_title"));
  EXPECT_EQ(content->detail, npBcTr("c_paused_detail", {{"m", "25"}}));
  FakeNopayEngine engine;
  // The log call returns true when it has a B/C screen to report, and the event names the screen
  // and its state separately.
  EXPECT_TRUE(nopayBcLogStage(engine, window, true));
  ASSERT_FALSE(engine.recorded.events.empty());
  EXPECT_EQ(engine.recorded.events.back().name, "nopay_screen_shown");
  EXPECT_EQ(engine.recorded.events.back().props,
            (NopayJson{{"screen", "C1"}, {"state", "paused"}}));
  // Stage 2 is still open in the view, so it is the sign-in alone that removes the card.
  window.signedIn = true;
  EXPECT_FALSE(nopayBcCardContent(window, true));
}

TEST(NopayBcCardTest, LeftOfUsesTheLargerTotal) {
  NopayBcView bc;
  bc.stageSeconds = 300;
  NopayHomeView v = viewOf(NopayFlow::c, NopayHomeStage::running, bc);
  v.remainingSeconds = 30;
  EXPECT_EQ(nopayCLeftOf(v), npBcTr("c_left_of", {{"left", "00:30"}, {"total", "05:00"}}));
  // More time is left than the stage holds, 400 s against 300 s. The total is raised to the time
  // left, so the text never shows a left part above its total: 06:40 of 06:40.
  v.remainingSeconds = 400;
  EXPECT_EQ(nopayCLeftOf(v), npBcTr("c_left_of", {{"left", "06:40"}, {"total", "06:40"}}));
  NopayHomeView noStage = viewOf(NopayFlow::c, NopayHomeStage::running);
  // Without a stage length there is no total to show, and 75 s becomes a plain "01:15".
  noStage.remainingSeconds = 75;
  EXPECT_EQ(nopayCLeftOf(noStage), "01:15");
}

}  // namespace
}  // namespace quelvo::testing
