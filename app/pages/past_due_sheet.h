#pragma once
// The past-due sheet as the flow opens it: its buttons put it away with their answer.
#include "utils/page_registry.h"

namespace quelvo {

void installPastDuePages(PageRegistry& pages);

}  // namespace quelvo
