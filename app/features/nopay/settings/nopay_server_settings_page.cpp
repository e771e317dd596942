/*
 * Shows the running trial's exit, end time and entry, with switches for local-direct, pair entry
 * and IPv6 and a button to change the location. Each build reads the engine's current view, and a
 * subscription rebuilds the page when the engine changes. The three switches take one path: mark
 * the change as pending, start it in the engine, and let _runChange clear the mark and show a
 * failure. A pending change also disables the other two switches. The functions at the end open
 * and register the trial's pages.
 */
#include "features/nopay/settings/nopay_server_settings_page.h"

#include <utility>

#include "features/nopay/nopay_palette.h"
#include "features/nopay/settings/nopay_best_location_page.h"
#include "features/nopay/settings/nopay_local_direct_card.h"
#include "features/nopay/settings/nopay_pair_entry_card.h"
#include "features/nopay/settings/screens/nopay_engine_location_source.h"
#include "features/nopay/settings/screens/nopay_ipv6_card.h"
#include "features/nopay/ui/nopay_tr.h"
#include "localization/translations.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"
#include "widgets/basic.h"
#include "widgets/buttons/pressable.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/navigator.h"
#include "widgets/others/primary_background.h"
#include "widgets/quelvo_app_bar.h"
#include "widgets/rebuild_on_change.h"
#include "widgets/route.h"
#include "widgets/scroll.h"
#include "widgets/snack_bar.h"
#include "widgets/text.h"
#include "widgets/texts/texts.h"

namespace quelvo {

namespace {

constexpr Color kNopaySettingsFill = Color::rgb(0x1A2644);

TextStyle npSettingsSettingsText(double size, Color color = Colors::white,
                                 FontWeight weight = FontWeight::regular) {
  return {.family = std::string("Raleway"), .size = size, .weight = weight, .color = color};
}

// The stages in which the page has something to show; in any other, build() makes the page close
// itself.
bool npSettingsStaysOpen(NopayHomeStage stage) {
  return stage == NopayHomeStage::picking || stage == NopayHomeStage::running ||
         stage == NopayHomeStage::vpnOff;
}

// Drawn at half opacity and deaf to the pointer when not enabled.
Widget npSettingsChangeLocationButton(bool enabled, std::function<void()> onTap) {
  const std::string label = npTr("change_location");
  Widget body = Container(
      {.padding = EdgeInsets::symmetric(16, 14),
       .decoration =
           BoxDecoration{.color = kNopaySettingsFill, .radius = BorderRadius::circular(14)},
       .child = Row({Icon(Icons::public_, {.size = 20, .color = Colors::white}),
                     Expanded(Text(label, {.style = npSettingsSettingsText(15, Colors::white,
                                                                           FontWeight::semiBold)})),
                     Icon(Icons::chevronRight, {.size = 20, .color = nopay_palette::muted})},
                    {.spacing = 12})});
  // The callback is left out as well as the pointer blocked, because IgnorePointer does not stop
  // activation that comes without a pointer, such as from the keyboard.
  Widget button = Pressable({.key = Key("nopay-settings-change-location"),
                             .onPressed = enabled ? std::move(onTap) : nullptr,
                             .focusRadius = 14,
                             .label = label,
                             .child = std::move(body)});
  if (enabled) return button;
  return Opacity(0.5, IgnorePointer(std::move(button)));
}

// The seam's form: only the trial's own source opens its page.
Task<bool> openNopayBestFromChangeLocation(BuildContext& context,
                                           std::shared_ptr<NopayLocationSource> source) {
  // The cast shares ownership with the caller's pointer. A null or different source gives false,
  // the same answer as a page closed without a switch.
  auto own = std::dynamic_pointer_cast<NopayEngineLocationSource>(source);
  if (!own) return readyTask(false);
  return NopayBestLocationPage::open(context, std::move(own));
}

}  // namespace

Widget MakeNopayServerSettingsPage(NopayEngine& engine) {
  auto w = std::make_shared<NopayServerSettingsPage>(engine);
  w->key = Key("nopay-settings-page");
  return w;
}

void NopayServerSettingsPageState::initState() {
  // Reported here and not in build(), so a page counts as one screen view however often it is
  // rebuilt.
  engine().ui().screen(NpScreen::a4c);
  sub_ = rebuildOnChange(engine(), *this);
}

void NopayServerSettingsPageState::dispose() { sub_.reset(); }

// Called from build(), where the navigator must not be changed, so the closing waits until the
// frame is done. The closing_ flag is not cleared again: later rebuilds in a closed stage add no
// second callback.
void NopayServerSettingsPageState::_closeSoon() {
  if (closing_) return;
  closing_ = true;
  addPostFrameCallback([this, alive = alive()] {
    // The page may have gone before the frame ended; alive is tested first because mounted()
    // already needs the object.
    if (!alive || !mounted()) return;
    Route* own = routeAround(context());
    NavigatorState* nav = own ? own->navigator() : nullptr;
    // If the user has left in the meantime, the route is no longer in the navigator and there is
    // nothing to close.
    if (!own || !nav || !nav->contains(*own)) return;
    // A pop takes the topmost route. With another page on top, such as change location, it would
    // close that one, so this page's route is then removed from beneath it.
    if (nav->isCurrent(*own)) {
      MyNavigator::pop(this->context());
    } else {
      nav->removeRoute(*own);
    }
  });
}

Widget NopayServerSettingsPageState::build(BuildContext&) {
  const NopayHomeView& view = engine().view();
  if (!npSettingsStaysOpen(view.stage)) _closeSoon();
  const bool switching = view.switchingTo.has_value();
  const bool pairPending = _pairPending.has_value();

  Widgets children;
  // An exit without a city name is shown by its country.
  const std::string place =
      view.exitPlace.cityName.empty() ? view.exitPlace.countryName : view.exitPlace.cityName;
  children.push_back(
      Text(place, {.key = Key("nopay-settings-place"),
                   .style = npSettingsSettingsText(24, Colors::white, FontWeight::bold)}));
  if (view.endsAt)
    children.push_back(Text(npTr("settings_until", {{"time", npClock(*view.endsAt)}}),
                            {.key = Key("nopay-settings-until"),
                             .style = npSettingsSettingsText(14, nopay_palette::muted)}));
  // The entry place is read without a test of its own, so isPair() has to imply that it is set.
  if (view.isPair())
    children.push_back(Text(npTr("row_entry", {{"city", view.entryPlace->cityName}}),
                            {.key = Key("nopay-settings-entry"),
                             .style = npSettingsSettingsText(14, nopay_palette::muted)}));
  children.push_back(SizedBox(0, 6));
  // While a change runs, the wanted value stands in for the engine's: with ruDirect false and a
  // switch to on, the card is built with true and applying. Once settled, the view decides again,
  // so a failed change falls back by itself.
  if (!view.directCountryName.empty())
    children.push_back(
        NopayTrialLocalDirectCard({.key = Key("nopay-direct-card"),
                                   .value = _localPending.value_or(view.ruDirect),
                                   .disabled = _localBusy || _ipv6Busy || pairPending || switching,
                                   .applying = _localPending.has_value(),
                                   .country = view.directCountryName,
                                   .onChanged = [this](bool on) { _toggle(on); }}));
  // Its own pending change is passed as applying, not as disabled; a second toggle meanwhile is
  // turned away in _togglePair.
  if (view.pairSwitch)
    children.push_back(NopayPairEntryCard({.value = _pairPending.value_or(view.isPair()),
                                           .home = view.pairSwitch->home,
                                           .country = view.pairSwitch->entryCountryName,
                                           .disabled = _localBusy || _ipv6Busy || switching,
                                           .applying = pairPending,
                                           .onChanged = [this](bool on) { _togglePair(on); }}));
  // Until the engine knows the IPv6 state, available and enabled are both false; known is what
  // tells that apart from IPv6 being off.
  children.push_back(NopayIpv6Card({.known = view.ipv6.has_value(),
                                    .available = view.ipv6 && view.ipv6->available,
                                    .enabled = view.ipv6 && view.ipv6->enabled,
                                    .profileWithoutIpv6 = view.ipv6Pending,
                                    .busy = _ipv6Busy,
                                    .disabled = _localBusy || pairPending || switching,
                                    .applied = _ipv6Applied,
                                    .onChanged = [this](bool on) { _toggleIpv6(on); }}));
  // The count matters only for a limited trial: 0 left disables the button, but 0 left with
  // switchesUnlimited keeps it usable.
  const bool noSwitchLeft = !view.switchesUnlimited && view.switchesLeft < 1;
  const bool canChange = !noSwitchLeft && !switching && !_ipv6Busy && !pairPending;
  children.push_back(npSettingsChangeLocationButton(
      canChange, [this] { spawn(_changeLocation(), "nopay change location"); }));

  // The callback may outlive the page: the guard says whether it still stands.
  const Alive page = alive();
  return PrimaryBackground(
      Column(
          {QuelvoAppBar({.title = AppBarTitleText(tr("server_settings")),
                         .leading = PrimaryIconButton({.key = Key("nopay-settings-back"),
                                                       .icon = Icons::arrowBack,
                                                       .onPressed =
                                                           [this, page] {
                                                             if (page && mounted())
                                                               MyNavigator::pop(this->context());
                                                           },
                                                       .tooltip = tr("back")}),
                         .automaticallyImplyLeading = false}),
           Expanded(ScrollView({.padding = EdgeInsets::only(16, 8, 16, 24),
                                .child = Column(std::move(children),
                                                {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                 .spacing = 12})}))},
          {.crossAxisAlignment = CrossAxisAlignment::stretch}),
      BgType::simple);
}

void NopayServerSettingsPageState::_toggle(bool on) {
  if (_localBusy) return;
  engine().ui().ruDirect(engine().view().directCountry, on);
  // Marked before the engine is asked, so a rebuild that the engine causes during the change
  // already shows it as pending. Both fields are set here and cleared together when the change
  // settles.
  setState([&] {
    _localBusy = true;
    _localPending = on;
  });
  spawn(_runChange(engine().setLocalDirect(on),
                   [this](bool) {
                     _localBusy = false;
                     _localPending.reset();
                   }),
        "nopay local direct");
}

void NopayServerSettingsPageState::_togglePair(bool on) {
  // Tests whether a value is present, not the value itself: a pending switch to off holds false
  // and still blocks a second toggle.
  if (_pairPending) return;
  setState([&] { _pairPending = on; });
  spawn(_runChange(engine().setPairEntry(on), [this](bool) { _pairPending.reset(); }),
        "nopay pair entry");
}

void NopayServerSettingsPageState::_toggleIpv6(bool on) {
  if (_ipv6Busy) return;
  // The last result is cleared first, so the card does not show an earlier change as applied while
  // a new one runs.
  setState([this] {
    _ipv6Busy = true;
    _ipv6Applied.reset();
  });
  spawn(_runChange(engine().setIpv6(on),
                   [this, on](bool ok) {
                     _ipv6Busy = false;
                     // Only a successful change leaves a result, and it records the value that was
                     // applied.
                     if (ok) {
                       _ipv6Applied = on;
                     } else {
                       _ipv6Applied.reset();
                     }
                   }),
        "nopay ipv6");
}

// Shared end of the three switches: waits for the engine's answer, settles the page's fields and
// reports a failure. The settle callbacks capture the page itself, so they must run only after the
// check that it still stands. If the page has gone, the answer is dropped without a message.
Task<void> NopayServerSettingsPageState::_runChange(Task<bool> changing,
                                                    std::function<void(bool ok)> settle) {
  const Alive alive = this->alive();
  const bool ok = co_await changing;
  if (!alive || !mounted()) co_return;
  // Settling inside setState rebuilds the page with its switches free again before any failure
  // message is shown.
  setState([&] { settle(ok); });
  if (!ok) _showFailure();
}

// Read at the time of failure: if the engine gives a wait of 30 seconds, the message names 30;
// otherwise it is the general text.
std::string NopayServerSettingsPageState::_failedText() const {
  if (const auto& wait = engine().view().switchWaitSeconds)
    return npTr("switch_wait", {{"n", std::to_string(*wait)}});
  return npTr("apply_failed");
}

void NopayServerSettingsPageState::_showFailure() {
  // Without a snack bar host around the page the failure goes unshown, and the switch simply
  // returns to the engine's value.
  if (auto* bars = snackBarsOf(context()))
    bars->show({.key = Key("nopay-settings-failed"), .message = _failedText()});
}

Task<void> NopayServerSettingsPageState::_changeLocation() {
  // Stays set until the opened page has closed, so a quick second tap does not push the page
  // twice.
  if (opening_) co_return;
  const Alive alive = this->alive();
  opening_ = true;
  NopayEngine& e = engine();
  e.ui().tap(NpTarget::changeLocation);
  auto opening = openNopayChangeLocation(context(), e);
  co_await opening;
  // This page can remove itself from beneath the location page when the trial's stage changes, so
  // the flag is touched only if the object still exists.
  if (alive) opening_ = false;
}

Task<void> openNopayChangeLocation(BuildContext& context, NopayEngine& engine) {
  engine.ui().screen(NpScreen::a4c2);
  ChangeLocationArgs args;
  // Each opening gets a new source, handed to the page through its arguments; it is built on the
  // engine, not on the settings page.
  args.nopaySource = std::make_shared<NopayEngineLocationSource>(engine);
  auto pushing = pages().open(context, kNopayChangeLocationRoute, args);
  co_await pushing;
}

Task<void> openNopayServerSettings(BuildContext& context, NopayEngine& engine) {
  // The arguments carry a bare pointer, so the engine has to outlive the opened page.
  auto pushing = pages().open(context, kNopayServerSettingsRoute, NopayServerSettingsArgs{&engine});
  co_await pushing;
}

void installNopaySettingsPages(PageRegistry& pages) {
  pages.add<ChangeLocationArgs>(kNopayChangeLocationRoute, [](const ChangeLocationArgs& args) {
    return MakeChangeLocationPage(args);
  });
  // Arguments without an engine fall back to the application's shared one.
  pages.add<NopayServerSettingsArgs>(
      kNopayServerSettingsRoute, [](const NopayServerSettingsArgs& a) {
        return MakeNopayServerSettingsPage(a.engine ? *a.engine : Nopay::engine());
      });
}

// Gives the change-location page its way to the best-location page. The seam passes a general
// location source, which the installed function narrows to the trial's own.
void installNopayLocationPages() {
  changeLocationSeams().nopayBestLocation.install(&openNopayBestFromChangeLocation);
}

}  // namespace quelvo
