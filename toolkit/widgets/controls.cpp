/*
 * Builds the toolkit's buttons, toggles, chips, progress indicators and dividers out of simpler
 * widgets and a few custom painters. Most factory functions move the caller's options into a
 * widget object, whose build (or that of its State) resolves colours against the theme, passes
 * them to a painter where a shape has to be drawn, and adds tap handling and semantics. For
 * buttons and toggles an empty callback means disabled. Toggles keep no value of their own: a tap
 * reports to the owner, and the new value shows once the owner supplies it in a new widget. Press
 * feedback and the progress animation are the state held here.
 */
#include "widgets/controls.h"

#include <cmath>

#include "widgets/animation.h"
#include "widgets/custom_paint.h"
#include "widgets/focus_traversal.h"
#include "widgets/inherited.h"
#include "widgets/semantics.h"

namespace quelvo {
namespace {

// Serves all four button kinds; the only state is whether a pointer is down, which tints the
// background.
class ButtonState : public State<ButtonWidget> {
 public:
  Widget build(BuildContext& context) override {
    const auto& t = themeOf(context);
    const auto& o = widget().o;
    bool enabled = static_cast<bool>(o.onPressed);
    ButtonKind kind = widget().kind;
    Color bg = kind == ButtonKind::filled ? o.background.value_or(t.primary)
                                          : o.background.value_or(Colors::transparent);
    Color fg = kind == ButtonKind::filled ? o.foreground.value_or(t.onPrimary)
                                          : o.foreground.value_or(t.primary);
    if (kind == ButtonKind::icon) fg = o.foreground.value_or(t.onSurface);
    // A disabled button drops the caller's foreground for the theme's disabled colour. A filled
    // one also loses its background, while the other kinds keep a background the caller set.
    if (!enabled) {
      fg = t.disabled;
      if (kind == ButtonKind::filled) bg = t.onSurface.withAlpha(0.12);
    }
    Widget content = o.child;
    // A child from the caller replaces both icon and label, and fg is not applied to it. The label
    // still serves as the gesture detector's label further down.
    if (!content) {
      Widgets parts;
      if (o.icon)
        parts.push_back(
            Icon(*o.icon, {.size = kind == ButtonKind::icon ? 24.0 : 18.0, .color = fg}));
      if (!o.label.empty())
        parts.push_back(Text(
            o.label,
            {.style = TextStyle{.size = 15.0, .weight = FontWeight::semiBold, .color = fg}.merge(
                 o.textStyle),
             .maxLines = 1,
             .overflow = TextOverflow::ellipsis}));
      // A lone icon or label is used directly. The Row handles two parts, and also none, when
      // neither icon nor label was given.
      content = parts.size() == 1 ? parts[0]
                                  : Row(parts, {.mainAxisAlignment = MainAxisAlignment::center,
                                                .mainAxisSize = MainAxisSize::min,
                                                .spacing = 8});
    }
    BoxDecoration d;
    d.color = bg;
    // Moves the background 12% towards the foreground. A fully transparent background starts from
    // the foreground at alpha 0 instead, so its own hidden colour does not bleed into the mix. The
    // alpha is then at least 0.12: a text button's goes from 0 to 0.12, while an opaque filled
    // button stays at 1.
    if (pressed_)
      d.color =
          Color::lerp(bg.a > 0 ? bg : fg.withAlpha(0), fg, 0.12).withAlpha(std::max(bg.a, 0.12));
    if (kind == ButtonKind::icon)
      d.circle = true;
    else if (o.radius)
      d.radius = *o.radius;
    else
      d.stadium = true;
    if (kind == ButtonKind::outlined) d.border = {1, enabled ? t.outline : t.disabled};
    // An explicit height wins over the defaults. For an icon button it also sets the width below,
    // so the circle stays round.
    double height = o.height.value_or(kind == ButtonKind::icon   ? 48
                                      : kind == ButtonKind::text ? 40
                                                                 : 48);
    EdgeInsets pad = kind == ButtonKind::icon
                         ? EdgeInsets{}
                         : EdgeInsets::symmetric(kind == ButtonKind::text ? 12 : 24, 0);
    Widget box = DecoratedBox(d, Padding(pad, Center(content)));
    // Three width rules: an icon button is as wide as it is high, an expanding one asks for
    // infinite width, and the rest leave the width open. That last group gets the extra Align with
    // both factors at 1.
    box = SizedBox({.width = kind == ButtonKind::icon ? std::optional<double>(height)
                             : o.expand               ? std::optional<double>(kInfinity)
                                                      : std::nullopt,
                    .height = height,
                    .child = box});
    if (kind != ButtonKind::icon && !o.expand)
      box = Align({.widthFactor = 1, .heightFactor = 1, .child = box});
    // Tap and tap-down are dropped when disabled, but up and cancel stay connected, so a button
    // that becomes disabled while held can still clear its pressed look. The tooltip, when there
    // is one, takes precedence over the label as the accessible label.
    return GestureDetector(
        {.onTap = enabled ? o.onPressed : nullptr,
         .onTapDown =
             enabled ? std::function<void(Offset)>([this](Offset) { setPressed(true); }) : nullptr,
         .onTapUp = [this] { setPressed(false); },
         .onTapCancel = [this] { setPressed(false); },
         .enabled = enabled,
         .label = o.tooltip.empty() ? o.label : o.tooltip,
         .tooltip = o.tooltip,
         .child = box});
  }

 private:
  void setPressed(bool p) {
    // Up and cancel may arrive when nothing is pressed; the check avoids a rebuild that would
    // change nothing.
    if (p != pressed_) setState([&] { pressed_ = p; });
  }
  bool pressed_ = false;
};

Widget button(ButtonKind kind, ButtonOptions o) {
  auto w = std::make_shared<ButtonWidget>();
  // The key is copied out first because the options are moved away two lines later; the other
  // factories keep the same order.
  w->key = o.key;
  w->kind = kind;
  w->o = std::move(o);
  return w;
}

// Draws the switch at position t, 0 for off and 1 for on. Values between them blend the track
// colour and place the thumb, so the animation needs nothing but a new t.
class SwitchPainter : public CustomPainter {
 public:
  SwitchPainter(double t, Color on, Color off, Color thumb, bool rightToLeft)
      : t_(t), on_(on), off_(off), thumb_(thumb), rtl_(rightToLeft) {}
  void paint(Canvas& c, Size s) override {
    Rect track{0, 0, s.width, s.height};
    c.drawRoundedRect(track, BorderRadius::circular(s.height / 2),
                      Paint{.color = Color::lerp(off_, on_, t_)});
    // The thumb keeps a 4 px margin to the track. For a size of 52 by 32, r is 12 and x goes from
    // 16 (t = 0) to 36 (t = 1); right to left it goes from 36 to 16.
    double r = s.height / 2 - 4;
    // The thumb moves from the start side (off) to the end side (on).
    double x = 4 + r + (s.width - 8 - 2 * r) * (rtl_ ? 1 - t_ : t_);
    c.drawCircle({x, s.height / 2}, r, Paint{.color = thumb_});
  }
  bool shouldRepaint(const CustomPainter& old) const override {
    // The cast is unchecked, so old has to be a painter of this same class. Every field takes part
    // in the comparison; a new field that affects painting must be added here or its changes will
    // not show.
    auto& o = static_cast<const SwitchPainter&>(old);
    return o.t_ != t_ || !(o.on_ == on_) || !(o.off_ == off_) || !(o.thumb_ == thumb_) ||
           o.rtl_ != rtl_;
  }

 private:
  double t_;
  Color on_, off_, thumb_;
  bool rtl_;
};

class SwitchState : public State<SwitchWidget> {
 public:
  Widget build(BuildContext& context) override {
    const auto& t = themeOf(context);
    const auto& o = widget().o;
    bool enabled = static_cast<bool>(o.onChanged);
    Color on = o.activeColor.value_or(t.primary), off = t.outline;
    // Both ends are faded, so a disabled switch still shows whether it is on or off.
    if (!enabled) on = on.withOpacity(0.38), off = off.withOpacity(0.38);
    bool value = o.value;
    const bool rtl = localeOf(context).direction == TextDirection::rtl;
    // Copied, like value, so that the tap closure owns what it needs and holds no reference into
    // the widget's options.
    auto onChanged = o.onChanged;
    // A tap reports the opposite of the value this build was made with and changes nothing here.
    // The thumb moves when a rebuild brings a new value, which changes the tween's end; each step
    // of the tween makes a new painter.
    auto body = GestureDetector(
        {.onTap =
             enabled ? std::function<void()>([onChanged, value] { onChanged(!value); }) : nullptr,
         .enabled = enabled,
         .label = o.label,
         .child = TweenBuilder({.end = value ? 1.0 : 0.0,
                                .duration = Duration(150),
                                .curve = Curves::easeInOut,
                                .builder = [on, off, rtl](BuildContext&, double v) {
                                  return CustomPaint({.painter = std::make_shared<SwitchPainter>(
                                                          v, on, off, Colors::white, rtl),
                                                      .size = {52, 32}});
                                }})});
    return Semantics({.role = SemanticsRole::switchButton,
                      .label = o.label,
                      .checked = value,
                      .enabled = enabled,
                      .child = body});
  }
};

// Draws both the checkbox and the radio mark; round selects the radio.
class CheckPainter : public CustomPainter {
 public:
  CheckPainter(bool on, bool round, Color active, Color border)
      : on_(on), round_(round), active_(active), border_(border) {}
  void paint(Canvas& c, Size s) override {
    // The 1 px inset leaves room for the radio's 2 px outline, half of which falls outside the
    // path. For an 18 by 18 mark, r is 16 wide and the outline reaches exactly to the edge.
    Rect r{1, 1, s.width - 2, s.height - 2};
    if (round_) {
      c.drawPath(Path().addOval(r),
                 Paint{.color = on_ ? active_ : border_, .stroke = true, .strokeWidth = 2});
      // The dot is half as wide as the ring: radius 4 for an r 16 wide.
      if (on_) c.drawCircle(r.center(), r.width / 4, Paint{.color = active_});
      return;
    }
    if (on_) {
      c.drawRoundedRect(r, BorderRadius::circular(3), Paint{.color = active_});
      Path check;
      // The points are fractions of the box, so the tick scales with it. At 18 by 18 it runs from
      // (4.52, 9.32) down to (7.72, 12.52) and up to (13.48, 5.8).
      check.moveTo(r.x + r.width * 0.22, r.y + r.height * 0.52)
          .lineTo(r.x + r.width * 0.42, r.y + r.height * 0.72)
          .lineTo(r.x + r.width * 0.78, r.y + r.height * 0.3);
      c.drawPath(check, Paint{.color = Colors::white,
                              .stroke = true,
                              .strokeWidth = 2,
                              .cap = StrokeCap::round,
                              .join = StrokeJoin::round});
    } else {
      // Shrunk by half the stroke width so that the outline's outer edge matches the filled box,
      // and the mark does not change size when it is toggled.
      c.drawRoundedRect(r.inflate(-1), BorderRadius::circular(3),
                        Paint{.color = border_, .stroke = true, .strokeWidth = 2});
    }
  }
  bool shouldRepaint(const CustomPainter& old) const override {
    auto& o = static_cast<const CheckPainter&>(old);
    return o.on_ != on_ || o.round_ != round_ || !(o.active_ == active_) || !(o.border_ == border_);
  }

 private:
  bool on_, round_;
  Color active_, border_;
};

// Common body of Checkbox and Radio: an 18 px mark centred in a 40 px square, which gives the tap
// a larger target than the mark. An empty tap disables it.
Widget toggleBox(BuildContext& context, bool on, bool round, std::optional<Color> active,
                 std::function<void()> tap, std::string label) {
  const auto& t = themeOf(context);
  bool enabled = static_cast<bool>(tap);
  Color a = active.value_or(t.primary), b = t.muted;
  // Disabled overrides the caller's active colour as well, so a checked and an unchecked mark use
  // the same colour.
  if (!enabled) a = t.disabled, b = t.disabled;
  return GestureDetector(
      {.onTap = tap,
       .enabled = enabled,
       .label = std::move(label),
       .child =
           SizedBox(40, 40,
                    Center(CustomPaint({.painter = std::make_shared<CheckPainter>(on, round, a, b),
                                        .size = {18, 18}})))});
}

// Draws the arc or the bar. An empty value means indeterminate, and only then does phase (one
// cycle from 0 to 1) affect the picture.
class ProgressPainter : public CustomPainter {
 public:
  ProgressPainter(bool circular, std::optional<double> value, double phase, Color color,
                  Color track, double thickness)
      : circular_(circular),
        value_(value),
        phase_(phase),
        color_(color),
        track_(track),
        thickness_(thickness) {}
  void paint(Canvas& c, Size s) override {
    if (circular_) {
      // A stroke is centred on its path, so the radius gives up half the thickness to keep the arc
      // inside the box.
      double r = std::min(s.width, s.height) / 2 - thickness_ / 2;
      Offset ctr{s.width / 2, s.height / 2};
      Paint p{.color = color_, .stroke = true, .strokeWidth = thickness_, .cap = StrokeCap::round};
      // Angles start at the right and grow clockwise, so -M_PI / 2 puts the start at the top. A
      // value of 0.25 sweeps to the right-hand side; without a value, a three-quarter arc is
      // turned by phase.
      double start = -M_PI / 2, sweep = 2 * M_PI * value_.value_or(0.75);
      if (!value_) start += phase_ * 2 * M_PI;
      c.drawPath(Path().arc(ctr.x, ctr.y, r, start, start + sweep), p);
      return;
    }
    c.drawRoundedRect({0, 0, s.width, s.height}, BorderRadius::circular(s.height / 2),
                      Paint{.color = track_});
    double from = 0, to = value_.value_or(0);
    if (!value_) {
      // A bar a third of the width sweeping across.
      from = phase_ * 1.33 - 0.33, to = from + 0.33;
    }
    // Clamping lets the sweeping bar enter and leave at the edges. Phase 0 gives -0.33 to 0 and
    // phase 1 gives 1 to 1.33, both empty after clamping, so the cycle restarts unseen; phase 0.5
    // gives 0.335 to 0.665.
    from = std::clamp(from, 0.0, 1.0), to = std::clamp(to, 0.0, 1.0);
    if (to > from)
      c.drawRoundedRect({from * s.width, 0, (to - from) * s.width, s.height},
                        BorderRadius::circular(s.height / 2), Paint{.color = color_});
  }
  bool shouldRepaint(const CustomPainter& old) const override {
    auto& o = static_cast<const ProgressPainter&>(old);
    return o.circular_ != circular_ || o.value_ != value_ || o.phase_ != phase_ ||
           !(o.color_ == color_) || !(o.track_ == track_) || o.thickness_ != thickness_;
  }

 private:
  bool circular_;
  std::optional<double> value_;
  double phase_;
  Color color_, track_;
  double thickness_;
};

// Runs the controller only while there is no value; each tick rebuilds with a new painter that
// carries the current phase.
class ProgressState : public State<ProgressBarWidget> {
 public:
  void initState() override {
    // Subscribed before sync() may start the animation, so no tick goes unheard.
    sub_ = ctl_.addListener([this] { setState(); });
    sync();
  }
  void didUpdateWidget(const ProgressBarWidget&) override { sync(); }
  void dispose() override {
    // The listener goes first, so stopping the controller cannot reach setState() on a state being
    // torn down.
    sub_.reset();
    ctl_.stop();
  }
  Widget build(BuildContext& context) override {
    const auto& t = themeOf(context);
    const auto& o = widget().o;
    auto painter = std::make_shared<ProgressPainter>(
        widget().circular, o.value, ctl_.value(), o.color.value_or(t.primary),
        o.trackColor.value_or(t.primary.withAlpha(0.2)), o.thickness);
    // The arc gets a square of o.size. The bar instead asks for all the width and uses the
    // thickness as its height.
    if (widget().circular) return CustomPaint({.painter = painter, .size = {o.size, o.size}});
    return SizedBox(
        {.width = kInfinity, .height = o.thickness, .child = CustomPaint({.painter = painter})});
  }

 private:
  void sync() {
    // Tests whether a value is present, not what it is: 0 is a determinate, empty bar.
    bool indeterminate = !widget().o.value;
    // An update that finds the animation running leaves it alone; repeating it on every rebuild of
    // the parent would restart the cycle each time.
    if (indeterminate && !ctl_.isAnimating())
      ctl_.repeat(false, Duration(widget().circular ? 1000 : 1500));
    if (!indeterminate) ctl_.stop();
  }
  AnimationController ctl_{Duration(1500)};
  // Declared after ctl_, so it is destroyed before the controller it listens to.
  Subscription sub_;
};

}  // namespace

std::unique_ptr<StateBase> ButtonWidget::createState() const {
  return std::make_unique<ButtonState>();
}
Widget FilledButton(ButtonOptions o) { return button(ButtonKind::filled, std::move(o)); }
Widget OutlinedButton(ButtonOptions o) { return button(ButtonKind::outlined, std::move(o)); }
Widget TextButton(ButtonOptions o) { return button(ButtonKind::text, std::move(o)); }
Widget IconButton(ButtonOptions o) { return button(ButtonKind::icon, std::move(o)); }

std::unique_ptr<StateBase> SwitchWidget::createState() const {
  return std::make_unique<SwitchState>();
}
Widget Switch(ToggleOptions o) {
  auto w = std::make_shared<SwitchWidget>();
  w->key = o.key;
  w->o = std::move(o);
  return w;
}

Widget CheckboxWidget::build(BuildContext& context) const {
  // Callback and value are copied into the closure, which then does not depend on this widget
  // staying alive.
  auto cb = o.onChanged;
  bool v = o.value;
  return Semantics(
      {.role = SemanticsRole::checkBox,
       .label = o.label,
       .checked = v,
       .enabled = static_cast<bool>(cb),
       .child = toggleBox(context, v, false, o.activeColor,
                          cb ? std::function<void()>([cb, v] { cb(!v); }) : nullptr, o.label)});
}
Widget Checkbox(ToggleOptions o) {
  auto w = std::make_shared<CheckboxWidget>();
  w->key = o.key;
  w->o = std::move(o);
  return w;
}

// Unlike the checkbox, it passes onSelected on as it is: no value is reported, and tapping a radio
// that is already selected calls it again. No label is set here either.
Widget RadioWidget::build(BuildContext& context) const {
  return Semantics(
      {.role = SemanticsRole::radioButton,
       .checked = o.selected,
       .enabled = static_cast<bool>(o.onSelected),
       .child = toggleBox(context, o.selected, true, o.activeColor, o.onSelected, {})});
}
Widget Radio(RadioOptions o) {
  auto w = std::make_shared<RadioWidget>();
  w->key = o.key;
  w->o = std::move(o);
  return w;
}

// The chip's look comes entirely from o.selected. With onDeleted set, the result has two separate
// tap targets inside one decoration, plus key handling.
Widget ChipWidget::build(BuildContext& context) const {
  const auto& t = themeOf(context);
  Color fg = o.selected ? t.onPrimary : t.onSurface;
  Widgets parts;
  if (o.icon) parts.push_back(Icon(*o.icon, {.size = 18, .color = fg}));
  parts.push_back(Text(o.label, {.style = {.size = 13.0, .weight = FontWeight::medium, .color = fg},
                                 .maxLines = 1}));
  BoxDecoration d{.color = o.selected ? t.primary : t.surface,
                  .border = {1, o.selected ? t.primary : t.outline},
                  .stadium = true};
  Widget body = Semantics(
      {.role = SemanticsRole::toggleButton,
       .label = o.label,
       .checked = o.selected,
       .enabled = static_cast<bool>(o.onSelected),
       .child = GestureDetector(
           {.onTap = o.onSelected,
            .enabled = static_cast<bool>(o.onSelected),
            .label = o.label,
            .child = SizedBox({.height = 32,
                               .child = Padding(EdgeInsets::symmetric(12, 0),
                                                Row(parts, {.mainAxisSize = MainAxisSize::min,
                                                            .spacing = 6}))})})});
  // Without onDeleted there is nothing to remove, so the focus wrapper and its key handler are
  // left out.
  if (!o.onDeleted) return DecoratedBox(d, body);
  // The delete control is a button of its own beside the chip's, not folded into it.
  Widget remove = Semantics(
      {.role = SemanticsRole::button,
       .label = o.deleteLabel,
       .onPress = o.onDeleted,
       .child = GestureDetector(
           {.key = Key(o.key.empty() ? "chip-delete" : o.key.value() + "-delete"),
            .onTap = o.onDeleted,
            .label = o.deleteLabel,
            .child = Padding({0, 0, 10, 0}, Icon(Icons::close, {.size = 16, .color = fg}))})});
  // A removable chip takes focus so Delete and Backspace can remove it.
  return Focus(
      {.debugLabel = "chip",
       .onActivate = o.onSelected,
       .onKey =
           [onDeleted = o.onDeleted](const KeyEvent& e) {
             // Key releases and other keys are declined with false. Testing e.down keeps one press
             // and release from calling onDeleted twice.
             if (!e.down || (e.key != "Delete" && e.key != "Backspace")) return false;
             onDeleted();
             return true;
           },
       .child = DecoratedBox(d, Row({body, remove}, {.mainAxisSize = MainAxisSize::min}))});
}
Widget Chip(ChipOptions o) {
  auto w = std::make_shared<ChipWidget>();
  w->key = o.key;
  w->o = std::move(o);
  return w;
}

std::unique_ptr<StateBase> ProgressBarWidget::createState() const {
  return std::make_unique<ProgressState>();
}
Widget ProgressBar(ProgressOptions o) {
  auto w = std::make_shared<ProgressBarWidget>();
  w->key = o.key;
  w->o = std::move(o);
  return w;
}
// The same widget and state as ProgressBar; the circular flag alone selects the arc, its square
// size and the shorter cycle.
Widget Spinner(ProgressOptions o) {
  auto w = std::make_shared<ProgressBarWidget>();
  w->key = o.key;
  w->circular = true;
  w->o = std::move(o);
  return w;
}

// Space is the room taken across the divider and thickness the line centred in it: with space 16
// and thickness 1, 7.5 px remain on either side. The indents shorten the line at its ends.
Widget Divider(DividerOptions o) {
  // The default is black at alpha 0x1f of 0xff, about 12%, and does not come from the theme, as
  // there is no context here.
  Color c = o.color.value_or(Color::argb(0x1f000000));
  Widget line = DecoratedBox(BoxDecoration{.color = c});
  if (o.vertical)
    return SizedBox(
        {.key = o.key,
         .width = o.space,
         .child = Padding(
             {0, o.indent, 0, o.endIndent},
             Center(SizedBox({.width = o.thickness, .height = kInfinity, .child = line})))});
  return SizedBox(
      {.key = o.key,
       .height = o.space,
       .child =
           Padding({o.indent, 0, o.endIndent, 0},
                   Center(SizedBox({.width = kInfinity, .height = o.thickness, .child = line})))});
}

}  // namespace quelvo
