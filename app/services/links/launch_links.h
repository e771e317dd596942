#pragma once
// Links handed to the program on its command line, the first launch's and later ones', offered to
// the link handlers in the dispatcher's order until the app-wide link dispatcher takes them over.
#include <string>
#include <vector>

#include "foundation/task.h"

namespace quelvo {

// The first launch waits for the root navigator, so nothing opens the preferences before the
// start-up did.
Task<void> offerLaunchLinks(std::vector<std::string> args, bool firstLaunch);

}  // namespace quelvo
