#pragma once
// Where a trial exit switch asks about a pending system-extension issue: the trial's own dialog.
// A slot rather than a direct call, so the location source's tests can answer for the user.
#include <functional>

#include "features/nopay/home/nopay_home_view.h"
#include "foundation/task.h"
#include "widgets/widget.h"

namespace quelvo {

// True when the user chose to retry.
using NopaySysextPrompt = std::function<Task<bool>(BuildContext&, NopaySysextIssue)>;
// `NopayDialogs::sysext` unless a test put another answer in.
NopaySysextPrompt& nopaySysextPrompt();

}  // namespace quelvo
