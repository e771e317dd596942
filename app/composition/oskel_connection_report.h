#pragma once
// The assistant's "help with my connection": a connection check of the live tunnel, as the plain
// support report the check page shows.
#include <string>

#include "foundation/task.h"

namespace quelvo {

Task<std::string> oskelConnectionCheckReport();

}  // namespace quelvo
