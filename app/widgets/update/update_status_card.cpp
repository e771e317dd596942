/*
 * Draws the update card for the phases other than idle, and the gradient pill that the settings
 * row uses too. UpdateStatusCard::build maps the phase to a ShellSpec, and shell turns that into
 * the common frame of badge, texts, pill, close button and body. The card keeps no update state
 * and listens to nothing; it draws the options it was given, so its host has to pass new ones when
 * the updater moves on. Its buttons report through the callbacks in those options. The Linux copy
 * button alone has state, because its callback may take it off the screen.
 */
#include "widgets/update/update_status_card.h"

#include <optional>

#include "channels/clipboard.h"
#include "channels/plugin_registry.h"
#include "localization/translations.h"
#include "widgets/app_colors.h"
#include "widgets/basic.h"
#include "widgets/buttons/brand_colors.h"
#include "widgets/buttons/pressable.h"
#include "widgets/controls.h"
#include "widgets/signal_colors.h"
#include "widgets/snack_bar.h"
#include "widgets/text.h"
#include "widgets/update/update_glyphs.h"
#include "widgets/update/update_texts.h"

namespace quelvo {

namespace {
namespace g = update_glyphs;

constexpr double kCardMaxWidth = 560;

// glyph may be missing only when busy is set, since badge reads it unchecked otherwise. The phases
// checking and installing use this to show a bare spinner.
struct BadgeSpec {
  Color color;
  std::optional<IconData> glyph;
  bool busy = false;
  std::optional<double> progress;
};

Widget badge(const BadgeSpec& b) {
  Widget inner;
  if (b.busy) {
    // With a glyph the spinner gets a faint track, so the ring stays visible around the icon at
    // low progress. The glyph fits inside: 24 less twice the thickness of 2.4 leaves 19.2 for its
    // 13.
    Widgets layers{
        Spinner({.value = b.progress,
                 .color = b.color,
                 .trackColor = b.glyph ? std::optional(b.color.withOpacity(0.18)) : std::nullopt,
                 .thickness = 2.4,
                 .size = 24})};
    if (b.glyph) layers.push_back(Center(Icon(*b.glyph, {.size = 13, .color = b.color})));
    inner = SizedBox(24, 24, Stack(layers, {.alignment = Alignment::center()}));
  } else {
    inner = Icon(*b.glyph, {.size = 20, .color = b.color});
  }
  return Container({.width = 36,
                    .height = 36,
                    .decoration = BoxDecoration{.color = b.color.withOpacity(0.14),
                                                .radius = BorderRadius::circular(12)},
                    .alignment = Alignment::center(),
                    .child = inner});
}

// The vertical padding is 0, so minHeight gives the pill its height of 34; a short label is
// widened to 64.
Widget pill(const std::string& key, const std::string& label, std::optional<IconData> glyph,
            std::function<void()> onTap) {
  return updateGradientPill({.key = Key(key),
                             .label = label,
                             .glyph = glyph,
                             .onTap = std::move(onTap),
                             .radius = 11,
                             .padding = EdgeInsets::symmetric(14, 0),
                             .minWidth = 64,
                             .minHeight = 34,
                             .shadow = true});
}

// The card's small icon buttons: the glyph at 18 px in a tight square.
Widget compactIconButton(Key key, IconData glyph, Color color, std::string tooltip,
                         std::function<void()> onPressed) {
  return IconButton({.key = std::move(key),
                     .child = Icon(glyph, {.size = 18, .color = color}),
                     .onPressed = std::move(onPressed),
                     .tooltip = std::move(tooltip),
                     .height = 32});
}

// The phase installing passes no value, as it has no progress to report.
Widget progressBar(std::optional<double> value) {
  return ClipRounded(BorderRadius::circular(3), ProgressBar({.key = Key("update-card-progress"),
                                                             .value = value,
                                                             .color = app_colors::brand,
                                                             .trackColor = g::track,
                                                             .thickness = 5}));
}

// Key, badge and title are needed. An empty subtitle, pill, body or onClose leaves its part out,
// and closeTooltip and closeKey matter only together with onClose.
struct ShellSpec {
  std::string key;
  BadgeSpec badge;
  std::string title;
  std::optional<std::string> subtitle;
  Widget pill;
  Widget body;
  std::function<void()> onClose;
  std::optional<std::string> closeTooltip;
  std::optional<std::string> closeKey;
};

Widget shell(ShellSpec s) {
  Widgets texts{Text(
      s.title, {.style = {.size = 14.0, .weight = FontWeight::semiBold, .color = Colors::white},
                .maxLines = 1,
                .overflow = TextOverflow::ellipsis})};
  if (s.subtitle) {
    texts.push_back(SizedBox(0, 2));
    texts.push_back(
        Text(*s.subtitle,
             {.style = {.size = 12.0, .weight = FontWeight::medium, .color = app_colors::muted},
              .maxLines = 2,
              .overflow = TextOverflow::ellipsis}));
  }
  // The texts take the width that is left, so a long title ends in an ellipsis instead of pushing
  // the pill and the close button out of the row.
  Widgets row{badge(s.badge), SizedBox(12, 0),
              Expanded(Column(texts, {.crossAxisAlignment = CrossAxisAlignment::start,
                                      .mainAxisSize = MainAxisSize::min}))};
  if (s.pill) {
    row.push_back(SizedBox(10, 0));
    row.push_back(s.pill);
  }
  const bool closable = static_cast<bool>(s.onClose);
  if (closable) {
    // Without its own key and tooltip the button counts as a dismissal; downloading replaces both,
    // since there the same button cancels.
    row.push_back(compactIconButton(
        Key(s.closeKey.value_or("update-card-dismiss")), Icons::close, app_colors::muted,
        s.closeTooltip.value_or(tr("update_available_dismiss")), s.onClose));
  }
  Widgets column{Row(row)};
  if (s.body) {
    column.push_back(SizedBox(0, 10));
    column.push_back(s.body);
  }
  // The close button brings its own space: an 18 px glyph in a 32 px square leaves 7 on each side,
  // so a right padding of 2 looks like 9, near the 12 used without the button. The outer key is
  // the same in all phases that draw the card, while the inner one tells them apart.
  return UpdateCardBox(Key("update-status-card"),
                       EdgeInsets::only(12, 10, closable ? 2 : 12, s.body ? 12 : 10),
                       Column(column, {.key = Key(s.key),
                                       .crossAxisAlignment = CrossAxisAlignment::stretch,
                                       .mainAxisSize = MainAxisSize::min}));
}

class LinuxCopyButtonState;

// Stateful only to know, after the copy, whether it is still on screen to tell so.
class LinuxCopyButton : public StatefulOf<LinuxCopyButton, LinuxCopyButtonState> {
 public:
  LinuxCopyButton(std::string command, std::function<void()> onCopied)
      : command(std::move(command)), onCopied(std::move(onCopied)) {}
  std::string command;
  std::function<void()> onCopied;
  std::string typeName() const override { return "LinuxCopyButton"; }
};

class LinuxCopyButtonState : public State<LinuxCopyButton> {
 public:
  Widget build(BuildContext&) override {
    return compactIconButton(Key("update-linux-copy"), Icons::contentCopy, Color::argb(0xFF8FA8FF),
                             tr("update_linux_copy"), [this] { copy(); });
  }

 private:
  // Takes alive, the command and the callback as locals first, because onCopied may lead the host
  // to rebuild or remove this button, after which widget() can no longer be relied on. The host is
  // told before the clipboard is written.
  void copy() {
    const Alive alive = this->alive();
    const std::string command = widget().command;
    const auto onCopied = widget().onCopied;
    if (onCopied) onCopied();
    // A clipboard that is not there is no reason to stop.
    try {
      if (auto clipboard = platformService<Clipboard>()) clipboard->writeText(command);
    } catch (...) {
    }
    // Tested again after the callback and before context() is used; a button that is gone shows no
    // message.
    if (!alive || !mounted()) return;
    if (SnackBarHostState* host = snackBarsOf(context())) {
      host->show({.message = tr("update_linux_copied")});
    }
  }
};

// Card for a ready update that the user installs with a shell command. The command can be selected
// by hand as well as copied; the "$ " prompt is a separate text, so it is not part of what the
// button copies.
Widget linuxReadyCard(const UpdateStatusCardOptions& o, const std::string& offerLabel) {
  const UpdateState& s = o.state;
  const std::string command = s.linuxCommand.value_or("");
  const auto onCopied = o.onCopied;
  const TextStyle mono{.family = std::string("monospace"), .size = 12.5, .height = 1.35};
  Widget commandBox = Container(
      {.padding = EdgeInsets::only(12, 8, 4, 8),
       .decoration = BoxDecoration{.color = Color::argb(0xFF0E192D),
                                   .border = {1, Color::argb(0xFF233758)},
                                   .radius = BorderRadius::circular(10)},
       .child =
           Row({Text("$ ", {.style = mono.merge({.color = g::done})}),
                Expanded(Text(command, {.key = Key("update-linux-command"),
                                        .style = mono.merge({.color = Color::argb(0xFFD8E3FF)}),
                                        .selectable = true})),
                make<LinuxCopyButton>(command, onCopied)})});
  // The note takes the free width, so a button added after it sits at the right edge.
  Widgets after{Expanded(
      Text(tr("update_linux_after"), {.style = {.size = 11.5, .color = app_colors::muted}}))};
  // A downloaded package can also be opened, so it gets a button; with linuxRepoCommand the
  // command is the way to install and the note stands alone.
  if (s.method == UpdateInstallMethod::linuxPackage) {
    after.push_back(
        pill("update-linux-open", tr("update_linux_open"), app_icons::package, o.onOpenPackage));
  }
  return shell({.key = "update-card-linux",
                .badge = {g::done, app_icons::terminal},
                .title = tr("update_linux_title", {{"version", offerLabel}}),
                .subtitle = tr("update_linux_hint"),
                .body = Column({commandBox, SizedBox(0, 8), Row(after)},
                               {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                .mainAxisSize = MainAxisSize::min}),
                .onClose = o.onClose});
}
}  // namespace

Widget updateStatusCard(UpdateStatusCardOptions options) {
  return make<UpdateStatusCard>(std::move(options));
}

Widget UpdateStatusCard::build(BuildContext&) const {
  const UpdateState& s = o.state;
  const std::string offerLabel = updateOfferLabel(s, o.currentVersion);
  // An action without a callback yields an empty Widget, which shell leaves out, so a host that
  // sets no onUpdate or onRetry gets no button that does nothing.
  const auto pillIf = [](const std::function<void()>& fn, const std::string& key,
                         const std::string& label, std::optional<IconData> glyph) -> Widget {
    return fn ? pill(key, label, glyph, fn) : Widget();
  };
  switch (s.phase) {
    case UpdatePhase::idle:
      return SizedBox(0, 0);
    // The phases checking and installing pass no onClose, so the card cannot be dismissed during
    // them.
    case UpdatePhase::checking:
      return shell({.key = "update-card-checking",
                    .badge = {g::busy, std::nullopt, true},
                    .title = tr("update_settings_checking")});
    case UpdatePhase::upToDate:
      return shell({.key = "update-card-up-to-date",
                    .badge = {g::done, Icons::checkCircle},
                    .title = tr("update_up_to_date"),
                    .subtitle = tr("update_up_to_date_detail",
                                   {{"version", updateVersionLabel(o.currentVersion)}}),
                    .onClose = o.onClose});
    case UpdatePhase::available:
      return shell({.key = "update-card-available",
                    .badge = {g::busy, app_icons::download},
                    .title = tr("update_available_title", {{"version", offerLabel}}),
                    .subtitle = tr("update_available_inapp_subtitle"),
                    .pill = pillIf(o.onUpdate, "update-card-update", tr("update_action_update"),
                                   std::nullopt),
                    .onClose = o.onClose});
    case UpdatePhase::downloading: {
      // Empty when the progress is not known; then the subtitle says that the download is
      // starting, and ring and bar get no value. Otherwise the text, the ring and the bar agree,
      // as they come from the same state.
      const auto progress = s.progress();
      const std::string subtitle = progress ? tr("update_downloading_progress",
                                                 {{"percent", std::to_string(updatePercent(s))},
                                                  {"done", updateMb(s.received)},
                                                  {"total", updateMb(s.total)}})
                                            : tr("update_downloading_starting");
      // The close button calls onCancel here, not onClose; a host that gives no onCancel gets no
      // such button.
      return shell({.key = "update-card-downloading",
                    .badge = {g::busy, app_icons::download, true, progress},
                    .title = tr("update_downloading_title", {{"version", offerLabel}}),
                    .subtitle = subtitle,
                    .body = progressBar(progress),
                    .onClose = o.onCancel,
                    .closeTooltip = tr("update_cancel"),
                    .closeKey = "update-card-cancel"});
    }
    case UpdatePhase::ready: {
      // Both Linux methods leave the installing to the user, so they get their own card, which
      // uses onOpenPackage and not onRestart.
      if (s.method == UpdateInstallMethod::linuxPackage ||
          s.method == UpdateInstallMethod::linuxRepoCommand) {
        return linuxReadyCard(o, offerLabel);
      }
      // With a disk image the app is dragged over by hand instead of being restarted into the
      // update, so the button text and the subtitle differ and the VPN warning is left out.
      const bool dmg = s.method == UpdateInstallMethod::macOpenDmg;
      Widgets row;
      if (s.vpnConnected && !dmg) {
        row.push_back(Expanded(Row(
            {Icon(app_icons::shield, {.size = 15, .color = signal_colors::caution}), SizedBox(6, 0),
             Expanded(Text(tr("update_ready_vpn"), {.key = Key("update-card-vpn-warning"),
                                                    .style = {.size = 12.5,
                                                              .weight = FontWeight::semiBold,
                                                              .color = signal_colors::caution},
                                                    .maxLines = 2}))})));
      } else {
        // Keeps the button at the right edge, as the warning does through Expanded.
        row.push_back(Spacer());
      }
      if (o.onRestart) {
        row.push_back(
            dmg ? pill("update-card-restart", tr("update_mac_open_dmg"), std::nullopt, o.onRestart)
                : pill("update-card-restart", tr("update_restart"), app_icons::restart,
                       o.onRestart));
      }
      // The body is indented by 48, the badge's 36 plus the gap of 12, so it starts under the
      // title.
      return shell({.key = "update-card-ready",
                    .badge = {g::done, app_icons::restart},
                    .title = tr("update_ready_title", {{"version", offerLabel}}),
                    .subtitle = dmg ? tr("update_mac_drag") : tr("update_ready_subtitle"),
                    .body = Padding(EdgeInsets::only(48, 0, 0, 0), Row(row)),
                    .onClose = o.onClose});
    }
    case UpdatePhase::installing: {
      // Stays empty without a VPN; shell then drops the line and the gap above it.
      std::optional<std::string> subtitle;
      if (s.vpnConnected) subtitle = tr("update_ready_vpn");
      return shell({.key = "update-card-installing",
                    .badge = {g::done, std::nullopt, true},
                    .title = tr("update_installing"),
                    .subtitle = subtitle,
                    .body = progressBar(std::nullopt)});
    }
    case UpdatePhase::failed:
      return shell(
          {.key = "update-card-failed",
           .badge = {signal_colors::caution, Icons::error},
           .title = updateFailureTitle(s),
           .subtitle = updateFailureText(s.failure),
           .pill = pillIf(o.onRetry, "update-card-retry", tr("update_retry"), Icons::refresh),
           .onClose = o.onClose});
  }
  // The phases listed return within the switch; this covers a value outside them.
  return SizedBox(0, 0);
}

Widget updateGradientPill(UpdatePillOptions o) {
  Widgets content;
  if (o.glyph) {
    content.push_back(Icon(*o.glyph, {.size = 16, .color = Colors::white}));
    content.push_back(SizedBox(4, 0));
  }
  content.push_back(
      Text(o.label, {.style = {.size = 13.0, .weight = FontWeight::bold, .color = Colors::white},
                     .maxLines = 1}));
  std::vector<BoxShadow> shadows;
  // A flat step under the face, as the primary button has.
  if (o.shadow) shadows.push_back({.color = brand::primaryBase, .offset = Offset{0, 2}});
  // label is copied, since it is both the visible text and the name given to Pressable, while key,
  // onTap and the shadows are moved out. focusRadius repeats the corner radius, so the focus mark
  // follows the pill's shape.
  return Pressable(
      {.key = std::move(o.key),
       .onPressed = std::move(o.onTap),
       .focusRadius = o.radius,
       .label = o.label,
       .child = ConstrainedBox(
           {.minWidth = o.minWidth,
            .minHeight = o.minHeight,
            .child =
                Container({.padding = o.padding,
                           .decoration = BoxDecoration{.gradient = brand::gradient(),
                                                       .radius = BorderRadius::circular(o.radius),
                                                       .shadows = std::move(shadows)},
                           .alignment = Alignment::center(),
                           .child = Row(content, {.mainAxisSize = MainAxisSize::min})})})});
}

// Sets an upper limit and no minimum: in a narrow window the card can shrink, in a wide one it
// stops at 560.
Widget UpdateCardBox(Key key, EdgeInsets padding, Widget child) {
  return Container(
      {.key = std::move(key),
       .maxWidth = kCardMaxWidth,
       .padding = padding,
       .decoration =
           BoxDecoration{
               .gradient =
                   Gradient::linear(Alignment::centerLeft(), Alignment::centerRight(),
                                    {{0, Color::argb(0xFF182957)}, {1, Color::argb(0xFF202044)}}),
               .border = {1, app_colors::brand},
               .radius = BorderRadius::circular(18),
               .shadows = {BoxShadow{.color = Color::argb(0x42000000), .blur = 10, .spread = 1}}},
       .child = std::move(child)});
}

}  // namespace quelvo
