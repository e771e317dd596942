// Element life cycle, reconciliation, inherited data, keys and builders.
#include <gtest/gtest.h>

#include "testing/widget_tester.h"
#include "widgets/widgets.h"

namespace quelvo {
namespace {

// Drives the widget framework through a tester and checks which states are created, reused or
// disposed as widgets change. Probe states append their life-cycle calls to a shared log, while a
// host state holds the child list that the fixture swaps before it pumps a frame. The tests then
// look probes up by name and compare counters and log entries with what matching by key or by
// order should give. Later tests pump trees of their own for inherited data, global keys,
// constraints, app start and locale.
struct Log {
  std::vector<std::string> events;
};

// A stateful leaf that records its life cycle and keeps a counter of its own.
class Probe : public StatefulWidget {
 public:
  // The key belongs to a base class, so it is assigned in the body: an initializer list can name
  // only the class's own members and direct bases. The log is a borrowed pointer and must outlive
  // every state that writes to it.
  Probe(std::string n, Log* l, Key k = {}) : name(std::move(n)), log(l) { key = std::move(k); }
  std::string name;
  Log* log;
  std::unique_ptr<StateBase> createState() const override;
};

class ProbeState : public State<Probe> {
 public:
  void initState() override { widget().log->events.push_back("init " + widget().name); }
  void didUpdateWidget(const Probe& old) override {
    widget().log->events.push_back("update " + old.name + "->" + widget().name);
  }
  void dispose() override { widget().log->events.push_back("dispose " + widget().name); }
  Widget build(BuildContext&) override { return Text(widget().name + ":" + std::to_string(count)); }
  // Lives in the state, not the widget, so a value set by a test survives an update and reads 0
  // again in a newly created state. That is how the tests tell reuse from re-creation.
  int count = 0;
};
std::unique_ptr<StateBase> Probe::createState() const { return std::make_unique<ProbeState>(); }

// Shows whatever list of widgets the test sets.
class Holder : public StatefulWidget {
 public:
  std::unique_ptr<StateBase> createState() const override;
};
class HolderState : public State<Holder> {
 public:
  Widget build(BuildContext&) override { return Column(children); }
  Widgets children;
};
std::unique_ptr<StateBase> Holder::createState() const { return std::make_unique<HolderState>(); }

class FrameworkTest : public ::testing::Test {
 protected:
  // The host is mounted on the first call only. Later calls change the list inside the same state,
  // so the new children are matched against the old ones instead of starting from an empty tree.
  void show(Widgets ws) {
    if (!t.exists(byType<Holder>())) t.pumpWidget(make<Holder>());
    auto& h = t.stateOf<HolderState>(byType<Holder>());
    h.setState([&] { h.children = std::move(ws); });
    t.pump();
  }
  // Matches the widget's current name, so after an update the probe must be looked up under its
  // new name.
  ProbeState& probe(const std::string& text) {
    return t.stateOf<ProbeState>(Finder("probe " + text, [text](const Element& e) {
      auto* p = e.widget().as<Probe>();
      return p && p->name == text;
    }));
  }
  Log log;  // outlives the tree, whose states log into it while it is torn down
  WidgetTester t;
};

TEST_F(FrameworkTest, ChildrenMatchByKeyThenByOrderAmongUnkeyedOnes) {
  // Keyed: the state follows its key when a sibling is inserted before it.
  show({make<Probe>("a", &log, Key("a")), make<Probe>("b", &log, Key("b"))});
  probe("b").count = 5;
  // Matching by position would have moved the 5 to "a", which now takes the second place that "b"
  // had.
  show({make<Probe>("x", &log, Key("x")), make<Probe>("a", &log, Key("a")),
        make<Probe>("b", &log, Key("b"))});
  EXPECT_EQ(probe("b").count, 5);
  EXPECT_EQ(log.events.back(), "update b->b");
  // Removing a keyed child disposes exactly that one.
  show({make<Probe>("x", &log, Key("x")), make<Probe>("b", &log, Key("b"))});
  EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "dispose a"), 1);
  EXPECT_EQ(probe("b").count, 5);
  // A different type under the same key is a new element.
  show({make<Probe>("x", &log, Key("x")), Text("b", {.key = Key("b")})});
  EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "dispose b"), 1);
}

TEST_F(FrameworkTest, UnkeyedChildrenOfOneTypeMatchInOrder) {
  show({make<Probe>("a", &log), make<Probe>("b", &log)});
  probe("a").count = 7;
  // Same type at the same place: the first state is reused for the new first widget.
  show({make<Probe>("c", &log), make<Probe>("a", &log), make<Probe>("b", &log)});
  // The two old states go to "c" and "a" in that order, so "a" now shows the former counter of
  // "b", which is 0, and the new "b" gets a fresh state.
  EXPECT_EQ(probe("c").count, 7);
  EXPECT_EQ(probe("a").count, 0);
}

TEST_F(FrameworkTest, StateLifeCycleRunsInOrderAndMountedTurnsFalse) {
  show({make<Probe>("a", &log, Key("k"))});
  ProbeState* s = &probe("a");
  // Taken while the state exists, because s dangles once the probe is removed; the last check
  // reads only this token.
  Alive alive = s->alive();
  EXPECT_TRUE(s->mounted());
  show({make<Probe>("a2", &log, Key("k"))});
  EXPECT_EQ(&probe("a2"), s);
  show({});
  EXPECT_EQ(log.events, (std::vector<std::string>{"init a", "update a->a2", "dispose a2"}));
  EXPECT_FALSE(alive);
}

TEST_F(FrameworkTest, PostFrameCallbacksRunAfterLayoutAndOnlyWhileMounted) {
  show({make<Probe>("a", &log, Key("a"))});
  double width = -1;
  auto& p = probe("a");
  p.addPostFrameCallback([&] { width = p.context().globalRect().width; });
  // Registering only queues the callback, so the width keeps its start value until a frame is
  // pumped.
  EXPECT_EQ(width, -1);
  t.pump();
  EXPECT_GT(width, 0);
  bool ran = false;
  probe("a").addPostFrameCallback([&] { ran = true; });
  // The first frame after registering is the one that removes the probe, so its callback has to be
  // dropped.
  show({});
  t.pump();
  EXPECT_FALSE(ran);
}

TEST_F(FrameworkTest, InheritedDataRebuildsOnlyItsDependents) {
  int readerBuilds = 0, bystanderBuilds = 0;
  // Built once and handed over again on each rebuild, so a builder inside it runs again only if it
  // depends on the provided value.
  Widget subtree = Column({
      Builder([&](BuildContext& c) {
        ++readerBuilds;
        return Text("v" + std::to_string(of<int>(c)));
      }),
      Builder([&](BuildContext&) {
        ++bystanderBuilds;
        return Text("still");
      }),
  });
  ValueNotifier<int> value{1};
  t.pumpWidget(
      ListenableBuilder(value, [&](BuildContext&) { return Provide(value.value(), subtree); }));
  EXPECT_TRUE(t.findText("v1"));
  value.setValue(2);
  t.pump();
  EXPECT_TRUE(t.findText("v2"));
  // One build for mounting and one for the change from 1 to 2.
  EXPECT_EQ(readerBuilds, 2);
  EXPECT_EQ(bystanderBuilds, 1);
}

TEST_F(FrameworkTest, GlobalKeysReportTheirElementStateAndRect) {
  GlobalKey key("probe");
  t.pumpWidget(Padding(EdgeInsets::all(10),
                       Align({.alignment = Alignment::topLeft(),
                              .child = SizedBox(50, 30, make<Probe>("g", &log, key))})));
  ASSERT_NE(key.currentState<ProbeState>(), nullptr);
  EXPECT_EQ(key.currentRect(), (Rect{10, 10, 50, 30}));
  t.pumpWidget(Text("gone"));
  EXPECT_EQ(key.currentElement(), nullptr);
  EXPECT_EQ(key.currentRect(), Rect{});
}

TEST_F(FrameworkTest, LayoutBuilderSeesTheConstraintsAndRebuildsWhenTheyChange) {
  t.pumpWidget(LayoutBuilder([](BuildContext&, const Constraints& c) {
    return Text(c.maxWidth > 500 ? "wide" : "narrow");
  }));
  EXPECT_TRUE(t.findText("narrow"));
  t.setSize({800, 600});
  EXPECT_TRUE(t.findText("wide"));
}

TEST_F(FrameworkTest, RunAppHandsTheRootToTheTester) {
  ASSERT_TRUE(runApp(Text("from the app")));
  EXPECT_TRUE(t.findText("from the app"));
}

TEST_F(FrameworkTest, MediaAndLocaleReachTheText) {
  t.pumpWidget(Column(
      {Text("istanbul", {.key = Key("up"), .upperCase = true}), Text("Ag", {.key = Key("ag")})}));
  EXPECT_EQ(t.textOf(Key("up")), "ISTANBUL");
  double h = t.sizeOf(Key("ag")).height;
  t.setLocale("tr");
  // Turkish maps a small i to U+0130, two bytes in UTF-8, where the default locale gives a plain
  // I.
  EXPECT_EQ(t.textOf(Key("up")), "\xC4\xB0STANBUL");  // dotted capital I
  t.setTextScale(2.0);
  EXPECT_NEAR(t.sizeOf(Key("ag")).height, 2 * h, 3);
}

}  // namespace
}  // namespace quelvo
