#pragma once
// Where a trial exit switch asks about a pending system-extension issue: the trial's own dialog
// once its module puts it in; until then nobody is asked and the answer is no retry.
#include <functional>

#include "features/nopay/home/nopay_home_view.h"
#include "foundation/task.h"
#include "widgets/widget.h"

namespace quelvo {

// True when the user chose to retry.
using NopaySysextPrompt = std::function<Task<bool>(BuildContext&, NopaySysextIssue)>;
// Answers false until the trial's dialogs install theirs.
NopaySysextPrompt& nopaySysextPrompt();

}  // namespace quelvo
