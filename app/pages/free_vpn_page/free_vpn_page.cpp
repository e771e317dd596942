// The free page's life and its plain body: the states' texts, the problem card, the main button
// and the delete button.
#include "pages/free_vpn_page/free_vpn_page.h"

#include <utility>

#include "channels/plugin_registry.h"
#include "localization/translations.h"
#include "pages/free_vpn_page/free_vpn_page_state.h"
#include "services/free_vpn/free_analytics_events.h"
#include "widgets/basic.h"
#include "widgets/free/free_elements.h"
#include "widgets/free/free_problem_card.h"
#include "widgets/primary_loading.h"
#include "widgets/scroll.h"
#include "widgets/semantics.h"
#include "widgets/text.h"

namespace quelvo {

namespace {

Widget freePageText(const std::string& text, Key key = {}) {
  return Text(text, {.key = std::move(key), .style = {.size = 14, .color = Colors::white}});
}

}  // namespace

std::unique_ptr<StateBase> FreeVpnPage::createState() const {
  return std::make_unique<FreeVpnPageState>();
}

Widget MakeFreeVpnPage(std::string placement) { return make<FreeVpnPage>(std::move(placement)); }

void FreeVpnPageState::initState() {
  _track(free_events::kPageView);
  if (auto lifecycle = platformService<AppLifecycle>())
    lifecycleSub_ =
        lifecycle->addStateListener([this](AppLifecycleState s) { _lifecycleChanged(s); });
  spawn(_load(this, alive()), "free page load");
}

void FreeVpnPageState::dispose() {
  lifecycleSub_ = {};
  _domains.clear();
}

Widget FreeVpnPageState::build(BuildContext&) {
  Widgets body;
  body.push_back(Text(tr("free_page_title"),
                      {.key = Key("free-vpn-title"),
                       .style = {.size = 20, .weight = FontWeight::bold, .color = Colors::white}}));
  if (_loading) {
    body.push_back(PrimaryLoading(28, Key("free-vpn-loading")));
  } else if (_signedOut) {
    body.push_back(freePageText(tr("free_signed_out_text"), Key("free-vpn-signed-out")));
    body.push_back(FreePrimaryAction(
        {.key = Key("free-sign-in"), .label = tr("free_action_sign_in"), .onPressed = [this] {
           spawn(_signIn(this, alive()), "free page sign in");
         }}));
  } else if (_loadProblem) {
    body.push_back(FreeProblemCard({.text = _loadProblem->describe().display(),
                                    .error = _loadProblem,
                                    .onRetry = [this] { _retryLoad(); }}));
  } else if (_capabilities && !_capabilities->ready()) {
    body.push_back(
        FreeUnavailablePanel({.capabilities = _capabilities,
                              .upsell = _upsell(),
                              .onSeePaid =
                                  [this] {
                                    if (_capabilities->blockedReason == "free_period_expired")
                                      _upgradePersonal("unavailable");
                                    else
                                      _upgrade(false, "unavailable");
                                  },
                              .onShared = [this] { _upgrade(true, "unavailable_shared"); }}));
  } else {
    _form(body);
  }
  return ScrollView(
      {.key = Key("free-vpn-page"),
       .padding = EdgeInsets::all(16),
       .child = Column(std::move(body),
                       {.crossAxisAlignment = CrossAxisAlignment::stretch, .spacing = 12})});
}

void FreeVpnPageState::_form(Widgets& body) {
  body.push_back(freePageText(tr("free_page_intro")));
  std::string route;
  for (int64_t id : _cityIds)
    if (const FreeVpnLocation* l = _location(id)) route += (route.empty() ? "" : " — ") + l->label;
  body.push_back(freePageText(route.empty() ? tr("free_route_none") : route, Key("free-route")));
  if (_problem) {
    const std::string reason = _problem->reason;
    const bool retryable =
        !_permissionDetail && (reason == "free_connect_unconfirmed" || reason == "free_network" ||
                               reason == "free_domestic_profile_mismatch");
    FreeProblemCardOptions o{.text = _problemText.value_or(""), .error = _problem};
    o.onTakeover = [this] { spawn(_connect(this, alive(), true), "free page takeover"); };
    o.onEnableNotifications = [this] {
      spawn(_enableNotificationsAndConnect(this, alive()), "free page notifications");
    };
    o.onTryShared = [this] { _upgrade(true, "error_shared"); };
    o.onCompare = [this] { _upgrade(false, "error_compare"); };
    o.onSignIn = [this] { spawn(_signIn(this, alive()), "free page sign in"); };
    if (retryable) o.onRetry = [this] { spawn(_connect(this, alive()), "free page retry"); };
    body.push_back(FreeProblemCard(std::move(o)));
  } else if (_notice) {
    body.push_back(
        Semantics({.liveRegion = true, .child = freePageText(*_notice, Key("free-notice"))}));
  }
  const bool connected = _freeActive() && _settingsSaved();
  const bool enabled =
      mounted() && accountScope().isCurrent() && !_busy && (connected || _validSettings());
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
  body.push_back(FreePrimaryAction(
      {.key = Key("free-vpn-primary"), .label = label, .onPressed = std::move(press)}));
  if (_savedLoaded)
    body.push_back(FreeOutlineAction(
        {.key = Key("free-vpn-delete-button"),
         .label = tr("free_delete_button"),
         .onPressed = _busy ? std::function<void()>()
                            : [this] { spawn(_confirmDeleteVpn(this, alive()), "free delete"); },
         .color = Color::rgb(0xF87171)}));
}

}  // namespace quelvo
