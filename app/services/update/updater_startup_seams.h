#pragma once
// The updater's part of the start-up: its periodic check.
namespace quelvo {

void installUpdaterStartupSeams();

}  // namespace quelvo
