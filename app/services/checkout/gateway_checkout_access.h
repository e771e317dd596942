#pragma once
// Whether the account may pay through the web gateway, with its checkout country. This build
// always pays through the gateway; the context still reads the account's country for checkout.
#include <chrono>
#include <optional>
#include <string>

#include "foundation/task.h"

namespace quelvo {

inline constexpr auto kGatewayAccessAccountWait = std::chrono::seconds(6);

struct GatewayAccessContext {
  bool allowed = true;
  std::string checkoutCountry;  // trimmed, upper-cased; empty when unknown
  bool storeCatalogFailed = false;
  bool operator==(const GatewayAccessContext&) const = default;
};

class GatewayCheckoutAccess {
 public:
  // The build switch: this desktop pays through the gateway.
  static constexpr bool kPaysThroughGateway = true;

  // Never fails: a failed or late account read gives (switch, "", false).
  static Task<GatewayAccessContext> context();
  // True at once on this build, without a request.
  static Task<bool> allowed();
  // Whether the backend lets the gateway stand in for a broken store: none at once here.
  static Task<std::optional<bool>> reportBrokenStore(bool unresponsive = false);
};

}  // namespace quelvo
