// The free page's life and its frame: the app bar over one centred list holding the state's
// elements, and in the form state the bottom bar with the notice or problem and the main button.
#include "pages/free_vpn_page/free_vpn_page.h"

#include <utility>

#include "channels/plugin_registry.h"
#include "localization/translations.h"
#include "pages/free_vpn_page/free_vpn_page_state.h"
#include "services/free_vpn/free_analytics_events.h"
#include "utils/app_bar_inset.h"
#include "utils/my_navigator.h"
#include "widgets/basic.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/controls.h"
#include "widgets/free/free_elements.h"
#include "widgets/free/free_problem_card.h"
#include "widgets/home/status/vpn_permission_actions.h"
#include "widgets/inherited.h"
#include "widgets/others/primary_background.h"
#include "widgets/pop_back_button.h"
#include "widgets/quelvo_app_bar.h"
#include "widgets/scroll.h"
#include "widgets/semantics.h"
#include "widgets/text.h"
#include "widgets/texts/texts.h"

namespace quelvo {

namespace {

// Shared by the list, the bottom bar and the main button, whose width is 520 - 32 = 488.
constexpr double kFreePageMaxWidth = 520;
constexpr double kFreeProblemRegionHeight = 260;
constexpr double kFreeDisabledOpacity = 0.45;

// Caps the child's width and keeps it centred on wide windows. The list and the bottom bar both go
// through it with the same 16 side padding, so their edges line up.
Widget freePageWidth(Widget child) {
  return Align(
      {.alignment = Alignment::topCenter(),
       .child = ConstrainedBox({.maxWidth = kFreePageMaxWidth, .child = std::move(child)})});
}

}  // namespace

// Defined here because the page's header does not include the state's type.
std::unique_ptr<StateBase> FreeVpnPage::createState() const {
  return std::make_unique<FreeVpnPageState>();
}

Widget MakeFreeVpnPage(std::string placement) { return make<FreeVpnPage>(std::move(placement)); }

// The page view is tracked before loading starts, so it is sent even when the load fails. Without
// a lifecycle service the page simply gets no lifecycle changes.
void FreeVpnPageState::initState() {
  _track(free_events::kPageView);
  if (auto lifecycle = platformService<AppLifecycle>())
    lifecycleSub_ =
        lifecycle->addStateListener([this](AppLifecycleState s) { _lifecycleChanged(s); });
  spawn(_load(this, alive()), "free page load");
}

void FreeVpnPageState::dispose() {
  // Dropping the subscription comes first, as its listener holds a raw pointer to this state.
  lifecycleSub_ = {};
  _domains.clear();
}

// True only when loading ended with a signed-in user, no problem and ready capabilities. build
// uses it for both the form and the bottom bar, so the two appear together.
bool FreeVpnPageState::_formState() const {
  return !_loading && !_signedOut && !_loadProblem && _capabilities && _capabilities->ready();
}

// The branches run in order of precedence: loading hides everything else, signed out wins over a
// load problem, and the unavailable panel is left for capabilities that are missing or not ready.
Widget FreeVpnPageState::build(BuildContext& context) {
  Widgets body;
  if (_loading) {
    body.push_back(ProgressBar({.key = Key("free-vpn-loading"),
                                .color = kFreeAccentViolet,
                                .trackColor = Colors::white.withAlpha(0.08),
                                .thickness = 3}));
  } else if (_signedOut) {
    for (auto& w : _signedOutView()) body.push_back(std::move(w));
  } else if (_loadProblem) {
    body.push_back(FreeProblemCard({.text = _loadProblem->describe(_capabilities.get()).display(),
                                    .error = _loadProblem,
                                    .onRetry = [this] { _retryLoad(); }}));
  } else if (!_formState()) {
    body.push_back(FreeUnavailablePanel(
        {.capabilities = _capabilities,
         .upsell = _upsell(),
         .onSeePaid =
             [this] {
               // An expired free period leads to the personal upgrade; other reasons, and missing
               // capabilities, take the general one.
               if (_capabilities && _capabilities->blockedReason == "free_period_expired")
                 _upgradePersonal("unavailable");
               else
                 _upgrade(false, "unavailable");
             },
         .onShared = [this] { _upgrade(true, "unavailable_shared"); },
         .route = _savedRouteLabel()}));
  } else {
    body = _form();
  }

  BuildContext* at = &context;
  Widget back = PopBackButton(*at, Key("free-vpn-back"));
  Widget bar = QuelvoAppBar({.title = AppBarTitleText("FREE"), .leading = std::move(back)});
  // The list runs under the app bar, so its content starts below the system inset and the toolbar.
  // With an inset of 24 the first element sits at 24 + kToolbarHeight + 8.
  const double top = mediaOf(context).padding.top + kToolbarHeight;
  Widget list = ScrollView({.key = Key("free-vpn-page"),
                            .padding = EdgeInsets::only(16, top + 8, 16, 24),
                            .child = freePageWidth(Column(
                                std::move(body), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                  .mainAxisSize = MainAxisSize::min,
                                                  .spacing = 14}))});
  // The bar comes after the list in the stack so that it is painted over the scrolled content.
  Widgets page{
      Expanded(Stack({PositionedFill(std::move(list)),
                      Positioned({.left = 0, .top = 0, .right = 0, .child = std::move(bar)})},
                     {.fit = StackFit::expand}))};
  // Outside the Expanded part, so it keeps its own height and the list gets what remains.
  if (_formState()) page.push_back(_bottomBar());
  return PrimaryBackground(
      Column(std::move(page), {.crossAxisAlignment = CrossAxisAlignment::stretch}));
}

Widget FreeVpnPageState::_bottomBar() {
  Widgets column;
  // A problem takes the notice's place; the two are not shown together.
  if (_problemText) {
    column.push_back(_problemRegion());
  } else if (_notice) {
    column.push_back(Semantics(
        {.liveRegion = true,
         .child = Text(*_notice, {.key = Key("free-notice"),
                                  .style = {.size = 13, .color = Colors::white.withAlpha(0.85)},
                                  .align = TextAlign::center})}));
  }
  column.push_back(Center(_primaryButton()));
  // Added to the 12 below the button to clear the system's bottom inset: an inset of 34 gives 46.
  const double bottom = mediaOf(context()).padding.bottom;
  return Padding(
      EdgeInsets::only(16, 8, 16, 12 + bottom),
      freePageWidth(Column(std::move(column), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                               .mainAxisSize = MainAxisSize::min,
                                               .spacing = 10})));
}

// Builds the card with the actions that fit the problem. _problem may be null while its text is
// set; the reason is then empty, which gives neither a retry nor the notifications action.
Widget FreeVpnPageState::_problemRegion() {
  const std::string reason = _problem ? _problem->reason : std::string();
  // With a permission detail the card gets no retry, because the permission actions added below
  // bring their own.
  const bool retryable =
      !_permissionDetail && (reason == "free_connect_unconfirmed" || reason == "free_network" ||
                             reason == "free_domestic_profile_mismatch");
  FreeProblemCardOptions o{.text = _problemText.value_or(""), .error = _problem};
  // The extra true marks a takeover; the other connect calls here leave that argument at its
  // default.
  o.onTakeover = [this] { spawn(_connect(this, alive(), true), "free page takeover"); };
  if (reason == "free_notifications_required")
    o.onEnableNotifications = [this] {
      spawn(_enableNotificationsAndConnect(this, alive()), "free page notifications");
    };
  o.onTryShared = [this] { _upgrade(true, "error_shared"); };
  o.onCompare = [this] { _upgrade(false, "error_compare"); };
  o.onSignIn = [this] { spawn(_signIn(this, alive()), "free page sign in"); };
  if (retryable) o.onRetry = [this] { spawn(_connect(this, alive()), "free page retry"); };
  Widgets parts{FreeProblemCard(std::move(o))};
  if (_permissionDetail)
    parts.push_back(
        VpnPermissionActions({.key = Key("free-vpn-permission-actions"), .onRetry = [this] {
                                spawn(_connect(this, alive()), "free page permission retry");
                              }}));
  // A short card takes only its own height thanks to shrinkWrap; a longer one scrolls within 260,
  // so the main button stays in reach.
  return ConstrainedBox(
      {.maxHeight = kFreeProblemRegionHeight,
       .child = ScrollView(
           {.key = Key("free-vpn-problem"),
            .child = Column(std::move(parts), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                               .mainAxisSize = MainAxisSize::min,
                                               .spacing = 10}),
            .shrinkWrap = true})});
}

Widget FreeVpnPageState::_primaryButton() {
  // An active connection counts as connected only while the settings on the page are the saved
  // ones. Change the exit city while active and the button offers connect again, to apply the new
  // route.
  const bool connected = _freeActive() && _settingsSaved();
  // Disconnecting does not ask for valid settings; connecting does. Both wait until nothing else
  // is running.
  const bool enabled = current() && !_busy && (connected || _validSettings());
  const std::string label = _busy       ? tr("free_wait")
                            : connected ? tr("free_action_disconnect")
                                        : tr("free_action_connect");
  std::function<void()> press;
  if (enabled)
    press = [this, connected] {
      if (connected)
        spawn(_release(this, alive()), "free page release");
      else
        spawn(_connect(this, alive()), "free page connect");
    };
  Widget button = PrimaryTextButton({.key = Key("free-vpn-primary"),
                                     .text = label,
                                     .onPressed = std::move(press),
                                     .width = kFreePageMaxWidth - 32});
  if (enabled) return button;
  // Without an action the button takes no focus and reads as disabled; dimmed, it takes no taps.
  return IgnorePointer(Opacity(kFreeDisabledOpacity, std::move(button)));
}

}  // namespace quelvo
