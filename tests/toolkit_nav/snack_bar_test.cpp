// Snack bars: durations, replacement, the ways they close and what their controllers answer.
#include <gtest/gtest.h>

#include "testing/nav_tester.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

// Mounts a snack bar host around a plain page for each test, which then reaches the host through
// rootSnackBars().
class SnackBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    t.pumpWidget(SnackBarHost(Center(Text("page")), true));
    t.pumpAndSettle();
    // A fatal failure in SetUp keeps the test body from running, so host() can dereference the
    // pointer without a check.
    ASSERT_NE(rootSnackBars(), nullptr);
  }
  SnackBarHostState& host() { return *rootSnackBars(); }
  // Runs pending microtasks before looking at the future, so that a close just made can be seen. A
  // bar that is still open gives nullopt, which compares unequal to any reason and so fails an
  // expectation instead of reading an unfinished future.
  static std::optional<SnackBarClosedReason> reason(const SnackBarController& c) {
    drainMicrotasks();
    auto f = c.closed();
    if (!f.done()) return std::nullopt;
    return f.get();
  }
  WidgetTester t;
};

TEST_F(SnackBarTest, ASnackBarClosesAfterItsDuration) {
  auto c = host().show({.message = "Copied", .duration = Duration(3000)});
  // 2990 + 10 ms lands exactly on the 3000 ms duration, so the bar may close neither early nor
  // late.
  t.pump(Duration(2990));
  EXPECT_EQ(snackBarMessage(t), "Copied");
  EXPECT_TRUE(c.isOpen());
  t.pump(Duration(10));
  EXPECT_EQ(reason(c), SnackBarClosedReason::timeout);
  EXPECT_EQ(snackBarMessage(t), "");
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(Key("snack-bar")));
  EXPECT_TRUE(t.exists(byText("page")));
}

TEST_F(SnackBarTest, ASecondSnackBarReplacesTheFirst) {
  auto first = host().show({.message = "one", .duration = Duration(3000)});
  t.pump(Duration(1000));
  // Shown with 2000 ms of the first bar's time still to run.
  auto second = host().show({.message = "two", .duration = Duration(3000)});
  t.pumpAndSettle();
  EXPECT_EQ(reason(first), SnackBarClosedReason::replaced);
  EXPECT_EQ(t.count(Key("snack-bar")), 1u);
  EXPECT_EQ(snackBarMessage(t), "two");
  // The first one's timer no longer runs: the second lives its own 3 s.
  t.pump(Duration(2500));
  // 2500 ms exceeds what the first bar had left, so a timer still running for it would have fired
  // by now.
  EXPECT_TRUE(second.isOpen());
  // 2500 + 1000 ms passes the second bar's own 3000 ms.
  t.pump(Duration(1000));
  EXPECT_EQ(reason(second), SnackBarClosedReason::timeout);
}

// One way to close a bar. The act gets the tester, the host and the controller and uses the one it
// needs, so gestures and direct calls share the same loop.
struct CloseCase {
  const char* name;
  std::function<void(WidgetTester&, SnackBarHostState&, const SnackBarController&)> act;
  SnackBarClosedReason reason;
};

TEST_F(SnackBarTest, EachWayOfClosingIsReported) {
  std::vector<CloseCase> cases = {
      {"action", [](WidgetTester& t, auto&, auto&) { tapSnackBarAction(t); },
       SnackBarClosedReason::action},
      {"close icon", [](WidgetTester& t, auto&, auto&) { t.tap(Key("snack-bar-close")); },
       SnackBarClosedReason::dismiss},
      {"swipe",
       [](WidgetTester& t, auto&, auto&) {
         t.fling(Key("snack-bar"), {200, 0}, 1000);
       },
       SnackBarClosedReason::swipe},
      {"remove current", [](WidgetTester&, auto& h, auto&) { h.removeCurrent(); },
       SnackBarClosedReason::remove},
      {"hide current", [](WidgetTester&, auto& h, auto&) { h.hideCurrent(); },
       SnackBarClosedReason::hide},
      {"controller", [](WidgetTester&, auto&, auto& c) { c.close(); },
       SnackBarClosedReason::dismiss},
  };
  for (auto& k : cases) {
    int actions = 0;
    // The ten seconds are meant to outlast the act, so that a timeout does not answer first. Both
    // the action and the close icon are present in each case, though a case uses at most one of
    // them.
    auto c = host().show({.message = "Saved",
                          .duration = Duration(10000),
                          .action = SnackBarAction{"Undo", [&] { ++actions; }},
                          .showCloseIcon = true});
    t.pumpAndSettle();
    k.act(t, host(), c);
    t.pumpAndSettle();
    EXPECT_EQ(reason(c), k.reason) << k.name;
    // Other ways of closing must not run the action's callback; the action itself runs it exactly
    // once.
    EXPECT_EQ(actions, k.reason == SnackBarClosedReason::action ? 1 : 0) << k.name;
    EXPECT_FALSE(t.exists(Key("snack-bar"))) << k.name;
  }
}

TEST_F(SnackBarTest, AShortSwipeSpringsBack) {
  auto c = host().show({.message = "Saved"});
  t.pumpAndSettle();
  Rect before = t.rectOf(Key("snack-bar"));
  // Sends the pointer events by hand to release with zero velocity, so the 40 px of travel is all
  // that could dismiss the bar. The swipe case above flings 200 px at speed instead.
  t.view().pointerDown(before.center());
  t.view().pointerMove(before.center() + Offset{40, 0});
  t.view().pointerUp(before.center() + Offset{40, 0}, Offset{0, 0});
  t.pumpAndSettle();
  EXPECT_TRUE(c.isOpen());
  EXPECT_NEAR(t.rectOf(Key("snack-bar")).x, before.x, 0.5);
}

TEST_F(SnackBarTest, QueuedSnackBarsShowInTurnAndARepeatedKeyShowsOnce) {
  const Duration d(2000);
  bool added = false;
  // The flag tells whether the call queued a new bar. For a repeated key it comes back false, and
  // the returned controller follows the bar already there.
  auto first = host().showQueued({.key = Key("saved"), .message = "Saved", .duration = d}, &added);
  EXPECT_TRUE(added);
  auto again = host().showQueued({.key = Key("saved"), .message = "Saved", .duration = d}, &added);
  EXPECT_FALSE(added) << "the shown one answers";
  auto second = host().showQueued({.key = Key("synced"), .message = "Synced", .duration = d});
  // Names a key that is waiting rather than showing, so the check for repeats has to cover the
  // queue as well.
  host().showQueued({.key = Key("synced"), .message = "Synced"}, &added);
  EXPECT_FALSE(added) << "the queued one answers";
  t.pumpAndSettle();
  EXPECT_EQ(snackBarMessage(t), "Saved");
  t.pump(Duration(1500));
  EXPECT_EQ(snackBarMessage(t), "Saved") << "the queued one waits its turn";
  // 1500 + 500 ms uses up the first bar's 2000 ms, after which the queue moves on.
  t.pump(Duration(500));
  t.pumpAndSettle();
  EXPECT_EQ(reason(first), SnackBarClosedReason::timeout);
  EXPECT_EQ(reason(again), SnackBarClosedReason::timeout) << "a repeat is the one shown";
  EXPECT_EQ(snackBarMessage(t), "Synced");
  EXPECT_TRUE(second.isOpen());
  // The second bar's time is counted from when it is shown, not from when it was queued; otherwise
  // it would have run out together with the first.
  t.pump(Duration(2000));
  t.pumpAndSettle();
  EXPECT_EQ(reason(second), SnackBarClosedReason::timeout);
  EXPECT_FALSE(t.exists(Key("snack-bar"))) << "each key showed once";
  // Closing one still waiting drops it without showing it.
  host().showQueued({.message = "a"});
  auto waiting = host().showQueued({.message = "b"});
  // A waiting bar answers at once, with no frame pumped in between.
  waiting.close();
  EXPECT_EQ(reason(waiting), SnackBarClosedReason::dismiss);
  // Takes away "a"; nothing may follow it, since "b" has left the queue.
  host().removeCurrent();
  t.pumpAndSettle();
  EXPECT_FALSE(host().showing());
}

}  // namespace
}  // namespace quelvo
