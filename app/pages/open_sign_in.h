#pragma once
#include "foundation/task.h"
#include "widgets/basic.h"

namespace quelvo {

// Opens the login page over `context`: true when the user signed in there, false when the page
// closed any other way.
Task<bool> openSignIn(BuildContext& context);

}  // namespace quelvo
