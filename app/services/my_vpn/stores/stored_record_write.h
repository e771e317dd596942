#pragma once
// A store's record written to the preferences as text, best effort: a failure is only logged, and
// memory keeps the new record. Saves are not queued: the last one to finish wins.
#include <string>

#include "foundation/log.h"
#include "foundation/task.h"

namespace quelvo {

// `what` names the record in the log lines ("the watch did not reach the disk").
Task<void> writeStoredRecord(const char* key, std::string text, Logger log, const char* what);

}  // namespace quelvo
