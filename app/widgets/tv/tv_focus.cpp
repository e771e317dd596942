/*
 * Draws the TV focus decoration and keeps it in step with the focus system. The ring state listens
 * to the root's focus and checks whether the focused element lies in its own subtree. The
 * focusable state binds to one focus node, the caller's or its own, turns activating keys into
 * onTap and shows the highlight only while the node is focused and highlights are wanted. Both
 * bind during build, release in dispose and draw through TvFocus::wrap.
 */
#include "widgets/tv/tv_focus.h"

#include "utils/tv_device.h"
#include "widgets/root_view.h"

namespace quelvo {
namespace {

class TvFocusRingState;

class TvFocusRing : public StatefulOf<TvFocusRing, TvFocusRingState> {
 public:
  TvFocusRing(Widget child, double radius) : child(std::move(child)), radius(radius) {}
  Widget child;
  double radius;
};

constexpr double kTvFocusBorder = 3;
constexpr double kTvFocusGlow = 14;
constexpr double kTvFocusSpread = 1;

// Walks up the parents starting with the element itself, so an element counts as inside itself and
// a null start gives false.
bool isInside(const Element* e, const Element* ancestor) {
  for (; e; e = e->parent())
    if (e == ancestor) return true;
  return false;
}

class TvFocusRingState : public State<TvFocusRing> {
 public:
  // The ring only observes, so its node must not become a stop when focus moves.
  void initState() override { node_.skipTraversal = true; }
  void dispose() override {
    // Listening ends before the node is detached, so a focus change caused by detaching does not
    // reach this state.
    sub_.reset();
    node_.detach(&context());
  }
  Widget build(BuildContext& context) override {
    // Build runs many times, but the node and the listener must be set up only once.
    if (!attached_) {
      attached_ = true;
      node_.attach(&context.root(), &context);
      sub_ = context.root().focus().addListener([this] { focusChanged(); });
    }
    return TvFocus::wrap(widget().child, inside_, widget().radius);
  }

 private:
  void focusChanged() {
    if (!mounted()) return;
    FocusNode* primary = context().root().focus().primary();
    const bool inside = primary && isInside(primary->element(), &context());
    // Focus moving between two children of the ring leaves the value unchanged and causes no
    // rebuild.
    if (inside != inside_) setState([&] { inside_ = inside; });
  }
  FocusNode node_{"tv-focus-ring"};
  Subscription sub_;
  bool attached_ = false;
  bool inside_ = false;
};

class TvFocusableState : public State<TvFocusable> {
 public:
  void dispose() override {
    sub_.reset();
    gone_.reset();
    modeSub_.reset();
    unbind();
  }
  Widget build(BuildContext& context) override {
    const auto& o = widget().o;
    const bool enabled = static_cast<bool>(o.onTap);
    // The root listener is separate from the node's: whether highlights are shown can change while
    // this node keeps its focus.
    if (!modeBound_) {
      modeBound_ = true;
      modeSub_ = context.root().focus().addListener([this] { highlightChanged(); });
    }
    FocusNode& n = node();
    n.skipTraversal = !enabled;
    // Runs on the first build and whenever the node in use changes. The old node is released
    // before the new one is stored, since unbind works on bound_.
    if (bound_.get() != &n) {
      unbind();
      bound_ = &n;
      n.attach(&context.root(), &context);
      sub_ = n.addListener([this] { highlightChanged(); });
      // The caller's node destroyed first: the next build falls back to the own one.
      gone_ = o.focusNode ? n.onDestroy([this] {
        if (mounted()) setState();
      })
                          : Subscription();
      // Reads the widget at each key press, so a replaced onTap works without binding again. Key
      // releases, other keys and a disabled control return false.
      n.onKey = [this](const KeyEvent& e) {
        if (!e.down || !TvFocus::activates(e) || !widget().o.onTap) return false;
        widget().o.onTap();
        return true;
      };
      // Sits inside the binding step, so ordinary rebuilds do not pull focus back to this control.
      if (enabled && o.autofocus && TvDevice::active())
        addPostFrameCallback([this] {
          if (mounted()) node().requestFocus();
        });
    }
    // A control that loses its onTap while focused gives the focus up, as it could no longer react
    // to keys.
    if (!enabled && n.hasFocus()) n.unfocus();
    return GestureDetector({.key = o.key,
                            .onTap = o.onTap,
                            .opaque = false,
                            .enabled = enabled,
                            .label = o.semanticLabel,
                            .child = TvFocus::wrap(o.child, highlight_ && enabled, o.radius)});
  }

 private:
  FocusNode& node() {
    auto* n = widget().o.focusNode.get();
    return n ? *n : own_;
  }
  // Focused, and the last input (or TV mode) says highlights are shown.
  void highlightChanged() {
    if (!mounted()) return;
    const bool shown = node().hasFocus() && context().root().focus().highlightShown();
    if (shown != highlight_) setState([&] { highlight_ = shown; });
  }
  // Clears the key handler because it captures this state, and a caller's node can outlive it. A
  // node that is already gone leaves nothing to do.
  void unbind() {
    if (auto* n = bound_.get()) {
      n->onKey = nullptr;
      n->detach(&context());
    }
  }
  FocusNode own_{"tv-focusable"};
  Borrowed<FocusNode> bound_;
  Subscription sub_, gone_, modeSub_;
  bool modeBound_ = false;
  bool highlight_ = false;
};
}  // namespace

BoxDecoration TvFocus::decoration(double radius) {
  return BoxDecoration{
      .border = BorderSide{.width = kTvFocusBorder, .color = Color::rgb(kTvFocusBlue)},
      .radius = BorderRadius::circular(radius),
      .shadows = {BoxShadow{.color = Color::argb(0x66000000 | kTvFocusBlue),
                            .offset = {},
                            .blur = kTvFocusGlow,
                            .spread = kTvFocusSpread}}};
}

Widget TvFocus::wrap(Widget child, bool focused, double radius) {
  // The decoration lies in front of the child; an empty one keeps the tree's shape.
  BoxDecoration deco = focused ? decoration(radius) : BoxDecoration{};
  // The overlay ignores pointers so that taps reach the child, and clipping is off because the
  // glow extends past the child's edges.
  return Stack({child, PositionedFill(IgnorePointer(DecoratedBox(deco)))},
               {.fit = StackFit::loose, .clip = false});
}

bool TvFocus::activates(const KeyEvent& e) {
  return e.key == "Enter" || e.key == "NumpadEnter" || e.key == " " || e.key == "Select" ||
         e.key == "GameButtonA";
}

std::unique_ptr<StateBase> TvFocusable::createState() const {
  return std::make_unique<TvFocusableState>();
}

Widget MakeTvFocusRing(Widget child, double radius) {
  return make<TvFocusRing>(std::move(child), radius);
}
Widget MakeTvFocusable(TvFocusableOptions options) { return make<TvFocusable>(std::move(options)); }

}  // namespace quelvo
