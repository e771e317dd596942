#pragma once
// A bounded look at the store catalogue for a page: loads it and answers within 20 s, or at once
// when the page cancels; the load itself runs on either way.
#include "foundation/scheduler.h"
#include "foundation/task.h"

namespace quelvo {

class StoreCatalogCancel;

enum class StoreCatalogOutcome { loaded, refused, unresponsive };

class StoreCatalogProbe {
 public:
  static constexpr Duration wait = std::chrono::seconds(20);
  // Never fails. The token, when given, must outlive the probe's wait.
  static Task<StoreCatalogOutcome> load(StoreCatalogCancel* cancel = nullptr);
};

}  // namespace quelvo
