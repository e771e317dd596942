// Date and time pickers: the month they open on, the days they refuse, keys, taps and dismissal.
#include <gtest/gtest.h>

#include "testing/nav_tester.h"
#include "widgets/date_picker.h"
#include "widgets/semantics.h"
#include "widgets/widgets.h"

namespace quelvo {
namespace {

// Opens date and time pickers over a one-page root navigator, works them by tap, key or tester
// helper, and compares what they answer. Showing a picker returns a task with an optional value,
// empty when the picker is dismissed. A test first settles the frames so the picker is on screen,
// then acts on it, and calls answer last, which lets the closing finish before it reads the task.
class Pickers : public ::testing::Test {
 protected:
  void SetUp() override {
    NavigatorOptions o;
    o.root = true;
    o.routes["/"] = [](BuildContext&, const RouteSettings&) { return Text("home"); };
    t.pumpWidget(Navigator(std::move(o)));
    ASSERT_NE(rootNavigator(), nullptr);
  }
  BuildContext& ctx() { return rootNavigator()->context(); }
  template <class T>
  std::optional<T> answer(Task<std::optional<T>>& task) {
    t.pumpAndSettle();
    drainMicrotasks();
    EXPECT_TRUE(task.done());
    // An unfinished task fails the check above and yields nothing, so get is called only on one
    // that is done.
    return task.done() ? task.get() : std::nullopt;
  }
  // Every button the pickers show has a name.
  void expectNamedButtons() {
    SemanticsNode tree = collectSemantics(t.view());
    int buttons = 0;
    for (const auto* n : flattenSemantics(tree))
      if (n->data.role == SemanticsRole::button) {
        ++buttons;
        EXPECT_FALSE(n->data.label.empty());
      }
    // Without a lower limit an empty tree would pass, as the loop would have no button to look at.
    EXPECT_GT(buttons, 20);
  }
  WidgetTester t;
  // Both ends fall inside a month, so January and March each show refused days next to allowed
  // ones.
  const DatePickerOptions range{
      .first = {2026, 1, 10}, .last = {2026, 3, 5}, .initial = {2026, 2, 14}};
};

TEST_F(Pickers, TheDatePickerOpensOnTheInitialMonthAndRefusesDaysOutsideItsRange) {
  auto picked = showDatePicker(ctx(), range);
  t.pumpAndSettle();
  EXPECT_EQ(t.textOf(Key("date-picker-month")), "February 2026");
  expectNamedButtons();
  t.tap(Key("date-picker-previous"));
  t.pump();
  EXPECT_EQ(t.textOf(Key("date-picker-month")), "January 2026");
  EXPECT_FALSE(t.isEnabled(Key("day-2026-01-09")));
  EXPECT_TRUE(t.isEnabled(Key("day-2026-01-10")));
  // January holds the first allowed day, so there is no earlier month to turn to.
  EXPECT_FALSE(t.isEnabled(Key("date-picker-previous")));
  t.tap(Key("date-picker-next"));
  t.pump();
  t.tap(Key("date-picker-next"));
  t.pump();
  EXPECT_FALSE(t.isEnabled(Key("day-2026-03-06")));
  t.tap(Key("day-2026-03-06"));  // refused: nothing happens
  t.pump();
  // The picker is still open after the refused tap. The tap on the 5th then answers directly, with
  // no button to confirm it.
  EXPECT_TRUE(t.exists(Key("day-2026-03-05")));
  t.tap(Key("day-2026-03-05"));
  EXPECT_EQ(answer(picked), (CivilDate{2026, 3, 5}));
}

TEST_F(Pickers, KeysMoveAndPickADayAndEscapeAnswersNothing) {
  auto picked = showDatePicker(ctx(), range);
  t.pumpAndSettle();
  // Keys start from the initial day, the 14th: down adds a week and left takes away one day.
  t.sendKey("ArrowDown");  // 21st
  t.sendKey("ArrowLeft");  // 20th
  t.sendKey("Enter");
  EXPECT_EQ(answer(picked), (CivilDate{2026, 2, 20}));

  auto dismissed = showDatePicker(ctx(), range);
  t.pumpAndSettle();
  t.sendKey("Escape");
  EXPECT_EQ(answer(dismissed), std::nullopt);
}

TEST_F(Pickers, TheTesterTurnsToTheMonthOfTheDayItPicks) {
  // One day lies a month before the initial one and the other a month after, so pickDate has to
  // turn the pages both ways.
  for (CivilDate day : {CivilDate{2026, 1, 12}, CivilDate{2026, 3, 2}}) {
    auto picked = showDatePicker(ctx(), range);
    t.pumpAndSettle();
    ASSERT_TRUE(t.pickDate(day)) << day.iso();
    EXPECT_EQ(answer(picked), day);
  }
  auto refused = showDatePicker(ctx(), range);
  t.pumpAndSettle();
  // The day after the last allowed one. The failed pick leaves the picker open, so it is dismissed
  // by hand.
  EXPECT_FALSE(t.pickDate({2026, 3, 6}));
  t.dismissPicker();
  EXPECT_EQ(answer(refused), std::nullopt);
  auto time = showTimePicker(ctx(), {.initial = {9, 30}});
  t.pumpAndSettle();
  ASSERT_TRUE(t.pickTime({18, 45}));
  EXPECT_EQ(answer(time), (TimeOfDay{18, 45}));
}

TEST_F(Pickers, TheWeekStartsWhereTheLocaleSays) {
  struct Case {
    const char* locale;
    int first;
  };
  // Days count from 0 for Sunday to 6 for Saturday. A language without a region starts on Monday
  // here, while en_US starts on Sunday and ar_EG on Saturday.
  for (auto c : {Case{"en", 1}, Case{"en_US", 0}, Case{"de_DE", 1}, Case{"ar_EG", 6}})
    EXPECT_EQ(firstDayOfWeek(c.locale), c.first) << c.locale;
  EXPECT_EQ((CivilDate{2026, 2, 14}).weekday(), 6);  // a Saturday
  // 2026 is not a leap year, so the day after 28 February is 1 March.
  EXPECT_EQ((CivilDate{2026, 2, 28}).addDays(1), (CivilDate{2026, 3, 1}));
}

TEST_F(Pickers, TheTimePickerAnswersTheChosenHourAndMinute) {
  auto picked = showTimePicker(ctx(), {.initial = {9, 30}});
  t.pumpAndSettle();
  expectNamedButtons();
  t.tap(Key("hour-18"));
  t.pump();
  t.tap(Key("minute-45"));
  t.pump();
  // Unlike a tapped date, the chosen hour and minute are answered only once OK is tapped.
  t.tap(Key("time-picker-ok"));
  EXPECT_EQ(answer(picked), (TimeOfDay{18, 45}));

  auto byKeys = showTimePicker(ctx(), {.initial = {18, 40}});
  t.pumpAndSettle();
  // One step to the right moves the minutes on by five, from 40 to 45, and Enter then accepts the
  // time.
  t.sendKey("ArrowRight");
  t.sendKey("Enter");
  EXPECT_EQ(answer(byKeys), (TimeOfDay{18, 45}));
}

}  // namespace
}  // namespace quelvo
