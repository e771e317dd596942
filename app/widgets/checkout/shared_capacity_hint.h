#pragma once
// The line under the quantity selector of a shared plan when no place is free right now.
#include <functional>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "models/shared_capacity.h"
#include "widgets/element.h"

namespace quelvo {

using SharedCapacityLoad =
    std::function<Task<std::optional<SharedCapacity>>(std::string pricingId)>;

struct SharedCapacityHintOptions {
  Key key;
  std::string pricingId;
  SharedCapacityLoad load;  // none: the account's own capacity call
};

Widget MakeSharedCapacityHint(SharedCapacityHintOptions options);

// The hint's text for a capacity, none when nothing is to be said.
std::optional<std::string> sharedCapacityHintText(const std::optional<SharedCapacity>& capacity);

}  // namespace quelvo
