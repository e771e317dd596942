#pragma once
// Hands a URI to the desktop's default handler for its scheme or file type.
#include <string>

#include "foundation/task.h"

namespace quelvo::desktop {

// True when a handler took it; false for text that is no URI and when no handler could.
Task<bool> launchDefaultForUri(std::string uri);

}  // namespace quelvo::desktop
