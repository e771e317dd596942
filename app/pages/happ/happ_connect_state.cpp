// The Happ connect page's life cycle, loading and actions.
#include "pages/happ/happ_connect_state.h"

#include <algorithm>

#include "channels/clipboard.h"
#include "channels/plugin_registry.h"
#include "foundation/cancellation.h"
#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "platform/url_launcher.h"
#include "services/my_api/account_info_api.h"
#include "services/my_api/active_services_api.h"
#include "services/my_api/happ_link_api.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "services/telemetry/app_action_events.h"
#include "widgets/dialogs/confirm_dialog_kinds.h"

namespace quelvo {
namespace {

constexpr Logger kLog("HappConnectPage");
// The failure code by which _loadServiceLink recognises that a service needs the paywall and not
// an error message.
constexpr const char* kPaidOnlyCode = "sub_link_paid_only";

// Actions note this number before a wait and compare it afterwards; a difference means the answer
// belongs to an earlier account state.
int64_t currentRevision() { return MyAPI::accountRevision().value(); }

template <class T>
std::string failureText(const DataOrFailure<T>& result) {
  // A failure may carry no message, or one that displays as empty text; both end in the generic
  // error. So does an answer that succeeded without a value, which _rotateLink also treats as a
  // failure.
  if (result.message()) {
    std::string text = result.message()->display();
    if (!text.empty()) return text;
  }
  return tr("unexpected_error");
}

Task<std::optional<AccountInfo>> loadAccountForCheckout(int64_t revision) {
  AccountInfoArgs args;
  args.forCheckout = true;
  // Captures the number by value, because the closure is moved into the request and must not refer
  // to this function's locals.
  args.isCurrent = [revision]() -> std::optional<bool> { return currentRevision() == revision; };
  Task<DataOrFailure<AccountInfo>> asking = AccountInfoApi::getAccountInfo(std::move(args));
  Task<std::optional<DataOrFailure<AccountInfo>>> limited =
      withTimeout(std::move(asking), kHappAccountLoadLimit);
  const std::optional<DataOrFailure<AccountInfo>> answer = co_await limited;
  // No answer means the time limit ran out. That test has to come first, since the later ones look
  // into the answer. A changed revision or a failed request gives no account either.
  if (!answer || currentRevision() != revision || !answer->value()) co_return std::nullopt;
  co_return *answer->value();
}

void recordAction(const char* action, bool multiRouteX2) {
  AppActionEvents::send("ui_action", {{"action", action}, {"multi_route_x2", multiRouteX2}});
}

void putOnClipboard(const std::string& text) {
  if (auto clipboard = platformService<Clipboard>()) clipboard->writeText(text);
}

// Filtering external services and automatic pair entries must not leave the selector empty.
ActiveServiceList offeredServices(const ActiveServiceList& services) {
  // Null entries are dropped in both passes, which is why chooseService and _selectedService can
  // dereference the entries without a check. One external and one own service give only the own
  // one; a single external service is kept by the second pass.
  ActiveServiceList kept;
  for (const auto& s : services) {
    if (s && !s->isExternal() && !s->isRuAutoPairEntry) kept.push_back(s);
  }
  if (kept.empty()) {
    for (const auto& s : services) {
      if (s) kept.push_back(s);
    }
  }
  return kept;
}

// Picks the requested service, else the first that is neither free nor a guest test, else the
// first of the list. A requested id that is not in the list is simply passed over: with free "1"
// and paid "2", asking for "9" gives "2". The services must not be null.
std::optional<std::string> chooseService(const ActiveServiceList& services,
                                         const std::optional<std::string>& input) {
  if (input) {
    for (const auto& s : services) {
      if (s->id == *input) return s->id;
    }
  }
  for (const auto& s : services) {
    if (!s->isFree() && !s->isGuestTest()) return s->id;
  }
  if (!services.empty()) return services.front()->id;
  return std::nullopt;
}

}  // namespace

// The loader holds only the revision and nothing of the page, so it can still run after the page
// has gone.
HappAccountLoader HappConnectPageState::accountLoader(int64_t revision) {
  if (!MyAPI::_accessToken()) return {};
  return [revision] { return loadAccountForCheckout(revision); };
}

void HappConnectPageState::initState() {
  _qrOpen = false;
  // The listeners are attached before the first load is started, so an account change during that
  // load is noticed. They capture this and are held in _listeners until dispose clears them.
  _listeners.push_back(
      HappConnectPolicy::multiRouteX2Enabled.addListener([this] { _onPolicyChanged(); }));
  _listeners.push_back(
      HappConnectPolicy::policyRevision.addListener([this] { _onPolicyChanged(); }));
  _listeners.push_back(MyAPI::accountRevision().addListener([this] { _onAccountChanged(); }));
  spawn(_loadInitial(), "happ load");
}

void HappConnectPageState::didUpdateWidget(const HappConnectPage& old) {
  // A load still running for the old id needs no stopping: the new one raises _loadGeneration, and
  // the old result is dropped.
  if (old.serviceId != widget().serviceId) spawn(_loadInitial(), "happ load");
}

void HappConnectPageState::dispose() { _listeners.clear(); }

bool HappConnectPageState::_accountChangedSince(int64_t revision) const {
  return currentRevision() != revision;
}

// Null when nothing is selected or when the selected id is not in the list; callers must test for
// it.
ActiveServicePtr HappConnectPageState::_selectedService() const {
  if (!_selectedServiceId) return nullptr;
  for (const auto& s : _services) {
    if (s->id == *_selectedServiceId) return s;
  }
  return nullptr;
}

Task<void> HappConnectPageState::_loadInitial() {
  const Alive alive = this->alive();
  // If this load takes number 3 and the user picks a service meanwhile, _selectService raises the
  // counter to 4, and this load ends at its next check without touching the page.
  const int64_t generation = ++_loadGeneration;
  const int64_t revision = currentRevision();
  setState([this] {
    _loading = true;
    _status.reset();
  });
  GatewayAccessArgs access;
  access.accountLoader = accountLoader(revision);
  // Not awaited, so a slow policy refresh does not hold up the service list.
  spawn(HappConnectPolicy::refreshGatewayAccess(std::move(access)), "happ gateway access");

  ActiveServiceList fetched;
  try {
    Task<ActiveServiceList> fetching = _fetchServices(revision);
    fetched = co_await fetching;
  } catch (...) {
    // Cancellation has to leave the coroutine, so it is passed on before any other exception is
    // turned into an empty list.
    rethrowIfCancelled();
    fetched.clear();
  }
  // The alive test must stay first: the other two read the page object, which may no longer exist
  // after the wait.
  if (!alive || generation != _loadGeneration || _accountChangedSince(revision)) co_return;

  ActiveServiceList offered = offeredServices(fetched);
  // Chosen before the list is moved into _services below. List and selection are then set in one
  // setState, so no rebuild sees an id from one list beside the services of another.
  const std::optional<std::string> chosen = chooseService(offered, widget().serviceId);
  setState([&] {
    _services = std::move(offered);
    _selectedServiceId = chosen;
  });
  // The same generation and revision are handed on, so fetching the list and the link counts as
  // one load that a later one replaces as a whole.
  if (chosen && !chosen->empty()) {
    Task<void> loading = _loadServiceLink(*chosen, generation, revision);
    co_await loading;
    co_return;
  }
  setState([this] {
    _loading = false;
    _link.reset();
    _paywall = true;
  });
}

// Static: nothing of the page is touched after the wait.
Task<ActiveServiceList> HappConnectPageState::_fetchServices(int64_t revision) {
  // Read before the wait, while the account is still the one that asked. It is used only when the
  // request fails; a successful answer wins even if its list is empty.
  const std::optional<ActiveServiceList> cached =
      ActiveServicesCacheService::lastKnownForCurrentAccount();
  ActiveServicesArgs args;
  args.isCurrent = [revision]() -> std::optional<bool> { return currentRevision() == revision; };
  Task<DataOrFailure<ActiveServiceList>> asking =
      ActiveServicesApi::getActiveServices(std::move(args));
  const DataOrFailure<ActiveServiceList> result = co_await asking;
  // Tested before both returns, so neither a late answer nor the cached list of the earlier
  // account reaches the page.
  if (currentRevision() != revision) co_return ActiveServiceList{};
  if (result.isSuccess() && result.value()) co_return *result.value();
  co_return cached.value_or(ActiveServiceList{});
}

Task<void> HappConnectPageState::_loadServiceLink(std::string serviceId, int64_t generation,
                                                  int64_t revision) {
  const Alive alive = this->alive();
  // Looked up before the wait, because the selection may change during it. Both callers set
  // _selectedServiceId first, so this is the service being loaded; started earlier, the paywall
  // test below would look at the previous one.
  const ActiveServicePtr noted = _selectedService();
  Task<DataOrFailure<HappSubLink>> asking = HappLinkApi::getServiceHappLink(serviceId);
  const DataOrFailure<HappSubLink> result = co_await asking;
  if (!alive || generation != _loadGeneration || _accountChangedSince(revision)) co_return;
  if (result.isSuccess() && result.value()) {
    setState([&] {
      _loading = false;
      _paywall = false;
      _statusIsError = false;
      _link = *result.value();
    });
    co_return;
  }
  // For a free or guest test service any failure leads to the paywall, even a network error. For a
  // paid one only the paid-only code does; every other failure shows its message.
  const bool paywall =
      result.code() == kPaidOnlyCode || (noted && (noted->isFree() || noted->isGuestTest()));
  setState([&] {
    _loading = false;
    _link.reset();
    _paywall = paywall;
    if (!paywall) {
      _status = failureText(result);
      _statusIsError = true;
    }
  });
}

void HappConnectPageState::_selectService(const std::string& serviceId) {
  // Tapping the selected pill again does nothing once its link has loaded or failed. While a load
  // runs, the tap starts a fresh one.
  if (_selectedServiceId == serviceId && !_loading) return;
  const int64_t generation = ++_loadGeneration;
  const int64_t revision = currentRevision();
  setState([&] {
    _selectedServiceId = serviceId;
    _loading = true;
    _status.reset();
    _statusIsError = false;
  });
  spawn(_loadServiceLink(serviceId, generation, revision), "happ link");
}

Task<void> HappConnectPageState::_rotateLink() {
  if (_rotating || !_link) co_return;
  const Alive alive = this->alive();
  const int64_t revision = currentRevision();
  Task<std::optional<bool>> asking = showAppConfirmDialog(
      context(), tr("happ_rotate_confirm_body"), "happ-rotate-confirm-button",
      tr("happ_rotate_confirm_yes"), tr("happ_rotate_confirm_title"), dangerConfirmExtras());
  const std::optional<bool> answer = co_await asking;
  // The state may have changed while the dialog was open, so every condition is tested again.
  // Comparing with true also covers a dialog closed without an answer, and the second _rotating
  // test stops a rotation confirmed from another dialog.
  if (answer != true || !alive || _accountChangedSince(revision) || _rotating || !_link) co_return;
  const std::string serviceId = _link->serviceId;
  setState([this] {
    _rotating = true;
    _status.reset();
  });
  Task<DataOrFailure<HappSubLink>> rotating = HappLinkApi::rotateServiceHappLink(serviceId);
  const DataOrFailure<HappSubLink> result = co_await rotating;
  // The generation is deliberately not part of this test: choosing another service does not end
  // the rotation, and _rotating still has to be cleared below. After an account change
  // _onAccountChanged has already cleared it.
  if (!alive || _accountChangedSince(revision)) co_return;
  setState([this] { _rotating = false; });
  if (!result.isSuccess() || !result.value()) {
    _showStatus(failureText(result), true);
    co_return;
  }
  // The new link replaces only its own service's link: another service chosen meanwhile keeps
  // the link shown for it.
  if (_link && _link->serviceId == serviceId) setState([&] { _link = *result.value(); });
  _showStatus(tr("happ_rotate_success"));
}

// Link and device are taken by value, because the coroutine goes on after its caller has returned
// and the shown link may be replaced meanwhile.
Task<void> HappConnectPageState::_removeDevice(HappSubLink link, HappHwidDevice device) {
  // One unlinking at a time, whichever device it concerns.
  if (_removingDeviceId) co_return;
  const Alive alive = this->alive();
  const int64_t revision = currentRevision();
  setState([&] {
    _removingDeviceId = device.id;
    _status.reset();
  });
  Task<DataOrFailure<Nothing>> removing =
      HappLinkApi::removeServiceHappDevice(link.serviceId, device.id);
  const DataOrFailure<Nothing> result = co_await removing;
  if (!alive || _accountChangedSince(revision)) co_return;
  setState([this] { _removingDeviceId.reset(); });
  if (!result.isSuccess()) {
    _showStatus(failureText(result), true);
    co_return;
  }
  // Taken off the link shown now, so a rotation that ended meanwhile is not undone.
  if (_link && _link->serviceId == link.serviceId) {
    std::vector<HappHwidDevice> kept;
    for (const auto& d : _link->devices) {
      if (d.id != device.id) kept.push_back(d);
    }
    // Lowers the count along with the list, but not below zero: 3 becomes 2, and 0 stays 0.
    const int64_t used = std::max<int64_t>(0, _link->hwidUsed - 1);
    setState([&] { _link = _link->copyWith(std::move(kept), used); });
  }
  _showStatus(tr("happ_device_unlinked"));
}

Task<void> HappConnectPageState::_copyHappLink() {
  if (!_link) co_return;
  // Copies the plain link and not the deeplink. Nothing waits in this method, so _link stays set
  // to its end.
  putOnClipboard(_link->happUrl);
  recordAction("happ_copy_link", _link->multiRouteX2);
  _showStatus(tr("happ_link_copied"));
}

Task<void> HappConnectPageState::_importToHapp() {
  if (!_link) co_return;
  const std::optional<std::string> appLink = happ::happAppLink(*_link);
  if (!appLink) {
    kLog.warn("the link has no address Happ can open");
    co_return;
  }
  // Kept before the launch, since _link may be replaced or cleared while the launcher works. The
  // action is recorded here too, so it counts the tap and not a successful opening.
  const std::string happUrl = _link->happUrl;
  recordAction("happ_import_clicked", _link->multiRouteX2);
  const Alive alive = this->alive();
  bool opened = false;
  if (auto launcher = platformService<UrlLauncher>()) {
    try {
      Task<bool> launching = launcher->launchIn(*appLink, UrlLaunchMode::externalApplication);
      opened = co_await launching;
    } catch (...) {
      // Any exception other than cancellation counts as not opened and leads to the same fallback
      // as a missing launcher: the link is copied and the status says so.
      rethrowIfCancelled();
      opened = false;
    }
  }
  if (opened || !alive) co_return;
  putOnClipboard(happUrl);
  _showStatus(tr("happ_deeplink_unavailable"));
}

Task<void> HappConnectPageState::_openUpgradeCheckout(bool x2) {
  const Alive alive = this->alive();
  const int64_t revision = currentRevision();
  GatewayAccessArgs access;
  access.accountLoader = accountLoader(revision);
  Task<bool> refreshing = HappConnectPolicy::refreshGatewayAccess(std::move(access));
  // Unlike in _loadInitial the refresh is awaited, so the checkout opens after it has ended. Its
  // result is not examined; only a closed page or a changed account stops the checkout.
  co_await refreshing;
  if (!alive || _accountChangedSince(revision)) co_return;
  // On the paywall there may be no link and so no checkout address from it. _link and the selected
  // id are read after the wait and are therefore the current ones.
  Task<CheckoutOutcome> opening = HappConnectPolicy::openUpgradeCheckout(
      _link ? _link->upgradeCheckoutUrl : std::nullopt, Translations::language(), x2,
      _selectedServiceId, x2 ? kHappUpgradeX2Source : kHappFreePaywallSource);
  co_await opening;
}

void HappConnectPageState::_showStatus(std::string text, bool isError) {
  // Actions call this after their waits, when the page may already be unmounted.
  if (!mounted()) return;
  setState([&] {
    _status = std::move(text);
    _statusIsError = isError;
  });
}

void HappConnectPageState::_onAccountChanged() {
  if (!mounted()) return;
  // Drops what belonged to the previous account before the new load starts. _rotating and
  // _removingDeviceId must be reset here, because actions begun under the old revision return
  // without clearing them and would block later ones.
  setState([this] {
    _services.clear();
    _selectedServiceId.reset();
    _link.reset();
    _paywall = false;
    _rotating = false;
    _removingDeviceId.reset();
  });
  spawn(_loadInitial(), "happ load");
}

void HappConnectPageState::_onPolicyChanged() {
  // No field changes: the policy values live in HappConnectPolicy, and the empty setState only
  // asks for a rebuild that reads them again.
  if (mounted()) setState();
}

std::unique_ptr<StateBase> HappConnectPage::createState() const {
  return std::make_unique<HappConnectPageState>();
}

// Without an id the choice is left to chooseService once the list has arrived.
Widget MakeHappConnectPage(std::optional<std::string> serviceId) {
  auto page = std::make_shared<HappConnectPage>();
  page->serviceId = std::move(serviceId);
  return page;
}

}  // namespace quelvo
