/*
 * Draws the connect label in one of three layouts, chosen by the variant, with colours picked by
 * the platform brightness. The state owns a clock and a ticker and brings both in line with the
 * options at the start and on every widget update, before build reads them. Layouts B and C put
 * the same pill button under their text, while A is a status line alone. Pill colours come from
 * connectPillLook, a plain function of palette, phase and danger form, so they can be worked out
 * without a widget.
 */
#include "widgets/home/status/connect_status_label.h"

#include <algorithm>

#include "localization/translations.h"
#include "widgets/animation.h"
#include "widgets/basic.h"
#include "widgets/home/status/connected_clock.h"
#include "widgets/home/status/second_ticker.h"
#include "widgets/home/status/vpn_status_widgets.h"
#include "widgets/icon_mark.h"
#include "widgets/inherited.h"
#include "widgets/semantics.h"
#include "widgets/text.h"
#include "widgets/widget_with_options.h"

namespace quelvo {
namespace {

class ConnectStatusLabelState;

class ConnectStatusLabel : public StatefulOf<ConnectStatusLabel, ConnectStatusLabelState> {
 public:
  explicit ConnectStatusLabel(ConnectStatusLabelOptions o) : o(std::move(o)) {}
  ConnectStatusLabelOptions o;
  std::string typeName() const override { return "ConnectStatusLabel"; }
};

// The label's text style: sizes below 16 are raised to 16.
TextStyle _status(Color color, double size = 16, FontWeight w = FontWeight::semiBold) {
  return {.family = "Raleway",
          .size = std::max(size, 16.0),
          .weight = w,
          .color = color,
          .height = 1.25};
}

// A missing city and an empty one both lead to the wording without a city, so no text is built
// around a blank name.
bool hasCity(const std::optional<std::string>& c) { return c && !c->empty(); }

class ConnectStatusLabelState : public State<ConnectStatusLabel> {
 public:
  void initState() override { _sync(); }
  void didUpdateWidget(const ConnectStatusLabel&) override { _sync(); }
  void dispose() override { _ticker.stop(); }

  Widget build(BuildContext& context) override {
    const auto& p = mediaOf(context).brightness == Brightness::dark ? ConnectLabelPalette::dark()
                                                                    : ConnectLabelPalette::light();
    switch (widget().o.variant) {
      case ConnectLabelVariant::off:
        return SizedBox(0, 0);
      case ConnectLabelVariant::a:
        return _buildA(p);
      case ConnectLabelVariant::b:
        return _buildB(p);
      case ConnectLabelVariant::c:
        return _buildC(p);
    }
    // Reached only if the variant holds a value outside the enum; the switch returns for every
    // named one.
    return SizedBox(0, 0);
  }

 private:
  const ConnectStatusLabelOptions& o() const { return widget().o; }
  bool _busy() const { return isBusy(o().phase); }
  std::string _busyText() const { return status_pieces::busyText(o().phase); }

  void _sync() {
    // The clock follows the phase in every variant, not just C. A label switched to C while the
    // tunnel is up therefore shows the time since it first saw on, not the time since the switch.
    _clock.follow(o().phase);
    // Only layout C prints the elapsed time, so the other layouts and phases need no rebuild each
    // second.
    if (o().variant == ConnectLabelVariant::c && o().phase == ConnectLabelPhase::on) {
      _ticker.start([this, alive = alive()] {
        if (alive) setState();
      });
    } else {
      _ticker.stop();
    }
  }

  Widget _dot(Color c) { return status_pieces::dot(c, 10); }

  Widget _buildA(const ConnectLabelPalette& p) {
    const Color c = p.stateColor(o().phase);
    std::string text;
    if (o().phase == ConnectLabelPhase::on)
      text = hasCity(o().city) ? tr("connect_label_a_on", {{"city", *o().city}})
                               : tr("connect_label_a_on_nocity");
    else if (o().phase == ConnectLabelPhase::off)
      text = tr("connect_label_a_off");
    else
      text = _busyText();
    // The spoken text sits on the outer node and the visible row is excluded, so a screen reader
    // meets the words once. The live region lets a change of state be announced without moving
    // focus. The other layouts' status rows work the same way.
    return Semantics(
        {.key = Key("connect-label-a"),
         .label = text,
         .liveRegion = true,
         .child = ExcludeSemantics(
             Row({_dot(c), Flexible(Text(text, {.style = _status(c), .align = TextAlign::center}))},
                 {.mainAxisAlignment = MainAxisAlignment::center, .spacing = 8}))});
  }

  Widget _buildB(const ConnectLabelPalette& p) {
    // Without the status row the layout is the pill alone, and its text is then the only sign of
    // the state.
    if (!o().showStatusRow) return _actionButton(p, true);
    // The dark palette can be forced for the dot and the status text alone; the pill below still
    // uses the palette chosen by brightness.
    const Color c = (o().darkStatusColors ? ConnectLabelPalette::dark() : p).stateColor(o().phase);
    const std::string text = o().phase == ConnectLabelPhase::on    ? tr("connect_label_status_on")
                             : o().phase == ConnectLabelPhase::off ? tr("connect_label_status_off")
                                                                   : _busyText();
    Widget row = Semantics({.key = Key("connect-label-status-row"),
                            .label = text,
                            .liveRegion = true,
                            .child = ExcludeSemantics(Row(
                                {_dot(c), Flexible(Text(text, {.style = _status(c, 17)}))},
                                {.mainAxisAlignment = MainAxisAlignment::center, .spacing = 8}))});
    return Column({row, _actionButton(p, true)},
                  {.mainAxisSize = MainAxisSize::min, .spacing = 16});
  }

  Widget _buildC(const ConnectLabelPalette& p) {
    const auto phase = o().phase;
    const Color c = p.stateColor(phase);
    const IconData icon = phase == ConnectLabelPhase::on    ? Icons::lock
                          : phase == ConnectLabelPhase::off ? app_icons::lockOpen
                                                            : app_icons::sync;
    const std::string title = status_pieces::phaseTitle(phase);
    std::string subtitle;
    // Off and busy phases show a hint here. Only on shows the time, with the city in front of it
    // in the arguments when one is known.
    if (phase != ConnectLabelPhase::on)
      subtitle = status_pieces::phaseHint(phase);
    else if (hasCity(o().city))
      subtitle = tr("connect_label_c_sub_on", {{"city", *o().city}, {"time", _elapsed()}});
    else
      subtitle = tr("connect_label_c_sub_on_nocity", {{"time", _elapsed()}});
    // Title and subtitle are joined as "title. subtitle" into one label, so the icon and both
    // texts are read as a single group.
    Widget row = Semantics(
        {.key = Key("connect-label-c-row"),
         .role = SemanticsRole::group,
         .label = title + ". " + subtitle,
         .liveRegion = true,
         .merge = true,
         .child = ExcludeSemantics(
             Row({IconMark(44, {.color = c.withAlpha(0.16), .circle = true},
                           Icon(icon, {.size = 22, .color = c})),
                  Expanded(Column(
                      {Text(title, {.key = Key("connect-label-c-title"),
                                    .style = _status(c, 20, FontWeight::bold)}),
                       Text(subtitle, {.key = Key("connect-label-c-subtitle"),
                                       .style = _status(p.secondaryText, 16, FontWeight::medium)})},
                      {.crossAxisAlignment = CrossAxisAlignment::start,
                       .mainAxisSize = MainAxisSize::min,
                       .spacing = 2}))},
                 {.spacing = 12}))});
    // The border takes the state colour, so the card changes with the phase. The pill is asked for
    // in its plain form here: accent fill when off, and a neutral outline instead of the danger
    // colour when on.
    return Container({.key = Key("connect-label-c"),
                      .maxWidth = kConnectLabelCardMaxWidth,
                      .padding = EdgeInsets::all(16),
                      .decoration = BoxDecoration{.color = p.cardSurface,
                                                  .border = {1.5, c},
                                                  .radius = BorderRadius::circular(20)},
                      .child = Column({row, _actionButton(p, false)},
                                      {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                       .mainAxisSize = MainAxisSize::min,
                                       .spacing = 16})});
  }

  // With no start recorded this gives "0:00", so the subtitle always has a time to show.
  std::string _elapsed() const { return _clock.since() ? _clock.text() : elapsedText(Duration(0)); }

  Widget _actionButton(const ConnectLabelPalette& p, bool dangerOn) {
    const auto phase = o().phase;
    // Busy is tested first, so connect and disconnect are offered only in a settled phase.
    const std::string text = _busy() ? _busyText()
                             : phase == ConnectLabelPhase::on
                                 ? tr("connect_label_action_disconnect")
                                 : tr("connect_label_action_connect");
    const ConnectPillLook look = connectPillLook(p, phase, dangerOn);
    // Empty while busy or when the caller gave no callback. The gesture, the enabled flag and the
    // semantic press all use this one value, so touch and assistive input agree on whether the
    // pill can be pressed.
    const std::function<void()> tap = _busy() ? nullptr : o().onPressed;
    // A look without a border is given width 0 and a transparent colour, so the decoration has a
    // border value in every phase and the container can animate between any two looks.
    Widget pill = AnimatedContainer(
        {.key = Key("connect-label-pill"),
         .duration = kConnectPillAnimation,
         .decoration = BoxDecoration{.color = look.fill,
                                     .border = {look.border ? 1.5 : 0.0,
                                                look.border.value_or(Colors::transparent)},
                                     .stadium = true},
         .padding = EdgeInsets::symmetric(24, 0),
         .alignment = Alignment::center(),
         .child = Text(text, {.key = Key("connect-label-pill-text"),
                              .style = {.family = "Raleway",
                                        .size = 18,
                                        .weight = FontWeight::bold,
                                        .color = look.text},
                              .maxLines = 1,
                              .align = TextAlign::center})});
    // These are minimums, not a fixed size: a long translation can widen the pill beyond 220 px,
    // with 24 px of padding on each side of the text.
    pill = ConstrainedBox(
        {.minWidth = kConnectPillMinWidth, .minHeight = kConnectPillMinHeight, .child = pill});
    if (tap) pill = GestureDetector({.onTap = tap, .child = pill});
    // The button role and label stay even when the pill is disabled, so a screen reader still
    // finds it and hears the busy text.
    return Semantics({.key = Key("connect-label-button"),
                      .role = SemanticsRole::button,
                      .label = text,
                      .enabled = static_cast<bool>(tap),
                      .onPress = tap,
                      .child = ExcludeSemantics(pill)});
  }

  VpnConnectedClock _clock;
  SecondTicker _ticker;
};

}  // namespace

const ConnectLabelPalette& ConnectLabelPalette::dark() {
  // The colours are matched to the struct's fields by position, here and in the light palette.
  // Reordering the fields without reordering both lists would still compile and would swap
  // colours.
  static const ConnectLabelPalette p{
      Color::rgb(0xFFFFFF), Color::rgb(0xB4C4E4), Color::rgb(0x3DDC84), Color::rgb(0xFFB454),
      Color::rgb(0x9DB8F2), Color::rgb(0x13233F), Color::rgb(0x1D3257), Color::rgb(0x7F9ACB),
      Color::rgb(0xFFFFFF), Color::rgb(0x4265E8), Color::rgb(0xFF8A80)};
  return p;
}

const ConnectLabelPalette& ConnectLabelPalette::light() {
  static const ConnectLabelPalette p{
      Color::rgb(0x0E192D), Color::rgb(0x45567A), Color::rgb(0x0B6B38), Color::rgb(0x8A4B00),
      Color::rgb(0x2A4C9A), Color::rgb(0xFFFFFF), Color::rgb(0xE3EAF7), Color::rgb(0x45567A),
      Color::rgb(0x0E192D), Color::rgb(0x3553CF), Color::rgb(0xB3261E)};
  return p;
}

Color ConnectLabelPalette::stateColor(ConnectLabelPhase phase) const {
  if (phase == ConnectLabelPhase::on) return on;
  if (phase == ConnectLabelPhase::off) return off;
  // Every phase that is neither on nor off is drawn as busy, including one added to the enum
  // later.
  return busy;
}

ConnectPillLook connectPillLook(const ConnectLabelPalette& p, ConnectLabelPhase phase,
                                bool dangerOn) {
  // Busy comes first and ignores the danger form, so the pill looks the same in B and C while a
  // change is under way: muted fill, text at 0.8 opacity, no border.
  if (isBusy(phase)) return {p.mutedFill, p.mutedText.withOpacity(0.8), std::nullopt};
  if (phase == ConnectLabelPhase::on)
    return dangerOn ? ConnectPillLook{Colors::transparent, p.danger, p.danger}
                    : ConnectPillLook{Colors::transparent, p.primaryText, p.outline};
  // In the danger form the off pill is muted and outlined; in the plain form it is the filled
  // accent button with white text.
  if (dangerOn) return {p.mutedFill, p.mutedText, p.outline};
  return {p.accentFill, Colors::white, std::nullopt};
}

Widget MakeConnectStatusLabel(ConnectStatusLabelOptions options) {
  return widgetWithOptions<ConnectStatusLabel>(std::move(options));
}

}  // namespace quelvo
