#pragma once
// What the past-due sheet is drawn from and what it answers. The flow opens it by route; the
// sheet itself sits in the widgets layer above the flow.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "foundation/scheduler.h"
#include "services/page_route_args.h"
#include "utils/app_routes.h"

namespace quelvo {

enum class PastDueChoice { rebind, payOnce, later };

// The sheet's answer; put away without one, it was swiped away.
struct PastDueSheetAnswer {
  PastDueChoice choice = PastDueChoice::later;
  std::string via;  // for later: "close" or "button"
};

}  // namespace quelvo
