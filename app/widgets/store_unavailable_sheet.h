#pragma once
// The bottom sheet the purchase page opens when the app store cannot take the payment: pay on the
// web site (sign in, pay, come back) or, where the page passes `onPayHere`, pay right here through
// one of the gateway methods.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/task.h"
#include "widgets/basic.h"

namespace quelvo {

using StorePayHere = std::function<Task<void>(std::optional<std::string> methodCode)>;

class StoreUnavailableSheet : public StatelessWidget {
 public:
  std::string store;  // the store's display name, not translated
  std::vector<std::string> methods;
  std::string siteUrl;
  std::string productId;
  std::vector<std::pair<std::string, std::string>> payMethods;  // code, translated name
  StorePayHere onPayHere;
  // Whether the sheet is still shown (the opener clears it when the sheet closes).
  std::shared_ptr<bool> open = std::make_shared<bool>(true);

  Widget build(BuildContext& context) const override;
  std::string typeName() const override { return "StoreUnavailableSheet"; }

  Task<void> _openSite(BuildContext& context) const;
  Task<void> _payHere(BuildContext& context, std::optional<std::string> methodCode) const;
};

// Records "store_unavailable_shown" and opens the sheet for "Google Play"; completes when it
// closes.
Task<void> showStoreUnavailableSheet(BuildContext& context, std::vector<std::string> methods,
                                     StorePayHere onPayHere,
                                     std::vector<std::pair<std::string, std::string>> payMethods,
                                     std::string productId, std::string siteUrl);

}  // namespace quelvo
