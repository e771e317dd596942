// The avatar view on the fake clock: still picture or live painter, the 25 ms frame cap, the
// background and the state switch at the present elapsed time.
#include <gtest/gtest.h>

#include "testing/widget_tester.h"
#include "widgets/basic.h"
#include "widgets/custom_paint.h"
#include "widgets/lifecycle.h"
#include "widgets/logos/oskel_avatar.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

class OskelAvatarViewTest : public ::testing::Test {
 protected:
  void TearDown() override { appLifecycle().moveTo(LifecycleState::resumed); }
  void show(bool animate, OskelOrbitState state = OskelOrbitState::idle) {
    t.pumpWidget(Center(oskelAvatar({.size = 32, .animate = animate, .state = state})));
  }
  _OskelAvatarState& avatar() { return t.stateOf<_OskelAvatarState>(byType<OskelAvatar>()); }
  bool showsStill() {
    Element* e = t.find(Key("oskel_avatar"));
    return e && e->widget().as<CustomPaintWidget>() == nullptr && t.exists(byType<ImageWidget>());
  }
  bool showsPainter() {
    Element* e = t.find(Key("oskel_avatar"));
    return e && e->widget().as<CustomPaintWidget>() != nullptr;
  }
  // Frames at 60 Hz for d; answers how many times the painter drew.
  size_t runFor(Duration d) {
    (void)t.paintFrame();
    const size_t before = painterInvocations();
    for (Duration spent{0}; spent < d; spent += RootView::kFrameInterval) {
      t.pump(RootView::kFrameInterval);
      (void)t.paintFrame();
    }
    return painterInvocations() - before;
  }
  WidgetTester t;
};

TEST_F(OskelAvatarViewTest, StillWithoutAnimation) {
  show(false);
  EXPECT_TRUE(showsStill());
  EXPECT_FALSE(avatar().tickerRunning());
  EXPECT_FALSE(t.view().hasActiveTickers());
  EXPECT_EQ(t.sizeOf(Key("oskel_avatar")), (Size{32, 32}));
  EXPECT_EQ(runFor(Duration(200)), 0u);

  // Turned on later: the ticker starts from a restarted clock.
  show(true, OskelOrbitState::think);
  EXPECT_TRUE(showsPainter());
  EXPECT_TRUE(avatar().tickerRunning());
  EXPECT_EQ(avatar().clock()->state(), OskelOrbitState::think);
  for (int i = 0; i < kOskelTrackCount; ++i) EXPECT_EQ(avatar().clock()->startOf(i), 0.0);
  EXPECT_LE(avatar().elapsed().count(), 16);
  EXPECT_EQ(t.sizeOf(Key("oskel_avatar")), (Size{32, 32}));
}

TEST_F(OskelAvatarViewTest, StillUnderReducedMotion) {
  show(true);
  ASSERT_TRUE(avatar().tickerRunning());
  t.setReducedMotion(true);
  t.pump();
  EXPECT_TRUE(showsStill());
  EXPECT_FALSE(avatar().tickerRunning());
  EXPECT_EQ(runFor(Duration(200)), 0u);
  t.setReducedMotion(false);
  t.pump();
  EXPECT_TRUE(avatar().tickerRunning());
  EXPECT_LE(avatar().elapsed().count(), 16);  // started again from zero
}

TEST_F(OskelAvatarViewTest, AtMostOneFramePer25Ms) {
  show(true);
  const size_t paints = runFor(Duration(1000));
  // 60 Hz frames with a 25 ms cooldown: every second frame draws.
  EXPECT_LE(paints, 1000u / 25 + 1);
  EXPECT_GE(paints, 25u);
  // Consecutive published times lie at least 25 ms apart.
  Duration last = avatar().elapsed();
  int changes = 0;
  for (int i = 0; i < 30; ++i) {
    t.pump(RootView::kFrameInterval);
    const Duration now = avatar().elapsed();
    if (now != last) {
      EXPECT_GE((now - last).count(), 25);
      ++changes;
    }
    last = now;
    // The cap keeps no timer of its own: between two frames the loop waits for the next frame
    // alone.
    EXPECT_EQ(t.clock().pendingTimers(), 1u) << "frame " << i;
  }
  EXPECT_GE(changes, 10);
}

TEST_F(OskelAvatarViewTest, ATickRepaintsTheAvatarsSquareAlone) {
  t.pumpWidget(Column({Text("header"), oskelAvatar({.size = 32}), Text("footer")}));
  (void)t.paintFrame();
  const uint64_t semantics = t.view().semanticsRevision();
  const size_t before = painterInvocations();
  for (int i = 0; i < 6; ++i) {
    t.pump(RootView::kFrameInterval);
    // Neither the page nor its text is laid out or painted again for the avatar's frames.
    ASSERT_FALSE(t.pendingDamage().full) << "frame " << i;
    for (const Rect& r : t.pendingDamage().rects) EXPECT_LE(r.width, 32 + 2 * 4);
    (void)t.paintFrame();
  }
  EXPECT_GE(painterInvocations() - before, 2u);
  EXPECT_EQ(t.view().semanticsRevision(), semantics) << "the accessible tree is left alone";
}

TEST_F(OskelAvatarViewTest, BackgroundDrawsNothingAndResumesOnTime) {
  show(true);
  (void)runFor(Duration(200));
  appLifecycle().moveTo(LifecycleState::hidden);
  (void)runFor(Duration(40));  // a cooldown in flight ends
  const Duration frozen = avatar().elapsed();
  EXPECT_EQ(runFor(Duration(3000)), 0u);
  EXPECT_EQ(avatar().elapsed(), frozen);
  EXPECT_TRUE(avatar().tickerRunning());  // muted, not stopped
  appLifecycle().moveTo(LifecycleState::resumed);
  EXPECT_GE(runFor(Duration(50)), 1u);
  // The ticker kept counting: the frame is that of the true elapsed time.
  EXPECT_GE(avatar().elapsed().count(), 3200);
}

TEST_F(OskelAvatarViewTest, NewStateSwitchesAtThePresentTime) {
  show(true, OskelOrbitState::idle);
  (void)runFor(Duration(1000));
  const Duration at = avatar().elapsed();
  show(true, OskelOrbitState::think);
  auto* clock = avatar().clock();
  EXPECT_EQ(clock->state(), OskelOrbitState::think);
  EXPECT_DOUBLE_EQ(clock->startOf(1), at.count() / 1000.0);  // the arms start anew
  EXPECT_EQ(clock->startOf(5), 0.0);                         // "turn" goes on
  EXPECT_TRUE(avatar().tickerRunning());
}

TEST_F(OskelAvatarViewTest, DisposeStopsEverything) {
  show(true);
  (void)runFor(Duration(100));
  t.pumpWidget(SizedBox(10, 10));
  EXPECT_FALSE(t.view().hasActiveTickers());
  t.clock().advance(Duration(100));
  t.pump();
  EXPECT_EQ(t.clock().pendingTimers(), 0u) << "nothing is left to run on a dead view";
}

}  // namespace
}  // namespace quelvo
