/*
 * Shows the update card over the home screen and reports what the user does with it. The banner's
 * state listens to the updater, the server switch and the status design, and asks
 * updateBannerVisible at each build whether a card belongs there. An available offer that is not
 * installed in the application gets the prompt card, whose tap opens an address; other visible
 * states get the status card, whose buttons drive the updater. Dismissals are remembered by
 * version and by step, and both feed back into the visibility test.
 */
#include "widgets/home/update_available_banner.h"

#include <glib.h>

#include "foundation/cancellation.h"
#include "localization/text_case.h"
#include "localization/translations.h"
#include "services/my_api/site_endpoint.h"
#include "services/quelvo_outbound_links.h"
#include "services/update/app_updater.h"
#include "services/update_check/app_version.h"
#include "services/update_check/update_check.h"
#include "utils/tv_device.h"
#include "widgets/app_colors.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/controls.h"
#include "widgets/home/status/vpn_status_design.h"
#include "widgets/icon_mark.h"
#include "widgets/inherited.h"
#include "widgets/suspended_services/suspended_seams.h"
#include "widgets/text.h"
#include "widgets/update/update_status_card.h"

namespace quelvo {

namespace {

// Declared ahead because the widget's base takes the state type as an argument, while the state in
// turn needs the complete widget.
class UpdateAvailableBannerState;

class UpdateAvailableBannerWidget
    : public StatefulOf<UpdateAvailableBannerWidget, UpdateAvailableBannerState> {
 public:
  explicit UpdateAvailableBannerWidget(UpdateAvailableBannerOptions o) : o(std::move(o)) {}
  UpdateAvailableBannerOptions o;
  std::string typeName() const override { return "UpdateAvailableBanner"; }
};

constexpr double kCardMaxWidth = 560;

// The phases in which closing the card means turning down its offer. Installing and failed are
// left out, so closing there hides the step without dismissing the version.
bool offerPhase(UpdatePhase p) {
  return p == UpdatePhase::available || p == UpdatePhase::downloading || p == UpdatePhase::ready;
}

// GLib returns a newly allocated string, or null when there is no valid scheme; null becomes an
// empty string, and g_free accepts it. Lower-casing lets "HTTPS" match too.
std::string schemeOf(const std::string& uri) {
  gchar* scheme = g_uri_parse_scheme(uri.c_str());
  std::string out = lowerAscii(scheme ? scheme : "");
  g_free(scheme);
  return out;
}

// The encoded flag keeps percent escapes as written, so "/a%20b" stays valid when it is put into
// another address. Query and fragment are dropped. The path belongs to the parsed object and must
// be copied before the unref.
std::optional<std::string> pathOf(const std::string& uri) {
  GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!parsed) return std::nullopt;
  std::string path = g_uri_get_path(parsed) ? g_uri_get_path(parsed) : "";
  g_uri_unref(parsed);
  return path;
}

// The card's own launch: only https addresses leave the application (the manifest that carries
// the offer is not signed).
Task<bool> launchHttps(std::string uri) {
  // A refused scheme reads as a launch that did not open, which lets launchOffer go on to its
  // fallback.
  if (schemeOf(uri) != "https") co_return false;
  Task<bool> launching = launchUrl(std::move(uri), LaunchMode::externalApplication);
  co_return co_await launching;
}

class UpdateAvailableBannerState : public quelvo::State<UpdateAvailableBannerWidget> {
 public:
  void initState() override {
    // In TV mode nothing is subscribed and no check is started from here; build returns the empty
    // child as well.
    if (TvDevice::active()) return;
    AppUpdater& updater = AppUpdater::instance();
    stateSub_ = updater.state().addListener([this] { _onState(); });
    switchSub_ = UpdateAvailableBannerSwitch::serverEnabled().addListener([this] { setState(); });
    designSub_ = VpnStatusDesignFlag::design().addListener([this] { setState(); });
    spawn(updater.ensureChecked(), "update banner check");
    spawn(loadVersion(), "update banner version");
    // The updater may already hold a state from before the subscription, and listeners hear only
    // changes, so the current one is handled once by hand.
    _onState();
  }
  void dispose() override {
    // The listeners capture this, so they must be gone before the state is.
    stateSub_.reset();
    switchSub_.reset();
    designSub_.reset();
  }

  Widget build(BuildContext& context) override {
    // Always a positioned child: the home stack sizes any other child to the whole screen.
    const auto none = [] { return Positioned({.left = 0, .bottom = 0, .child = SizedBox(0, 0)}); };
    if (TvDevice::active()) return none();
    const auto& o = widget().o;
    const UpdateState s = AppUpdater::instance().value();
    if (o.hidden || !_visible(s)) {
      // Hiding is recorded too, so the host hears when the card goes away as well as when it
      // appears.
      _record(false);
      return none();
    }
    Widget card;
    if (s.phase == UpdatePhase::available && s.offer && !s.installsInApp) {
      card = UpdateAvailableCard(
          {.offer = *s.offer, .currentVersion = version_, .onDismiss = [this] { _close(); }});
    } else {
      card = statusCard(s);
    }
    _record(true);
    const double height = mediaOf(context).size.height;
    // Without a given sheet height a fifth of the screen is assumed: at 800 px that is 160, which
    // puts the card 172 px above the bottom, plus bottomGap.
    const double sheet = o.sheetHeight.value_or(height * 0.2);
    Widget sized = Center(ConstrainedBox({.maxWidth = kCardMaxWidth, .child = card}));
    // The zero padding adds no space; it is there to carry cardKey.
    if (o.cardKey) sized = Padding(EdgeInsets::all(0), sized, *o.cardKey);
    return Positioned(
        {.left = 16, .right = 16, .bottom = sheet + 12 + o.bottomGap, .child = sized});
  }

  bool _visible(const UpdateState& s) const {
    return updateBannerVisible(s, UpdateAvailableBannerSwitch::serverEnabled().value(), _closedStep,
                               _dismissedVersions);
  }

  void _close() {
    AppUpdater& updater = AppUpdater::instance();
    const UpdateState s = updater.value();
    // Without a live offer only the current step is closed. The updater is told for an up-to-date
    // result or a failed check; after other failures its state stays and just this card hides.
    if (!offerPhase(s.phase) || !s.offer) {
      _closedStep = updateStepKey(s);
      if (s.phase == UpdatePhase::upToDate ||
          (s.phase == UpdatePhase::failed && s.failedStep == "check")) {
        spawn(updater.dismiss(), "update dismiss");
      }
    } else {
      // Both records are needed: the version hides later automatic offers of it, while the step
      // also hides a card opened from the menu, for which dismissed versions do not count.
      _dismissedVersions.insert(s.offer->version);
      _closedStep = updateStepKey(s);
      spawn(updater.dismiss(), "update dismiss");
      updatePromptEvent("update_prompt_dismissed", *s.offer);
    }
    if (mounted()) setState();
  }

 private:
  void _onState() {
    const UpdateState s = AppUpdater::instance().value();
    // Only automatic offers are matched with earlier dismissals, and a version already covered by
    // the set is not looked up again.
    if (s.offer && offerPhase(s.phase) && s.trigger == UpdateTrigger::autoCheck &&
        !isUpdateOfferDismissed(s.offer, _dismissedVersions)) {
      if (s.dismissed) {
        // Copying the flag into the set keeps the version hidden here even if a later state
        // arrives without it.
        _dismissedVersions.insert(s.offer->version);
      } else {
        spawn(askDismissed(s.offer->version), "update dismissed");
      }
    }
    if (!mounted()) return;
    setState();
    // The shown event goes out once while the same version stays on offer, however many state
    // changes arrive; _shownVersion holds just the last one reported.
    if (s.offer && s.phase == UpdatePhase::available && _visible(s) &&
        _shownVersion != s.offer->version) {
      _shownVersion = s.offer->version;
      updatePromptEvent("update_prompt_shown", *s.offer);
    }
  }

  // The version is taken by value because it is used after the await. The card can be visible
  // until the answer arrives.
  Task<void> askDismissed(std::string version) {
    const Alive alive = this->alive();
    Task<bool> asking = UpdateCheck::isDismissed(version);
    const bool dismissed = co_await asking;
    // The state may have been disposed during the wait, so the token is tested before any member
    // is touched.
    if (!alive || !dismissed) co_return;
    _dismissedVersions.insert(version);
    setState();
  }

  // Until this finishes, and when the environment has no version reader, the cards get an empty
  // current version.
  Task<void> loadVersion() {
    const Alive alive = this->alive();
    std::string v;
    auto& env = AppUpdater::instance().environment();
    if (env.clientVersion) {
      Task<std::string> reading = env.clientVersion();
      v = co_await reading;
    }
    if (!alive) co_return;
    setState([&] { version_ = v; });
  }

  Widget statusCard(const UpdateState& s) {
    AppUpdater& updater = AppUpdater::instance();
    // The offer and trigger are copied at build time, so a button acts on what its card showed
    // even if the updater has moved on since.
    const auto offer = s.offer;
    const bool automatic = s.trigger == UpdateTrigger::autoCheck;
    return updateStatusCard(
        {.state = s,
         .currentVersion = version_,
         .onUpdate =
             [&updater, offer] {
               if (offer) updatePromptEvent("update_prompt_accepted", *offer);
               spawn(updater.download(), "update download");
             },
         .onCancel =
             [this, &updater, offer, automatic] {
               // Cancelling an automatic update counts as turning the version down; one started
               // from the menu is merely cancelled. The version is recorded before cancelDownload,
               // so the state change that follows is already judged with it dismissed.
               if (offer && automatic) {
                 _dismissedVersions.insert(offer->version);
                 updatePromptEvent("update_prompt_dismissed", *offer);
               }
               updater.cancelDownload();
               if (mounted()) setState();
             },
         .onRestart = [&updater] { spawn(updater.restartToUpdate(), "update restart"); },
         .onRetry = [&updater] { spawn(updater.retry(), "update retry"); },
         .onClose = [this] { _close(); },
         .onCopied = [&updater] { updater.linuxCommandCopied(); },
         .onOpenPackage = [&updater] { spawn(updater.restartToUpdate(), "update package"); }});
  }

  // Called from build, so the host's callback waits until the frame is done, when a new layout can
  // be requested. Repeated builds with the same visibility report nothing.
  void _record(bool shown) {
    if (shown == _cardShown) return;
    _cardShown = shown;
    addPostFrameCallback([this, alive = alive()] {
      // The state can go away before the frame ends. The callback is read from the widget at this
      // point, so the newest options are used.
      if (alive && widget().o.onLayoutChanged) widget().o.onLayoutChanged();
    });
  }

  // Versions turned down, as known to this state; it starts empty and is refilled from the updater
  // and from stored dismissals.
  std::set<std::string> _dismissedVersions;
  // The updateStepKey of the last card closed; a later close overwrites it.
  std::optional<std::string> _closedStep;
  std::optional<std::string> _shownVersion;
  bool _cardShown = false;
  std::string version_;
  std::optional<Subscription> stateSub_, switchSub_, designSub_;
};
}  // namespace

// Joins phase and version, with "null" for no offer. Closing the card while 2.4.0 is available
// therefore does not hide the downloading step of 2.4.0, whose key differs.
std::string updateStepKey(const UpdateState& state) {
  return std::string(updatePhaseName(state.phase)) + "|" +
         (state.offer ? state.offer->version : std::string("null"));
}

// A dismissal covers the same version and older ones, so turning down 2.4.0 also hides 2.3.0 but
// not 2.5.0.
bool isUpdateOfferDismissed(const std::optional<UpdateOffer>& offer,
                            const std::set<std::string>& dismissedVersions) {
  if (!offer) return false;
  if (dismissedVersions.contains(offer->version)) return true;
  const auto mine = AppVersion::tryParse(offer->version);
  // A version that cannot be parsed is hidden only by the exact match above.
  if (!mine) return false;
  for (const auto& text : dismissedVersions) {
    const auto other = AppVersion::tryParse(text);
    if (!other) continue;
    const int c = other->compareMarketing(*mine);
    if (c > 0) return true;
    // At equal marketing versions the build decides: with build 12 dismissed, build 10 is hidden
    // and build 13 is shown. If either side has no build, the equal version is enough.
    if (c == 0 && (!mine->build() || !other->build() || *mine->build() <= *other->build())) {
      return true;
    }
  }
  return false;
}

// Visibility is decided in order: the server switch, the closed step, then the phase. The first
// two can hide any phase, even installing.
bool updateBannerVisible(const UpdateState& s, bool serverEnabled,
                         const std::optional<std::string>& closedStep,
                         const std::set<std::string>& dismissedVersions) {
  const bool automatic = s.trigger == UpdateTrigger::autoCheck;
  // The switch silences automatic offers only; a check the user started still shows its result.
  if (!serverEnabled && automatic) return false;
  if (closedStep && *closedStep == updateStepKey(s)) return false;
  // Dismissals are ignored for other triggers, so asking from the menu brings a dismissed version
  // back.
  const bool dismissed =
      automatic && (s.dismissed || isUpdateOfferDismissed(s.offer, dismissedVersions));
  const bool menu = s.trigger == UpdateTrigger::menu;
  switch (s.phase) {
    case UpdatePhase::idle:
      return false;
    case UpdatePhase::checking:
    case UpdatePhase::upToDate:
      // Checking and finding nothing new are worth a card only when the user asked.
      return menu;
    case UpdatePhase::available:
      return s.offer && !dismissed;
    case UpdatePhase::downloading:
    case UpdatePhase::ready:
      return !dismissed;
    case UpdatePhase::installing:
      return true;
    case UpdatePhase::failed:
      // A failed check stays quiet unless it came from the menu; a failure in any later step is
      // shown.
      return s.failedStep != "check" || menu;
  }
  return false;
}

Widget UpdateAvailableBanner(UpdateAvailableBannerOptions options) {
  return make<UpdateAvailableBannerWidget>(std::move(options));
}

ValueNotifier<bool>& UpdateAvailableBannerSwitch::serverEnabled() {
  // Starts on, so automatic offers are not held back before a server value is set.
  static ValueNotifier<bool> on(true);
  return on;
}

void updatePromptEvent(const std::string& name, const UpdateOffer& offer) {
  homeNoticeSeams().sendEvent(
      name, {{"version", offer.version}, {"target", updateTargetName(offer.target)}}, true);
}

Widget UpdateAvailableCardWidget::build(BuildContext&) const {
  const std::string key =
      o.offer.target == UpdateTarget::appStore     ? "update_available_app_store"
      : o.offer.target == UpdateTarget::testFlight ? "update_available_testflight"
      : o.offer.target == UpdateTarget::googlePlay ? "update_available_google_play"
                                                   : "update_available_download";
  // The tap handler can outlive this widget, so it holds its own copy of the offer.
  const UpdateOffer offer = o.offer;
  Widget tapArea = GestureDetector(
      {.key = Key("update-available-button"),
       .onTap =
           [offer] {
             updatePromptEvent("update_prompt_accepted", offer);
             spawn(UpdateAvailableCardWidget::launchOffer(offer), "update offer");
           },
       .mouseCursor = "pointer",
       .child = Row(
           {IconMark(36,
                     {.color = app_colors::brand.withOpacity(0.18),
                      .radius = BorderRadius::circular(12)},
                     Icon(app_icons::update, {.size = 20, .color = Colors::white})),
            SizedBox(12, 0),
            Expanded(Column(
                {Text(tr("update_available_title", {{"version", offer.label(o.currentVersion)}}),
                      {.key = Key("update-available-title"),
                       .style =
                           {.size = 14.0, .weight = FontWeight::semiBold, .color = Colors::white},
                       .maxLines = 1,
                       .overflow = TextOverflow::ellipsis}),
                 SizedBox(0, 2),
                 Row({Flexible(Text(tr(key), {.key = Key("update-available-action"),
                                              .style = {.size = 12.0, .color = app_colors::muted},
                                              .maxLines = 1,
                                              .overflow = TextOverflow::ellipsis})),
                      Icon(Icons::chevronRight, {.size = 16, .color = app_colors::muted})})},
                {.crossAxisAlignment = CrossAxisAlignment::start,
                 .mainAxisSize = MainAxisSize::min}))})});
  // The close button sits beside the tap area, not inside it, so closing does not also accept the
  // offer.
  return UpdateCardBox(
      Key("update-available-banner"), EdgeInsets::only(12, 10, 2, 10),
      Row({Expanded(tapArea), IconButton({.key = Key("update-available-dismiss"),
                                          .icon = Icons::close,
                                          .onPressed = o.onDismiss,
                                          .tooltip = tr("update_available_dismiss"),
                                          .foreground = app_colors::muted})}));
}

// For a download, the offer's path is put on the site's current base address; store targets use
// the offer's address unchanged. The offer is taken by value because it is read after several
// awaits.
Task<void> UpdateAvailableCardWidget::launchOffer(UpdateOffer offer) {
  std::string address = offer.uri;
  if (offer.target == UpdateTarget::download) {
    try {
      Task<std::string> asking = SiteEndpoint::ready();
      std::string base = co_await asking;
      const auto path = pathOf(offer.uri);
      // Exactly one slash joins the two: a base ending in "//" with path "files/a" ends in
      // "/files/a". An unparsable offer or an empty base leaves the offer's own address in place.
      if (path && !base.empty()) {
        while (!base.empty() && base.back() == '/') base.pop_back();
        address = base + (path->starts_with("/") ? "" : "/") + *path;
      }
    } catch (...) {
      // Cancellation must pass through this catch-all first; swallowed here, a cancelled task
      // would go on to open a page.
      rethrowIfCancelled();
      address = offer.uri;
    }
  }
  bool opened = false;
  try {
    Task<bool> launching = launchHttps(address);
    opened = co_await launching;
  } catch (...) {
    rethrowIfCancelled();
    opened = false;
  }
  // Only TestFlight has a second page to try, and only when the first address was refused or did
  // not open.
  if (opened || offer.target != UpdateTarget::testFlight) co_return;
  try {
    Task<bool> fallback = launchHttps(kTestFlightPage);
    co_await fallback;
  } catch (...) {
    // Any other failure ends here quietly, as there is no further page to try.
    rethrowIfCancelled();
  }
}

Widget UpdateAvailableCard(UpdateAvailableCardOptions options) {
  return make<UpdateAvailableCardWidget>(std::move(options));
}

}  // namespace quelvo
