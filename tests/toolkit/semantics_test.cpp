// Semantics: what the painted tree says about itself (roles, names, states, actions, order), and
// the semantics widgets that hide, merge, label and announce.
#include "widgets/semantics.h"

#include <gtest/gtest.h>

#include "testing/sample_page.h"
#include "testing/widget_tester.h"
#include "widgets/widgets.h"

namespace quelvo {
namespace {

using R = SemanticsRole;

// Collects the semantics tree of a mounted page and checks the roles, names, states and actions of
// its nodes. The two helpers take a fresh snapshot on each call, so a test that has changed
// something pumps first and then asks again. The snapshot is shared between calls, and the node
// pointers handed out belong to the latest one. Actions are run by calling the function stored in
// a node, which shows that they reach the real control.
std::vector<const SemanticsNode*> nodes(WidgetTester& t, std::optional<R> role = std::nullopt) {
  // Static so that the returned pointers outlive the call. The next call to nodes() or named()
  // replaces the tree, so a pointer must be used before then, and never kept across it.
  static SemanticsNode tree;
  tree = collectSemantics(t.view());
  std::vector<const SemanticsNode*> out;
  for (auto* n : flattenSemantics(tree))
    if (!role || n->data.role == *role) out.push_back(n);
  return out;
}

// Returns the first node whose label matches exactly, or null. It goes through nodes(), so it too
// replaces the snapshot that earlier pointers refer to.
const SemanticsNode* named(WidgetTester& t, const std::string& label) {
  for (auto* n : nodes(t))
    if (n->data.label == label) return n;
  return nullptr;
}

TEST(Semantics, TheSamplePageListsItsControlsTextsAndRowsInReadingOrder) {
  sample::SampleModel model;
  WidgetTester t;
  t.setSize({400, 720});
  t.pumpWidget(sample::samplePage(model));

  std::vector<std::pair<R, std::string>> seen;
  for (auto* n : nodes(t)) seen.emplace_back(n->data.role, n->data.label);
  // Gives the position of the first matching pair, or seen.size() when there is none.
  auto at = [&](R r, const std::string& l) {
    return std::find(seen.begin(), seen.end(), std::make_pair(r, l)) - seen.begin();
  };
  // The title, then the field (named by its label, its texts folded in), the switch, the list,
  // and the button below it.
  EXPECT_LT(at(R::text, "Quelvo sample"), at(R::textField, "Email"));
  EXPECT_LT(at(R::textField, "Email"), at(R::switchButton, ""));
  EXPECT_LT(at(R::switchButton, ""), at(R::list, ""));
  EXPECT_LT(at(R::list, ""), at(R::button, "Add location"));
  // Closes the chain above. A missing node gets position seen.size(), which is not less than
  // anything in the list, so this last comparison proves the button is present and the earlier
  // ones then prove the rest.
  EXPECT_LT(at(R::button, "Add location"), static_cast<long>(seen.size()));
  // The ring's caption is a picture, and icon glyphs are no text.
  EXPECT_EQ(at(R::text, "Q"), static_cast<long>(seen.size()));
  // 0xEE is the lead byte of U+E000 to U+EFFF in UTF-8, part of the private use area where icon
  // fonts keep their glyphs, so finding it would mean a glyph was read as text.
  for (auto& [role, label] : seen) EXPECT_EQ(label.find("\xee"), std::string::npos) << label;

  // Rows are list items holding one tappable row each, named by its texts.
  auto rows = nodes(t, R::listItem);
  ASSERT_GE(rows.size(), 3u);
  ASSERT_EQ(rows[0]->children.size(), 1u);
  // The list item is only a container; the button that can be pressed is its single child.
  EXPECT_EQ(rows[0]->children[0].data.role, R::button);
  EXPECT_EQ(rows[0]->children[0].data.label, "Amsterdam 0");

  // States and extents.
  auto* sw = nodes(t, R::switchButton).at(0);
  EXPECT_EQ(sw->data.checked, std::optional<bool>(true));
  EXPECT_EQ(named(t, "Add location")->rect, t.rectOf(Key("sample-add")));
  auto* field = nodes(t, R::textField).at(0);
  EXPECT_FALSE(field->data.focused);
  EXPECT_TRUE(field->data.onFocus);

  // The actions are the controls' own.
  named(t, "Add location")->data.onPress();
  // The action changes the page's state, and the new row enters the tree with this pump.
  t.pump();
  EXPECT_TRUE(t.exists(byText("New 1")));
  // Looked up again after each pump, since a node from an older snapshot would still show the old
  // state.
  nodes(t, R::switchButton).at(0)->data.onPress();
  t.pump();
  EXPECT_EQ(nodes(t, R::switchButton).at(0)->data.checked, std::optional<bool>(false));
  nodes(t, R::textField).at(0)->data.onFocus();
  t.pump();
  EXPECT_TRUE(nodes(t, R::textField).at(0)->data.focused);
  t.typeText("ann");
  t.pump();
  EXPECT_EQ(nodes(t, R::textField).at(0)->data.value, std::optional<std::string>("ann"));
}

TEST(Semantics, HiddenMergedLabelledDisabledAndLiveNodes) {
  WidgetTester t;
  bool pressed = false;
  t.pumpWidget(Column({
      ExcludeSemantics(Text("decoration")),
      MergeSemantics(Row({Text("Kill switch"), Text("On")})),
      Semantics({.role = R::header, .label = "Servers", .child = Text("SERVERS")}),
      TextButton({.label = "Retry"}),  // no handler: disabled
      Semantics({.liveRegion = true, .child = Text("Connecting")}),
      IconButton({.icon = Icons::add, .onPressed = [&] { pressed = true; }, .tooltip = "Add"}),
      Visibility({.visible = false, .child = Text("gone")}),
      Opacity(0, Text("transparent")),
  }));
  // Excluded, invisible and fully transparent children must all be missing, even though each is in
  // the widget tree.
  EXPECT_EQ(named(t, "decoration"), nullptr);
  EXPECT_EQ(named(t, "gone"), nullptr);
  EXPECT_EQ(named(t, "transparent"), nullptr);
  auto* merged = named(t, "Kill switch On");
  ASSERT_NE(merged, nullptr);
  // The merged texts are joined with a space into one label, and no child remains that would be
  // read a second time.
  EXPECT_TRUE(merged->children.empty());
  auto* header = named(t, "Servers");
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->data.role, R::header);  // its own label wins over the text below
  EXPECT_TRUE(header->children.empty());
  auto* retry = named(t, "Retry");
  ASSERT_NE(retry, nullptr);
  EXPECT_EQ(retry->data.role, R::button);
  // An explicit false, which differs from an empty optional, the answer of a node that says
  // nothing about being enabled.
  EXPECT_EQ(retry->data.enabled, std::optional<bool>(false));
  EXPECT_FALSE(retry->data.onPress);
  auto* live = named(t, "Connecting");
  ASSERT_NE(live, nullptr);
  EXPECT_TRUE(live->data.live);
  auto* add = named(t, "Add");
  ASSERT_NE(add, nullptr);
  // The handler runs during the call itself, so no pump is needed before the flag is read.
  add->data.onPress();
  EXPECT_TRUE(pressed);
}

TEST(Semantics, AMergedControlNamedByItsOwnTextReadsItOnce) {
  WidgetTester t;
  t.pumpWidget(Column({
      Semantics({.role = R::button,
                 .label = "Keep",
                 .merge = true,
                 .onPress = [] {},
                 .child = GestureDetector({.onTap = [] {},
                                           .label = "Keep",
                                           .child = Column({Text("Keep"), Text("$4 a month")})})}),
      MergeSemantics(Row({Text("Kill switch"), Text("Kill switch")}), "Kill switch"),
  }));
  auto buttons = nodes(t, R::button);
  ASSERT_EQ(buttons.size(), 1u);
  // "Keep" is given three times, as the node's label, the detector's label and the first text, and
  // must be read once. The price is new information, so it is added after it.
  EXPECT_EQ(buttons[0]->data.label, "Keep $4 a month");
  // The lookup is exact, so a doubled "Kill switch Kill switch" would not be found.
  EXPECT_NE(named(t, "Kill switch"), nullptr);
}

TEST(Semantics, ATappableAreaAroundControlsIsNoButtonItself) {
  WidgetTester t;
  t.pumpWidget(GestureDetector(
      {.onTap = [] {},
       .child = Column({Text("Settings"), FilledButton({.label = "Save", .onPressed = [] {}})})}));
  auto buttons = nodes(t, R::button);
  // The detector has a tap handler too, yet it wraps a real button; making it a button as well
  // would nest one control in another and hide "Settings" as a separate text.
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_EQ(buttons[0]->data.label, "Save");
  EXPECT_NE(named(t, "Settings"), nullptr);
}

TEST(Semantics, OnlyTheShownRouteIsRead) {
  WidgetTester t;
  t.pumpWidget(Navigator(
      {.routes = {{"/", [](BuildContext&, const RouteSettings&) { return Text("Home"); }},
                  {"/detail", [](BuildContext&, const RouteSettings&) { return Text("Detail"); }}},
       .root = true}));
  EXPECT_NE(named(t, "Home"), nullptr);
  auto pages = nodes(t, R::page);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0]->data.label, "/");
  rootNavigator()->open("/detail");
  // Lets the route change run to its end, so that the tree is read with just the new page showing.
  t.pumpAndSettle();
  EXPECT_EQ(named(t, "Home"), nullptr);
  EXPECT_NE(named(t, "Detail"), nullptr);
}

}  // namespace
}  // namespace quelvo
