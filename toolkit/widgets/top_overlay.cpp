/*
 * Keeps a stack of layers, each with its own fade, so several old children can still be fading out
 * under the newest. TopOverlay puts one such switcher in the root overlay and feeds it content_.
 * Its show stores the content first and then marks the entry for building, and the switcher
 * compares keys to decide whether to fade.
 */
#include "widgets/top_overlay.h"

#include <algorithm>

#include "widgets/basic.h"
#include "widgets/overlay.h"
#include "widgets/root_view.h"

namespace quelvo {
namespace {

class CrossFadeState : public State<CrossFadeSwitcherWidget> {
 public:
  struct Layer {
    Widget child;
    Key key;
    std::unique_ptr<AnimationController> fade;
    Subscription tick, status;
  };
  void initState() override { add(widget().o.child, widget().o.fadeInFirst); }
  void didUpdateWidget(const CrossFadeSwitcherWidget& old) override {
    const Widget& next = widget().o.child;
    Layer* top = layers_.empty() ? nullptr : layers_.back().get();
    // The same key and widget type update the top layer in place without a fade. A layer already
    // fading out is not taken back; its child returns in a new layer.
    bool same = top && top->child && next && top->child->key == next->key &&
                typeid(*top->child) == typeid(*next) && !leaving(*top);
    if (same) {
      top->child = next;
      return;
    }
    if (old.o.child || top) {
      for (auto& l : layers_)
        if (!leaving(*l)) l->fade->reverse();
    }
    // add ignores a null child, so hiding only starts the fades out.
    add(next, true);
  }
  void dispose() override {
    for (auto& l : layers_) l->fade->stop();
  }
  Widget build(BuildContext&) override {
    Widgets children;
    for (auto& l : layers_)
      if (l->child) children.push_back(Opacity(l->fade->value(), l->child, l->key));
    return Stack(std::move(children));
  }

 private:
  static bool leaving(const Layer& l) { return l.fade->status() == AnimationStatus::reverse; }
  void add(const Widget& child, bool animate) {
    if (!child) return;
    auto l = std::make_unique<Layer>();
    static int serial = 0;
    l->child = child;
    // The serial gives each layer a key of its own, so two layers whose children share a key stay
    // distinct in the Stack.
    l->key = Key("cross-fade-" + std::to_string(++serial));
    Duration d = reducedMotion(context()) ? Duration(0) : widget().o.duration;
    l->fade = std::make_unique<AnimationController>(d, animate ? 0.0 : 1.0);
    // raw stays valid when layers_ grows, because the vector moves the owning pointers and not the
    // layers.
    Layer* raw = l.get();
    l->tick = l->fade->addListener([this] { setState(); });
    l->status = l->fade->addStatusListener([this, raw, alive = alive()](AnimationStatus s) {
      if (s != AnimationStatus::dismissed) return;
      // Not from inside the controller's own notification: it belongs to the layer.
      scheduler().post([this, raw, alive] {
        // The switcher may be gone by the time the posted task runs, so alive is tested before any
        // member is used.
        if (!alive) return;
        layers_.erase(std::remove_if(layers_.begin(), layers_.end(),
                                     [raw](auto& x) { return x.get() == raw; }),
                      layers_.end());
        setState();
      });
    });
    layers_.push_back(std::move(l));
    if (animate) raw->fade->forward(0.0);
    setState();
  }
  std::vector<std::unique_ptr<Layer>> layers_;
};

}  // namespace

std::unique_ptr<StateBase> CrossFadeSwitcherWidget::createState() const {
  return std::make_unique<CrossFadeState>();
}
Widget CrossFadeSwitcher(CrossFadeOptions options) {
  return withOptions<CrossFadeSwitcherWidget>(std::move(options));
}

TopOverlay::~TopOverlay() {
  // The entry's builder captures this, so the entry must leave the overlay before the object goes.
  if (entry_) entry_->remove();
}

void TopOverlay::show(Widget content) {
  content_ = std::move(content);
  if (!entry_) {
    OverlayState* overlay = root_.overlay();
    // Without an overlay yet, content_ is kept and a later show tries again.
    if (!overlay) return;
    // Reads content_ at each build, so the entry is made once. It stays in place after hide, which
    // lets the last content fade out.
    entry_ = std::make_shared<OverlayEntry>([this](BuildContext&) {
      return IgnorePointer(
          CrossFadeSwitcher({.key = Key("top-overlay"), .fadeInFirst = true, .child = content_}),
          !content_);
    });
    overlay->insert(entry_);
  }
  entry_->markNeedsBuild();
}

}  // namespace quelvo
