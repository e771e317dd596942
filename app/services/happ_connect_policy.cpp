// HappConnectPolicy: the Happ switches per account revision, the gateway flag and the upgrade
// checkout.
#include "services/happ_connect_policy.h"

#include <glib.h>

#include <memory>
#include <utility>
#include <vector>

#include "foundation/cancellation.h"
#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "models/lenient_text.h"
#include "services/links/built_uri_text.h"
#include "services/links/uri_query_param.h"
#include "services/my_api/account_info_api.h"
#include "services/my_api/my_api.h"
#include "services/my_api/site_endpoint.h"
#include "services/my_api/uri_component.h"
#include "utils/process_instance.h"

namespace quelvo {
namespace {

constexpr Logger kHappConnectPolicyLog("HAPP");

using Params = std::vector<std::pair<std::string, std::string>>;

// The notifier the account listener was put on: a fresh MyAPI instance gets a new one.
Borrowed<const ValueNotifier<int64_t>>& listenedRevision() {
  // Kept only to compare addresses: it tells whether the current notifier is the one already
  // listened to.
  static Borrowed<const ValueNotifier<int64_t>> notifier;
  return notifier;
}

// Without the checkout module nothing opens and there is no order page.
Task<CheckoutOutcome> noCheckoutWindow(std::string, std::string, std::string) {
  co_return CheckoutOutcome::failed;
}

std::string noOrderPage(std::string, std::string) { return {}; }

// Encodes names and values and joins them in order, so kX2Params becomes
// "multi_route=x2&multi_route_x2=1". An empty list gives an empty string.
std::string joinQuery(const Params& params) {
  std::string query;
  for (const auto& [key, value] : params) {
    if (!query.empty()) query += '&';
    query += encodeUriComponent(key) + "=" + encodeUriComponent(value);
  }
  return query;
}

// The URL with each of `defaults` added unless a parameter of that name is already there; every
// other parameter stays. None when the text is no absolute URI or its query does not parse.
std::optional<std::string> withDefaultParams(const std::string& text, const Params& defaults) {
  // The encoded flag keeps percent escapes as they were written, so the parts can be put together
  // again without changing their meaning.
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (uri == nullptr) return std::nullopt;
  UriQueryPairs read = uriQueryPairs(uri);
  Params params = std::move(read.pairs);
  std::optional<std::string> out;
  // A query that was read only in part is not rebuilt, because the parameters that failed to parse
  // would vanish from the URL.
  if (read.complete) {
    for (const auto& [name, value] : defaults) {
      bool present = false;
      // A value already in the URL wins: "multi_route=x1" with the x2 defaults becomes
      // "multi_route=x1&multi_route_x2=1". The search includes parameters just added, so a name
      // repeated in the defaults goes in once.
      for (const auto& param : params) present = present || param.first == name;
      if (!present) params.emplace_back(name, value);
    }
    const std::string query = joinQuery(params);
    // The getters return pointers into `uri`, so it may be released only after the new text is
    // built. A null query leaves out the '?'.
    out = builtUriText(G_URI_FLAGS_ENCODED, g_uri_get_scheme(uri), g_uri_get_userinfo(uri),
                       g_uri_get_host(uri), g_uri_get_port(uri), g_uri_get_path(uri),
                       query.empty() ? nullptr : query.c_str(), g_uri_get_fragment(uri));
  }
  g_uri_unref(uri);
  return out;
}

const Params kX2Params = {{"multi_route", "x2"}, {"multi_route_x2", "1"}};

// Holds the checkout up for at most kHappSiteBaseWait. What the wait yields is not looked at, and
// a standard exception is only logged, so the order page gets built either way.
Task<void> waitForSiteBase() {
  try {
    auto ready = SiteEndpoint::ready();
    co_await withTimeout(std::move(ready), kHappSiteBaseWait);
  } catch (const std::exception& e) {
    kHappConnectPolicyLog.warn("site base not ready: {}", e.what());
  }
}

Task<bool> refreshGatewayAccessCall(HappAccountLoader loader) {
  HappConnectPolicy::_currentServerGatewayCheckoutAllowed();  // installs the listener
  // Read before the load is awaited, so that an account change during the load can be noticed
  // afterwards.
  const int64_t revision = MyAPI::accountRevision().value();
  // The last test asks whether a flag is known, not whether it permits: a known refusal is a
  // filled optional and starts no load.
  if (loader && MyAPI::auth() && !HappConnectPolicy::_currentServerGatewayCheckoutAllowed()) {
    try {
      auto loading = loader();
      const std::optional<AccountInfo> info = co_await loading;
      // If the revision moved from 4 to 5 during the load, the answer belongs to the former
      // account and is dropped.
      if (info && MyAPI::accountRevision().value() == revision) {
        HappConnectPolicy::applyAccountInfo(*info, revision);
      }
    } catch (const std::exception& e) {
      kHappConnectPolicyLog.warn("gateway access not loaded: {}", e.what());
    } catch (...) {
      rethrowIfCancelled();
      kHappConnectPolicyLog.warn("gateway access not loaded");
    }
  }
  co_return true;
}

// The arguments are taken by value because the coroutine still needs them after its first
// suspension, when the caller's own strings may be gone.
Task<CheckoutOutcome> openUpgradeCheckoutCall(std::optional<std::string> upgradeCheckoutUrl,
                                              std::string lang, bool x2,
                                              std::optional<std::string> serviceId,
                                              std::string source) {
  auto refreshing = HappConnectPolicy::refreshGatewayAccess();
  co_await refreshing;
  // The same blank test as in _upgradeUrl, so the order page is prepared exactly when that method
  // is going to use it.
  const bool backendUrl = upgradeCheckoutUrl && !trimText(*upgradeCheckoutUrl).empty();
  std::string orderPage;
  if (!backendUrl) {
    if (HappConnectPolicy::siteBaseWait.on()) {
      auto waiting = waitForSiteBase();
      co_await waiting;
    }
    orderPage = HappConnectPolicy::checkoutSeams().buildOrderHandoffUrl(lang, "personal");
  }
  const std::string url =
      HappConnectPolicy::_upgradeUrl(upgradeCheckoutUrl, orderPage, x2, serviceId);
  auto opening =
      HappConnectPolicy::checkoutSeams().openPayment(url, std::move(source), kHappCheckoutTitle);
  co_return co_await opening;
}

}  // namespace

HappCheckoutSeams::HappCheckoutSeams()
    : openPayment("CheckoutWindow::openPayment", noCheckoutWindow),
      buildOrderHandoffUrl("buildOrderHandoffUrl", noOrderPage) {}

HappCheckoutSeams& HappConnectPolicy::checkoutSeams() {
  return processInstance<HappCheckoutSeams>();
}

void HappConnectPolicy::install() {
  AccountInfoApi::switchHooks().happConnectPolicy = &HappConnectPolicy::applyServerPolicy;
}

// Keeps one listener per notifier; a second one on the same notifier would raise the policy
// revision twice for each account change. A changed address means a new notifier, which needs its
// own listener. The subscription is detached, so no handle to it is kept here.
void HappConnectPolicy::_ensureAccountListener() {
  const ValueNotifier<int64_t>* current = &MyAPI::accountRevision();
  if (_accountListenerInstalled && listenedRevision().get() == current) return;
  _accountListenerInstalled = true;
  listenedRevision() = current;
  current->addListener([] { _onAccountRevisionChanged(); }).detach();
}

// Forgets a gateway flag stored for another revision: one stored for 4 is cleared when the
// notifier reaches 5. The policy revision rises even if there was no flag to clear, since views
// follow account changes too.
void HappConnectPolicy::_onAccountRevisionChanged() {
  const int64_t revision = MyAPI::accountRevision().value();
  if (_serverGatewayCheckoutRevision && *_serverGatewayCheckoutRevision != revision) {
    _serverGatewayCheckoutRevision.reset();
    _serverGatewayCheckoutAllowed.reset();
  }
  _raisePolicyRevision();
}

void HappConnectPolicy::_raisePolicyRevision() {
  policyRevision.setValue(policyRevision.value() + 1);
}

// Takes over the switches and the gateway flag of one account revision and raises the policy
// revision at most once for all three.
void HappConnectPolicy::applyServerPolicy(bool gatewayCheckoutAllowed, bool happConnectEnabled,
                                          bool multiRouteX2On, int64_t accountRevision) {
  _ensureAccountListener();
  // An answer for any revision but the current one changes nothing, not even the two switches.
  if (accountRevision != MyAPI::accountRevision().value()) return;
  // Has to be worked out before the setters run; after them the old and new values would be equal.
  const bool switched =
      serverEnabled.value() != happConnectEnabled || multiRouteX2Enabled.value() != multiRouteX2On;
  serverEnabled.setValue(happConnectEnabled);
  multiRouteX2Enabled.setValue(multiRouteX2On);
  // An empty optional differs from both true and false, so the first flag counts as a change. So
  // does the same flag under a new revision.
  if (_serverGatewayCheckoutAllowed != gatewayCheckoutAllowed ||
      _serverGatewayCheckoutRevision != accountRevision) {
    _serverGatewayCheckoutAllowed = gatewayCheckoutAllowed;
    _serverGatewayCheckoutRevision = accountRevision;
  } else if (!switched) {
    return;
  }
  _raisePolicyRevision();
}

void HappConnectPolicy::applyAccountInfo(const AccountInfo& info, int64_t accountRevision) {
  applyServerPolicy(info.allowsGatewayCheckout(), info.happConnectEnabled,
                    info.happMultiRouteX2Enabled, accountRevision);
}

// Three answers are possible: allowed, refused, or none when nothing valid for the current
// revision is known. Callers must not read none as a refusal.
std::optional<bool> HappConnectPolicy::_currentServerGatewayCheckoutAllowed() {
  _ensureAccountListener();
  if (!_serverGatewayCheckoutAllowed ||
      _serverGatewayCheckoutRevision != MyAPI::accountRevision().value()) {
    return std::nullopt;
  }
  // A refusal holds signed in or not; a permission only for a signed-in account.
  if (*_serverGatewayCheckoutAllowed && !MyAPI::auth()) return std::nullopt;
  return _serverGatewayCheckoutAllowed;
}

// Without arguments the loader is empty; the call then only sees to the account listener and
// completes with true.
Task<bool> HappConnectPolicy::refreshGatewayAccess(GatewayAccessArgs args) {
  return refreshGatewayAccessCall(std::move(args.accountLoader));
}

// A backend URL that is not blank wins and gets at most the x2 parameters; the service id is added
// to the order page only.
std::string HappConnectPolicy::_upgradeUrl(const std::optional<std::string>& upgradeCheckoutUrl,
                                           const std::string& siteOrderPage, bool x2,
                                           const std::optional<std::string>& serviceId) {
  const std::string given = upgradeCheckoutUrl ? trimText(*upgradeCheckoutUrl) : std::string();
  if (!given.empty()) {
    if (!x2) return given;
    // A backend URL that cannot be taken apart is used as given, without the x2 parameters.
    return withDefaultParams(given, kX2Params).value_or(given);
  }
  Params added;
  const std::string id = serviceId ? trimText(*serviceId) : std::string();
  if (!id.empty()) added.emplace_back("service_id", id);
  if (x2) added.insert(added.end(), kX2Params.begin(), kX2Params.end());
  if (added.empty()) return siteOrderPage;
  if (auto built = withDefaultParams(siteOrderPage, added)) return *built;
  // Reached when the order page does not parse as an absolute URI. The parameters are then
  // appended as text: "order?lang=en" with service id 7 becomes "order?lang=en&service_id=7". No
  // check for names already present is made here.
  std::string url = siteOrderPage;
  const std::string query = joinQuery(added);
  url += (url.find('?') == std::string::npos ? "?" : "&") + query;
  return url;
}

Task<CheckoutOutcome> HappConnectPolicy::openUpgradeCheckout(
    std::optional<std::string> upgradeCheckoutUrl, std::string lang, bool x2,
    std::optional<std::string> serviceId, std::string source) {
  return openUpgradeCheckoutCall(std::move(upgradeCheckoutUrl), std::move(lang), x2,
                                 std::move(serviceId), std::move(source));
}

void HappConnectPolicy::resetForTest() {
  serverEnabled.setValue(true);
  multiRouteX2Enabled.setValue(true);
  policyRevision.setValue(0);
  _serverGatewayCheckoutAllowed.reset();
  _serverGatewayCheckoutRevision.reset();
  _accountListenerInstalled = false;
  // Cleared together with the installed flag, so the next _ensureAccountListener subscribes again.
  listenedRevision() = nullptr;
  renewProcessInstance<HappCheckoutSeams>();
}

}  // namespace quelvo
