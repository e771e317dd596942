#pragma once
// The best-effort steps around an account change (sign-out, switch): none of them may stop it.
#include <string>

#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "services/my_api/session_types.h"

namespace quelvo {

// The old account's diagnostics leave under the old account, waited for at most `limit`.
Task<void> handOverDiagnosticsWithin(Duration limit);

// The old tunnel's automatic restore is dropped, waited for at most five seconds.
Task<void> dropAutoRestoreFor(std::string reason);

// A step on the caller's recorder; a recorder only measures, so what it throws is dropped.
void recordStep(const StepRecorder& recorder, const char* step);

}  // namespace quelvo
