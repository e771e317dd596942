/*
 * Turns animation ticks and a once-a-second timer into rebuilds, either of a caller's builder or
 * of a turning image. The two loop states share a base that listens to a controller: each tick
 * asks for a rebuild, and build then reads the current value. Whether a loop should run is decided
 * again on every widget update and dependency change, so the controller follows the running flag
 * and the reduced-motion setting.
 */
#include "widgets/home/status/art_loop.h"

#include <numbers>

#include "widgets/animation.h"
#include "widgets/basic.h"
#include "widgets/home/status/second_ticker.h"
#include "widgets/text.h"
#include "widgets/widget_with_options.h"

namespace quelvo {
namespace {

// Shared by both loops: W has duration and running.
template <class W>
class LoopState : public State<W> {
 public:
  void initState() override {
    // The loop is not started here: _sync reads reduced motion through the context, so the first
    // start is left to didChangeDependencies.
    sub_ = ctl_.addListener([this] { this->setState(); });
    ctl_.setDuration(this->widget().duration);
  }
  void didChangeDependencies() override { _sync(); }
  void didUpdateWidget(const W& old) override {
    if (old.duration != this->widget().duration) ctl_.setDuration(this->widget().duration);
    _sync();
  }
  void dispose() override {
    // Dropping the listener before stopping means nothing the controller reports while it stops
    // can reach setState during disposal.
    sub_.reset();
    ctl_.stop();
  }

 protected:
  bool _frozen() { return reducedMotion(this->context()); }
  // Under reduced motion the builder gets the fixed value wherever the controller stands; a loop
  // that is merely not running gives the controller's own value.
  double value() { return _frozen() ? kFrozenArtValue : ctl_.value(); }

 private:
  void _sync() {
    if (this->widget().running && !_frozen()) {
      // The guard keeps a parent's rebuild from calling repeat again on a loop that is already
      // running.
      if (!ctl_.isAnimating()) ctl_.repeat();
    } else {
      ctl_.stop();
    }
  }
  AnimationController ctl_{Duration(1000)};
  Subscription sub_;
};

class ArtLoopState : public LoopState<ArtLoop> {
 public:
  Widget build(BuildContext&) override { return widget().builder(value()); }
};

class LoopBuildState : public LoopState<Loop> {
 public:
  Widget build(BuildContext& context) override { return widget().builder(context, value()); }
};

class EverySecondState : public State<EverySecond> {
 public:
  void initState() override { _sync(); }
  void didUpdateWidget(const EverySecond&) override { _sync(); }
  void dispose() override { ticker_.stop(); }
  Widget build(BuildContext& context) override { return widget().builder(context, clock_); }

 private:
  void _sync() {
    // The clock is updated before the ticker is touched, so the build that follows already sees it
    // started or cleared.
    clock_.follow(widget().phase);
    if (widget().phase != ConnectLabelPhase::on) {
      ticker_.stop();
      return;
    }
    // The callback holds the alive token by value and tests it before using this, in case a tick
    // comes after the state is gone.
    ticker_.start([this, alive = alive()] {
      if (alive) setState();
    });
  }
  VpnConnectedClock clock_;
  SecondTicker ticker_;
};

class RotatingImageState : public State<RotatingImage> {
 public:
  void initState() override {
    sub_ = ctl_.addListener([this] { setState(); });
    if (widget().o.rotating) ctl_.repeat();
  }
  void didUpdateWidget(const RotatingImage&) override {
    if (widget().o.rotating && !ctl_.isAnimating()) {
      ctl_.repeat();
    } else if (!widget().o.rotating && ctl_.isAnimating()) {
      ctl_.stop();
      // Value 0 means rotation 0, which sets the image upright instead of leaving it at the angle
      // where it stopped.
      ctl_.setValue(0);
    }
  }
  void dispose() override {
    sub_.reset();
    ctl_.stop();
  }
  Widget build(BuildContext&) override {
    // The value is a fraction of a full turn in radians: 0.25 gives pi/2, a quarter turn.
    return Padding(EdgeInsets::all(kRotatingImageInset),
                   Transform({.rotation = ctl_.value() * 2 * std::numbers::pi,
                              .child = Image({.asset = widget().o.asset,
                                              .fit = BoxFit::contain,
                                              .tint = widget().o.tint})}));
  }

 private:
  AnimationController ctl_{kRotatingImageTurn};
  Subscription sub_;
};

}  // namespace

std::unique_ptr<StateBase> ArtLoop::createState() const { return std::make_unique<ArtLoopState>(); }
std::unique_ptr<StateBase> Loop::createState() const { return std::make_unique<LoopBuildState>(); }
std::unique_ptr<StateBase> EverySecond::createState() const {
  return std::make_unique<EverySecondState>();
}
std::unique_ptr<StateBase> RotatingImage::createState() const {
  return std::make_unique<RotatingImageState>();
}

Widget MakeArtLoop(Duration duration, bool running, std::function<Widget(double)> builder) {
  return make<ArtLoop>(duration, running, std::move(builder));
}
Widget MakeLoop(Duration duration, bool running,
                std::function<Widget(BuildContext&, double)> builder) {
  return make<Loop>(duration, running, std::move(builder));
}
Widget MakeEverySecond(ConnectLabelPhase phase, EverySecond::Builder builder) {
  return make<EverySecond>(phase, std::move(builder));
}
Widget MakeRotatingImage(RotatingImageOptions options) {
  return widgetWithOptions<RotatingImage>(std::move(options));
}

}  // namespace quelvo
