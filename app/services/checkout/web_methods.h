#pragma once
// The gateway's payment methods (id, label key) and the orders checkouts show them in. The two
// orderings serve different checkouts and have different rules: keep them apart.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvo {

using WebMethod = std::pair<std::string, std::string>;  // method id, label key
using WebMethods = std::vector<WebMethod>;

inline constexpr const char* kGooglePayMethod = "googlepay";

// Every gateway method, Apple Pay first.
const WebMethods& gatewayMethodTable();
// The seven methods that can carry an automatic renewal, in table form.
WebMethods subscriptionWebMethods();
// Without "stripe_applepay" (no Apple Pay on this desktop), order kept.
WebMethods availableWebMethods(const WebMethods& methods);

// "payssion_..._ru".
bool isRussianLocalMethod(std::string_view id);

struct OrderWebMethodsOptions {
  bool iran = false;
};

// The purchase page's order: the Russian methods (SBP then SberPay when the country is RU, the
// other way round otherwise, then the rest in list order) first or last; Google Pay after them or
// first; for Iran crypto first and the Russian methods last.
WebMethods orderWebMethods(const WebMethods& methods, bool addGooglePay, bool russianFirst,
                           bool countryRu, OrderWebMethodsOptions options = {});

// The gift and trial checkouts' order, from the checkout country and the interface language:
// SBP always leads the Russian group.
WebMethods orderCheckoutWebMethods(const WebMethods& methods, std::string_view country,
                                   bool addGooglePay, std::string_view lang);

}  // namespace quelvo
