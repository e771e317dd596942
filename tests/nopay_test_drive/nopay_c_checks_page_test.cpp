// The test drive's checks page on hand-made B/C views and the fake trial engine: its screen
// events, the last minute of stage 1, the ladder as drawn, the check rows and the two actions.
#include "features/nopay/flow_c/nopay_c_checks_page.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "features/nopay/flow_bc/nopay_bc_live.h"
#include "features/nopay/home/nopay_home_view.h"
#include "features/nopay/ui/nopay_tr.h"
#include "foundation/microtask.h"
#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "support/nopay/fake_nopay_engine.h"
#include "testing/nav_tester.h"
#include "testing/widget_tester.h"
#include "utils/my_navigator.h"
#include "widgets/builders.h"
#include "widgets/canvas.h"
#include "widgets/navigator.h"

namespace quelvo::testing {
namespace {

// A running flow-C trial at `step` with `left` seconds of `allowed`.
NopayHomeView drive(int step, int64_t left, std::optional<int64_t> allowed = 300) {
  NopayHomeView v;
  v.flow = NopayFlow::c;
  v.stage = NopayHomeStage::running;
  v.tunnelLook = NopayTunnelLook::connected;
  v.remainingSeconds = left;
  v.exitPlace = {.country = "NL", .countryName = "Netherlands", .cityName = "Amsterdam"};
  v.chips = {{NopayCheckCategory::foreign, NopayChipState::ok},
             {NopayCheckCategory::video, NopayChipState::failed},
             {NopayCheckCategory::social, NopayChipState::pending}};
  // Two minute counts, 5 and 25, size the ladder and fill its labels, while stageSeconds is the
  // time allowed in the current stage.
  auto bc = std::make_shared<NopayBcView>();
  bc->flow = NopayFlow::c;
  bc->step = step;
  bc->stageSeconds = allowed;
  bc->minutes = 5;
  bc->stage2Minutes = 25;
  v.bc = bc;
  return v;
}

// Lets a test edit the B/C view in place. The cast is valid because drive() creates the object as
// non-const. Copies of the home view share it, so edit before handing the view to the engine, and
// never after bc was set to null.
NopayBcView& bcOf(NopayHomeView& v) { return const_cast<NopayBcView&>(*v.bc); }

// Puts an empty home page under the checks page, so that the page is pushed and popped by a real
// navigator. The engine supplies the view and records the events, and two counters stand for the
// keep and sign-in actions.
class NopayCChecksPageTest : public ::testing::Test {
 protected:
  // The locale comes first, since the expected texts are looked up in the same translations the
  // page uses. The home context is caught while the root route builds, so open() works only after
  // this first pump.
  void SetUp() override {
    Translations::setLocale(LocaleTag::parse("en_US"));
    NavigatorOptions o;
    o.root = true;
    o.routes["/"] = [this](BuildContext&, const RouteSettings&) {
      return Builder([this](BuildContext& c) {
        home = &c;
        return SizedBox(0, 0);
      });
    };
    tester.pumpWidget(Navigator(std::move(o)));
    tester.pump();
  }
  // The view is set before the push, because the first screen event depends on the stage the page
  // opens in.
  void open(NopayHomeView view) {
    engine.setView(std::move(view));
    Task<std::any> pushed =
        MyNavigator::pushToRightRaw(*home, kNopayTestDrivePageRoute,
                                    MakeNopayCChecksPage(
                                        engine, [this] { ++keeps; }, [this] { ++signIns; }));
    spawn(pushed, "test drive page");
    settle();
    ASSERT_TRUE(tester.exists(Key("nopay-c3")));
  }
  // Changes the view under the open page, which is how the tests let time pass or a stage begin.
  void show(NopayHomeView view) {
    engine.setView(std::move(view));
    settle();
  }
  // Microtasks may change the page after the frames have settled, so one more pump draws what they
  // changed.
  void settle() {
    tester.pumpAndSettle();
    drainMicrotasks();
    tester.pump();
  }
  // The logged screens in order, repeats included, so a screen logged twice makes a comparison
  // fail.
  std::vector<std::string> screens() const {
    std::vector<std::string> out;
    for (const auto& e : engine.recorded.events)
      if (e.name == "nopay_screen_shown") out.push_back(e.props.value("screen", ""));
    return out;
  }
  bool shows(const std::string& text) const { return tester.exists(byText(text, true)); }

  // The tester takes the address of the clock, so the clock must be declared before it.
  ScopedFakeScheduler clock;
  WidgetTester tester{&clock};
  FakeNopayEngine engine;
  BuildContext* home = nullptr;
  int keeps = 0;
  int signIns = 0;
};

using Screens = std::vector<std::string>;

// Neither the C4 strip nor the link for more time belongs to stage 2, even with 20 s left.
TEST_F(NopayCChecksPageTest, OpenedInStage2ItLogsC6AloneWhateverFollows) {
  open(drive(2, 30, 1500));
  EXPECT_EQ(screens(), (Screens{"C6"}));
  show(drive(2, 20, 1500));  // the last minute of stage 2 is not soon
  EXPECT_EQ(screens(), (Screens{"C6"}));
  EXPECT_FALSE(tester.exists(Key("nopay-c4-strip")));
  EXPECT_FALSE(tester.exists(Key("nopay-c3-more")));
}

TEST_F(NopayCChecksPageTest, OpenedInStage1ItLogsC3ThenC6OnceWhenStage2Begins) {
  open(drive(1, 200));
  EXPECT_EQ(screens(), (Screens{"C3"}));
  show(drive(2, 1500, 1500));
  show(drive(2, 1400, 1500));
  // Falling back to stage 1 and returning to stage 2 logs neither C3 nor C6 again: each is logged
  // once while the page is up.
  show(drive(1, 100));
  show(drive(2, 1300, 1500));
  EXPECT_EQ(screens(), (Screens{"C3", "C6"}));
}

// Four conditions must hold together: at most 60 s left, a step below 2, not signed in, and a
// running trial. Each row that is not soon breaks just one of them.
TEST_F(NopayCChecksPageTest, SoonIsTheGuestsLastMinuteOfARunningStage1) {
  struct Case {
    const char* name;
    int step;
    int64_t left;
    bool signedIn;
    NopayHomeStage stage;
    bool soon;
  };
  const Case cases[] = {
      {"61 s left", 1, 61, false, NopayHomeStage::running, false},
      {"60 s left", 1, 60, false, NopayHomeStage::running, true},
      {"not connected yet", 0, 10, false, NopayHomeStage::running, true},
      {"signed in", 1, 30, true, NopayHomeStage::running, false},
      {"stage 2", 2, 30, false, NopayHomeStage::running, false},
      {"vpn off", 1, 30, false, NopayHomeStage::vpnOff, false},
  };
  for (const Case& c : cases) {
    NopayHomeView v = drive(c.step, c.left);
    v.signedIn = c.signedIn;
    v.stage = c.stage;
    EXPECT_EQ(nopayCSoon(v), c.soon) << c.name;
  }
  // Without a B/C view the step counts as 1.
  NopayHomeView bare = drive(1, 60);
  bare.bc = nullptr;
  EXPECT_TRUE(nopayCSoon(bare));
}

TEST_F(NopayCChecksPageTest, TheSoonStripShowsAtSixtySecondsAndC4IsLoggedOnce) {
  open(drive(1, 61));
  EXPECT_FALSE(tester.exists(Key("nopay-c4-strip")));
  EXPECT_EQ(tester.colorOf(Key("nopay-c3-countdown")), Colors::white);
  // One second makes the difference: at 61 the countdown is white and there is no strip, at 60
  // both change.
  show(drive(1, 60));
  ASSERT_TRUE(tester.exists(Key("nopay-c4-strip")));
  EXPECT_EQ(tester.textOf(Key("nopay-c3-countdown")), "01:00");
  EXPECT_NE(tester.colorOf(Key("nopay-c3-countdown")), Colors::white);
  EXPECT_TRUE(shows(npBcTr("c4_strip", {{"m", "25"}})));
  tester.tap(Key("nopay-c4-signin"));
  EXPECT_EQ(signIns, 1);
  // Signing in hides the strip and the link although 50 s is still within the last minute.
  NopayHomeView off = drive(1, 50);
  off.signedIn = true;  // off (no more-link either) ...
  show(off);
  EXPECT_FALSE(tester.exists(Key("nopay-c4-strip")));
  EXPECT_FALSE(tester.exists(Key("nopay-c3-more")));
  show(drive(1, 40));  // ... and on again
  EXPECT_TRUE(tester.exists(Key("nopay-c4-strip")));
  // The strip appeared twice but C4 was logged once, so the event is tied to the page and not to
  // the strip.
  EXPECT_EQ(screens(), (Screens{"C3", "C4"}));
}

// The first stage then takes its 10 minutes from the home view and the second falls back to 25. No
// allowed time is known, so the total is hidden and the progress stays 0 instead of being worked
// out from nothing.
TEST_F(NopayCChecksPageTest, WithoutABcViewItIsStage1Of25MinutesStillMeasuring) {
  NopayHomeView v = drive(1, 200);
  v.bc = nullptr;
  v.minutes = 10;
  open(v);
  EXPECT_EQ(screens(), (Screens{"C3"}));
  EXPECT_FALSE(tester.exists(Key("nopay-c3-of")));
  EXPECT_TRUE(shows(npBcTr("c3_speed_measuring")));
  EXPECT_TRUE(shows(npBcTr("c3_more", {{"m", "25"}})));
  EXPECT_TRUE(shows(npBcTr("c3_stage1_now", {{"m", "10"}})));
  const NopayCLadderLook look = nopayCLadderLook(v);
  EXPECT_EQ(look.step, 1);
  EXPECT_EQ(look.minutes1, 10);
  EXPECT_EQ(look.minutes2, 25);
  EXPECT_EQ(look.progress(), 0);
}

// With 240 s left of 300 the total reads 05:00. With 420 s left of 300 it grows to 07:00, so the
// countdown never exceeds its own total, and the progress stays at 0 rather than turning negative.
TEST_F(NopayCChecksPageTest, TheTotalIsTheLargerOfTheRemainingAndTheAllowedTime) {
  open(drive(1, 240, 300));
  EXPECT_EQ(tester.textOf(Key("nopay-c3-countdown")), "04:00");
  EXPECT_EQ(tester.textOf(Key("nopay-c3-of")), npBcTr("c3_of", {{"total", "05:00"}}));
  // More left than allowed (a server that extended): the remaining time is the total.
  NopayHomeView over = drive(1, 420, 300);
  show(over);
  EXPECT_EQ(tester.textOf(Key("nopay-c3-of")), npBcTr("c3_of", {{"total", "07:00"}}));
  EXPECT_EQ(nopayCLadderLook(over).progress(), 0);
  EXPECT_EQ(nopayCLadderLook(over).fill1(), 0);
}

// The entry is named by its city, or by its country name when there is no city. With a bare
// country code there is nothing to show, so the card uses the same text as with no entry at all.
// The exit place shows both country and city.
TEST_F(NopayCChecksPageTest, TheConnectionCardNamesTheRoute) {
  NopayHomeView v = drive(1, 200);
  v.tunnelLook = NopayTunnelLook::connecting;
  open(v);
  EXPECT_TRUE(shows(npTr("row_connecting")));
  EXPECT_TRUE(shows(npBcTr("c3_kestrix")));
  EXPECT_TRUE(shows("Netherlands \u00b7 Amsterdam"));
  struct Case {
    NopayPlace entry;
    std::string city;
  };
  const Case cases[] = {
      {{.country = "RU", .countryName = "Russia", .cityName = "Moscow"}, "Moscow"},
      {{.country = "RU", .countryName = "Russia"}, "Russia"}};
  for (const Case& c : cases) {
    v.tunnelLook = NopayTunnelLook::connected;
    v.entryPlace = c.entry;
    show(v);
    EXPECT_TRUE(shows(npBcTr("c3_connected")));
    EXPECT_TRUE(shows(npBcTr("c3_entry", {{"city", c.city}}))) << c.city;
    EXPECT_FALSE(shows(npBcTr("c3_kestrix")));
  }
  // An entry with neither name nor city is no pair.
  v.entryPlace = NopayPlace{.country = "RU"};
  show(v);
  EXPECT_TRUE(shows(npBcTr("c3_kestrix")));
}

// The bar's drawn segments: tracks and fills are filled rounded rectangles, outlines stroked.
struct Drawn {
  std::vector<Rect> tracks, fills, outlines;
};
// Paints the ladder on a recording canvas and sorts the paths by their paint: stroked ones are
// outlines, filled ones with a gradient are fills, and the rest are tracks. The stroke is tested
// first, so a stroked path counts as an outline whatever else its paint holds.
Drawn drawLadder(const NopayCLadderLook& look, double width) {
  RecordingCanvas canvas;
  NopayCLadderPainter(look).paint(canvas, {width, 8});
  Drawn d;
  for (const auto& call : canvas.calls()) {
    if (call.op != RecordingCall::Op::drawPath) continue;
    const Rect r = call.path.bounds();
    if (call.paint.stroke) {
      d.outlines.push_back(r);
    } else if (call.paint.gradient) {
      d.fills.push_back(r);
    } else {
      d.tracks.push_back(r);
    }
  }
  return d;
}

// Of 312 the last segment takes a fixed 45 and the two gaps 6 each, which leaves 255 to share by
// minutes: 5 and 25 give 42.5 and 212.5. With no minutes at all the two share equally.
TEST(NopayCLadder, SegmentWidthsAndGaps) {
  struct Case {
    int64_t m1, m2;
    double w1, w2, w3;
  };
  const Case cases[] = {{5, 25, 42.5, 212.5, 45}, {0, 0, 127.5, 127.5, 45}, {10, 0, 255, 0, 45}};
  for (const Case& c : cases) {
    const NopayCLadderLook look{.step = 1, .minutes1 = c.m1, .minutes2 = c.m2};
    const Drawn d = drawLadder(look, 312);
    std::vector<Rect> want;
    // A segment of zero width is not drawn, but its gap stays: for 10 and 0 minutes the last
    // segment still starts at 255 + 0 + 12 = 267.
    if (c.w1 > 0) want.push_back({0, 0, c.w1, 8});
    if (c.w2 > 0) want.push_back({c.w1 + 6, 0, c.w2, 8});
    want.push_back({c.w1 + c.w2 + 12, 0, c.w3, 8});
    ASSERT_EQ(d.tracks.size(), want.size()) << c.m1 << "+" << c.m2;
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_DOUBLE_EQ(d.tracks[i].x, want[i].x) << i;
      EXPECT_DOUBLE_EQ(d.tracks[i].width, want[i].width) << i;
    }
  }
}

TEST(NopayCLadder, FillsAndOutlinesByStep) {
  // Stage 1, 60 s of 300 left: segment 1 is 0.8 full; segments 2 and 3 are empty and outlined.
  const Drawn one = drawLadder(
      {.step = 1, .minutes1 = 5, .minutes2 = 25, .allowedSeconds = 300, .remaining = 60}, 312);
  ASSERT_EQ(one.fills.size(), 1u);
  // (300 - 60) / 300 = 0.8, so the fill is 34 wide.
  EXPECT_DOUBLE_EQ(one.fills[0].width, 0.8 * 42.5);
  ASSERT_EQ(one.outlines.size(), 2u);
  // Segment 2 starts at 42.5 + 6 = 48.5. The tolerance of 1 leaves room for an outline drawn
  // slightly inside its segment.
  EXPECT_NEAR(one.outlines[0].x, 48.5, 1);
  EXPECT_NEAR(one.outlines[1].x, 267, 1);
  // Stage 2 just begun: segment 1 full, segment 2 empty without its outline, segment 3 outlined.
  const NopayCLadderLook fresh{
      .step = 2, .minutes1 = 5, .minutes2 = 25, .allowedSeconds = 1500, .remaining = 1500};
  EXPECT_EQ(fresh.fill1(), 1);
  EXPECT_EQ(fresh.fill2(), 0);
  const Drawn two = drawLadder(fresh, 312);
  // An empty segment draws no fill at all, so just the one of segment 1 is recorded.
  ASSERT_EQ(two.fills.size(), 1u);
  EXPECT_DOUBLE_EQ(two.fills[0].width, 42.5);
  ASSERT_EQ(two.outlines.size(), 1u);
  EXPECT_NEAR(two.outlines[0].x, 267, 1);
  // Halfway through stage 2.
  const Drawn half = drawLadder(
      {.step = 2, .minutes1 = 5, .minutes2 = 25, .allowedSeconds = 1500, .remaining = 750}, 312);
  ASSERT_EQ(half.fills.size(), 2u);
  // 750 of 1500 s are used, which gives 106.25 of the 212.5.
  EXPECT_DOUBLE_EQ(half.fills[1].width, 0.5 * 212.5);
  // An allowed time under one second gives no progress.
  EXPECT_EQ((NopayCLadderLook{.step = 1, .allowedSeconds = 0, .remaining = 0}).progress(), 0);
  // The result is held between 0 and 1: more time left than allowed gives 0, and an overrun of 5 s
  // gives 1 rather than 1.05.
  EXPECT_EQ((NopayCLadderLook{.step = 1, .allowedSeconds = 100, .remaining = 200}).progress(), 0);
  EXPECT_EQ((NopayCLadderLook{.step = 1, .allowedSeconds = 100, .remaining = -5}).progress(), 1);
}

TEST_F(NopayCChecksPageTest, TheLadderLabelsFollowTheStep) {
  // The bar is 40 narrower than the window, so this width yields the 312 used in the painter
  // tests.
  tester.setSize({352, 900});
  open(drive(1, 200));
  EXPECT_TRUE(shows(npBcTr("c3_stage1_now", {{"m", "5"}})));
  EXPECT_TRUE(shows(npBcTr("c3_stage2", {{"m", "25"}})));
  EXPECT_TRUE(shows("\u221e " + npBcTr("c3_forever")));
  EXPECT_DOUBLE_EQ(tester.sizeOf(Key("nopay-c3-bar")).width, 312);
  // The label marked as current moves from the first stage to the second.
  show(drive(2, 1000, 1500));
  EXPECT_TRUE(shows(npBcTr("c3_stage1", {{"m", "5"}})));
  EXPECT_TRUE(shows(npBcTr("c3_stage2_now", {{"m", "25"}})));
}

// Times are rounded to tenths of a second with halves going up: 950 ms and 1049 ms both give 1.0,
// and 1050 ms gives 1.1.
TEST_F(NopayCChecksPageTest, CheckTimesShowOnOkChecksInTenthsHalvesUp) {
  NopayHomeView v = drive(1, 200);
  v.chips = {{NopayCheckCategory::foreign, NopayChipState::ok},
             {NopayCheckCategory::video, NopayChipState::ok},
             {NopayCheckCategory::social, NopayChipState::ok},
             {NopayCheckCategory::messenger, NopayChipState::failed},
             {NopayCheckCategory::localDirect, NopayChipState::applied}};
  v.directCountryName = "Russia";
  // Filled in before open(), as the page reads this shared view when it first builds.
  bcOf(v).checkMs = {{NopayCheckCategory::foreign, 950},
                     {NopayCheckCategory::video, 1049},
                     {NopayCheckCategory::social, 1050},
                     {NopayCheckCategory::messenger, 400},
                     {NopayCheckCategory::localDirect, 300}};
  open(v);
  // The decimal sign comes from the translations, so the expected texts follow the locale.
  const std::string dot = npTr("decimal_point");
  const auto sec = [&](const std::string& s) { return npBcTr("sec", {{"s", s}}); };
  EXPECT_TRUE(shows(sec("1" + dot + "0")));  // 950 and 1049
  EXPECT_EQ(tester.count(byText(sec("1" + dot + "0"), true)), 2u);
  EXPECT_TRUE(shows(sec("1" + dot + "1")));
  // A failed check and the local-direct one show no time; the local-direct one its note.
  EXPECT_FALSE(shows(sec("0" + dot + "4")));
  EXPECT_FALSE(shows(sec("0" + dot + "3")));
  EXPECT_TRUE(tester.exists(byText(npBcTr("c3_direct_note"))));
  // The local-direct row goes by the name "ru_direct" in its key.
  const std::vector<std::string> rows = {"foreign", "video", "social", "messenger", "ru_direct"};
  for (const auto& r : rows) EXPECT_TRUE(tester.exists(Key("nopay-c3-check-" + r))) << r;
}

// A speed that is not known yet shows as still measuring; the first value replaces that text.
TEST_F(NopayCChecksPageTest, SpeedAddressAndTheTwoActions) {
  open(drive(1, 200));
  EXPECT_TRUE(shows(npBcTr("c3_speed_measuring")));
  NopayHomeView v = drive(1, 190);
  bcOf(v).speedMbps = 48;
  show(v);
  EXPECT_TRUE(shows(npBcTr("c3_mbps", {{"n", "48"}})));
  EXPECT_FALSE(shows(npBcTr("c3_speed_measuring")));
  EXPECT_TRUE(tester.exists(Key("nopay-c3-address")));
  EXPECT_TRUE(shows("Netherlands"));

  tester.tap(Key("nopay-c3-keep"));
  tester.tap(Key("nopay-c3-more"));
  // Both buttons merely call their callbacks. The page stays open, which the next tap relies on.
  EXPECT_EQ(keeps, 1);
  EXPECT_EQ(signIns, 1);
  EXPECT_TRUE(shows(upperCase(npTr("cta_keep"), "en")));

  tester.tap(Key("nopay-c3-custom"));
  settle();
  EXPECT_TRUE(tester.exists(Key("nopay-custom-check")));
  // The inert fake has no checks to give.
  EXPECT_FALSE(tester.isEnabled(Key("nopay-custom-field")));
  EXPECT_TRUE(shows(npBcTr("c3_custom_none")));
}

// This variant hands its callbacks a context of the page. They may keep it after the page has
// closed, so mounted() must turn false once the page is popped; a flow can check it before using
// the page again.
TEST_F(NopayCChecksPageTest, AFlowsActionsGetThePagesContextWhileItIsUp) {
  // The push is written out because open() builds the variant with plain callbacks.
  engine.setView(drive(1, 200));
  std::vector<NopayFlowContext> got;
  Task<std::any> pushed =
      MyNavigator::pushToRightRaw(*home, kNopayTestDrivePageRoute,
                                  MakeNopayCChecksPageFor(
                                      engine, [&](NopayFlowContext c) { got.push_back(c); },
                                      [&](NopayFlowContext c) { got.push_back(c); }));
  spawn(pushed, "test drive page");
  settle();
  tester.tap(Key("nopay-c3-keep"));
  tester.tap(Key("nopay-c3-more"));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(got[0].mounted());
  tester.tap(Key("nopay-c3-back"));
  settle();
  EXPECT_FALSE(got[0].mounted());
  EXPECT_FALSE(got[1].mounted());
}

TEST_F(NopayCChecksPageTest, TheBackArrowPopsThePage) {
  open(drive(1, 200));
  tester.tap(Key("nopay-c3-back"));
  settle();
  EXPECT_FALSE(tester.exists(Key("nopay-c3")));
}

}  // namespace
}  // namespace quelvo::testing
