#pragma once
// The payment window: every gateway payment ends here. On this desktop the payment page opens in
// the user's browser; the caller learns the paid state later by reloading.
#include <functional>
#include <string>
#include <vector>

#include "foundation/task.h"
#include "models/checkout_outcome.h"

namespace quelvo {

inline constexpr const char* kCheckoutWindowTitle = "QuelvoVPN";

// What an in-app payment view would use; nothing here looks at them.
struct CheckoutWindowOptions {
  bool armReturn = true;
  std::vector<std::string> cancelPrefixes;
  std::vector<std::string> successPrefixes;
  std::string title = kCheckoutWindowTitle;
};

class CheckoutWindow {
 public:
  // `failed` without opening anything unless the URL is https with a host; else `external` once
  // the browser took it. purpose: "purchase", "renewal", "gift", ... (for the log).
  static Task<CheckoutOutcome> openPayment(std::string url, std::string purpose,
                                           CheckoutWindowOptions options = {});
  static Task<CheckoutOutcome> open(std::string url, std::vector<std::string> cancelPrefixes,
                                    std::vector<std::string> successPrefixes, std::string title,
                                    std::function<void(const std::string&)> onSuccessUrl = {});
  static Task<CheckoutOutcome> _openExternally(std::string url);
};

// The URL parses, its scheme is https after normalisation and it names a host.
bool isOpenablePaymentUrl(const std::string& url);

}  // namespace quelvo
