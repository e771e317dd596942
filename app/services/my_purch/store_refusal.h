#pragma once
// A refusal of the store handed to the purchase page, the page's decision whether to offer the
// site or ask the server, and the short detail texts store failures leave in telemetry.
#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "platform/store_client.h"

namespace quelvo {

struct StoreRefusal {
  // "launch_refused", "platform_exception", "stream_error" or "canceled".
  std::string kind;
  std::optional<std::string> detail;
  std::chrono::milliseconds elapsed{0};

  // The detail names a store that cannot sell here (billing or item unavailable, StoreKit).
  bool storeSaysUnavailable() const;
  bool shouldAskServer(bool gatewayAllowed) const;
  bool shouldOfferSite(bool gatewayAllowed) const;
};

struct StoreRefusalOutcome {
  bool offerSite = false;
  bool gatewayAllowed = false;
  bool askServer = false;
};

StoreRefusalOutcome resolveStoreRefusal(const StoreRefusal& refusal, bool gatewayAllowed);

// The site's sign-in page in the language's site prefix.
std::string storeSignInUrl(std::string_view language);

}  // namespace quelvo
