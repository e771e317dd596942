/*
 * Derives animated values from the scheduler's clock and rebuilds widgets with them. Each way of
 * starting an animation goes through run(), which records the ends, length and start time; tick()
 * then works out the value for the current moment and notifies listeners. The implicit widgets
 * hold a begin/end pair beside a controller that goes from 0 to 1. When the target changes, the
 * shown value becomes the new begin and the controller restarts; its listener calls setState, and
 * build blends the pair again.
 */
#include "widgets/animation.h"

#include <cmath>

#include "widgets/inherited.h"

namespace quelvo {

namespace Curves {
Curve cubic(double a, double b, double c, double d) {
  return [=](double t) {
    // The ends are answered exactly, without the rounding left by the search below.
    if (t <= 0) return 0.0;
    if (t >= 1) return 1.0;
    // One coordinate of the curve: the start point 0 drops out of the sum and the end point 1
    // leaves a bare s cubed.
    auto bez = [](double p1, double p2, double s) {
      double u = 1 - s;
      return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
    };
    // Solve x(s) = t by bisection, then answer y(s).
    double lo = 0, hi = 1, s = t;
    // Halving 40 times narrows s to about 1e-12. This relies on x(s) never falling, which holds
    // while a and c lie within 0..1.
    for (int i = 0; i < 40; ++i) {
      s = (lo + hi) / 2;
      if (bez(a, c, s) < t)
        lo = s;
      else
        hi = s;
    }
    return bez(b, d, s);
  };
}
const Curve linear = [](double t) { return t; };
const Curve easeIn = cubic(0.42, 0, 1, 1);
const Curve easeOut = cubic(0, 0, 0.58, 1);
const Curve easeInOut = cubic(0.42, 0, 0.58, 1);
const Curve easeOutCubic = cubic(0.215, 0.61, 0.355, 1);
// The control point at 1.275 lifts the curve above 1 before it settles, so blended values briefly
// pass their end.
const Curve easeOutBack = cubic(0.175, 0.885, 0.32, 1.275);
const Curve fastOutSlowIn = cubic(0.4, 0, 0.2, 1);
}  // namespace Curves

AnimationController::AnimationController(Duration duration, double value)
    : ticker_([this](Duration) { tick(); }),
      duration_(duration),
      value_(std::clamp(value, 0.0, 1.0)) {
  // A starting value below 1, even 0.5, counts as dismissed.
  status_ = value_ >= 1 ? AnimationStatus::completed : AnimationStatus::dismissed;
}

AnimationController::~AnimationController() { ticker_.stop(); }

void AnimationController::setValue(double v) {
  stop();
  v = std::clamp(v, 0.0, 1.0);
  if (v != value_) {
    value_ = v;
    notifyListeners();
  }
  // A value strictly between 0 and 1 keeps the previous status. Value listeners have already run
  // by now, so status listeners read the new value.
  setStatus(v >= 1 ? AnimationStatus::completed : v <= 0 ? AnimationStatus::dismissed : status_);
}

void AnimationController::setDuration(Duration d) {
  if (d == duration_) return;
  // Only a repeating run is retimed; any other run keeps its length and the new duration counts
  // from the next one. Example: 300 ms into a 1000 ms cycle is phase 0.3, so at 500 ms the start
  // moves to 150 ms before now.
  if (ticker_.active() && repeating_ && runDuration_.count() > 0) {
    MonoTime now = scheduler().now();
    double phase = std::chrono::duration<double>(now - runStart_).count() /
                   std::chrono::duration<double>(runDuration_).count();
    runDuration_ = d;
    runStart_ =
        now - std::chrono::duration_cast<Duration>(std::chrono::duration<double, std::milli>(
                  phase * static_cast<double>(d.count())));
  }
  duration_ = d;
}

void AnimationController::forward(std::optional<double> from) {
  repeating_ = false;
  double start = from.value_or(value_);
  // Only the remaining share of the duration is used, which keeps the speed constant: from 0.25
  // with 200 ms, the run takes 150 ms.
  run(start, 1, std::chrono::duration_cast<Duration>(duration_ * (1 - start)), Curves::linear);
}

void AnimationController::reverse(std::optional<double> from) {
  repeating_ = false;
  double start = from.value_or(value_);
  run(start, 0, std::chrono::duration_cast<Duration>(duration_ * start), Curves::linear);
}

void AnimationController::animateTo(double target, std::optional<Duration> d, Curve curve) {
  repeating_ = false;
  target = std::clamp(target, 0.0, 1.0);
  // An explicit duration is used whole; the default shrinks with the distance still to go.
  Duration dur =
      d.value_or(std::chrono::duration_cast<Duration>(duration_ * std::abs(target - value_)));
  run(value_, target, dur, std::move(curve));
}

void AnimationController::repeat(bool reverse, std::optional<Duration> period) {
  // The period replaces duration_, so later forward and reverse calls use it too.
  if (period) duration_ = *period;
  repeating_ = true;
  repeatReverse_ = reverse;
  run(value_ >= 1 ? 0 : value_, 1,
      std::chrono::duration_cast<Duration>(duration_ * (1 - (value_ >= 1 ? 0 : value_))),
      Curves::linear);
}

void AnimationController::stop() {
  ticker_.stop();
  repeating_ = false;
}

void AnimationController::run(double from, double to, Duration d, Curve curve) {
  from_ = from, to_ = to, runDuration_ = d, curve_ = std::move(curve);
  runStart_ = scheduler().now();
  setStatus(to >= from ? AnimationStatus::forward : AnimationStatus::reverse);
  // A zero length, as under reduced motion, finishes inside this call: status listeners hear the
  // direction and then the end without waiting for a frame.
  if (d.count() <= 0) {
    // Nothing to animate: land now.
    ticker_.stop();
    if (value_ != to) {
      value_ = to;
      notifyListeners();
    }
    setStatus(to >= from ? AnimationStatus::completed : AnimationStatus::dismissed);
    return;
  }
  if (value_ != from) {
    value_ = from;
    notifyListeners();
  }
  ticker_.stop();
  // Callers must set repeating_ before run(), since it is handed to the ticker here.
  ticker_.setLooping(repeating_);
  ticker_.start();
}

void AnimationController::tick() {
  MonoTime now = scheduler().now();
  // Measured from the start of the run rather than summed per tick, so late frames don't slow the
  // animation.
  double elapsed = std::chrono::duration<double, std::milli>(now - runStart_).count();
  double total = static_cast<double>(runDuration_.count());
  double t = total > 0 ? elapsed / total : 1;
  if (repeating_ && t >= 1) {
    // Start the next cycle where this one ended.
    int cycles = static_cast<int>(std::floor(t));
    // Several cycles may have passed since the last tick: 450 ms into 200 ms cycles gives t =
    // 2.25, so the start moves on by 400 ms and t becomes 0.25.
    runStart_ += std::chrono::duration_cast<MonoTime::duration>(
        std::chrono::duration<double, std::milli>(cycles * total));
    // An even number of cycles leaves the direction as it was, so only odd counts swap the ends.
    if (repeatReverse_ && cycles % 2 == 1) std::swap(from_, to_);
    t -= cycles;
    if (from_ == 0 && to_ == 1) runDuration_ = duration_;
  }
  double v;
  if (t >= 1) {
    v = to_;
    ticker_.stop();
  } else {
    v = from_ + (to_ - from_) * curve_(std::clamp(t, 0.0, 1.0));
  }
  if (v != value_) {
    value_ = v;
    notifyListeners();
  }
  // A listener may have started a new run just above; the ticker is then active again and that
  // run's status must stay.
  if (!ticker_.active())
    setStatus(to_ >= from_ ? AnimationStatus::completed : AnimationStatus::dismissed);
}

void AnimationController::setStatus(AnimationStatus s) {
  // Repeated statuses are silent, so a repeating run doesn't report each cycle.
  if (s == status_) return;
  status_ = s;
  statusNotifier_.notifyListeners();
}

Subscription AnimationController::addStatusListener(std::function<void(AnimationStatus)> fn) {
  return statusNotifier_.addListener([this, fn = std::move(fn)] { fn(status_); });
}

bool reducedMotion(BuildContext& context) { return mediaOf(context).reducedMotion; }

namespace {

// Shared shape of the implicit animations: a controller from 0 to 1 and a begin/end pair.
template <class W, class V>
class ImplicitState : public State<W> {
 public:
  void initState() override {
    // Equal ends and a controller resting at 1 show the target at once on mount.
    end_ = begin_ = target();
    sub_ = ctl_.addListener([this] { this->setState(); });
  }
  void didUpdateWidget(const W&) override {
    V t = target();
    if (t == end_) return;
    // Must come before end_ and the controller change, as current() reads both. A linear fade from
    // 0 to 1 retargeted to 0 halfway begins again from 0.5.
    begin_ = current();
    end_ = t;
    ctl_.setValue(0);
    ctl_.setDuration(reducedMotion(this->context()) ? Duration(0) : this->widget().o.duration);
    ctl_.forward(0.0);
  }
  void dispose() override {
    sub_.reset();
    ctl_.stop();
  }

 protected:
  virtual V target() const = 0;
  V current() const {
    // At rest the target is returned as is, free of curve and rounding effects.
    if (!ctl_.isAnimating() && ctl_.value() >= 1) return end_;
    return lerpValue(begin_, end_, this->widget().o.curve(ctl_.value()));
  }
  AnimationController ctl_{Duration(200), 1.0};
  V begin_{}, end_{};
  Subscription sub_;
};

class AnimatedOpacityState : public ImplicitState<AnimatedOpacityWidget, double> {
  double target() const override { return widget().o.opacity; }
  Widget build(BuildContext&) override { return Opacity(current(), widget().o.child); }
};

struct ContainerValues {
  Color color;
  // -1 stands for an unset size; build turns it back into nullopt.
  double width = -1, height = -1;
  bool operator==(const ContainerValues&) const = default;
};

class AnimatedContainerState : public State<AnimatedContainerWidget> {
 public:
  void initState() override {
    end_ = begin_ = target();
    sub_ = ctl_.addListener([this] { setState(); });
  }
  void didUpdateWidget(const AnimatedContainerWidget&) override {
    auto t = target();
    if (t == end_) return;
    begin_ = current();
    end_ = t;
    ctl_.setValue(0);
    ctl_.setDuration(reducedMotion(context()) ? Duration(0) : widget().o.duration);
    ctl_.forward(0.0);
  }
  void dispose() override {
    sub_.reset();
    ctl_.stop();
  }
  Widget build(BuildContext&) override {
    const auto& o = widget().o;
    auto v = current();
    // Only colour and size are blended; the rest of the decoration, padding and alignment switch
    // at once.
    BoxDecoration d = o.decoration;
    d.color = v.color;
    return Container({.width = v.width >= 0 ? std::optional<double>(v.width) : std::nullopt,
                      .height = v.height >= 0 ? std::optional<double>(v.height) : std::nullopt,
                      .padding = o.padding,
                      .decoration = d,
                      .alignment = o.alignment,
                      .child = o.child});
  }

 private:
  ContainerValues target() const {
    const auto& o = widget().o;
    return {o.color.value_or(o.decoration.color.value_or(Colors::transparent)),
            o.width.value_or(-1), o.height.value_or(-1)};
  }
  ContainerValues current() const {
    if (ctl_.value() >= 1) return end_;
    double t = widget().o.curve(ctl_.value());
    // An unset size on either side can't be blended, so b applies immediately. Otherwise 100 to
    // 200 at t = 0.25 gives 125.
    auto size = [&](double a, double b) { return a < 0 || b < 0 ? b : a + (b - a) * t; };
    return {Color::lerp(begin_.color, end_.color, t), size(begin_.width, end_.width),
            size(begin_.height, end_.height)};
  }
  AnimationController ctl_{Duration(200), 1.0};
  ContainerValues begin_, end_;
  Subscription sub_;
};

class TweenBuilderState : public ImplicitState<TweenBuilderWidget, double> {
 public:
  void initState() override {
    ImplicitState::initState();
    // Replaces the resting state set by the base class, so the first run goes from begin to end on
    // mount.
    if (widget().o.begin && *widget().o.begin != end_) {
      begin_ = *widget().o.begin;
      ctl_.setValue(0);
      ctl_.setDuration(widget().o.duration);
      ctl_.forward(0.0);
    }
    status_ = ctl_.addStatusListener([this](AnimationStatus s) {
      // A target changed midway restarts the controller before it completes, so onEnd isn't called
      // for the abandoned run.
      if (s == AnimationStatus::completed && widget().o.onEnd) widget().o.onEnd();
    });
  }
  void dispose() override {
    status_.reset();
    ImplicitState::dispose();
  }
  double target() const override { return widget().o.end; }
  Widget build(BuildContext& context) override { return widget().o.builder(context, current()); }

 private:
  Subscription status_;
};

}  // namespace

std::unique_ptr<StateBase> AnimatedOpacityWidget::createState() const {
  return std::make_unique<AnimatedOpacityState>();
}
Widget AnimatedOpacity(AnimatedOpacityOptions options) {
  return withOptions<AnimatedOpacityWidget>(std::move(options));
}

std::unique_ptr<StateBase> AnimatedContainerWidget::createState() const {
  return std::make_unique<AnimatedContainerState>();
}
Widget AnimatedContainer(AnimatedContainerOptions options) {
  return withOptions<AnimatedContainerWidget>(std::move(options));
}

std::unique_ptr<StateBase> TweenBuilderWidget::createState() const {
  return std::make_unique<TweenBuilderState>();
}
Widget TweenBuilder(TweenBuilderOptions options) {
  return withOptions<TweenBuilderWidget>(std::move(options));
}

}  // namespace quelvo
