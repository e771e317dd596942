// The readability check that every page shot passes: what it flags, what it lets through, and
// the one node a row with its own switch becomes.
#include "support/semantics_check.h"

#include <gtest/gtest.h>

#include "testing/widget_tester.h"
#include "widgets/control_row.h"
#include "widgets/widgets.h"

namespace quelvo {
namespace {

using R = SemanticsRole;

// Mounts small pages and runs the semantics check over them, comparing the complaints it returns
// with the expected lines. A second test reads the collected semantics tree directly, to show how
// a row and the switch inside it become one node. The button built here gets its accessible name
// from its tooltip, so two of them make a pair of controls with the same name.
Widget deleteButton(const std::string& key) {
  return IconButton(
      {.key = Key(key), .icon = Icons::close, .onPressed = [] {}, .tooltip = "Delete"});
}

// Puts one fault on each line, for the message shown when the comparison fails.
std::string joined(const std::vector<std::string>& faults) {
  std::string out;
  for (const auto& f : faults) out += f + "\n";
  return out;
}

TEST(SemanticsCheck, FlagsWhatAScreenReaderCannotSayAndLetsNamedGroupedControlsThrough) {
  const bool off = false;
  // Two bare delete buttons give one fault, on the second, whose key is delete-b. The same buttons
  // inside groups with different labels give none, since each group tells the listener what would
  // be deleted.
  struct Case {
    const char* what;
    Widget page;
    std::vector<std::string> faults;  // each part must show in one line of the answer, in order
  } cases[] = {
      {"an unnamed switch",
       Column({Text("Wi-Fi"), Switch({.key = Key("fixture-switch"), .onChanged = [](bool) {}})}),
       {"fixture page: a control without a name (key fixture-switch, role switch)"}},
      {"a check box that does not say whether it is ticked",
       Semantics({.key = Key("fixture-box"),
                  .role = R::checkBox,
                  .label = "Remember me",
                  .onPress = [] {},
                  .child = SizedBox(20, 20)}),
       {"fixture page: a check box without a state (key fixture-box, role check box)"}},
      {"two deletes side by side",
       Row({deleteButton("delete-a"), deleteButton("delete-b")}),
       {"fixture page: a second control named \"Delete\" beside the first, no group between them "
        "(key delete-b, role button)"}},
      {"each delete within its own named card",
       Row({Semantics({.role = R::group, .label = "Rule 1, Streaming", .child = deleteButton("a")}),
            Semantics({.role = R::group, .label = "Rule 2, Banks", .child = deleteButton("b")})}),
       {}},
      {"a row that is its own switch",
       ControlRow({.title = "IPv6",
                   .subtitle = "Off by default",
                   .checked = off,
                   .onToggle = [] {},
                   .child = Row({Column({Text("IPv6"), Text("Off by default")}),
                                 Switch({.value = off, .onChanged = [](bool) {}})})}),
       {}},
      {"texts and boxes are no controls", Column({Text("Hello"), SizedBox(10, 10)}), {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new tester for each case, so no nodes or focus carry over from the page before.
    WidgetTester t;
    t.setSize({400, 300});
    t.pumpWidget(Center(c.page));
    const auto faults = testing::semanticsFaults(t.view(), "fixture page");
    // The lists are compared whole: wording, key, role and order must match, and an empty list
    // means the page must pass without a fault.
    EXPECT_EQ(faults, c.faults) << joined(faults);
  }
}

TEST(SemanticsCheck, ARowWithItsSwitchReadsAsOneSwitchNamedAndDescribedByItsTexts) {
  WidgetTester t;
  t.setSize({400, 300});
  // Only the row's onToggle raises this count; the inner switch has an empty handler, so a press
  // routed to the switch would leave it at 0.
  int flips = 0;
  bool on = true;
  t.pumpWidget(ControlRow(
      {.title = "Only on this device",
       .subtitle = "Other devices keep their own rules",
       .checked = on,
       .onToggle = [&] { ++flips; },
       .child =
           Row({Expanded(Column(
                    {Text("Only on this device"), Text("Other devices keep their own rules")})),
                Switch({.key = Key("row-switch"), .value = on, .onChanged = [&](bool) {}})})}));
  // The flattened list holds pointers into this tree, so the tree must stay alive and unchanged
  // while they are used.
  const SemanticsNode tree = collectSemantics(t.view());
  std::vector<const SemanticsNode*> switches;
  for (auto* n : flattenSemantics(tree))
    if (n->data.role == R::switchButton) switches.push_back(n);
  // Stops the test here when the count is wrong, because the next line takes the first element.
  ASSERT_EQ(switches.size(), 1u) << "the switch inside is folded into the row";
  const SemanticsNode& row = *switches[0];
  EXPECT_EQ(row.data.label, "Only on this device");
  EXPECT_EQ(row.data.description, "Other devices keep their own rules");
  // Compared as an optional, so a row that leaves its state unsaid fails just as one that says it
  // is off.
  EXPECT_EQ(row.data.checked, std::optional<bool>(true));
  // Its texts stay below it, for the labelled-by and described-by relations to point at.
  ASSERT_EQ(row.children.size(), 2u);
  EXPECT_EQ(row.children[0].data.label, "Only on this device");
  EXPECT_EQ(row.children[1].data.label, "Other devices keep their own rules");
  ASSERT_TRUE(row.data.onPress);
  // Calls the stored action directly, as an assistive tool would, with no pointer event involved.
  row.data.onPress();
  EXPECT_EQ(flips, 1);
}

}  // namespace
}  // namespace quelvo
