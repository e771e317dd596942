#pragma once
// The process-wide policy of the connection to the outside proxy app "Happ": the backend's two
// switches of the feature, whether the account may pay through the web gateway, a revision the
// views follow, and the checkout that upgrades a link to all routes ("x2"). Static members only.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "foundation/notifier.h"
#include "foundation/task.h"
#include "foundation/test_mode.h"
#include "models/account_info_model.h"
#include "models/checkout_outcome.h"
#include "services/startup/startup_seams.h"

namespace quelvo {

inline constexpr auto kHappSiteBaseWait = std::chrono::seconds(2);
inline constexpr const char* kHappCheckoutTitle = "QuelvoVPN";

// Yields the account information to apply, or none.
using HappAccountLoader = std::function<Task<std::optional<AccountInfo>>()>;

struct GatewayAccessArgs {
  HappAccountLoader accountLoader;
};

// The checkout neighbours the upgrade opens through, with inert defaults until they exist.
struct HappCheckoutSeams {
  // CheckoutWindow::openPayment: url, source, title.
  Seam<Task<CheckoutOutcome>(std::string, std::string, std::string)> openPayment;
  // buildOrderHandoffUrl: language, tier.
  Seam<std::string(std::string, std::string)> buildOrderHandoffUrl;

  HappCheckoutSeams();
};

class HappConnectPolicy {
 public:
  static inline ValueNotifier<bool> serverEnabled{true};
  static inline ValueNotifier<bool> multiRouteX2Enabled{true};
  // Grows by one on every policy change and every account change.
  static inline ValueNotifier<int64_t> policyRevision{0};
  // The wait for the site base before the order page is built (off in test mode).
  static inline TestModeSwitch siteBaseWait;

  static HappCheckoutSeams& checkoutSeams();
  // Makes applyServerPolicy the receiver of the account information's switches.
  static void install();

  static void applyServerPolicy(bool gatewayCheckoutAllowed, bool happConnectEnabled,
                                bool multiRouteX2Enabled, int64_t accountRevision);
  static void applyAccountInfo(const AccountInfo& info, int64_t accountRevision);
  // Loads the gateway flag when signed in without a current one; always completes with true.
  static Task<bool> refreshGatewayAccess(GatewayAccessArgs args = {});
  static std::optional<bool> _currentServerGatewayCheckoutAllowed();
  static bool isEnabled() { return serverEnabled.value(); }
  static bool isMultiRouteX2Enabled() { return multiRouteX2Enabled.value(); }

  static Task<CheckoutOutcome> openUpgradeCheckout(std::optional<std::string> upgradeCheckoutUrl,
                                                   std::string lang, bool x2,
                                                   std::optional<std::string> serviceId,
                                                   std::string source);
  // The upgrade URL without waiting or opening: the backend's (with the x2 parameters) when it
  // has one, else the order page on `siteOrderPage`.
  static std::string _upgradeUrl(const std::optional<std::string>& upgradeCheckoutUrl,
                                 const std::string& siteOrderPage, bool x2,
                                 const std::optional<std::string>& serviceId);

  // Tests: the initial values, no listener, inert seams.
  static void resetForTest();

 private:
  static void _ensureAccountListener();
  static void _onAccountRevisionChanged();
  static void _raisePolicyRevision();

  static inline std::optional<bool> _serverGatewayCheckoutAllowed;
  static inline std::optional<int64_t> _serverGatewayCheckoutRevision;
  static inline bool _accountListenerInstalled = false;
};

}  // namespace quelvo
