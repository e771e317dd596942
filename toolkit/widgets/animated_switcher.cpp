/*
 * Animates a swap of children and a change of size, shifts a child by a fraction of its box, and
 * cuts paths into dashes. The switcher keeps a list of layers with a controller each: a new child
 * runs forward on top while the older ones run in reverse and are removed when dismissed. For
 * sizes, a render object notices a new child size during layout and reports it; the state then
 * restarts its controller and feeds t back through the widget. Both post follow-up work to the
 * scheduler instead of doing it inside the callback.
 */
#include "widgets/animated_switcher.h"

#include <algorithm>
#include <cmath>

#include "widgets/basic.h"
#include "widgets/render.h"

namespace quelvo {
namespace {

class AnimatedSwitcherState : public State<AnimatedSwitcherWidget> {
 public:
  struct Layer {
    Widget child;
    Key key;
    std::unique_ptr<AnimationController> anim;
    // Declared after anim, so the subscriptions are destroyed before the controller they belong
    // to.
    Subscription tick, status;
  };
  // The first child starts at its end value and does not animate in.
  void initState() override { add(widget().o.child, false); }
  void didUpdateWidget(const AnimatedSwitcherWidget&) override {
    const Widget& next = widget().o.child;
    Layer* top = layers_.empty() ? nullptr : layers_.back().get();
    // Equal key and widget type mean an update in place with no transition, so two texts need
    // different keys to animate from one to the other. A top layer already on its way out is not
    // reused: its child coming back gets a new layer.
    const bool same = top && top->child && next && !leaving(*top) && top->child->key == next->key &&
                      typeid(*top->child) == typeid(*next);
    if (same) {
      top->child = next;
      return;
    }
    for (auto& l : layers_)
      if (!leaving(*l)) l->anim->reverse();
    // A null child adds no layer, so the old ones run out and leave the stack empty.
    add(next, true);
  }
  void dispose() override {
    for (auto& l : layers_) l->anim->stop();
  }
  Widget build(BuildContext&) override {
    const auto& o = widget().o;
    Widgets children;
    for (auto& l : layers_) {
      if (!l->child) continue;
      const bool out = leaving(*l);
      const double t = l->anim->value();
      // The value falls from 1 to 0 on the way out, so switchOutCurve is read backwards.
      const double v = (out ? o.switchOutCurve : o.switchInCurve)(t);
      Widget shown = o.transitionBuilder ? o.transitionBuilder(l->child, v) : Opacity(v, l->child);
      // A leaving child takes no taps.
      auto layer = std::make_shared<IgnorePointerWidget>();
      layer->key = l->key;
      layer->ignoring = out;
      layer->child = std::move(shown);
      children.push_back(std::move(layer));
    }
    return Stack(std::move(children), {.alignment = o.alignment});
  }

 private:
  static bool leaving(const Layer& l) { return l.anim->status() == AnimationStatus::reverse; }
  void add(const Widget& child, bool animate) {
    if (!child) return;
    static int serial = 0;
    auto l = std::make_unique<Layer>();
    l->child = child;
    // The serial is shared by all switchers and never repeats while counting up, so each layer
    // keeps its identity when one below it is removed, even if two children carry the same key.
    l->key = Key("animated-switcher-" + std::to_string(++serial));
    const Duration d = reducedMotion(context()) ? Duration(0) : widget().o.duration;
    l->anim = std::make_unique<AnimationController>(d, animate ? 0.0 : 1.0);
    Layer* raw = l.get();
    l->tick = l->anim->addListener([this] { setState(); });
    l->status = l->anim->addStatusListener([this, raw, alive = alive()](AnimationStatus s) {
      if (s != AnimationStatus::dismissed) return;
      // Not from inside the controller's own notification: the controller belongs to the layer.
      scheduler().post([this, raw, alive] {
        if (!alive) return;
        // raw is only compared here, not followed, so a layer that has already gone simply matches
        // nothing.
        std::erase_if(layers_, [raw](auto& x) { return x.get() == raw; });
        setState();
      });
    });
    layers_.push_back(std::move(l));
    // The layer is in the list before its controller starts, so listeners called at once already
    // find it there. raw stays valid because moving the unique_ptr does not move the layer.
    if (animate) raw->anim->forward(0.0);
    setState();
  }
  std::vector<std::unique_ptr<Layer>> layers_;
};

// Lays the child out loosely and takes a size moving from `from` to the child's size as t goes
// from 0 to 1; a new child size is reported so that the state starts over from what is shown.
class RenderAnimatedSize : public RenderBox {
 public:
  double t = 1;
  Alignment alignment;
  std::function<void(Size shown, Size target)> onTarget;
  Size from, to;
  bool laidOut = false;

  // Linear between the two sizes; the curve is already in t. A width from 100 to 200 at t = 0.25
  // gives 125.
  Size shown() const {
    return {from.width + (to.width - from.width) * t, from.height + (to.height - from.height) * t};
  }
  void paint(Canvas& canvas) override {
    canvas.save();
    // The child is laid out at its full target size, so it can be larger than the box while the
    // size is moving.
    canvas.clipRect(Rect::fromOffsetSize({}, size));
    paintChildren(canvas);
    canvas.restore();
  }

 protected:
  Size performLayout(const Constraints& c) override {
    RenderBox* ch = onlyChild();
    if (!ch) return c.smallest();
    const Size target = ch->layout(c.loosen());
    if (!laidOut) {
      // The first layout has nothing to move from and takes the child's size directly.
      from = to = target;
      laidOut = true;
    } else if (target != to) {
      // Read before from and to are overwritten, so a change in mid-run starts from the size
      // reached: halfway from 100 to 200 the new from is 150.
      const Size now = shown();
      from = now, to = target;
      if (onTarget) onTarget(now, target);
    }
    const Size s = c.constrain(shown());
    ch->offset = alignment.along(s, target);
    return s;
  }
};

class AnimatedSizeBox : public RenderWidget {
 public:
  double t = 1;
  Alignment alignment;
  std::function<void(Size, Size)> onTarget;
  Widget child;
  std::unique_ptr<RenderBox> createRender() const override {
    return std::make_unique<RenderAnimatedSize>();
  }
  void updateRender(RenderBox& r) const override {
    auto& box = static_cast<RenderAnimatedSize&>(r);
    box.t = t;
    box.alignment = alignment;
    box.onTarget = onTarget;
  }
  Widgets childWidgets() const override { return {child}; }
};

class AnimatedSizeState : public State<AnimatedSizeWidget> {
 public:
  void initState() override {
    sub_ = ctl_.addListener([this] { setState(); });
  }
  void dispose() override {
    // Unsubscribed first, so stopping the controller cannot call setState on a state being
    // disposed.
    sub_.reset();
    ctl_.stop();
  }
  Widget build(BuildContext&) override {
    auto w = std::make_shared<AnimatedSizeBox>();
    const auto& o = widget().o;
    // Until the posted restart runs, ctl_ still holds its old value, 1 when at rest; a build in
    // between must use 0, the start of the new run.
    w->t = restarting_ ? 0.0 : o.curve(ctl_.value());
    w->alignment = o.alignment;
    w->child = o.child;
    w->onTarget = [this, alive = alive()](Size, Size) {
      // Layout is no place to start an animation: the next turn of the loop is.
      restarting_ = true;
      scheduler().post([this, alive] {
        if (!alive) return;
        restarting_ = false;
        ctl_.setDuration(reducedMotion(context()) ? Duration(0) : widget().o.duration);
        ctl_.setValue(0);
        ctl_.forward(0.0);
        setState();
      });
    };
    return w;
  }

 private:
  // Starts at 1, at rest. The 200 ms are a placeholder: each restart sets the duration from the
  // options or, with reduced motion, zero.
  AnimationController ctl_{Duration(200), 1.0};
  Subscription sub_;
  bool restarting_ = false;
};

class RenderFractionalTranslation : public RenderBox {
 public:
  Offset fraction;
  // A fraction of this box's own size, which is the child's: {0.5, 0} on 200 by 50 shifts by 100
  // to the right. Layout does not see the shift, so neighbours stay put.
  Offset shift() const { return {fraction.x * size.width, fraction.y * size.height}; }
  void paint(Canvas& canvas) override {
    canvas.save();
    canvas.translate(shift().x, shift().y);
    paintChildren(canvas);
    canvas.restore();
  }
  bool hitTest(std::vector<RenderBox*>& path, Offset local) override {
    // Undoes the shift made in paint, so that taps land where the child is seen.
    return RenderBox::hitTest(path, local - shift());
  }

 protected:
  Size performLayout(const Constraints& c) override {
    if (auto* ch = onlyChild()) {
      ch->offset = {};
      return ch->layout(c);
    }
    return c.smallest();
  }
};

}  // namespace

std::unique_ptr<StateBase> AnimatedSwitcherWidget::createState() const {
  return std::make_unique<AnimatedSwitcherState>();
}
Widget AnimatedSwitcher(AnimatedSwitcherOptions options) {
  return withOptions<AnimatedSwitcherWidget>(std::move(options));
}

std::unique_ptr<StateBase> AnimatedSizeWidget::createState() const {
  return std::make_unique<AnimatedSizeState>();
}
Widget AnimatedSize(AnimatedSizeOptions options) {
  return withOptions<AnimatedSizeWidget>(std::move(options));
}

std::unique_ptr<RenderBox> FractionalTranslationWidget::createRender() const {
  return std::make_unique<RenderFractionalTranslation>();
}
void FractionalTranslationWidget::updateRender(RenderBox& r) const {
  static_cast<RenderFractionalTranslation&>(r).fraction = fraction;
}
Widget FractionalTranslation(Offset fraction, Widget child, Key key) {
  auto w = std::make_shared<FractionalTranslationWidget>();
  w->key = std::move(key);
  w->fraction = fraction;
  w->child = std::move(child);
  return w;
}

Path dashedPath(const Path& path, const std::vector<double>& pattern) {
  double period = 0;
  for (double v : pattern) period += std::max(0.0, v);
  // With no positive length in the pattern the walk below would never advance, so the path comes
  // back undashed. Negative entries count as zero.
  if (pattern.empty() || period <= 0) return path;
  Path out;
  for (const auto& line : path.flatten(0.25)) {
    // Walk the contour: i is the pattern slot, left what remains of it, on whether it draws.
    size_t i = 0;
    // Each contour starts the pattern afresh.
    double left = std::max(0.0, pattern[0]);
    bool drawing = false;
    for (size_t k = 1; k < line.size(); ++k) {
      Offset a = line[k - 1];
      const Offset b = line[k];
      double seg = (b - a).distance();
      while (seg > 0) {
        const double step = std::min(seg, left);
        // seg is what remains from a to b, so step / seg is the share of that remainder: on a 10
        // long line {4, 2} draws 0 to 4, skips to 6 and draws to 10.
        const Offset p = a + (b - a) * (step / seg);
        if (i % 2 == 0) {
          // A dash that reaches the end of a segment stays open, so it bends round the corner as
          // one line.
          if (!drawing) out.moveTo(a.x, a.y);
          if (step > 0) out.lineTo(p.x, p.y);
          drawing = true;
        }
        a = p;
        seg -= step;
        left -= step;
        if (left <= 1e-9) {
          // Even slots draw and odd ones skip, so an odd pattern is run through twice to swap
          // roles: {4, 2, 1} gives 4 on, 2 off, 1 on, 4 off, 2 on, 1 off.
          i = (i + 1) % (pattern.size() % 2 ? pattern.size() * 2 : pattern.size());
          left = std::max(0.0, pattern[i % pattern.size()]);
          drawing = false;
        }
      }
    }
  }
  return out;
}

}  // namespace quelvo
