/*
 * Shows the updater's phase as one settings row whose subtitle, tap and trailing widget are chosen
 * together in build. The tile holds no update state of its own: a listener on AppUpdater rebuilds
 * it, and a tap starts the next step, whose phase change comes back through that listener. The
 * installed version is loaded once at the start and kept in version_. In the ready phase with a
 * Linux command, the status card with that command follows below the row.
 */
#include "widgets/update/update_settings_tile.h"

#include "foundation/cancellation.h"
#include "localization/ascii_trim.h"
#include "localization/translations.h"
#include "services/telemetry/app_action_events.h"
#include "services/update/app_updater.h"
#include "widgets/app_colors.h"
#include "widgets/basic.h"
#include "widgets/buttons/text_by_icon_button.h"
#include "widgets/controls.h"
#include "widgets/home/update_available_banner.h"
#include "widgets/settings/settings_tiles.h"
#include "widgets/text.h"
#include "widgets/update/update_glyphs.h"
#include "widgets/update/update_status_card.h"
#include "widgets/update/update_texts.h"

namespace quelvo {

namespace {

class UpdateSettingsTileState;

class UpdateSettingsTile : public StatefulOf<UpdateSettingsTile, UpdateSettingsTileState> {
 public:
  std::string typeName() const override { return "UpdateSettingsTile"; }
};

namespace g = update_glyphs;

// The spinner of a step that runs without a known progress.
Widget stepSpinner(Color color) {
  return Spinner(
      {.key = Key("settings-update-spinner"), .color = color, .thickness = 2.2, .size = 18});
}

// Smaller than the status card's own pill: it asks for no minimum size and no shadow.
Widget tilePill(const std::string& key, const std::string& label, std::function<void()> onTap) {
  return updateGradientPill({.key = Key(key),
                             .label = label,
                             .onTap = std::move(onTap),
                             .radius = 10,
                             .padding = EdgeInsets::symmetric(12, 7)});
}

// The chevron hints that the row can be tapped; both phases that show this badge set a new check
// as the tap.
Widget statusBadge(const std::string& text) {
  return Row(
      {Container(
           {.padding = EdgeInsets::symmetric(8, 3),
            .decoration = BoxDecoration{.color = kSettingsPillGreenFill,
                                        .border = {1, kSettingsPillGreenBorder},
                                        .stadium = true},
            .child = Text(
                text, {.key = Key("settings-update-badge"),
                       .style = {.size = 10.5, .weight = FontWeight::bold, .color = kSettingsGreen},
                       .maxLines = 1})}),
       SizedBox(4, 0), Icon(Icons::chevronRight, {.size = 18, .color = kSettingsChevron})},
      {.mainAxisSize = MainAxisSize::min});
}

class UpdateSettingsTileState : public State<UpdateSettingsTile> {
 public:
  void initState() override {
    AppUpdater& updater = AppUpdater::instance();
    // setState gets no change to apply: build reads the updater's value afresh, so the listener
    // only has to ask for a rebuild.
    subscription_ = updater.state().addListener([this] { setState(); });
    spawn(loadVersion(), "update-tile-version");
  }
  // The listener holds this, so it must be dropped before the state goes.
  void dispose() override { subscription_.reset(); }

  Widget build(BuildContext&) override {
    AppUpdater& updater = AppUpdater::instance();
    // A copy, so the whole row is built from one state.
    const UpdateState s = updater.value();
    const std::string v = version_;
    const std::string label = trimAscii(updateVersionLabel(v), " ");
    // Drops what follows a plus sign: "2.4.1+87" becomes "2.4.1". Without a plus, find gives npos
    // and substr keeps the whole string. An empty version leaves the badge with its translated
    // text alone.
    const std::string marketing = trimAscii(v.substr(0, v.find('+')), " ");
    const std::string badgeText = marketing.empty()
                                      ? tr("settings_badge_up_to_date")
                                      : marketing + " · " + tr("settings_badge_up_to_date");
    const std::string offerLabel = updateOfferLabel(s, v);
    const auto check = [] {
      spawn(AppUpdater::instance().check(UpdateTrigger::manual), "update-check");
    };
    const auto restart = [] { spawn(AppUpdater::instance().restartToUpdate(), "update-install"); };
    const auto retry = [] { spawn(AppUpdater::instance().retry(), "update-retry"); };

    std::string subtitle;
    // Stays empty in the phases checking, downloading and installing, which offer no action.
    std::function<void()> onTap;
    Widget trailing;
    switch (s.phase) {
      case UpdatePhase::idle:
        // Until the version has loaded, or if loading failed, the label may be empty and the line
        // does without it.
        subtitle = label.empty() ? tr("update_settings_subtitle_empty")
                                 : tr("update_settings_version", {{"version", label}});
        onTap = check;
        trailing = statusBadge(badgeText);
        break;
      case UpdatePhase::checking:
        subtitle = tr("update_settings_checking");
        trailing = stepSpinner(g::busy);
        break;
      case UpdatePhase::upToDate:
        subtitle = tr("update_up_to_date") + " · " + updateVersionLabel(v);
        onTap = check;
        trailing = statusBadge(badgeText);
        break;
      case UpdatePhase::available:
        subtitle = tr("update_available_title", {{"version", offerLabel}});
        onTap = [this] { updateAction(); };
        // The pill gets a copy of onTap, so tapping it or the row does the same.
        trailing = tilePill("settings-update-now", tr("update_action_update"), onTap);
        break;
      case UpdatePhase::downloading:
        subtitle =
            tr("update_settings_downloading", {{"percent", std::to_string(updatePercent(s))}});
        trailing = Spinner({.key = Key("settings-update-progress"),
                            .value = s.progress(),
                            .color = app_colors::brand,
                            .trackColor = g::track,
                            .thickness = 2.6,
                            .size = 22});
        break;
      case UpdatePhase::ready:
        onTap = restart;
        // No pill here: the card below shows the command and, for a package, the button to open
        // it. The row itself still calls restartToUpdate when tapped.
        if (s.linuxCommand) {
          subtitle = tr("update_linux_title", {{"version", offerLabel}});
        } else {
          subtitle = tr("update_settings_ready");
          if (s.vpnConnected) subtitle += " · " + tr("update_ready_vpn");
          trailing = tilePill("settings-update-restart", tr("update_restart"), restart);
        }
        break;
      case UpdatePhase::installing:
        subtitle = tr("update_installing");
        trailing = stepSpinner(g::done);
        break;
      case UpdatePhase::failed:
        subtitle = updateFailureTitle(s) + " · " + updateFailureText(s.failure);
        onTap = retry;
        trailing = tilePill("settings-update-retry", tr("update_retry"), retry);
        break;
    }

    // Busy phases keep the tile's normal look; a tap there does nothing.
    Widget tile =
        TextByIconTile({.key = Key("settings-check-updates"),
                        .title = tr("update_check_title"),
                        .subtitle = subtitle,
                        .onPressed = onTap ? onTap : [] {},
                        .leading = SettingsIconBadge(app_icons::systemUpdate, kSettingsAccentColor,
                                                     kSettingsRowBadgeBox, kSettingsRowBadgeIcon),
                        .trailing = trailing});
    // The same condition as in the ready case above, so the row left without a pill is the one
    // that gets the card.
    if (s.phase != UpdatePhase::ready || !s.linuxCommand) return tile;
    return Column(
        {tile,
         Padding(EdgeInsets::only(16, 0, 16, 12),
                 updateStatusCard({.state = s,
                                   .currentVersion = v,
                                   .onCopied = [] { AppUpdater::instance().linuxCommandCopied(); },
                                   .onOpenPackage = restart}))},
        {.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min});
  }

 private:
  // A failed lookup is not shown: v stays empty and is stored as such. A cancellation is thrown on
  // instead, so that the coroutine ends rather than carrying on as if the lookup had merely
  // failed.
  Task<void> loadVersion() {
    const Alive alive = this->alive();
    std::string v;
    try {
      v = co_await AppUpdater::instance().environment().clientVersion();
    } catch (...) {
      rethrowIfCancelled();
    }
    // The tile may have been removed during the wait; setState must not run then.
    if (!alive) co_return;
    setState([&] { version_ = v; });
  }

  // Telemetry goes first, and only when there is an offer to name. Then an update that installs in
  // the app starts its download, while another kind has its offer opened by the banner's launcher.
  // With neither, the tap does nothing.
  void updateAction() {
    AppUpdater& updater = AppUpdater::instance();
    const UpdateState s = updater.value();
    if (s.offer) {
      AppActionEvents::send("update_prompt_accepted",
                            {{"version", s.offer->version},
                             {"target", updateTargetName(s.offer->target)},
                             {"surface", "settings"}},
                            /*anywhere=*/true);
    }
    if (s.installsInApp) {
      spawn(updater.download(), "update-download");
    } else if (s.offer) {
      spawn(UpdateAvailableCardWidget::launchOffer(*s.offer), "update-offer");
    }
  }

  // Empty until loadVersion is done.
  std::string version_;
  Subscription subscription_;
};
}  // namespace

Widget updateSettingsTile() { return make<UpdateSettingsTile>(); }

}  // namespace quelvo
