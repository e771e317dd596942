// The sample page end to end, headless on the fake clock.
#include "testing/sample_page.h"

#include <gtest/gtest.h>

#include "testing/widget_tester.h"

namespace quelvo {
namespace {

using sample::SampleModel;
using sample::SamplePageState;

// Drives the sample page through a widget tester and compares what it shows with the build and
// paint counters kept in a shared model. The fixture mounts the page before each test, and taps,
// typing and state changes are followed by a pump before the result is read. Counters are saved
// just before a change and compared afterwards, so the tests don't depend on how many builds the
// mounting itself took.
class SamplePageTest : public ::testing::Test {
 protected:
  void SetUp() override { t.pumpWidget(sample::samplePage(model)); }
  SamplePageState& page() { return t.stateOf<SamplePageState>(byType<sample::SamplePage>()); }
  // Declared before the tester, so it is destroyed after it and outlives the page mounted from it.
  SampleModel model;
  WidgetTester t;
};

TEST_F(SamplePageTest, TypedTextAndFocusSurviveARebuildOfThePage) {
  t.tap(Key("sample-email"));
  t.typeText("ann@");
  t.enterText(Key("sample-email"), "ann@example.com");
  t.pump();
  int builds = model.pageBuilds;
  page().setProtected(false);
  t.pump();
  EXPECT_GT(model.pageBuilds, builds);
  EXPECT_EQ(t.textOf(Key("sample-email")), "ann@example.com");
  EXPECT_TRUE(t.hasFocus(Key("sample-email")));
  t.typeText("x");
  // The first Backspace removes the x just typed and the second the final m, which works only if
  // the caret stayed at the end through the rebuild.
  t.sendKey("Backspace");
  t.sendKey("Backspace");
  t.pump();
  EXPECT_EQ(t.textOf(Key("sample-email")), "ann@example.co");
  EXPECT_EQ(page().email().text(), "ann@example.co");
}

TEST_F(SamplePageTest, AKeyedRowKeepsItsStateWhenRowsAreInsertedBeforeIt) {
  t.tap(Key("item-Berlin"));
  t.tap(Key("item-Berlin"));
  t.pump();
  EXPECT_EQ(t.textOf(Key("item-Berlin")), "Berlin 2");
  t.tap(Key("sample-add"));
  t.pump();
  t.tap(Key("sample-add"));
  t.pump();
  // A row's text is its name and then its tap count, so the second added row, "New 2", reads "New
  // 2 0".
  EXPECT_EQ(t.textOf(Key("item-New 2")), "New 2 0");
  EXPECT_EQ(t.textOf(Key("item-Berlin")), "Berlin 2");
  EXPECT_EQ(t.textOf(Key("item-Amsterdam")), "Amsterdam 0");
  EXPECT_GT(t.rectOf(Key("item-Berlin")).y, t.rectOf(Key("item-Amsterdam")).y);
}

TEST_F(SamplePageTest, ANotifierRebuildsOnlyItsBuilder) {
  int page = model.pageBuilds, counter = model.counterBuilds;
  model.connections.setValue(3);
  t.pump();
  EXPECT_EQ(model.pageBuilds, page);
  EXPECT_EQ(model.counterBuilds, counter + 1);
  EXPECT_TRUE(t.findText("Connected 3 times"));
}

TEST_F(SamplePageTest, TheRingFadesOverExactly300ms) {
  EXPECT_DOUBLE_EQ(t.opacityOf(Key("sample-ring")), 1.0);
  t.tap(Key("sample-switch"));
  t.pump();
  EXPECT_FALSE(page().isProtected());
  t.pump(Duration(150));
  double mid = t.opacityOf(Key("sample-ring"));
  EXPECT_LT(mid, 1.0);
  EXPECT_GT(mid, 0.3);
  // 150 + 149 leaves the fade at 299 ms, still short of its end; the next 1 ms must land exactly
  // on 0.3.
  t.pump(Duration(149));
  EXPECT_GT(t.opacityOf(Key("sample-ring")), 0.3);
  t.pump(Duration(1));
  EXPECT_DOUBLE_EQ(t.opacityOf(Key("sample-ring")), 0.3);
  EXPECT_TRUE(t.pumpAndSettle());
}

TEST_F(SamplePageTest, ThePainterRepaintsOnlyWhenItsInputsChange) {
  t.paint();
  int paints = model.painterPaints;
  ASSERT_GT(paints, 0);
  page().setState();  // same inputs, new painter object
  t.pump();
  t.paint();
  EXPECT_EQ(model.painterPaints, paints);
  page().setProtected(false);
  t.pump();
  t.paint();
  EXPECT_EQ(model.painterPaints, paints + 1);
}

TEST_F(SamplePageTest, ThePageFillsTheWindowAndTheListScrolls) {
  EXPECT_EQ(t.sizeOf(byType<sample::SamplePage>()), (Size{400, 720}));
  EXPECT_TRUE(t.findText("Quelvo sample"));
  Rect list = t.rectOf(Key("sample-list"));
  EXPECT_GT(list.height, 100);
  EXPECT_LE(list.bottom(), t.rectOf(Key("sample-add")).top());
}

}  // namespace
}  // namespace quelvo
