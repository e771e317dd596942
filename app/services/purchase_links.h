#pragma once
// The last purchase link not yet opened, kept until the application root can open it.
#include <optional>
#include <string>

#include "foundation/notifier.h"
#include "services/startup/startup_seams.h"

namespace quelvo {

class PurchaseLinks {
 public:
  // The root follows this notifier; a newer link replaces one not yet taken.
  static ValueNotifier<std::optional<PendingPurchaseLink>>& pending();
  // True for a purchase link, which then becomes the pending one.
  static bool consider(const std::string& link, const std::string& source = "link");
};

}  // namespace quelvo
