#pragma once
// The preferences' part of the start-up: the store on disk and the repair before the first read.
namespace quelvo {

void installPrefsStartupSeams();

}  // namespace quelvo
