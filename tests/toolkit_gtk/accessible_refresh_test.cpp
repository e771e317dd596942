// The accessibility bridge brings its objects up to date only after frames that may have changed
// the semantics: a looping painter inside a repaint boundary does not, a changed label does.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "foundation/scheduler.h"
#include "gtk/render_host.h"
#include "widgets/animation.h"
#include "widgets/custom_paint.h"
#include "widgets/fonts.h"
#include "widgets/repaint_boundary.h"
#include "widgets/semantics.h"
#include "widgets/widgets.h"

namespace quelvo {
namespace {

// Draws a black bar over the fraction v of its width: at v 0.25 in an 80 wide box the bar is 20
// wide. LoopState builds a new painter with the controller's current value, so v is what tells two
// painters apart.
class BarPainter : public CustomPainter {
 public:
  explicit BarPainter(double v) : v(v) {}
  double v;
  void paint(Canvas& c, Size s) override {
    c.drawRect({0, 0, s.width * v, s.height}, Paint{.color = Colors::black});
  }
  bool shouldRepaint(const CustomPainter& old) const override {
    // The cast is unchecked: it relies on old being a BarPainter too, which holds while
    // LoopState.build hands no other kind of painter to its CustomPaint.
    return static_cast<const BarPainter&>(old).v != v;
  }
};

// The looping painter, which rebuilds itself alone every frame.
class Loop : public StatefulWidget {
 public:
  std::unique_ptr<StateBase> createState() const override;
};
// Keeps frames coming for as long as it is mounted: a tick of the controller calls setState, and
// build then reads ctl_.value() into a new painter. Nothing it builds carries a label or role, so
// these frames give the accessibility bridge nothing new.
class LoopState : public State<Loop> {
 public:
  void initState() override {
    // The listener is in place before repeat() starts the ticks. sub_ is declared after ctl_, so
    // it is destroyed first and the subscription ends while its controller still exists.
    sub_ = ctl_.addListener([this] { setState(); });
    ctl_.repeat();
  }
  void dispose() override { ctl_.stop(); }
  Widget build(BuildContext&) override {
    return CustomPaint({.painter = std::make_shared<BarPainter>(ctl_.value()), .size = {80, 80}});
  }
  AnimationController ctl_{Duration(1000)};
  Subscription sub_;
};
std::unique_ptr<StateBase> Loop::createState() const { return std::make_unique<LoopState>(); }

class RefreshPage : public StatefulWidget {
 public:
  std::unique_ptr<StateBase> createState() const override;
};
// The label is a public field so that the test can change it from outside, within setState; build
// reads it again into the button's semantics.
class RefreshPageState : public State<RefreshPage> {
 public:
  std::string label = "Idle";
  Widget build(BuildContext&) override {
    // The painter sits beside the button, inside its own repaint boundary, so its repaints stay
    // apart from the part of the page that holds the semantics.
    return Column({
        Semantics({.role = SemanticsRole::button,
                   .label = label,
                   .onPress = [] {},
                   .child = SizedBox(200, 40)}),
        Center(RepaintBoundary(make<Loop>())),
    });
  }
};
std::unique_ptr<StateBase> RefreshPage::createState() const {
  return std::make_unique<RefreshPageState>();
}

// Looks at the direct children of root and no deeper, which suits a page whose button lies at the
// top of the accessible tree. The result is borrowed, and null when no push button has that name.
AtkObject* buttonNamed(AtkObject* root, const std::string& name) {
  for (int i = 0, n = atk_object_get_n_accessible_children(root); i < n; ++i) {
    AtkObject* c = atk_object_ref_accessible_child(root, i);
    g_object_unref(c);  // the bridge keeps it
    // The name can be null, so got is tested before the comparison: comparing a std::string with a
    // null pointer is undefined.
    const char* got = atk_object_get_name(c);
    if (atk_object_get_role(c) == ATK_ROLE_PUSH_BUTTON && got && name == got) return c;
  }
  return nullptr;
}

TEST(AccessibleRefresh, ALoopingBoundaryLeavesTheObjectsAndALabelChangeRefreshesThem) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  ASSERT_TRUE(registerFonts());
  RenderHost host;
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(win), 400, 720);
  gtk_widget_set_size_request(host.widget(), 400, 720);
  gtk_container_add(GTK_CONTAINER(win), host.widget());
  GlobalKey page;
  auto w = std::make_shared<RefreshPage>();
  // The key is what later gives the test the page's state, through page.currentState.
  w->key = page;
  ASSERT_TRUE(runApp(w));
  bool first = false;
  // Set before the window is shown, so the first layout can't pass unnoticed.
  host.setFirstLayoutCallback([&] { first = true; });
  gtk_widget_show_all(win);
  ASSERT_TRUE(runMainLoopUntil([&] { return first && gtk_widget_get_mapped(win); }));

  // Someone reads the tree: the bridge follows it from now on.
  AtkObject* root = gtk_widget_get_accessible(host.widget());
  ASSERT_NE(buttonNamed(root, "Idle"), nullptr);
  // Waits for n more frames, counted from the call: at frame 12 with n 5 it waits for frame 17.
  // The looping painter supplies these frames; without it a resting page could run into the
  // timeout, and the result would be false.
  auto framesAfter = [&](int n) {
    const int target = host.view().frameCount() + n;
    return runMainLoopUntil([&] { return host.view().frameCount() >= target; },
                            std::chrono::milliseconds(5000));
  };
  // Past the frames of the window coming up.
  ASSERT_TRUE(framesAfter(5));
  // The starting count is taken after the opening frames, whose refreshes are no part of the
  // comparison.
  const size_t refreshes = host.accessibility().refreshCount();
  ASSERT_TRUE(framesAfter(10));
  // Ten more frames were drawn, and a single refresh among them would fail this.
  EXPECT_EQ(host.accessibility().refreshCount(), refreshes);

  auto& state = *page.currentState<RefreshPageState>();
  state.setState([&] { state.label = "Busy"; });
  // The button is searched for again on each turn, so the test passes whether the bridge renames
  // its object or replaces it.
  EXPECT_TRUE(runMainLoopUntil([&] { return buttonNamed(root, "Busy") != nullptr; },
                               std::chrono::milliseconds(3000)));
  // Greater, not one more: how many refreshes a label change takes is left open.
  EXPECT_GT(host.accessibility().refreshCount(), refreshes);
  gtk_widget_destroy(win);
}

// Searches depth first: a child is tested before its own descendants, and those before the next
// sibling. The starting object itself is not tested. The result is borrowed, or null.
AtkObject* firstWithRole(AtkObject* at, AtkRole role) {
  for (int i = 0, n = atk_object_get_n_accessible_children(at); i < n; ++i) {
    AtkObject* c = atk_object_ref_accessible_child(at, i);
    g_object_unref(c);  // the bridge keeps it
    if (atk_object_get_role(c) == role) return c;
    if (AtkObject* below = firstWithRole(c, role)) return below;
  }
  return nullptr;
}

// Gives an empty string when the object has no such attribute, so a comparison with an expected
// value fails instead of crashing.
std::string attributeOf(AtkObject* obj, const std::string& name) {
  std::string out;
  AtkAttributeSet* attrs = atk_object_get_attributes(obj);
  for (GSList* a = attrs; a; a = a->next) {
    auto* attr = static_cast<AtkAttribute*>(a->data);
    if (name == attr->name) out = attr->value;
  }
  // Frees the names and values along with the list; out holds its own copy by now.
  atk_attribute_set_free(attrs);
  return out;
}

TEST(AccessibleRefresh, ALongListShowsItsBuiltRowsEachWithItsPlaceAmongAll) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  ASSERT_TRUE(registerFonts());
  RenderHost host;
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_size_request(host.widget(), 400, 720);
  gtk_container_add(GTK_CONTAINER(win), host.widget());
  ScrollController list;
  ASSERT_TRUE(runApp(
      ListView({.controller = &list, .itemCount = 5000, .itemBuilder = [](BuildContext&, int i) {
                  return Widget(Semantics({.role = SemanticsRole::button,
                                           .label = "Row " + std::to_string(i + 1),
                                           .onPress = [] {},
                                           .child = SizedBox({.height = 48})}));
                }})));
  bool first = false;
  host.setFirstLayoutCallback([&] { first = true; });
  gtk_widget_show_all(win);
  ASSERT_TRUE(runMainLoopUntil([&] { return first && gtk_widget_get_mapped(win); }));

  AtkObject* root = gtk_widget_get_accessible(host.widget());
  AtkObject* rows = firstWithRole(root, ATK_ROLE_LIST);
  ASSERT_NE(rows, nullptr);
  // The list exposes the rows it has built, not all 5000. At 48 a row, 720 / 48 = 15 rows fill the
  // view; the limit of 40 leaves room for rows built beyond it, yet stays far below the item
  // count.
  const int built = atk_object_get_n_accessible_children(rows);
  EXPECT_GT(built, 0);
  EXPECT_LT(built, 40);
  AtkObject* top = atk_object_ref_accessible_child(rows, 0);
  g_object_unref(top);
  // Positions count from 1, so the row at index 0 is "1", while the set size is the full item
  // count.
  EXPECT_EQ(attributeOf(top, "posinset"), "1");
  EXPECT_EQ(attributeOf(top, "setsize"), "5000");

  // Scrolled to its end, the list shows the last row as the last of all.
  const auto lastRowShown = [&] {
    // The end moves while rows never built are measured on the way.
    list.jumpTo(list.maxExtent());
    AtkObject* r = firstWithRole(gtk_widget_get_accessible(host.widget()), ATK_ROLE_LIST);
    if (!r) return false;
    const int n = atk_object_get_n_accessible_children(r);
    // Without this an empty list would ask for the child at index -1.
    if (n == 0) return false;
    AtkObject* last = atk_object_ref_accessible_child(r, n - 1);
    g_object_unref(last);
    return attributeOf(last, "posinset") == "5000";
  };
  EXPECT_TRUE(runMainLoopUntil(lastRowShown, std::chrono::milliseconds(5000)));
  gtk_widget_destroy(win);
}

}  // namespace
}  // namespace quelvo
