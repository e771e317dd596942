/*
 * Draws the decorative layers on and around the connect ring, plus the arc text and the header
 * chip, from the connection phase and the ring's size. Layers on the ring take their measures from
 * artInner(), so they scale together and share a centre. Changes of colour fade through
 * animatedColor, repeating motion comes from loops that hand a position t to a painter, and the
 * idle halo drives its own controller. Everything goes through art(), so taps pass by; the arc and
 * the chip also carry semantics.
 */
#include "widgets/home/status/vpn_status_art.h"

#include <algorithm>

#include "localization/translations.h"
#include "utils/tv_device.h"
#include "widgets/animation.h"
#include "widgets/app_colors.h"
#include "widgets/basic.h"
#include "widgets/custom_paint.h"
#include "widgets/home/ring/ring_painters.h"
#include "widgets/home/status/art_loop.h"
#include "widgets/home/status/vpn_status_widgets.h"
#include "widgets/inherited.h"
#include "widgets/semantics.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

using namespace status_pieces;

constexpr Duration kGlowAnimation{400};
constexpr Duration kWashAnimation{500};
constexpr Duration kArcPeriod{2200};
constexpr double kTopLightHeight = 380;

class AnimatedColorState;

// Animates towards a colour whenever it changes.
class AnimatedColorWidget : public StatefulOf<AnimatedColorWidget, AnimatedColorState> {
 public:
  AnimatedColorWidget(Color target, Duration duration, std::function<Widget(Color)> builder)
      : target(target), duration(duration), builder(std::move(builder)) {}
  Color target;
  Duration duration;
  std::function<Widget(Color)> builder;
};

// Fades between from_ and to_, with the controller's value as the position between them. The
// builder gets the mixed colour on each step, so callers never deal with the animation.
class AnimatedColorState : public State<AnimatedColorWidget> {
 public:
  void initState() override {
    from_ = to_ = widget().target;
    // Starting at the end of the range makes shown() return the target at once, so the first frame
    // has no fade.
    ctl_.setValue(1);
    sub_ = ctl_.addListener([this] { setState(); });
  }
  void didUpdateWidget(const AnimatedColorWidget&) override {
    // The comparison is with the colour being animated to, so a rebuild with the same target
    // leaves a running fade alone.
    if (widget().target == to_) return;
    // The order matters: shown() has to be read while to_ and the controller still describe the
    // old fade. A change halfway through then continues from the colour on screen; setting to_
    // first would make it jump.
    from_ = shown(), to_ = widget().target;
    // With reduced motion the fade gets no length, so the new colour comes without a transition.
    ctl_.setDuration(reducedMotion(context()) ? Duration(0) : widget().duration);
    ctl_.forward(0);
  }
  void dispose() override {
    // The listener goes first, so stopping the controller can't call setState on a state being
    // disposed.
    sub_.reset();
    ctl_.stop();
  }
  Widget build(BuildContext&) override { return widget().builder(shown()); }

 private:
  Color shown() const { return Color::lerp(from_, to_, ctl_.value()); }
  Color from_, to_;
  AnimationController ctl_;
  Subscription sub_;
};

Widget animatedColor(Color target, Duration d, std::function<Widget(Color)> builder) {
  return make<AnimatedColorWidget>(target, d, std::move(builder));
}

// Keeps a layer out of hit testing, so a tap on the artwork reaches the control it is stacked
// with.
Widget art(Widget child) { return IgnorePointer(std::move(child)); }

// Centres a child of the given side in a square as large as the ring, so layers of different sizes
// stay concentric when stacked.
Widget onRing(double ringSize, double side, Widget child) {
  return SizedBox(ringSize, ringSize, Center(SizedBox(side, side, std::move(child))));
}

// Picks a value per phase; whatever is neither on nor off counts as busy.
double byPhase(ConnectLabelPhase p, double on, double off, double busy) {
  return p == ConnectLabelPhase::on ? on : p == ConnectLabelPhase::off ? off : busy;
}

// Draws three rings that grow outwards and fade, each a third of a cycle behind the next. The
// picture depends only on the ring size and t, which is also all that shouldRepaint compares.
class IdleHaloPainterImpl : public CustomPainter {
 public:
  IdleHaloPainterImpl(double ringSize, double t) : ringSize(ringSize), t(t) {}
  double ringSize, t;
  void paint(Canvas& canvas, Size size) override {
    const double inner = artInner(ringSize);
    if (ringSize <= 0 || inner <= 0) return;
    // At the end of its cycle a ring measures 1.02 + 0.22 = 1.24 times inner. If that is wider
    // than the ring's box, all three shrink by the same factor: with a box of 300 and an inner of
    // 260 it is 300 / 322.4, about 0.93.
    const double scale = std::min(ringSize / (1.24 * inner), 1.0);
    // The line never gets thinner than 1, which takes effect when inner is below about 167.
    const double stroke = std::max(0.006 * inner, 1.0);
    const Offset c{size.width / 2, size.height / 2};
    for (int k = 0; k < 3; ++k) {
      // Each ring's own position, wrapped back into 0 to 1 by dropping the whole part. At t = 0.5
      // the three are at 0.5, 0.83 and 0.17.
      double p = t + k / 3.0;
      p -= static_cast<int>(p);
      // The strength climbs from 0 to 1 in the first sixth of the cycle and falls evenly back to 0
      // over the rest, so a ring is invisible when it wraps. At p = 0.5 it is 1 - 0.333 * 1.2 =
      // 0.6, giving an alpha of about 0.2. The max() below catches a rounding result under zero.
      const double e = p < 1.0 / 6 ? 6 * p : 1 - (p - 1.0 / 6) * 6 / 5;
      const double d = inner * (1.02 + 0.22 * p) * scale;
      canvas.drawCircle(c, d / 2,
                        Paint{.color = kIdleHaloColor.withAlpha(0.34 * std::max(e, 0.0)),
                              .stroke = true,
                              .strokeWidth = stroke});
    }
  }
  bool shouldRepaint(const CustomPainter& old) const override {
    const auto* o = dynamic_cast<const IdleHaloPainterImpl*>(&old);
    return !o || o->ringSize != ringSize || o->t != t;
  }
};

class ConnectIdleHaloState : public State<ConnectIdleHalo> {
 public:
  void initState() override {
    // The largest ring grows by about 9 px a second: under a third of a pixel between two loop
    // frames, so every other one is enough.
    ctl_.setFramePace(kIdleHaloFramePace);
    sub_ = ctl_.addListener([this] { setState(); });
  }
  // The check for reduced motion and TV mode reads the context, so it is made here, where a change
  // in those values can bring it up again, and not in initState().
  void didChangeDependencies() override { _sync(); }
  void dispose() override {
    sub_.reset();
    ctl_.stop();
  }
  Widget build(BuildContext&) override {
    const double size = widget().ringSize;
    // A ring with no room inside gets an empty box in place of a painter.
    if (size <= 0 || artInner(size) <= 0) return SizedBox(0, 0);
    return art(CustomPaint({.painter = idleHaloPainter(size, ctl_.value()), .size = {size, size}}));
  }

 private:
  void _sync() {
    // Any one of the three conditions freezes the halo. The loop is stopped before the still
    // position is set, so that it can't move the value on afterwards.
    if (reducedMotion(context()) || mediaOf(context()).tvMode || TvDevice::active()) {
      ctl_.stop();
      ctl_.setValue(kIdleHaloStill);
    } else if (!ctl_.isAnimating()) {
      // Reached only when the loop is idle, so an unrelated change of dependencies doesn't disturb
      // a running halo.
      ctl_.repeat();
    }
  }
  AnimationController ctl_{kIdleHaloPeriod};
  Subscription sub_;
};

}  // namespace

// Clamped at zero, so a ring smaller than the margin gives no negative sizes. Code that divides by
// the result still has to check for zero.
double artInner(double ringSize) { return std::max(ringSize - kArtInnerMargin, 0.0); }

Duration haloPeriod(ConnectLabelPhase phase) {
  return phase == ConnectLabelPhase::on ? Duration(4200) : Duration(2600);
}

// The last line serves every design other than jelly and liquid, the same split that VpnRingArt
// makes when it falls back to the globe. A new design needs a branch in both places.
Duration ringArtPeriod(VpnStatusDesign design, ConnectLabelPhase phase) {
  const bool busy = isBusy(phase);
  if (design == VpnStatusDesign::jelly)
    return Duration(busy ? 1700 : phase == ConnectLabelPhase::on ? 4600 : 6000);
  if (design == VpnStatusDesign::liquid) return Duration(busy ? 3200 : 5200);
  return Duration(busy ? 3600 : 5200);
}

// Jelly keeps moving in the off phase, which is why it alone has a separate period for it; the
// others stand still there.
bool ringArtRunning(VpnStatusDesign design, ConnectLabelPhase phase) {
  return design == VpnStatusDesign::jelly || phase != ConnectLabelPhase::off;
}

// The country is added only in the on phase and only if known. Casing comes last, so it covers the
// country too: "Norway" ends up as "NORWAY" unless joined is set.
std::string arcText(ConnectLabelPhase phase, const std::string& country, bool joined) {
  std::string text;
  if (phase == ConnectLabelPhase::on) {
    text = tr("vpn_status_protected");
    if (!country.empty()) text += " \xC2\xB7 " + country;
  } else if (phase == ConnectLabelPhase::off) {
    text = tr("vpn_status_not_protected");
  } else {
    text = busyText(phase);
  }
  return joined ? text : upperCase(text, Translations::language());
}

Widget VpnRingGlow(ConnectLabelPhase phase, double ringSize) {
  const double inner = artInner(ringSize);
  const bool on = phase == ConnectLabelPhase::on;
  // One factor k between 0 and 1 scales every alpha, so the gradient and the shadow appear and
  // vanish together. Busy counts as not on: the glow comes only once the phase is on. Halfway, at
  // k = 0.5, the centre has an alpha of 0.10 and the shadow 0.19.
  return art(TweenBuilder({.key = Key("ring-glow"),
                           .end = on ? 1.0 : 0.0,
                           .duration = kGlowAnimation,
                           .builder = [inner, ringSize](BuildContext&, double k) {
                             const Color g = status_colors::on;
                             return onRing(
                                 ringSize, 0.96 * inner,
                                 DecoratedBox(BoxDecoration{
                                     .gradient = Gradient::radial(
                                         Alignment::center(), 0.5,
                                         {{0, g.withAlpha(0.20 * k)}, {1, g.withAlpha(0.05 * k)}}),
                                     .circle = true,
                                     .shadows = {{.color = g.withAlpha(0.38 * k),
                                                  .blur = 0.16 * inner,
                                                  .spread = 0.015 * inner}}}));
                           }}));
}

Widget VpnInnerDisc(ConnectLabelPhase phase, double ringSize) {
  const double inner = artInner(ringSize);
  // The strength per phase is part of the target colour, so a single fade carries both the hue and
  // the alpha.
  const Color target = phaseColor(phase).withAlpha(byPhase(phase, 0.20, 0.10, 0.12));
  return art(animatedColor(target, kWashAnimation, [inner, ringSize](Color c) {
    return onRing(
        ringSize, 0.86 * inner,
        DecoratedBox(BoxDecoration{.color = c, .circle = true}, nullptr, Key("inner-disc")));
  }));
}

Widget VpnHaloRings(ConnectLabelPhase phase, double ringSize) {
  const double inner = artInner(ringSize);
  // The rings shrink only when 1.44 times inner exceeds the box: for a box of 300, an inner of 200
  // needs 288 and stays at 1, while 260 needs 374.4 and gets about 0.8. The test on inner avoids a
  // division by zero.
  const double scale = inner > 0 ? std::min(ringSize / (1.44 * inner), 1.0) : 0;
  return art(MakeLoop(haloPeriod(phase), phase != ConnectLabelPhase::off,
                      [phase, inner, scale, ringSize](BuildContext&, double t) {
                        return CustomPaint(
                            {.key = Key("halo-rings"),
                             .painter = std::make_shared<HaloPainter>(phase, inner * scale, t),
                             .size = {ringSize, ringSize}});
                      }));
}

Widget VpnRingArt(VpnStatusDesign design, ConnectLabelPhase phase, double ringSize,
                  std::optional<std::string> countryCode) {
  const double side = artInner(ringSize) * kRingArtFactor;
  return art(MakeArtLoop(
      ringArtPeriod(design, phase), ringArtRunning(design, phase),
      [design, phase, side, ringSize, countryCode](double t) {
        // A fresh painter is made for each t, since the position is a constructor argument. Only
        // the globe uses the country code.
        std::shared_ptr<CustomPainter> painter;
        if (design == VpnStatusDesign::jelly)
          painter = std::make_shared<JellyPainter>(phase, t);
        else if (design == VpnStatusDesign::liquid)
          painter = std::make_shared<LiquidPainter>(phase, t);
        else
          painter = std::make_shared<GlobePainter>(phase, t, countryCode);
        return onRing(
            ringSize, side,
            CustomPaint({.key = Key("ring-art"), .painter = painter, .size = {side, side}}));
      }));
}

Widget VpnArcStatus(ConnectLabelPhase phase, double ringSize, const std::string& country) {
  const bool joined = caseless();
  const std::string text = arcText(phase, country, joined);
  const Color color = phaseColor(phase);
  // Half of a diameter that is a fixed share of inner, so the arc follows the ring's size: an
  // inner of 200 gives a radius of 94.57.
  const double radius = artInner(ringSize) * 0.9457 / 2;
  const bool busy = isBusy(phase);
  return Semantics(
      {.label = text,
       .liveRegion = true,
       .child = ExcludeSemantics(art(MakeLoop(kArcPeriod, busy, [=](BuildContext&, double t) {
         // Outside busy the painter gets 0 and not t, so the arc looks the same wherever the loop
         // happened to halt. The last argument scales relative to a ring of 300, for which it is
         // 1.
         return CustomPaint({.key = Key("arc-status"),
                             .painter = std::make_shared<ArcPainter>(
                                 text, color, radius, busy ? t : 0, joined, ringSize / 300),
                             .size = {ringSize, ringSize}});
       })))});
}

Widget VpnStatusWash(ConnectLabelPhase phase) {
  const Color target = phaseColor(phase).withAlpha(byPhase(phase, 0.26, 0.16, 0.20));
  // The gradient ends in the same colour at alpha 0, so the wash thins out towards its edge
  // without changing hue.
  return art(animatedColor(target, kWashAnimation, [](Color c) {
    return DecoratedBox(BoxDecoration{.gradient = Gradient::radial({0, -0.38}, 0.95,
                                                                   {{0, c}, {1, c.withAlpha(0)}})},
                        nullptr, Key("status-wash"));
  }));
}

Widget VpnTopLight(ConnectLabelPhase phase) {
  const Color target = phaseColor(phase).withAlpha(byPhase(phase, 0.34, 0.24, 0.30));
  return art(animatedColor(target, kWashAnimation, [](Color c) {
    return SizedBox({.key = Key("top-light"),
                     .width = kInfinity,
                     .height = kTopLightHeight,
                     .child = DecoratedBox(BoxDecoration{
                         .gradient = Gradient::linear(
                             Alignment::topCenter(), Alignment::bottomCenter(),
                             {{0, c}, {0.42, c.withOpacity(0.35)}, {1, c.withAlpha(0)}})})});
  }));
}

Widget VpnHeaderChip(ConnectLabelPhase phase) {
  const Color c = phaseColor(phase);
  // The name matters here: a local called text would hide the text(c, 14) helper that styles the
  // label below.
  const std::string label = phase == ConnectLabelPhase::on    ? tr("vpn_status_protected")
                            : phase == ConnectLabelPhase::off ? tr("vpn_status_not_protected")
                                                              : busyText(phase);
  Widget lead = isBusy(phase) ? spinner(c)
                              : Icon(phase == ConnectLabelPhase::on ? app_icons::verifiedUser
                                                                    : app_icons::security,
                                     {.size = 16, .color = c});
  // The label is given once on the group and the drawn row is excluded, so a screen reader doesn't
  // read it twice. As a live region it also announces a new phase.
  return Semantics(
      {.key = Key("header-chip"),
       .role = SemanticsRole::group,
       .label = label,
       .liveRegion = true,
       .merge = true,
       .child = ExcludeSemantics(art(AnimatedContainer(
           {.duration = kGearLookAnimation,
            .height = 30,
            .decoration = BoxDecoration{.color = app_colors::noticeTile.withAlpha(0.72),
                                        .border = {1, c.withAlpha(0.5)},
                                        .stadium = true},
            .padding = EdgeInsets::symmetric(12, 0),
            .child = Row({lead, Text(label, {.style = text(c, 14), .maxLines = 1})},
                         {.mainAxisSize = MainAxisSize::min, .spacing = 8})})))});
}

std::shared_ptr<CustomPainter> idleHaloPainter(double ringSize, double t) {
  return std::make_shared<IdleHaloPainterImpl>(ringSize, t);
}

// Defined here because the state class sits in this file's unnamed namespace and can't be named
// from the header.
std::unique_ptr<StateBase> ConnectIdleHalo::createState() const {
  return std::make_unique<ConnectIdleHaloState>();
}
Widget MakeConnectIdleHalo(double ringSize) { return make<ConnectIdleHalo>(ringSize); }

}  // namespace quelvo
