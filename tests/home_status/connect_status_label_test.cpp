// The connect label: its clock on the fake wall clock, its three layouts and its pill.
#include "widgets/home/status/connect_status_label.h"

#include <gtest/gtest.h>

#include "status_fixture.h"
#include "widgets/lifecycle.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;
using P = ConnectLabelPhase;
using V = ConnectLabelVariant;

// Each show() pumps a new description of the same tree at a fixed width of 400, so a second call
// in one test updates the mounted label instead of starting a new one. The clock tests rely on
// this, because the start time has to survive a change of city but not a change of phase.
class ConnectLabel : public StatusTest {
 protected:
  void show(V variant, P phase, std::function<void()> onPressed = nullptr,
            std::optional<std::string> city = std::nullopt, bool row = false) {
    t.pumpWidget(loose(SizedBox({.width = 400,
                                 .child = MakeConnectStatusLabel({.variant = variant,
                                                                  .phase = phase,
                                                                  .city = std::move(city),
                                                                  .onPressed = std::move(onPressed),
                                                                  .showStatusRow = row})})));
  }
  std::string subtitle() { return t.textOf(Key("connect-label-c-subtitle")); }
};

// The label keeps a start time and works out the text from the wall clock at each build, which is
// why moving the fake clock is enough to drive every expectation here.
TEST_F(ConnectLabel, TheClockCountsFromTheFirstFrameOfOn) {
  show(V::c, P::on);
  EXPECT_EQ(subtitle(), "Connected for 0:00");
  // 3599 s is the last value in the minutes form, 59:59. One more second switches to hours, with
  // the minutes padded to two digits.
  t.pump(3599s);
  EXPECT_EQ(subtitle(), "Connected for 59:59");
  t.pump(1s);
  EXPECT_EQ(subtitle(), "Connected for 1:00:00");

  // One hour has been counted, so going back two hours puts the start an hour ahead of now, and
  // the difference is clamped to zero. The pump of 1 s is needed for the next tick to rebuild the
  // text.
  t.clock().jumpWallClock(-2h);
  t.pump(1s);
  EXPECT_EQ(subtitle(), "Connected for 0:00") << "a clock set back never shows a negative time";

  // Any phase other than on drops the start time. Coming back takes a new one from the wall clock
  // as it stands after the jump, so the count begins again at 0:00.
  show(V::c, P::disconnecting);
  show(V::c, P::on);
  EXPECT_EQ(subtitle(), "Connected for 0:00") << "leaving on restarts the count";
  t.pump(65s);
  // The phase stays on, so the start time is kept and the 65 s show as 1:05. A city replaces the
  // words "Connected for", and only the tail after the dot is the clock.
  show(V::c, P::on, nullptr, "Berlin");
  EXPECT_EQ(subtitle(), "Berlin · 1:05");
  show(V::c, P::on, nullptr, "");
  EXPECT_EQ(subtitle(), "Connected for 1:05") << "an empty city counts as none";
}

TEST_F(ConnectLabel, OnlyLayoutCTicksAndOnlyWhileOn) {
  show(V::c, P::on);
  t.pump(1s);
  // The tick that ended the first second has already armed the next one, so a timer is due exactly
  // 1 s from now.
  EXPECT_EQ(t.clock().nextTimerIn(), std::optional<Duration>(1s));
  for (V v : {V::a, V::b}) {
    show(v, P::on);
    // Settling first lets finite animations run out, so that a timer still pending afterwards
    // would be a repeating one such as the clock's tick.
    t.pumpAndSettle();
    EXPECT_FALSE(t.clock().nextTimerIn()) << toString(v);
  }
  show(V::c, P::off);
  t.pumpAndSettle();
  EXPECT_FALSE(t.clock().nextTimerIn());
}

TEST_F(ConnectLabel, TheClockAsksForNoTickWhileTheWindowIsHiddenAndCatchesUpWhenShown) {
  show(V::c, P::on);
  t.pump(5s);
  EXPECT_EQ(subtitle(), "Connected for 0:05");
  // The lifecycle outlives this test, so a destructor puts it back to resumed on every way out.
  // Otherwise later tests could start with a paused app and get no ticks.
  struct Shown {
    ~Shown() { appLifecycle().moveTo(LifecycleState::resumed); }
  } shownAgainAtEnd;
  appLifecycle().moveTo(LifecycleState::paused);
  EXPECT_FALSE(t.clock().nextTimerIn()) << "a hidden clock ticks nothing";
  // No tick runs during these 60 s. The count is still right later because it comes from the
  // stored start and not from counting ticks: 5 s + 60 s = 1:05.
  t.pump(60s);
  // Inactive already counts as shown, so the text catches up and the timer is armed again without
  // waiting for resumed.
  appLifecycle().moveTo(LifecycleState::inactive);
  t.pump();
  EXPECT_EQ(subtitle(), "Connected for 1:05");
  EXPECT_EQ(t.clock().nextTimerIn(), std::optional<Duration>(1s));
}

TEST_F(ConnectLabel, VariantOffTakesNoSpace) {
  // The loose constraints let the label choose its own size. Under tight ones a zero size could
  // not show up.
  t.pumpWidget(loose(MakeConnectStatusLabel({.key = Key("label"), .variant = V::off})));
  EXPECT_EQ(t.sizeOf(Key("label")), Size(0, 0));
}

TEST_F(ConnectLabel, LayoutATellsTheStateInOneLiveRow) {
  // The city is added after a dot only when it is not empty, so "Oslo" gives "Protected · Oslo"
  // and an empty city gives plain "Protected". The busy phases and off carry no city here.
  const std::vector<std::tuple<P, std::optional<std::string>, std::string>> cases = {
      {P::on, "Oslo", "Protected · Oslo"},
      {P::on, "", "Protected"},
      {P::off, std::nullopt, "Not protected"},
      {P::connecting, std::nullopt, "Connecting…"},
      {P::disconnecting, std::nullopt, "Disconnecting…"}};
  for (const auto& [phase, city, text] : cases) {
    show(V::a, phase, nullptr, city);
    EXPECT_TRUE(t.findText(text)) << text;
    // The same text must be both drawn and announced. The node has to be asserted because it is
    // dereferenced on the next check.
    auto node = semanticsLabelled(t, text);
    ASSERT_TRUE(node) << text;
    EXPECT_TRUE(node->live);
  }
}

TEST_F(ConnectLabel, ABusyPillIgnoresTapsEvenWithAHandler) {
  int taps = 0;
  // A handler is passed on purpose: the phase alone must block the tap, mark the pill as disabled
  // for accessibility and fade its text to 80% of the muted colour.
  show(V::b, P::connecting, [&] { ++taps; });
  t.tap(Key("connect-label-pill"));
  EXPECT_EQ(taps, 0);
  auto node = semanticsLabelled(t, "Connecting…");
  ASSERT_TRUE(node);
  EXPECT_EQ(node->enabled, std::optional<bool>(false));
  EXPECT_EQ(t.colorOf(Key("connect-label-pill-text")),
            ConnectLabelPalette::light().mutedText.withOpacity(0.8));

  // The same key with a handler in an idle phase does count a tap, which shows that the zero above
  // came from the busy phase and not from a missed target.
  show(V::b, P::off, [&] { ++taps; });
  t.tap(Key("connect-label-pill"));
  EXPECT_EQ(taps, 1);
}

TEST_F(ConnectLabel, WithoutAHandlerThePillKeepsItsColoursAndReadsDisabled) {
  // An empty handler gives the reference colour. Dropping the handler then changes only the
  // semantics, so a pill without one looks the same but reads as disabled.
  show(V::c, P::off, [] {});
  t.pumpAndSettle();
  const auto withHandler = t.colorOf(Key("connect-label-pill-text"));
  show(V::c, P::off);
  t.pumpAndSettle();
  EXPECT_EQ(t.colorOf(Key("connect-label-pill-text")), withHandler);
  EXPECT_EQ(withHandler, std::optional<Color>(Colors::white));
  auto node = semanticsLabelled(t, "Connect");
  ASSERT_TRUE(node);
  EXPECT_EQ(node->enabled, std::optional<bool>(false));
}

TEST_F(ConnectLabel, LayoutBWithoutTheRowIsTheDangerPill) {
  show(V::b, P::on, [] {});
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(Key("connect-label-status-row")));
  const auto& light = ConnectLabelPalette::light();
  EXPECT_EQ(t.colorOf(Key("connect-label-pill-text")), std::optional<Color>(light.danger));
  EXPECT_TRUE(t.findText("Disconnect"));

  // Turning the row on adds the state in words, "Connected", beside the pill, whose own text names
  // the action instead.
  show(
      V::b, P::on, [] {}, std::nullopt, true);
  EXPECT_TRUE(t.exists(Key("connect-label-status-row")));
  EXPECT_TRUE(t.findText("Connected"));
}

TEST_F(ConnectLabel, TheStatusRowCanTakeTheDarkPaletteInALightTheme) {
  for (bool dark : {false, true}) {
    // The tree is built by hand because show() has no parameter for darkStatusColors. The theme
    // stays light in both rounds, so only the flag can account for the different off colour.
    t.pumpWidget(loose(SizedBox({.width = 400,
                                 .child = MakeConnectStatusLabel({.variant = V::b,
                                                                  .phase = P::off,
                                                                  .showStatusRow = true,
                                                                  .darkStatusColors = dark})})));
    const auto& palette = dark ? ConnectLabelPalette::dark() : ConnectLabelPalette::light();
    EXPECT_EQ(t.colorOf(byText("Not connected")), std::optional<Color>(palette.off)) << dark;
  }
}

TEST(ConnectPill, LooksByPhaseAndForm) {
  const auto& p = ConnectLabelPalette::dark();
  // The last argument selects the danger form. The busy look is checked with it on, and it still
  // gives the muted fill without a border.
  const auto busy = connectPillLook(p, P::connecting, true);
  EXPECT_EQ(busy.fill, p.mutedFill);
  EXPECT_FALSE(busy.border);
  const auto onDanger = connectPillLook(p, P::on, true);
  EXPECT_EQ(onDanger.text, p.danger);
  EXPECT_EQ(onDanger.border, std::optional<Color>(p.danger));
  EXPECT_EQ(onDanger.fill, Colors::transparent);
  const auto onPlain = connectPillLook(p, P::on, false);
  EXPECT_EQ(onPlain.text, p.primaryText);
  EXPECT_EQ(onPlain.border, std::optional<Color>(p.outline));
  // With the danger form, off is the quiet look with an outline and on is the red one. In the
  // plain form the accent fill belongs to off, where the pill invites a connect.
  const auto offDanger = connectPillLook(p, P::off, true);
  EXPECT_EQ(offDanger.fill, p.mutedFill);
  EXPECT_EQ(offDanger.border, std::optional<Color>(p.outline));
  const auto offPlain = connectPillLook(p, P::off, false);
  EXPECT_EQ(offPlain.fill, p.accentFill);
  EXPECT_EQ(offPlain.text, Colors::white);
}

}  // namespace
}  // namespace quelvo::testing
