/*
 * Draws the connect ring and animates its size. MakeHomeRing wraps the options in a HomeRing,
 * whose state eases from the size now shown to a new target and rebuilds as the controller ticks.
 * A build copies the face options, overwrites their size with the animated one and lets
 * HomeRingFace stack the layers, with the border picked by ringBorderLook. ringSize stands apart:
 * it works out a target from the free space and keeps no state.
 */
#include "widgets/home/ring/home_ring.h"

#include <algorithm>

#include "localization/translations.h"
#include "widgets/animation.h"
#include "widgets/basic.h"
#include "widgets/home/status/art_loop.h"
#include "widgets/home/status/vpn_status_art.h"
#include "widgets/home/status/vpn_status_widgets.h"
#include "widgets/repaint_boundary.h"
#include "widgets/semantics.h"
#include "widgets/text.h"
#include "widgets/tv/tv_focus.h"

namespace quelvo {
namespace {

constexpr double kCentreInset = 0.33;

Widget fill(Widget child) { return PositionedFill(std::move(child)); }

// The size runs between from_ and to_, with the controller's value as its only clock. Both
// listeners capture this, so they must not outlive the state.
class HomeRingState : public quelvo::State<HomeRing> {
 public:
  void initState() override {
    from_ = to_ = widget().o.targetSize;
    // At value 1 shown() returns to_, so the first build has the full target size. It is set
    // before the listeners exist, so neither of them sees it.
    ctl_.setValue(1);
    sub_ = ctl_.addListener([this] { setState(); });
    status_ = ctl_.addStatusListener([this](AnimationStatus s) {
      if (s == AnimationStatus::completed && widget().o.onSizeSettled) widget().o.onSizeSettled();
    });
  }
  void didUpdateWidget(const HomeRing&) override {
    // Compared with to_, so a rebuild with an unchanged target leaves a running animation alone.
    if (widget().o.targetSize == to_) return;
    // shown() must run before to_ changes. If 230 is on screen on the way from 200 to 260 and the
    // target becomes 160, the new run goes from 230 to 160 without a jump.
    from_ = shown(), to_ = widget().o.targetSize;
    ctl_.forward(0);
  }
  void dispose() override {
    // Unsubscribing comes before stop(), so nothing that stop() might signal can reach setState()
    // or onSizeSettled.
    sub_.reset();
    status_.reset();
    ctl_.stop();
  }
  Widget build(BuildContext&) override {
    const auto& o = widget().o;
    const double s = std::max(shown(), 0.0);
    HomeRingFaceOptions face = o.face;
    face.size = s;
    Widget ring = HomeRingFace(face);
    if (o.tappable) {
      ring = GestureDetector({.onTap = o.onPress,
                              .onTapDown =
                                  [cb = o.onPressDown](Offset) {
                                    // The callback is optional, and calling an empty std::function
                                    // throws.
                                    if (cb) cb();
                                  },
                              .onTapCancel = o.onPressCancel,
                              .child = ring});
    }
    // ConnectState::connect is the connected state; both busy states get the connect label as
    // well.
    const bool connected = o.face.ringState == ConnectState::connect;
    const std::string label = tr(connected ? "tv_disconnect" : "tv_connect");
    return Semantics(
        {.key = o.key,
         .role = SemanticsRole::button,
         .label = label,
         .enabled = o.tappable,
         .onPress = o.tappable ? o.onPress : nullptr,
         .child = ExcludeSemantics(MakeTvFocusable({.child = ring,
                                                    .onTap = o.tappable ? o.onPress : nullptr,
                                                    .radius = s / 2,
                                                    .autofocus = o.tappable,
                                                    .focusNode = o.focusNode,
                                                    .semanticLabel = label}))});
  }

 private:
  double shown() const { return from_ + (to_ - from_) * Curves::easeInOut(ctl_.value()); }
  double from_ = 0, to_ = 0;
  AnimationController ctl_{kRingSizeAnimation};
  Subscription sub_, status_;
};

}  // namespace

RingSize ringSize(double availableWidth, double availableHeight, double screenHeight,
                  std::optional<double> fitLimit, RingShortMode mode) {
  // The order matters: the floor of 160 comes after both caps and wins over them. A width of 400
  // and a screen height of 300 give 336, 260, 144 and at last 160.
  double size = availableWidth - 64;
  size = std::min(size, 260.0);
  size = std::min(size, 0.48 * screenHeight);
  size = std::max(size, 160.0);
  const double natural = size;
  // Kept at 0 or more, since std::clamp needs an upper bound that is not below the lower one.
  const double limit = std::max(std::min(availableWidth, availableHeight), 0.0);
  if (fitLimit) {
    const double minimum = mode == RingShortMode::shortest  ? 64
                           : mode == RingShortMode::compact ? 80
                                                            : 120;
    // The mode's minimum beats the fit limit: a limit of 70 gives 120 in mode none, 80 in compact
    // and 70 in shortest. The clamp to the free square below can still undercut it.
    size = std::max(std::min(size, *fitLimit), minimum);
  }
  return {natural, std::clamp(size, 0.0, limit)};
}

RingBorderLook ringBorderLook(VpnStatusDesign design, ConnectState ringState) {
  RingBorderLook look;
  const bool busy =
      ringState == ConnectState::connecting || ringState == ConnectState::disconnecting;
  look.rotating = busy;
  look.asset = busy                                 ? ring_assets::busyBorder
               : ringState != ConnectState::connect ? ring_assets::offBorder
                                                    : ring_assets::onBorder;
  // No tint is set while busy, nor when connected in a design that greenRingWhenOn rejects.
  if (ringState == ConnectState::disconnect)
    look.tint = kRingIdleTint;
  else if (ringState == ConnectState::connect && greenRingWhenOn(design))
    look.tint = status_colors::on;
  return look;
}

Widget HomeRingFace(HomeRingFaceOptions o) {
  const double s = o.size;
  const ConnectLabelPhase phase = phaseFor(o.ringState);
  const bool connect = o.ringState == ConnectState::connect;
  Widgets layers;
  // Each layer keeps its own surface: a looping frame repaints the layer that moves and only
  // composites the still ones, whose pixels the display already holds.
  const auto layer = [&layers](Widget w) { layers.push_back(fill(RepaintBoundary(std::move(w)))); };
  // Push order is paint order, so the background goes first and the centre picture last.
  layer(Image(
      {.key = Key("ring-background"), .asset = ring_assets::background, .fit = BoxFit::fill}));
  if (o.design == VpnStatusDesign::header) layer(VpnInnerDisc(phase, s));
  if (o.design == VpnStatusDesign::halo) layer(VpnHaloRings(phase, s));
  if (o.design == VpnStatusDesign::ring) layer(VpnRingGlow(phase, s));
  if (o.ringState == ConnectState::disconnect && o.design != VpnStatusDesign::halo)
    layer(MakeConnectIdleHalo(s));
  const RingBorderLook border = ringBorderLook(o.design, o.ringState);
  layer(MakeRotatingImage({.key = Key("ring-border"),
                           .asset = border.asset,
                           .rotating = border.rotating,
                           .tint = border.tint}));
  if (o.design == VpnStatusDesign::jelly || o.design == VpnStatusDesign::liquid ||
      o.design == VpnStatusDesign::globe)
    layer(VpnRingArt(o.design, phase, s, o.flag));
  if (o.design == VpnStatusDesign::arc) layer(VpnArcStatus(phase, s, o.country));
  if (o.design != VpnStatusDesign::jelly && o.design != VpnStatusDesign::globe) {
    // Equals the space the padding below leaves free: at size 260 that is 0.34 * 260 = 88.4.
    const double inner = std::max(s * (1 - 2 * kCentreInset), 0.0);
    Widget centre;
    if ((o.design == VpnStatusDesign::ring || o.design == VpnStatusDesign::halo) && connect) {
      centre = Icon(app_icons::verifiedUser,
                    {.key = Key("ring-shield"), .size = inner, .color = status_colors::on});
    } else {
      const bool white =
          o.ringState == ConnectState::disconnect || o.design == VpnStatusDesign::liquid;
      centre = Image({.key = Key("ring-centre"),
                      .asset = connect ? ring_assets::centreOn : ring_assets::centreOff,
                      .fit = BoxFit::contain,
                      .tint = white ? std::optional<Color>(Colors::white) : std::nullopt});
    }
    // Its surface only as large as the picture: the ring's corners are no part of it.
    layers.push_back(
        fill(Padding(EdgeInsets::all(s * kCentreInset), Center(RepaintBoundary(centre)))));
  }
  // The press scale wraps the box and leaves s alone, so the layers are built at the same size
  // whether pressed or not.
  return Opacity(o.enabled ? 1.0 : kRingDisabledOpacity,
                 Transform({.key = Key("ring-press-scale"),
                            .scale = o.pressed ? kRingPressedScale : 1.0,
                            .child = SizedBox(s, s, Stack(layers, {.fit = StackFit::expand}))}),
                 o.key.empty() ? Key("ring-face") : o.key);
}

std::unique_ptr<StateBase> HomeRing::createState() const {
  return std::make_unique<HomeRingState>();
}

Widget MakeHomeRing(HomeRingOptions options) {
  auto w = std::make_shared<HomeRing>(std::move(options));
  return w;
}

}  // namespace quelvo
