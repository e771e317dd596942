/*
 * Draws the connection state as a button in one of three looks: a pill, glowing text, or a small
 * switch between two words. build() derives colour, wording and letter spacing from the phase,
 * picks the look, and then wraps it from the inside out with the press effect, the minimum target
 * size, the gestures and the semantics. The phase arrives through the options; the only state kept
 * here is whether the button is being held.
 */
#include "localization/translations.h"
#include "widgets/animation.h"
#include "widgets/basic.h"
#include "widgets/home/status/text_glow.h"
#include "widgets/home/status/vpn_status_design.h"
#include "widgets/home/status/vpn_status_widgets.h"
#include "widgets/semantics.h"
#include "widgets/text.h"
#include "widgets/widget_with_options.h"
#include "widgets/with_direction.h"

namespace quelvo {
namespace {

class VpnGearStatusState;

class VpnGearStatus : public StatefulOf<VpnGearStatus, VpnGearStatusState> {
 public:
  explicit VpnGearStatus(VpnGearStatusOptions o) : o(std::move(o)) {}
  VpnGearStatusOptions o;
  std::string typeName() const override { return "VpnGearStatus"; }
};

using namespace status_pieces;

constexpr double kGearMinTarget = 44;

// The language goes along because the rules for upper case differ between languages.
std::string cased(std::string text, bool keepCase) {
  return keepCase ? text : upperCase(text, Translations::language());
}

class VpnGearStatusState : public State<VpnGearStatus> {
 public:
  Widget build(BuildContext&) override {
    const auto& o = widget().o;
    const bool keepCase = caseless();
    const bool busy = isBusy(o.phase);
    const Color c = gearStateColor(o.phase);
    // The on and off wordings are fixed and skip translation and casing; only the busy text goes
    // through both. The same string is the screen reader label below, whichever look is drawn.
    const std::string main = o.phase == ConnectLabelPhase::on ? "VPN ON"
                             : o.phase == ConnectLabelPhase::off
                                 ? "VPN OFF"
                                 : cased(busyText(o.phase), keepCase);
    // Text that keeps its case also gets no extra letter spacing, in any of the looks.
    const double spacing = keepCase ? 0 : o.design == VpnStatusDesign::gearB ? 3.2 : 1.8;
    auto style = [&](Color color, double size) {
      return TextStyle{.family = "Raleway",
                       .size = size,
                       .weight = FontWeight::bold,
                       .color = color,
                       .height = 1.1,
                       .letterSpacing = spacing};
    };
    Widget content;
    if (o.design == VpnStatusDesign::gearA) {
      content = AnimatedContainer(
          {.key = Key("gear-pill"),
           .duration = kGearLookAnimation,
           .height = 26,
           .decoration =
               BoxDecoration{
                   .color = c.withAlpha(0.15), .border = {1, c.withAlpha(0.55)}, .stadium = true},
           .padding = EdgeInsets::symmetric(12, 0),
           .child =
               Row({busy ? spinner(c, 11, Key("gear-spinner")) : dot(c, 7, Key("gear-dot")),
                    Text(main, {.key = Key("gear-text"), .style = style(c, 12), .maxLines = 1})},
                   {.mainAxisSize = MainAxisSize::min, .spacing = 7})});
    } else if (o.design == VpnStatusDesign::gearB) {
      // The glow is about twice as strong when on, 0.65 against 0.30 for off and busy alike.
      const double glow = o.phase == ConnectLabelPhase::on ? 0.65 : 0.30;
      content = Row({busy ? spinner(c, 11, Key("gear-spinner")) : dot(c, 8, Key("gear-dot")),
                     GlowingText(main, style(c, 12.5), c.withAlpha(glow), 10, Key("gear-glow"))},
                    {.mainAxisSize = MainAxisSize::min, .spacing = 9});
    } else {
      // This look writes "VPN" as a separate, dimmer text, so the word after the switch leaves it
      // out: "ON" here where main holds "VPN ON".
      const std::string word = o.phase == ConnectLabelPhase::on ? "ON"
                               : o.phase == ConnectLabelPhase::off
                                   ? "OFF"
                                   : cased(busyText(o.phase), keepCase);
      content = Row({Text("VPN", {.style = style(status_colors::subtitle.withAlpha(0.85), 11.5),
                                  .maxLines = 1}),
                     MiniSwitch(o.phase, c),
                     Text(word, {.key = Key("gear-text"), .style = style(c, 12), .maxLines = 1})},
                    {.mainAxisSize = MainAxisSize::min, .spacing = 8});
    }
    // The tween's end flips between the pressed scale and 1, so press and release both animate.
    // The builder runs for each step of the animation and therefore holds content by value, while
    // _pressed is read from the state at that moment.
    Widget pressed = TweenBuilder(
        {.end = _pressed ? kGearPressedScale : 1.0,
         .duration = kGearPressAnimation,
         .builder = [this, c, content](BuildContext&, double k) {
           return Transform(
               {.key = Key("gear-press-scale"),
                .scale = k,
                .child = AnimatedContainer(
                    {.key = Key("gear-press-fill"),
                     .duration = kGearPressAnimation,
                     .decoration =
                         BoxDecoration{.color = _pressed ? c.withAlpha(0.16) : Colors::transparent,
                                       .radius = BorderRadius::circular(14)},
                     .padding = EdgeInsets::symmetric(8, 6),
                     .child = content})});
         }});
    // Guarantees a target of at least 44 by 44 without stretching the content. The pill is 26 tall
    // and gets 6 of padding above and below, 38 in all, so the minimum adds the remaining 6. The
    // factors of 1 make the Align hug its child when the child is larger.
    Widget target =
        ConstrainedBox({.minWidth = kGearMinTarget,
                        .minHeight = kGearMinTarget,
                        .child = Align({.widthFactor = 1, .heightFactor = 1, .child = pressed})});
    // Without a tap handler there is neither highlight nor gesture, so _pressed stays false and
    // the semantics below report the button as disabled.
    if (o.onTap) {
      // The held target's own highlight, under the content's pressed fill.
      target =
          DecoratedBox(BoxDecoration{.color = _pressed ? c.withAlpha(0.14) : Colors::transparent,
                                     .radius = BorderRadius::circular(14)},
                       target, Key("gear-highlight"));
      // Cancel has to clear the flag as well as up does, or a touch that turns into another
      // gesture would leave the button looking held.
      target = GestureDetector({.onTap = o.onTap,
                                .onTapDown = [this](Offset) { _setPressed(true); },
                                .onTapUp = [this] { _setPressed(false); },
                                .onTapCancel = [this] { _setPressed(false); },
                                .child = target});
    }
    // The visible parts are excluded from semantics so that a screen reader meets one button and
    // not its separate texts. The live region lets a change of phase be announced without focus,
    // and onPress gives assistive tools the same action as a tap.
    return Semantics(
        {.key = Key("gear-status"),
         .role = SemanticsRole::button,
         .label = main,
         .description = tr(o.phase == ConnectLabelPhase::on ? "tv_disconnect" : "tv_connect"),
         .enabled = static_cast<bool>(o.onTap),
         .liveRegion = true,
         .onPress = o.onTap,
         .child = ExcludeSemantics(target)});
  }
  bool pressed() const { return _pressed; }

 private:
  void _setPressed(bool on) {
    // Skips the rebuild when the value stays the same, for example on a cancel with nothing held.
    if (on != _pressed) setState([&] { _pressed = on; });
  }
  bool _pressed = false;
};

}  // namespace

// Any phase that is neither on nor off gets the busy colour, so a newly added phase would land
// there too.
Color gearStateColor(ConnectLabelPhase phase) {
  if (phase == ConnectLabelPhase::on) return gear_colors::on;
  if (phase == ConnectLabelPhase::off) return gear_colors::off;
  return gear_colors::busy;
}

Widget MakeVpnGearStatus(VpnGearStatusOptions options) {
  return widgetWithOptions<VpnGearStatus>(std::move(options));
}

// The whole switch is tinted from the one colour passed in, at different strengths for track,
// border and knob. It takes no taps itself; the button around it does.
Widget MiniSwitch(ConnectLabelPhase phase, Color color) {
  const bool on = phase == ConnectLabelPhase::on;
  // The horizontal alignment of the knob: -1 is the left end, 1 the right end, and busy rests at 0
  // in the middle. Going from off through busy to on thus moves the knob in two steps of the same
  // direction.
  const double x = on ? 1.0 : phase == ConnectLabelPhase::off ? -1.0 : 0.0;
  std::vector<BoxShadow> glow;
  // Only the on state casts a glow; otherwise the list stays empty and the track has no shadow.
  if (on) glow.push_back({.color = color.withAlpha(0.35), .blur = 8});
  return AnimatedContainer(
      {.key = Key("gear-switch"),
       .duration = kGearLookAnimation,
       .width = kMiniSwitchWidth,
       .height = 20,
       .decoration = BoxDecoration{.color = color.withAlpha(on ? 0.30 : 0.16),
                                   .border = {1, color.withAlpha(0.65)},
                                   .stadium = true,
                                   .shadows = glow},
       .padding = EdgeInsets::all(2),
       .child = TweenBuilder(
           {.end = x, .duration = kGearLookAnimation, .builder = [color](BuildContext&, double ax) {
              // Off is the left side in either direction.
              return WithDirection(
                  TextDirection::ltr,
                  Align({.alignment = {ax, 0},
                         .child = Container(
                             {.key = Key("gear-switch-knob"),
                              .width = kMiniSwitchKnob,
                              .height = kMiniSwitchKnob,
                              .decoration = BoxDecoration{.color = color, .circle = true}})}));
            }})});
}

}  // namespace quelvo
