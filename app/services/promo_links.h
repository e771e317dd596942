#pragma once
// A promo code carried by a link waits in the preferences until the purchase page uses it.
#include <optional>
#include <string>

#include "foundation/task.h"

namespace quelvo {

inline constexpr const char* kPendingOrderPromoKey = "pending_order_promo";

class PromoLinks {
 public:
  // The trimmed, upper-cased code when it is one (3 to 64 letters, digits, "_" or "-", not
  // starting with "_" or "-").
  static std::optional<std::string> normalize(const std::string& text);
  // The code a promo link carries: a site link's or an "order" link's "promo" key, or a bare
  // "promo=..." query.
  static std::optional<std::string> fromText(const std::optional<std::string>& text);
  // Storage errors are swallowed by all of these.
  static Task<void> consider(std::string text);
  static Task<void> save(std::string code);
  static Task<std::optional<std::string>> pending();
  static Task<void> clear();
};

}  // namespace quelvo
