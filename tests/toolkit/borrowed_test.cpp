// Objects a widget borrows from its caller, destroyed before the tree that uses them. Under the
// sanitizers any touch of the freed object fails the run.
#include <gtest/gtest.h>

#include <memory>

#include "testing/widget_tester.h"
#include "widgets/widgets.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;

// Runs a table of cases through one test, which destroys the borrowed object while the tree is
// still mounted. In each case make creates the object, build mounts widgets that refer to it, use
// drives both together, and after drives the tree alone. The object travels as a ChangeNotifier,
// and the case casts it back to its own type. Because after receives only the tester, it cannot
// reach the object by mistake.
struct BorrowCase {
  const char* kind;
  // The result owns the object through its base type, so deleting it relies on ChangeNotifier
  // having a virtual destructor.
  std::function<std::unique_ptr<ChangeNotifier>()> make;
  std::function<Widget(ChangeNotifier&)> build;
  // While the object lives: leave it registered, listened to and busy.
  std::function<void(WidgetTester&, ChangeNotifier&)> use;
  // Once it is gone: the widget keeps working on its own.
  std::function<void(WidgetTester&)> after;
};

template <class T>
T& as(ChangeNotifier& n) {
  // Unchecked cast: T must be the type that make of the same case created, otherwise the behaviour
  // is undefined.
  return static_cast<T&>(n);
}

// The fixed height keeps the scroll ranges known: 100 items make 4000 px, so in a 300 px list an
// animation to 2000 stays within reach.
Widget scrollItems(BuildContext&, int i) {
  return SizedBox({.height = 40, .child = Text("item " + std::to_string(i))});
}

std::vector<BorrowCase> borrowCases() {
  return {
      {"focus node of a Focus", [] { return std::make_unique<FocusNode>("page"); },
       [](ChangeNotifier& n) {
         // The second Focus brings no node from the test, so Tab still has somewhere to go when
         // the first one's borrowed node is gone.
         return Column(
             {Focus({.key = Key("f"), .node = &as<FocusNode>(n), .child = SizedBox(40, 40)}),
              Focus({.key = Key("g"), .child = SizedBox(40, 40)})});
       },
       [](WidgetTester& t, ChangeNotifier& n) {
         // The node holds the focus when it is destroyed, which is the harder case: the tree must
         // let go of a focused node, not just a registered one.
         as<FocusNode>(n).requestFocus();
         t.pump();
         EXPECT_TRUE(as<FocusNode>(n).hasFocus());
       },
       [](WidgetTester& t) {
         t.sendKey("Tab");
         t.sendKey("Tab");
         t.pump();
       }},
      {"focus node of a text field", [] { return std::make_unique<FocusNode>("page"); },
       [](ChangeNotifier& n) {
         return Center(
             SizedBox({.width = 300,
                       .child = TextField({.key = Key("f"), .focusNode = &as<FocusNode>(n)})}));
       },
       [](WidgetTester& t, ChangeNotifier& n) {
         t.tap(Key("f"));
         t.typeText("ab");
         EXPECT_TRUE(as<FocusNode>(n).hasFocus());
       },
       [](WidgetTester& t) {
         t.tap(Key("f"));  // its own node takes the focus on the next frame
         // Typed before the next frame, so the key arrives while the field may still be between
         // two nodes. What becomes of the letter is not checked, only that the field ends up
         // focused.
         t.typeText("c");
         t.pump();
         EXPECT_TRUE(t.hasFocus(Key("f")));
       }},
      {"text controller", [] { return std::make_unique<TextEditingController>("start"); },
       [](ChangeNotifier& n) {
         return Center(SizedBox(
             {.width = 300,
              .child = TextField({.key = Key("f"), .controller = &as<TextEditingController>(n)})}));
       },
       [](WidgetTester& t, ChangeNotifier& n) {
         t.enterText(Key("f"), "hello");
         EXPECT_EQ(as<TextEditingController>(n).text(), "hello");
       },
       [](WidgetTester& t) {
         // Passes if the field still takes input without the borrowed controller; the resulting
         // text is not asserted.
         t.enterText(Key("f"), "again");
         t.pump();
       }},
      {"scroll controller of a scroll view", [] { return std::make_unique<ScrollController>(); },
       [](ChangeNotifier& n) {
         return SizedBox(
             {.width = 200,
              .height = 300,
              .child = ScrollView({.key = Key("s"),
                                   .controller = &as<ScrollController>(n),
                                   .child = SizedBox({.width = 200, .height = 2000})})});
       },
       [](WidgetTester& t, ChangeNotifier& n) {
         auto& c = as<ScrollController>(n);
         c.jumpTo(100);
         // Only 100 ms of the 1 s flight are pumped, so the animation is still pending when the
         // controller is destroyed. The target is in range: 2000 px of content in a 300 px view
         // scroll up to 1700.
         spawn(c.animateTo(900, 1s));  // still flying when it goes
         t.pump(100ms);
         EXPECT_TRUE(c.attached());
       },
       [](WidgetTester& t) {
         t.drag(Key("s"), {0, -200});
         t.pumpAndSettle();
       }},
      {"scroll controller of a list", [] { return std::make_unique<ScrollController>(); },
       [](ChangeNotifier& n) {
         return SizedBox({.width = 200,
                          .height = 300,
                          .child = ListView({.key = Key("s"),
                                             .controller = &as<ScrollController>(n),
                                             .itemCount = 100,
                                             .itemBuilder = scrollItems})});
       },
       [](WidgetTester& t, ChangeNotifier& n) {
         auto& c = as<ScrollController>(n);
         // The drag comes first so that the list has both a user scroll and a running animation
         // behind it when the controller goes.
         t.drag(Key("s"), {0, -150});
         spawn(c.animateTo(2000, 1s));
         t.pump(100ms);
         EXPECT_GT(c.offset(), 0);
       },
       [](WidgetTester& t) {
         t.drag(Key("s"), {0, -200});
         t.pumpAndSettle();
         EXPECT_TRUE(t.exists(Key("s")));
       }},
      {"animation controller", [] { return std::make_unique<AnimationController>(Duration(500)); },
       [](ChangeNotifier& n) {
         auto& c = as<AnimationController>(n);
         // The builder reads the controller through a captured reference, so it must not run again
         // once the controller is destroyed. That is why the later step only lets time pass,
         // longer than the 400 ms the animation had left.
         return ListenableBuilder(
             c, [&c](BuildContext&) { return Opacity(c.value(), SizedBox(20, 20)); });
       },
       [](WidgetTester& t, ChangeNotifier& n) {
         as<AnimationController>(n).forward();
         t.pump(100ms);
       },
       [](WidgetTester& t) { t.pump(1s); }},
      {"sheet controller", [] { return std::make_unique<DraggableSheetController>(); },
       [](ChangeNotifier& n) {
         return SizedBox(
             {.width = 300,
              .height = 600,
              .child = DraggableSheet({.key = Key("sheet"),
                                       .controller = &as<DraggableSheetController>(n),
                                       .builder = [](BuildContext&, ScrollController& inner) {
                                         // The list scrolls with the controller the sheet hands to
                                         // the builder; only the sheet's own controller is
                                         // borrowed from the test.
                                         return ListView({.key = Key("s"),
                                                          .controller = &inner,
                                                          .itemCount = 40,
                                                          .itemBuilder = scrollItems});
                                       }})});
       },
       [](WidgetTester& t, ChangeNotifier& n) {
         auto& c = as<DraggableSheetController>(n);
         EXPECT_TRUE(c.attached());
         spawn(c.animateTo(0.9, 1s));
         t.pump(100ms);
       },
       [](WidgetTester& t) {
         t.drag(Key("s"), {0, -100});
         t.pumpAndSettle();
       }},
      {"notifier", [] { return std::make_unique<ValueNotifier<int>>(1); },
       [](ChangeNotifier& n) {
         // The builder gets the value as an argument and captures nothing, so the text already
         // built does not depend on the notifier.
         return ValueListenableBuilder<int>(
             as<ValueNotifier<int>>(n), [](BuildContext&, const int& v) {
               return Text("value " + std::to_string(v), {.key = Key("v")});
             });
       },
       [](WidgetTester& t, ChangeNotifier& n) {
         as<ValueNotifier<int>>(n).setValue(2);
         t.pump();
         EXPECT_EQ(t.textOf(Key("v")), "value 2");
       },
       [](WidgetTester& t) {
         t.pump();
         EXPECT_EQ(t.textOf(Key("v")), "value 2");  // the last build stays
       }},
  };
}

TEST(BorrowedObjects, EachKindMayBeDestroyedBeforeTheTreeThatUsesIt) {
  for (auto& c : borrowCases()) {
    // Either the tree goes on living and is used (after a frame or at once), or it is torn down
    // straight away, as a test's tester is after its locals.
    for (int order : {0, 1, 2}) {
      SCOPED_TRACE(std::string(c.kind) + (order == 0   ? ", used after a frame"
                                          : order == 1 ? ", used at once"
                                                       : ", torn down"));
      // Declared before the object, and the object is reset by hand below, so the tester outlives
      // it in each order.
      WidgetTester t;
      auto object = c.make();
      t.pumpWidget(c.build(*object));
      c.use(t, *object);
      object.reset();
      // This frame gives the tree a chance to notice the loss. Without it, the first step of after
      // meets a tree that still looks as it did when the object was alive; in the last order the
      // tester's destructor does.
      if (order == 0) t.pump();
      if (order < 2) c.after(t);
    }
  }
}

}  // namespace
}  // namespace quelvo
