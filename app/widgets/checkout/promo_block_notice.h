#pragma once
// The notice of a promo code held by another unpaid order: how long the hold lasts (redrawn every
// 20 s) and, when the order can be opened, a way to it.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "models/promo_quote.h"
#include "widgets/basic.h"

namespace quelvo {

inline constexpr auto kPromoBlockRefresh = std::chrono::seconds(20);

// Opens the block's unpaid order; answers a text to show, or none.
using PromoBlockOpen = std::function<Task<std::optional<std::string>>(PromoBlock)>;

struct PromoBlockNoticeOptions {
  Key key;
  PromoBlock block;
  PromoBlockOpen onOpenOrder;  // none: no button
  bool busy = false;           // the host page works: the button is disabled
  std::string placement;       // "order_failure" or "promo_field"
};

Widget MakePromoBlockNotice(PromoBlockNoticeOptions options);

}  // namespace quelvo
