/*
 * Connects widgets to the focus manager. A state object attaches a node to its element, routes the
 * node's keys to the widget's callbacks and reports when the primary focus enters or leaves its
 * subtree. Arrow keys arrive through a key handler and end in moveFocus, which scores the
 * manager's nodes by their global rectangles, first within the nearest group and then across the
 * whole order. Handlers capture their state object, so dispose has to release them.
 */
#include "widgets/focus_traversal.h"

#include <cmath>
#include <limits>

#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/root_view.h"

namespace quelvo {
namespace {

// An element counts as inside itself, and a null e is inside nothing.
bool inside(const Element* e, const Element* ancestor) {
  for (; e; e = e->parent())
    if (e == ancestor) return true;
  return false;
}

const Element* groupOf(const Element* e) {
  for (; e; e = e->parent())
    if (e->widget().as<FocusTraversalGroupWidget>()) return e;
  return nullptr;
}

class FocusState : public State<FocusWidget> {
 public:
  void initState() override {
    bind();
    if (widget().o.autofocus) requestFocusAfterFrame(node());
  }
  void didUpdateWidget(const FocusWidget&) override {
    // Rebinding comes first so that the flag below lands on the node now in use; a bind copies the
    // flag too, but an unchanged node skips it.
    rebindIfChanged();
    node().skipTraversal = widget().o.skipTraversal;
  }
  void dispose() override {
    // The subscriptions go first, so nothing that unbind sets off can call back into this state.
    sub_.reset();
    gone_.reset();
    unbind();
  }
  Widget build(BuildContext&) override {
    rebindIfChanged();
    return widget().o.child;
  }

 private:
  // The page's node while it lives, else the own one.
  FocusNode& node() {
    auto* n = widget().o.node.get();
    return n ? *n : own_;
  }
  void unbind() {
    // A page's node can outlive this state, so its handler, which captures this, must be cleared.
    // A null here leaves nothing to detach.
    if (auto* prev = bound_.get()) {
      prev->onKey = nullptr;
      prev->detach(&context());
    }
  }
  void rebindIfChanged() {
    if (bound_.get() == &node()) return;
    unbind();
    bind();
  }
  void bind() {
    FocusNode& n = node();
    bound_ = &n;
    // The page's node destroyed before this widget: the next build falls back to the own one.
    gone_ = widget().o.node ? n.onDestroy([this] {
      if (mounted()) setState();
    })
                            : Subscription();
    n.skipTraversal = widget().o.skipTraversal;
    n.onKey = [this](const KeyEvent& e) {
      // The callbacks are copied before the call, so one that replaces the widget's options does
      // not destroy the function being run. onKey sees key releases as well; activation needs a
      // press.
      if (auto fn = widget().o.onKey; fn && fn(e)) return true;
      if (e.down && isActivationKey(e) && widget().o.onActivate) {
        auto act = widget().o.onActivate;
        act();
        return true;
      }
      return false;
    };
    n.attach(&context().root(), &context());
    sub_ = context().root().focus().addListener([this] { report(); });
  }
  void report() {
    if (!mounted()) return;
    FocusNode* p = context().root().focus().primary();
    bool in = p && p->element() && inside(p->element(), &context());
    if (in == inside_) return;
    // Stored before the callback runs, so a focus change made inside it compares against the new
    // value. Moves between two nodes of the subtree stop at the line above.
    inside_ = in;
    if (auto fn = widget().o.onFocusChange) fn(in);
  }
  FocusNode own_{"focus"};
  Borrowed<FocusNode> bound_;
  Subscription sub_, gone_;
  bool inside_ = false;
};

class KeyboardTraversalState : public State<KeyboardTraversalWidget> {
 public:
  void initState() override {
    keys_ = context().root().focus().addKeyHandler([this](const KeyEvent& e) {
      if (!e.down || !widget().o.arrows) return false;
      auto& f = context().root().focus();
      // Returning moveFocus's result leaves an arrow unhandled when no node lies that way.
      if (e.key == "ArrowUp") return moveFocus(f, TraversalDirection::up);
      if (e.key == "ArrowDown") return moveFocus(f, TraversalDirection::down);
      if (e.key == "ArrowLeft") return moveFocus(f, TraversalDirection::left);
      if (e.key == "ArrowRight") return moveFocus(f, TraversalDirection::right);
      return false;
    });
  }
  void dispose() override { keys_.reset(); }
  Widget build(BuildContext&) override { return widget().o.child; }

 private:
  Subscription keys_;
};

}  // namespace

bool isActivationKey(const KeyEvent& e) {
  return e.key == "Enter" || e.key == "KP_Enter" || e.key == "NumpadEnter" || e.key == " " ||
         e.key == "Space" || e.key == "Select";
}

bool moveFocus(FocusManager& focus, TraversalDirection dir) {
  auto order = focus.traversalOrder();
  FocusNode* cur = focus.primary();
  // With nothing focused, any direction lands on the first node in order that is not skipped.
  if (!cur || !cur->element()) {
    for (auto* n : order)
      if (!n->skipTraversal) {
        focus.focus(n);
        return true;
      }
    return false;
  }
  Rect from = cur->element()->globalRect();
  Offset c = from.center();
  auto pick = [&](const Element* group) -> FocusNode* {
    FocusNode* best = nullptr;
    double bestScore = std::numeric_limits<double>::infinity();
    for (auto* n : order) {
      if (n == cur || n->skipTraversal || !n->element()) continue;
      if (group && !inside(n->element(), group)) continue;
      Rect r = n->element()->globalRect();
      // Both sides must be empty to drop a node; one with width but no height still counts.
      if (r.width <= 0 && r.height <= 0) continue;
      Offset d = r.center() - c;
      // along is the distance in the wanted direction, across the sideways offset; y grows
      // downwards, so up negates it.
      double along = 0, across = 0;
      switch (dir) {
        case TraversalDirection::up:
          along = -d.y, across = d.x;
          break;
        case TraversalDirection::down:
          along = d.y, across = d.x;
          break;
        case TraversalDirection::left:
          along = -d.x, across = d.y;
          break;
        case TraversalDirection::right:
          along = d.x, across = d.y;
          break;
      }
      // Drops nodes behind the current one and those level with it to within half a pixel.
      if (along <= 0.5) continue;
      // Straight ahead beats diagonal.
      double score = along + 2 * std::abs(across);
      // The lowest score wins: 100 px ahead with no offset scores 100, while 40 ahead and 50 aside
      // scores 40 + 2 * 50 = 140. A tie keeps the node earlier in the order.
      if (score < bestScore) bestScore = score, best = n;
    }
    return best;
  };
  FocusNode* next = nullptr;
  if (const Element* g = groupOf(cur->element())) next = pick(g);
  if (!next) next = pick(nullptr);
  if (!next) return false;
  focus.focus(next);
  return true;
}

std::unique_ptr<StateBase> FocusWidget::createState() const {
  return std::make_unique<FocusState>();
}
Widget Focus(FocusOptions options) { return withOptions<FocusWidget>(std::move(options)); }

Widget FocusTraversalGroup(Widget child, Key key) {
  auto w = std::make_shared<FocusTraversalGroupWidget>();
  w->child = std::move(child);
  w->key = std::move(key);
  return w;
}

std::unique_ptr<StateBase> KeyboardTraversalWidget::createState() const {
  return std::make_unique<KeyboardTraversalState>();
}
Widget KeyboardTraversal(KeyboardTraversalOptions options) {
  return withOptions<KeyboardTraversalWidget>(std::move(options));
}

Widget UnfocusOnTapOutside(Widget child) {
  return Builder([child](BuildContext& c) {
    // The tap comes after this build has returned, so the handler keeps the root, not the build
    // context.
    RootView* root = &c.root();
    GestureOptions g;
    g.opaque = true;
    g.onTap = [root] { root->focus().clear(); };
    g.child = child;
    return GestureDetector(std::move(g));
  });
}

void requestFocusAfterFrame(FocusNode& node) {
  RootView* root = RootView::current();
  if (!root) return node.requestFocus();
  // The node may be gone by then: only a node the manager still knows is focused.
  root->addPostFrameCallback([&node, root] {
    // The captured reference is only compared by address until a match is found; a node absent
    // from the order is left unfocused without notice.
    auto order = root->focus().traversalOrder();
    for (auto* n : order)
      if (n == &node) return node.requestFocus();
  });
}

}  // namespace quelvo
