// The orbit clock: keyframes with their easing, phases and offsets, and which tracks a state
// switch restarts.
#include <gtest/gtest.h>

#include "widgets/logos/oskel_avatar.h"

namespace quelvo {
namespace {

TEST(OskelOrbitClock, EvalEasesBetweenKeys) {
  struct Case {
    const char* kind;
    double phase;
    std::vector<double> want;
  } cases[] = {
      {"grow", 0, {100}},         {"grow", 0.5, {38}},
      {"grow", 0.25, {69}},  // the eased middle of the first segment
      {"grow", 1, {100}},         {"aura", 0.5, {1}},
      {"blob", 0, {1.03, 0.972}}, {"core", 0.75, {1.05, 1.12, -16}},
      {"eq0", 0.2, {100}},
  };
  for (const auto& c : cases) {
    const auto got = _eval(c.kind, c.phase);
    ASSERT_EQ(got.size(), c.want.size()) << c.kind;
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_NEAR(got[i], c.want[i], 0.01) << c.kind << " at " << c.phase;
  }
  EXPECT_TRUE(_eval("spin", 0.3).empty());
  EXPECT_TRUE(_eval("run", 0.3).empty());
}

TEST(OskelOrbitClock, EasingIsTheSolvedBezier) {
  // The Bezier solved for x, not a smoothstep (which gives 0.15625 at 0.25).
  EXPECT_NEAR(oskelEaseInOut(0.25), 0.12916, 1e-4);
  EXPECT_NEAR(oskelEaseInOut(0.75), 1 - 0.12916, 1e-4);
  EXPECT_NEAR(oskelEaseInOut(0.5), 0.5, 1e-9);
  EXPECT_EQ(oskelEaseInOut(-1), 0);
  EXPECT_EQ(oskelEaseInOut(2), 1);
  // A quarter of the way through the first "grow" segment.
  EXPECT_NEAR(_eval("grow", 0.125)[0], 100 - 62 * 0.12916, 0.01);
}

TEST(OskelOrbitClock, NegativeOffsetsLead) {
  OskelOrbitClock clock(OskelOrbitState::idle);
  const auto f = clock.frameAt(Duration(0));
  // arm1 leads arm0 by a third of 3.6 s: at t = 0 it shows "grow" at phase 1/3.
  EXPECT_NEAR(f.armLengths[0], 100, 1e-9);
  EXPECT_NEAR(f.armLengths[1], _eval("grow", 1.0 / 3)[0], 1e-9);
  EXPECT_NEAR(f.armLengths[2], _eval("grow", 2.0 / 3)[0], 1e-9);
  EXPECT_NEAR(*clock.phaseOf(2, 0.6), 0.5, 1e-9);  // arm1: 1.2 s lead + 0.6 s = half a period
  const auto g = clock.frameAt(Duration(9000));    // a quarter of "rot"'s 36 s
  EXPECT_NEAR(g.rotation, -90, 1e-9);
  EXPECT_NEAR(g.turn, 360 * (9.0 / 13), 1e-9);
  EXPECT_EQ(g.armGap, 200);
  EXPECT_EQ(g.armOffset, 0);
}

TEST(OskelOrbitClock, IdleToThinkAndBack) {
  OskelOrbitClock clock(OskelOrbitState::idle);
  const auto before = clock.frameAt(Duration(10000));
  clock.switchTo(OskelOrbitState::think, Duration(10000));
  // The arms change kind ("grow" to "run"): they start anew; the others keep their start.
  for (int arm = 1; arm <= 3; ++arm) EXPECT_EQ(clock.startOf(arm), 10.0) << arm;
  for (int kept : {0, 4, 5, 6, 10}) EXPECT_EQ(clock.startOf(kept), 0.0) << kept;
  for (int refl = 7; refl <= 9; ++refl) {
    EXPECT_EQ(clock.startOf(refl), 10.0);
    EXPECT_FALSE(clock.kindOf(refl).has_value());
  }
  const auto think = clock.frameAt(Duration(10000));
  EXPECT_DOUBLE_EQ(think.turn, before.turn);  // "turn" goes on without a jump
  for (double r : think.reflections) EXPECT_EQ(r, 1);
  for (double l : think.armLengths) EXPECT_EQ(l, 30);
  EXPECT_EQ(think.armGap, 70);
  EXPECT_NEAR(think.armOffset, 0, 1e-9);  // the dash restarts at the root
  // "rot" keeps its start with the new 5.76 s period.
  EXPECT_NEAR(think.rotation, -360 * (10 / 5.76 - 1), 1e-9);
  // 0.8 of the 1.8 s "run" period later the dash sits at 80 %.
  EXPECT_NEAR(clock.frameAt(Duration(11440)).armOffset, -80, 1e-9);

  clock.switchTo(OskelOrbitState::idle, Duration(12000));
  for (int restarted : {1, 2, 3, 7, 8, 9}) EXPECT_EQ(clock.startOf(restarted), 12.0) << restarted;
  for (int kept : {0, 4, 5, 6, 10}) EXPECT_EQ(clock.startOf(kept), 0.0) << kept;

  clock.restart(OskelOrbitState::speak);
  for (int i = 0; i < kOskelTrackCount; ++i) EXPECT_EQ(clock.startOf(i), 0.0);
  EXPECT_EQ(clock.frameAt(Duration(0)).rotation, 0);  // speak has no "rot"
}

TEST(OskelOrbitClock, TracksWithoutMotion) {
  OskelOrbitClock clock(OskelOrbitState::listen);
  const auto f = clock.frameAt(Duration(1234));
  EXPECT_EQ(f.rotation, 0);
  EXPECT_EQ(f.coreScale[0], 1);
  EXPECT_EQ(f.coreAngle, 0);
  EXPECT_EQ(oskelOrbitStateName(OskelOrbitState::listen), "OskelOrbitState.listen");
}

}  // namespace
}  // namespace quelvo
