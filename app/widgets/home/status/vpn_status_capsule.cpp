/*
 * Draws the connection state in two forms, a one-line pill and a centred title with a line under
 * it. Both colour themselves with phaseColor and pass their finished body through liveGroup, so
 * assistive technology gets one label instead of separate texts. The pill is built once from its
 * options. The block builds its body in a callback that receives a clock, which lets the elapsed
 * time advance without new options.
 */
#include "localization/translations.h"
#include "widgets/animation.h"
#include "widgets/basic.h"
#include "widgets/home/status/art_loop.h"
#include "widgets/home/status/vpn_status_design.h"
#include "widgets/home/status/vpn_status_widgets.h"
#include "widgets/semantics.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

using namespace status_pieces;

constexpr const char* kJoin = " \xC2\xB7 ";  // " · "

// An empty string counts as missing, so a blank country or address leaves no dangling separator.
bool present(const std::optional<std::string>& s) { return s && !s->empty(); }

// The child's own semantics are excluded because label already carries the same words; without
// that they would be exposed twice.
Widget liveGroup(std::string label, Widget child, Key key) {
  return Semantics({.key = std::move(key),
                    .role = SemanticsRole::group,
                    .label = std::move(label),
                    .liveRegion = true,
                    .merge = true,
                    .child = ExcludeSemantics(std::move(child))});
}

}  // namespace

// Busy and off return before country and ip are read, so both appear only while on. With country
// "Norway" and no ip the result is the protected text, the separator and "Norway".
std::string capsuleText(const VpnStatusCapsuleOptions& o) {
  if (isBusy(o.phase)) return busyText(o.phase);
  if (o.phase == ConnectLabelPhase::off)
    return tr("vpn_status_not_protected") + kJoin + tr("vpn_status_real_ip_visible");
  std::string text = tr("vpn_status_protected");
  if (present(o.country)) text += kJoin + *o.country;
  if (present(o.ip)) text += kJoin + *o.ip;
  return text;
}

Widget VpnStatusCapsule(VpnStatusCapsuleOptions o) {
  const Color c = phaseColor(o.phase);
  // One string serves as both the visible text and the spoken label, so the two cannot drift
  // apart.
  const std::string label = capsuleText(o);
  Widget pill =
      AnimatedContainer({.duration = kGearLookAnimation,
                         .height = 36,
                         .decoration = BoxDecoration{.color = c.withAlpha(0.14),
                                                     .border = {1, c.withAlpha(0.55)},
                                                     .stadium = true},
                         .padding = EdgeInsets::symmetric(14, 0),
                         .child = Row({isBusy(o.phase) ? spinner(c) : dot(c),
                                       Flexible(Text(label, {.key = Key("status-capsule-text"),
                                                             .style = text(c),
                                                             .maxLines = 1,
                                                             .scaleDown = true}))},
                                      {.mainAxisSize = MainAxisSize::min, .spacing = 8})});
  Key key = o.key.empty() ? Key("status-capsule") : o.key;
  return liveGroup(label, std::move(pill), std::move(key));
}

Widget VpnStatusBlock(VpnStatusBlockOptions o) {
  const ConnectLabelPhase phase = o.phase;
  auto country = o.country;
  Key key = o.key.empty() ? Key("status-block") : o.key;
  // The callback runs after this function has returned, so it captures copies of the phase,
  // country and key, not references to the options.
  return MakeEverySecond(
      phase, [phase, country, key](BuildContext&, const VpnConnectedClock& clock) {
        const Color c = phaseColor(phase);
        const std::string title = phaseTitle(phase);
        // The clock is shown only while on; other phases use their hint, and a missing country
        // leaves the time alone.
        const std::string subtitle = phase != ConnectLabelPhase::on ? phaseHint(phase)
                                     : present(country) ? *country + kJoin + clock.text()
                                                        : clock.text();
        Widget body =
            Column({Text(title, {.key = Key("status-block-title"),
                                 .style = text(c, 20, FontWeight::bold),
                                 .align = TextAlign::center}),
                    Text(subtitle, {.key = Key("status-block-subtitle"),
                                    .style = text(status_colors::subtitle, 15, FontWeight::medium),
                                    .maxLines = 1,
                                    .overflow = TextOverflow::ellipsis,
                                    .align = TextAlign::center})},
                   {.mainAxisSize = MainAxisSize::min, .spacing = 4});
        return liveGroup(title + ". " + subtitle, std::move(body), key);
      });
}

}  // namespace quelvo
