#pragma once
// A string list in the preferences, read and written without raising: a failure is logged and
// leaves the list (or the stored entry) as it was.
#include <string>
#include <vector>

#include "foundation/log.h"
#include "foundation/task.h"

namespace quelvo {

Task<void> readStoredStringList(std::string key, std::vector<std::string>* into, Logger log);
Task<void> writeStoredStringList(std::string key, std::vector<std::string> list, Logger log);

}  // namespace quelvo
