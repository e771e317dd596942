#pragma once
// Animations driven by the root's frame clock (and so by the fake scheduler in tests): curves,
// controllers (forward, reverse, repeat with a changeable period) and implicit animations.
#include <functional>
#include <optional>

#include "foundation/notifier.h"
#include "foundation/scheduler.h"
#include "widgets/basic.h"
#include "widgets/element.h"
#include "widgets/root_view.h"

namespace quelvo {

using Curve = std::function<double(double)>;

namespace Curves {
extern const Curve linear;
extern const Curve easeIn;
extern const Curve easeOut;
extern const Curve easeInOut;
extern const Curve easeOutCubic;
extern const Curve easeOutBack;
extern const Curve fastOutSlowIn;
// A cubic Bézier from (0,0) to (1,1) through control points (a,b) and (c,d).
Curve cubic(double a, double b, double c, double d);
}  // namespace Curves

enum class AnimationStatus { dismissed, forward, reverse, completed };

class AnimationController : public ChangeNotifier {
 public:
  explicit AnimationController(Duration duration = Duration(200), double value = 0);
  ~AnimationController() override;

  double value() const { return value_; }
  // Jumps to v and stops.
  void setValue(double v);
  Duration duration() const { return duration_; }
  // While repeating, the current cycle keeps its phase and continues at the new period.
  void setDuration(Duration d);
  AnimationStatus status() const { return status_; }
  bool isAnimating() const { return ticker_.active(); }

  void forward(std::optional<double> from = std::nullopt);
  void reverse(std::optional<double> from = std::nullopt);
  void animateTo(double target, std::optional<Duration> duration = std::nullopt,
                 Curve curve = Curves::linear);
  void repeat(bool reverse = false, std::optional<Duration> period = std::nullopt);
  void stop();
  // While repeating, ticks at most once per pace (see Ticker::setPace).
  void setFramePace(Duration pace) { ticker_.setPace(pace); }
  [[nodiscard]] Subscription addStatusListener(std::function<void(AnimationStatus)> fn);

 private:
  void run(double from, double to, Duration d, Curve curve);
  void tick();
  void setStatus(AnimationStatus s);

  Ticker ticker_;
  Duration duration_;
  double value_;
  double from_ = 0, to_ = 1;
  Duration runDuration_{0};
  Curve curve_ = Curves::linear;
  MonoTime runStart_{};
  bool repeating_ = false, repeatReverse_ = false;
  AnimationStatus status_ = AnimationStatus::dismissed;
  ChangeNotifier statusNotifier_;
};

template <class T>
T lerpValue(const T& a, const T& b, double t) {
  if constexpr (std::is_same_v<T, Color>)
    return Color::lerp(a, b, t);
  else
    return a + (b - a) * t;
}

// Implicit animations: when the target changes, animate from the shown value to the new one.
struct AnimatedOpacityOptions {
  Key key;
  double opacity = 1;
  Duration duration{200};
  Curve curve = Curves::linear;
  Widget child;
};
class AnimatedOpacityWidget : public StatefulWidget {
 public:
  AnimatedOpacityOptions o;
  std::unique_ptr<StateBase> createState() const override;
};
Widget AnimatedOpacity(AnimatedOpacityOptions options);

struct AnimatedContainerOptions {
  Key key;
  Duration duration{200};
  Curve curve = Curves::linear;
  std::optional<Color> color;
  std::optional<double> width, height;
  BoxDecoration decoration;  // its colour is animated when color is unset
  EdgeInsets padding;
  std::optional<Alignment> alignment;
  Widget child;
};
class AnimatedContainerWidget : public StatefulWidget {
 public:
  AnimatedContainerOptions o;
  std::unique_ptr<StateBase> createState() const override;
};
Widget AnimatedContainer(AnimatedContainerOptions options);

// Builds with a value animated towards end whenever end changes.
struct TweenBuilderOptions {
  Key key;
  std::optional<double> begin;  // the first value (default: end, no animation on mount)
  double end = 0;
  Duration duration{200};
  Curve curve = Curves::linear;
  std::function<Widget(BuildContext&, double)> builder;
  std::function<void()> onEnd;  // each time an animation towards a new end completes
};
class TweenBuilderWidget : public StatefulWidget {
 public:
  TweenBuilderOptions o;
  std::unique_ptr<StateBase> createState() const override;
};
Widget TweenBuilder(TweenBuilderOptions options);

// Reduced motion from the media (hosts map gtk-enable-animations onto it).
bool reducedMotion(BuildContext& context);

}  // namespace quelvo
