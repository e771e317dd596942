/*
 * Gives a child the behaviour of a button for pointer, keyboard and screen reader. All three
 * routes end in the widget's current onPressed, and without one the button is disabled and skipped
 * by focus traversal. The state owns a focus node, which syncNode brings in line with the widget
 * at the start and after each update. Pointer presses and focus changes meet in reportHighlight,
 * which merges them into one flag for the listener.
 */
#include "widgets/buttons/pressable.h"

#include "widgets/focus.h"
#include "widgets/root_view.h"
#include "widgets/semantics.h"
#include "widgets/tv/tv_focus.h"

namespace quelvo {
namespace {

class PressableState : public quelvo::State<PressableWidget> {
 public:
  void initState() override {
    node_.onKey = [this](const KeyEvent& e) {
      if (!e.down || (e.key != "Enter" && e.key != " ") || !widget().o.onPressed) return false;
      // The action may rebuild or remove this widget while it runs, so a copy is called rather
      // than the member.
      auto action = widget().o.onPressed;
      action();
      return true;
    };
    // The node has to be attached to the root before it can request focus below.
    syncNode();
    focusChanges_ = node_.addListener([this] { reportHighlight(); });
    if (widget().o.autofocus && widget().o.onPressed) node_.requestFocus();
  }
  void didUpdateWidget(const PressableWidget&) override { syncNode(); }
  void dispose() override {
    // The listener goes first, so a focus change caused by the detach cannot report from a state
    // that is being torn down.
    focusChanges_.reset();
    node_.detach(&context());
  }

  Widget build(BuildContext&) override {
    const auto& o = widget().o;
    bool enabled = static_cast<bool>(o.onPressed);
    // Always wrapped, so pressing does not change the tree and a child keeps its own state.
    Widget body = Opacity(pressed_ && enabled ? kPressedOpacity : 1.0, o.child);
    // The callback is looked up again at press time, so a press uses the newest widget's action
    // and does nothing if that has meanwhile become empty.
    auto press = enabled ? std::function<void()>([this] {
      auto action = widget().o.onPressed;
      if (action) action();
    })
                         : nullptr;
    return Semantics({.role = SemanticsRole::button,
                      .label = o.label,
                      .enabled = enabled,
                      .focusNode = o.focusable && enabled ? &node_ : nullptr,
                      .onPress = press,
                      .child = GestureDetector({
                          .onTap = press,
                          .onTapDown = [this](Offset) { setPressed(true); },
                          .onTapUp = [this] { setPressed(false); },
                          .onTapCancel = [this] { setPressed(false); },
                          .enabled = enabled,
                          .label = o.label,
                          .tooltip = o.tooltip,
                          .child = body,
                      })});
  }

 private:
  void setPressed(bool on) {
    if (pressed_ != on) setState([&] { pressed_ = on; });
    reportHighlight();
  }
  // Reports changes of "pressed or focused" alone: pressing and releasing a button that keeps
  // focus reports nothing new. The flag is stored before the call, so a listener that leads back
  // here does not get the same report twice.
  void reportHighlight() {
    const bool now = pressed_ || node_.hasFocus();
    if (now == highlighted_) return;
    highlighted_ = now;
    if (auto report = widget().o.onHighlightChanged) report(now);
  }
  void syncNode() {
    node_.skipTraversal = !widget().o.focusable || !widget().o.onPressed;
    node_.attach(&context().root(), &context());
    // A button that becomes disabled while focused gives the focus up, so keys do not stay with a
    // control that cannot act.
    if (node_.skipTraversal && node_.hasFocus()) node_.unfocus();
  }
  FocusNode node_{"pressable"};
  Subscription focusChanges_;
  bool pressed_ = false;
  bool highlighted_ = false;
};

}  // namespace

std::unique_ptr<StateBase> PressableWidget::createState() const {
  return std::make_unique<PressableState>();
}

Widget Pressable(PressableOptions options) {
  // Read before options is moved into the widget below.
  double radius = options.focusRadius;
  auto w = std::make_shared<PressableWidget>();
  w->key = options.key;
  w->o = std::move(options);
  // The ring sits above the focusable element, so it lights up while the element holds focus.
  return MakeTvFocusRing(Widget(w), radius);
}

}  // namespace quelvo
