// The free location selector headless: its shown label, the sheet it opens, and when its choice
// reaches the host.
#include "widgets/free/free_location_selector.h"

#include <gtest/gtest.h>

#include "testing/nav_tester.h"
#include "widgets/widgets.h"

namespace quelvo {
namespace {

// A small host widget shows the selector inside a navigator, and each test taps it through the
// widget tester and reads the ids collected in picked. The fixture's flags decide what the host
// builds, so changing one takes effect only after refresh() rebuilds it. The host's state
// registers itself with the fixture for that purpose and withdraws when it is disposed.
class FreeSelectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NavigatorOptions o;
    o.root = true;
    o.routes["/"] = [this](BuildContext&, const RouteSettings&) {
      return make<FreeSelectorHost>(this);
    };
    t.pumpWidget(Navigator(std::move(o)));
    ASSERT_NE(rootNavigator(), nullptr);
  }

  // Called again on every build of the host, so the options follow the current flags. The value
  // 102 selects the second entry, which is why Amsterdam is the label shown at first.
  FreeLocationSelectorOptions<int64_t> cities() {
    FreeLocationSelectorOptions<int64_t> o;
    o.key = Key("city-selector");
    o.value = 102;
    o.hint = "Choose a city";
    o.entries = {{101, "Germany · Frankfurt"}, {102, "Netherlands · Amsterdam"}};
    o.flagCodes = {{101, "DE"}, {102, "NL"}};
    if (withCallback) o.onChanged = [this](int64_t id) { picked.push_back(id); };
    return o;
  }

  struct FreeSelectorHostState;
  // Shows the selector while `shown` holds; rebuilt on `refresh`.
  struct FreeSelectorHost : StatefulWidget {
    explicit FreeSelectorHost(FreeSelectorTest* t) : test(t) {}
    FreeSelectorTest* test;
    std::unique_ptr<StateBase> createState() const override {
      return std::make_unique<FreeSelectorHostState>();
    }
  };
  struct FreeSelectorHostState : State<FreeSelectorHost> {
    void initState() override { widget().test->host = this; }
    // Cleared so that refresh() fails its assertion instead of calling a state that has been
    // destroyed.
    void dispose() override { widget().test->host = nullptr; }
    Widget build(BuildContext&) override {
      FreeSelectorTest* test = widget().test;
      // An empty box takes the selector's place, which removes the selector while the host and its
      // navigator stay.
      return Column({test->shown ? FreeLocationSelector(test->cities()) : SizedBox(0, 0)});
    }
  };

  void refresh() {
    ASSERT_NE(host, nullptr);
    host->setState();
    t.pumpAndSettle();
  }

  // Declared before the tester and so destroyed after it: a dispose during the tester's teardown
  // still writes to a live member.
  FreeSelectorHostState* host = nullptr;
  WidgetTester t;
  bool withCallback = true;
  bool shown = true;
  std::vector<int64_t> picked;
};

TEST_F(FreeSelectorTest, AChosenEntryCallsBackOnceAndADismissalCallsNothing) {
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(byText("Netherlands · Amsterdam")));
  EXPECT_EQ(t.sizeOf(Key("city-selector")).height, 52);
  t.tap(Key("city-selector"));
  t.pumpAndSettle();
  ASSERT_TRUE(sheetShown(t));
  EXPECT_EQ(t.sizeOf(Key("free-selector-entry-0")).height, 55);
  // Entry keys count positions, not city ids: entry 0 is Frankfurt with id 101.
  t.tap(Key("free-selector-entry-0"));
  t.pumpAndSettle();
  // Pending microtasks are run before the check, so a callback delivered late or twice would show
  // in picked.
  drainMicrotasks();
  EXPECT_FALSE(sheetShown(t));
  EXPECT_EQ(picked, (std::vector<int64_t>{101}));

  t.tap(Key("city-selector"));
  t.pumpAndSettle();
  ASSERT_TRUE(sheetShown(t));
  tapBarrier(t);
  drainMicrotasks();
  EXPECT_FALSE(sheetShown(t));
  // Still the single 101 from the first choice, so the dismissal added nothing.
  EXPECT_EQ(picked, (std::vector<int64_t>{101}));
}

TEST_F(FreeSelectorTest, WithoutACallbackATapOpensNothing) {
  withCallback = false;
  // The first build already had a callback; only a rebuild takes it away.
  refresh();
  t.tap(Key("city-selector"));
  t.pumpAndSettle();
  EXPECT_FALSE(sheetShown(t));
  EXPECT_TRUE(t.exists(byText("Netherlands · Amsterdam")));
}

TEST_F(FreeSelectorTest, ASelectorGoneWhileItsSheetIsOpenIsNotCalled) {
  t.pumpAndSettle();
  t.tap(Key("city-selector"));
  t.pumpAndSettle();
  ASSERT_TRUE(sheetShown(t));
  // The selector goes while its sheet stays open, so the tap below still finds an entry to choose.
  shown = false;
  refresh();
  EXPECT_FALSE(t.exists(Key("city-selector")));
  t.tap(Key("free-selector-entry-1"));
  t.pumpAndSettle();
  drainMicrotasks();
  EXPECT_TRUE(picked.empty());
}

TEST_F(FreeSelectorTest, NothingMatchingShowsTheHint) {
  // Changed by hand and pumped without the host, since cities() fixes the value at 102. After the
  // pop only 101 is left, and 7 matches nothing.
  FreeLocationSelectorOptions<int64_t> o = cities();
  o.value = 7;
  o.entries.pop_back();
  t.pumpWidget(FreeLocationSelector(std::move(o)));
  EXPECT_TRUE(t.exists(byText("Choose a city")));
}

}  // namespace
}  // namespace quelvo
